/*
 * Reads the current row again by its key, renders it as HTML and loads that into the window's
 * browser. A row move and a template choice both lead to ShowRecordView, which fills the shared
 * ClientDataSet3 first; RecordPage then reads the row from there, so it has to run after that
 * read. Each way out of ShowRecordView calls NotifyRecordRead, with true when a row was found.
 */
#include "tablewindow/recordviewpane.h"

#include <QComboBox>
#include <QFileInfo>
#include <QUrl>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/files/filelinks.h"
#include "core/files/folders.h"
#include "core/datamodule/recordview.h"
#include "core/values/sqlutil.h"
#include "core/widgets/shell.h"
#include "core/widgets/unicodewebbrowser.h"
#include "tablewindow/picturepane.h"
#include "tablewindow/model/tablequery.h"
#include "tablewindow/tablewindow.h"

void TRecordViewPane::Create()
{
    connect(W.ViewTemplateCB, &QComboBox::activated, this, &TRecordViewPane::ShowRecordView);
    W.UnicodeWebBrowser->SetLinkHandler(&TRecordViewPane::OpenLocalFileLink);
}

bool TRecordViewPane::OpenLocalFileLink(const QUrl &url)
{
    const QString file = LocalFileOfViewLink(url.toString());
    if (file.isEmpty())
        return false;
    if (QFileInfo(file).isFile())
        ShellOpenUrl(QUrl::fromLocalFile(file));
    return true;
}

void TRecordViewPane::RowMoved(bool hasRow)
{
    if (hasRow)
        ShowRecordView();
    else
        W.NotifyRecordRead(false); // the window has blanked the page
}

void TRecordViewPane::BlankPage()
{
    W.UnicodeWebBrowser->NavigateToURL(QStringLiteral("about:blank"));
}

void TRecordViewPane::ShowRecordView()
{
    // The column name becomes part of the SQL text, so the field's own name stands in for a
    // missing FieldList entry only when it is a plain identifier.
    const QString keyField = W.Settings.RecordKeyName();
    const QString key = W.CurrentValue(keyField);
    QString keyColumn = ColumnsOf(W.Settings.FieldList)(keyField);
    if (keyColumn.isEmpty() && IsPlainIdentifier(keyField))
        keyColumn = keyField;
    if (key.isEmpty() || keyColumn.isEmpty()) {
        BlankPage();
        W.NotifyRecordRead(false);
        return;
    }
    ClientDataSet &row = DM->ClientDataSet3;
    try {
        // The key is bound, never spliced.
        DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + W.Settings.TableName + QStringLiteral(" WHERE ") + keyColumn +
                           QStringLiteral(" = ?"),
                       {key});
    } catch (const DbError &) {
        // Closing the dataset makes a failed read look like a missing row to the test below, so no
        // earlier row is shown in its place.
        row.Close();
    }
    if (!row.Active() || row.IsEmpty()) {
        BlankPage();
        W.NotifyRecordRead(false);
        return;
    }
    QString page;
    try {
        page = RecordPage();
    } catch (const std::exception &) {
        page.clear(); // a template that cannot be read leaves the page empty
    }
    if (page.isEmpty())
        BlankPage();
    else
        W.UnicodeWebBrowser->LoadFromString(page, TextEncoding::Utf8);
    // This is true even when the page stayed blank: the row itself was read, and ClientDataSet3
    // holds it.
    W.NotifyRecordRead(true);
}

QString TRecordViewPane::RecordPage() const
{
    ClientDataSet &row = DM->ClientDataSet3;
    if (Page) {
        // Index 0 is the default layout and -1 means no choice; both pass an empty template name.
        const bool chosen = W.ViewTemplateCB->currentIndex() > 0;
        return Page(row, chosen ? ViewDir + W.Settings.ViewName() + QLatin1Char('/') + W.ViewTemplateCB->currentText()
                                : QString());
    }
    // The page shows the row's own picture file (the cover of an ISBN only in the picture pane).
    QString imgUrl;
    // Without a picture pane or a local file imgUrl stays empty. Full encoding keeps the address
    // usable in HTML; a space becomes %20, for example.
    if (const auto *pane = W.Module<TPicturePane>())
        if (const QString file = pane->LocalPictureFile(); !file.isEmpty())
            imgUrl = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    QString s;
    if (W.ViewTemplateCB->currentIndex() > 0) {
        const QString file = ViewDir + W.Settings.ViewName() + QLatin1Char('/') + W.ViewTemplateCB->currentText();
        GetViewStrFromTemplate1(s, row, file, imgUrl, kViewWidth);
    } else {
        GetDefaultViewStr1(s, row, imgUrl, kViewWidth);
    }
    return s;
}
