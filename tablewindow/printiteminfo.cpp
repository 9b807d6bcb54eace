/*
 * Builds the "Item Information" page and shows it in the preview. PrintItemInfo reads the row
 * afresh by its key, ItemInfoFields picks the columns, and the dataset form of ItemInfoDocument
 * passes a line writer to the general form, which draws the heading and closes the page.
 */
#include "tablewindow/printiteminfo.h"

#include <QFont>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "tablewindow/rowaccess.h"
#include "tablewindow/tablewindow.h"
#include "print/reportcursor.h"
#include "print/reportoutput.h"

QStringList ItemInfoFields(const TTableWindow &w)
{
    QStringList fields;
    if (!w.Settings.TitleField.isEmpty())
        fields << w.Settings.TitleField;
    for (const char *column : {"TYPE", "MODEL", "MODELNR", "BARCODE", "SERIAL", "ITEM_NOTES"}) {
        // An empty name means the table has no such column, and it is left out.
        const QString name = DM->GetFldName(w.Settings.TableName, QLatin1String(column));
        if (!name.isEmpty())
            fields << name;
    }
    return fields;
}

ReportDocument ItemInfoDocument(const std::function<void(ReportCursor &)> &lines)
{
    PageSetup setup = PageSetup::FromDefaultPrinter();
    setup.margins = QMarginsF(0.5, 1, 0.5, 0.8); // left, top, right, bottom
    ReportDocument doc(setup);
    doc.title = QStringLiteral("Item Information");
    ReportCursor cursor(doc);
    cursor.SetFont(QFont(QStringLiteral("Arial"), 10));

    cursor.SetBold(true);
    cursor.PrintCenter(QStringLiteral("Item Information"), cursor.PageWidth() / 2);
    cursor.SetBold(false);
    cursor.NewLine(3); // the title's line and two empty ones
    // Without a writer the page has its heading alone.
    if (lines)
        lines(cursor);
    cursor.Finish();
    return doc;
}

void PrintInfoLine(ReportCursor &cursor, const QString &text)
{
    cursor.NeedLines(2);
    cursor.PrintParagraph(text, cursor.Left(), cursor.Right());
}

ReportDocument ItemInfoDocument(ClientDataSet &row, const QStringList &fields)
{
    return ItemInfoDocument([&](ReportCursor &cursor) {
        for (const QString &name : fields) {
            const Field field = row.FindField(name);
            // A column missing from the dataset is skipped, but an empty value still prints its
            // name, as "SERIAL : ".
            if (field.IsValid())
                PrintInfoLine(cursor, name + QStringLiteral(" : ") + field.AsString());
        }
    });
}

void PrintItemInfo(TTableWindow &w)
{
    const QString key = w.CurrentKey();
    if (key.isEmpty())
        return;
    ClientDataSet &row = DM->ClientDataSet9;
    ReadRowByKey(&TDM::ExecQuery9, w.Settings, key);
    // The row may have been deleted since the grid was read.
    if (row.IsEmpty())
        return;
    const ReportDocument doc = ItemInfoDocument(row, ItemInfoFields(w));
    PreviewReport(doc, &w);
}
