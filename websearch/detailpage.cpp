#include "websearch/detailpage.h"

#include <algorithm>

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/db/memotext.h"
#include "websearch/html.h"
#include "websearch/pagehtml.h"
#include "websearch/pagequeries.h"
#include "websearch/searchpage.h"
#include "websearch/servercontroller.h"
#include "websearch/usersession.h"

namespace {

const QString kGone = QStringLiteral("This item is no longer in the library");

} // namespace

TiIWForm2::TiIWForm2(qint32 copy, const QString &searchText) : SearchText(searchText)
{
    TIWUserSession *s = ActiveUserSession();
    s->KeepNamesCurrent();
    ClientDataSet &ds = s->ClientDataSet1;
    const auto known = [&ds](const QString &name) { return ds.FieldIndex(name) >= 0; };
    for (int round = 0; round < 2; ++round) {
        const QString sql = CopyByKeyQuery(SessionQueryNames(*s));
        s->OpenKeptDataSet(ds, s->SQLConnection1, sql, {copy});
        // A statement kept from before another program added or renamed a column answers with the
        // columns it was prepared with until the DDL is heard of: one prepared now knows the new
        // ones.
        if (!std::all_of(s->DetailLst.cbegin(), s->DetailLst.cend(), known))
            s->OpenDataSet(ds, s->SQLConnection1, sql, {copy});
        // The session's names may be older than a rename whose DDL was not heard of yet: once
        // more with the names the database and the settings have now.
        if (std::all_of(s->DetailLst.cbegin(), s->DetailLst.cend(), known) || !s->ReadNamesAgain())
            break;
    }
    Gone = ds.IsEmpty();
    if (Gone) {
        // Deleted since the list was shown: no row of empty values.
        ds.Close();
        return;
    }
    ds.First();
    for (const QString &name : s->DetailLst) {
        // FieldByName throws for a name that is not a column of the row.
        const Field f = ds.FieldByName(name);
        DetailRows.append({name, GetMemoText(f)});
    }
    ds.Close();
}

void TiIWForm2::IWButton1Click(WebContext &ctx) { ctx.Show(std::make_unique<TiIWForm1>()); }

void TiIWForm2::IWButton2Click(WebContext &ctx)
{
    auto list = std::make_unique<TiIWForm1>();
    list->IWEdit1Text = SearchText;
    list->IWButton1Click();
    ctx.Show(std::move(list));
}

void TiIWForm2::HandleEvent(WebContext &ctx, const WebForm &fields)
{
    if (fields.Has(QStringLiteral("IWButton1")))
        IWButton1Click(ctx);
    else if (Gone && fields.Has(QStringLiteral("IWButton2")))
        IWButton2Click(ctx);
}

QString TiIWForm2::Render(WebContext &ctx)
{
    QString body = ctx.FormStart() + SubmitButton(QStringLiteral("IWButton1"), QStringLiteral("Return"), 14);
    if (Gone)
        body += QStringLiteral("\n<div id=\"IWGone\" style=\"font-size:14px;margin:8px 0\">") + HtmlEscape(kGone) +
                QStringLiteral("</div>\n") + SubmitButton(QStringLiteral("IWButton2"), QStringLiteral("Back to the list"), 14);
    body += QStringLiteral("</form>\n");
    body += QStringLiteral("<table id=\"DetailGrid\" class=\"grid\" style=\"width:312px\">\n");
    // The column names are the labels: the longest standard one ("MANUFACTURER") fits on one
    // line, and a longer name from "searchf.ini" wraps rather than being cut.
    for (const auto &row : DetailRows)
        body += QStringLiteral("<tr><td style=\"width:132px;font-size:14px;font-style:italic\">%1</td>"
                               "<td style=\"width:180px;white-space:pre-wrap\">%2</td></tr>\n")
                    .arg(HtmlEscape(row.first), HtmlEscape(row.second));
    body += QStringLiteral("</table>\n");
    return PhonePage(QStringLiteral("Details"), 320, body);
}
