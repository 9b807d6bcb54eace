#include "websearch/searchpage.h"

#include <optional>

#include "websearch/borrowerpage.h"
#include "websearch/detailpage.h"
#include "websearch/html.h"
#include "websearch/indexedsearch.h"
#include "websearch/pagehtml.h"
#include "websearch/pagequeries.h"
#include "websearch/querygate.h"
#include "websearch/servercontroller.h"
#include "websearch/usersession.h"

namespace {

const QString kTitle = QStringLiteral("Search");
const QString kRowField = QStringLiteral("DBGrid1");

} // namespace

PageQueryNames SessionQueryNames(const TIWUserSession &s)
{
    PageQueryNames n;
    n.inventoryTable = s.InventoryTable;
    n.titleField = s.LibTitleField;
    n.patronBarcodeField = s.PatronBarcodeField;
    n.loanDateField = s.LoanLoanDateField;
    n.dueDateField = s.LoanDueDateField;
    n.returnDateField = s.LoanReturnDateField;
    return n;
}

void TiIWForm1::DoQuery0()
{
    TIWUserSession *s = ActiveUserSession();
    const BoundQuery q = InitialListQuery(SessionQueryNames(*s));
    s->Result.Clear();
    if (s->ExecuteQuery(q.sql, q.params))
        s->Result.TakeFrom(s->ClientDataSet1, s->LibTitleField);
    s->ClientDataSet1.Close();
    resultModule_ = 0; // not a search result
}

void TiIWForm1::IWButton1Click()
{
    if (IWEdit1Text.isEmpty()) {
        DBGrid1Visible = false;
        return;
    }
    DBGrid1Visible = true;
    RunSearch();
}

void TiIWForm1::RunSearch()
{
    busyText_.clear();
    // The module's look-ups, when it is made now, and the search's SQL take a turn on the
    // database; the memory's search takes one only where it reads (indexedsearch.h). A turn
    // waited out is told on this page, beside the typed text, so that "Find" can simply be pressed
    // again.
    std::optional<QueryGate::Slot> turn;
    const auto toldBusy = [&](const TurnWaitedOut &e) {
        busyText_ = e.Heading + QStringLiteral(". ") + e.Text;
        resultModule_ = 0;
    };
    const auto takeTurn = [&] {
        try {
            turn.emplace();
            return true;
        } catch (const TurnWaitedOut &e) {
            toldBusy(e);
            return false;
        }
    };
    if (!takeTurn())
        return;
    TIWUserSession *s = ActiveUserSession();
    resultModule_ = s->Serial();
    s->Result.Clear();
    s->KeepNamesCurrent();
    for (int round = 0; round < 2; ++round) {
        // A name in "isearch.txt" that could change the statement: no search, no rows. A text
        // longer than any text the statement takes cannot be contained in a searched column: no
        // rows either.
        if (!s->ISearchFieldsArePlain || IWEdit1Text.size() > WideTextChars)
            break;
        turn.reset();
        try {
            if (IndexedSearch(*s, IWEdit1Text))
                return;
        } catch (const TurnWaitedOut &e) {
            toldBusy(e);
            s->Result.Clear();
            return;
        }
        if (!takeTurn()) {
            s->Result.Clear();
            return;
        }
        const BoundQuery q = SearchQuery(SessionQueryNames(*s), s->ISearchFieldsLst, IWEdit1Text);
        // The page keeps the copies' keys and titles; the rows go.
        if (s->ExecuteQuery(q.sql, q.params)) {
            s->Result.TakeFrom(s->ClientDataSet1, s->LibTitleField);
            break;
        }
        // A search that could not be made is no search that found nothing: the phone is told, and
        // the page searches again when it is next shown ("Try again").
        if (s->QueryUnreachable()) {
            s->ClientDataSet1.Close();
            resultModule_ = 0;
            throw WebUnavailable::Unreachable(QStringLiteral("search: the database cannot be reached"));
        }
        // A column renamed since the session read its names (before its DDL was heard, or where
        // the database has no notice of DDL): once more with the names the database has now.
        if (!s->QueryMissedName() || !s->ReadNamesAgain())
            break;
    }
    s->ClientDataSet1.Close();
}

void TiIWForm1::EnsureResult()
{
    // A page that was told the server is busy shows that until "Find" is pressed again.
    if (DBGrid1Visible && !IWEdit1Text.isEmpty() && busyText_.isEmpty() && ActiveUserSession()->Serial() != resultModule_)
        RunSearch();
}

void TiIWForm1::IWButton3Click()
{
    IWEdit1Text.clear();
    IWButton1Click();
}

void TiIWForm1::IWButton2Click(WebContext &ctx) { ctx.Show(std::make_unique<TiIWForm3>()); }

void TiIWForm1::DBGrid1LinkClick(WebContext &ctx, int row)
{
    if (!DBGrid1Visible)
        return;
    EnsureResult();
    const SearchResult &result = ActiveUserSession()->Result;
    // A link of an older list, or an address typed by hand, may name a row the result lacks.
    if (!result.Active() || row < 0 || row >= result.Count())
        return;
    ctx.Show(std::make_unique<TiIWForm2>(result.Copy(row), IWEdit1Text));
}

void TiIWForm1::HandleEvent(WebContext &ctx, const WebForm &fields)
{
    if (fields.Has(kRowField)) {
        bool ok = false;
        const int row = fields.Value(kRowField).toInt(&ok);
        if (ok)
            DBGrid1LinkClick(ctx, row);
        return;
    }
    IWEdit1Text = fields.Value(QStringLiteral("IWEdit1")).trimmed(); // a phone keyboard adds a blank after a word
    if (fields.Has(QStringLiteral("IWButton3")))
        IWButton3Click();
    else if (fields.Has(QStringLiteral("IWButton2")))
        IWButton2Click(ctx);
    else // "Find", or Enter in the box
        IWButton1Click();
}

QString TiIWForm1::Render(WebContext &ctx)
{
    QString body = ctx.FormStart();
    body += QStringLiteral("<input type=\"text\" id=\"IWEdit1\" name=\"IWEdit1\" value=\"%1\" autofocus "
                           "style=\"width:307px;font-size:16px\" />\n<div>")
                .arg(HtmlEscape(IWEdit1Text));
    body += SubmitButton(QStringLiteral("IWButton1"), QStringLiteral("Find"), 14) + QLatin1Char(' ');
    body += SubmitButton(QStringLiteral("IWButton3"), QStringLiteral("Clear"), 14) + QLatin1Char(' ');
    body += SubmitButton(QStringLiteral("IWButton2"), QStringLiteral("Borrower Info"), 14);
    body += QStringLiteral("</div>\n</form>\n");
    if (DBGrid1Visible)
        EnsureResult();
    if (!busyText_.isEmpty())
        body += QStringLiteral("<div id=\"IWBusy\" style=\"color:red;font-size:14px\">") + HtmlEscape(busyText_) +
                QStringLiteral("</div>\n");
    if (DBGrid1Visible && busyText_.isEmpty()) {
        TIWUserSession *s = ActiveUserSession();
        const SearchResult &result = s->Result;
        body += QStringLiteral("<table id=\"DBGrid1\" class=\"grid\" style=\"width:307px\">\n<tr><th>") +
                HtmlEscape(s->LibTitleField) + QStringLiteral("</th></tr>\n");
        const int rows = result.Active() ? result.Count() : 0;
        for (int r = 0; r < rows; ++r)
            body += QStringLiteral("<tr><td style=\"font-size:18px\"><a href=\"%1\">%2</a></td></tr>\n")
                        .arg(ctx.LinkHref({{kRowField, QString::number(r)}}), HtmlEscape(result.Title(r)));
        body += QStringLiteral("</table>\n");
    }
    return PhonePage(kTitle, 320, body);
}

void RegisterSearchPages()
{
    TIWServerController::RegisterMainForm([](WebSession &) { return std::make_unique<TiIWForm1>(); });
    TIWServerController::RegisterPageKinds([](WebSession &, const QString &kind) -> std::unique_ptr<WebPage> {
        if (kind == TiIWForm1::KindName)
            return std::make_unique<TiIWForm1>();
        if (kind == TiIWForm3::KindName)
            return std::make_unique<TiIWForm3>();
        return nullptr; // the detail page shows a row of a result that has gone with its session
    });
}
