/*
 * Builds the two marker buttons and runs the update they share. BitBtn10Click asks first, then
 * walks the grid's rows with one parameterised statement under a wait cursor and a paused grid,
 * and finally has the window display its page again. The text of a database error is kept until
 * then and shown last.
 */
#include "inventory/tablewindow/printmarkers.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QPushButton>

#include "core/clientdataset.h"
#include "core/datamod.h"
#include "core/messages.h"
#include "inventory/tablewindow/rowaccess.h"
#include "inventory/tablewindow/tablewindow.h"
#include "inventory/tablewindow/gridpause.h"

TPrintMarkers::TPrintMarkers(TTableWindow &window) : TTableModule(window) {}

void TPrintMarkers::Create()
{
    PrintGroup = new QGroupBox(QStringLiteral("PRINT marker for All ") + W.Settings.DeleteAllWord, &W);
    PrintGroup->setObjectName(QStringLiteral("PrintGroup"));
    auto *box = new QHBoxLayout(PrintGroup);
    BitBtn10 = new QPushButton(QStringLiteral("Set"));
    BitBtn10->setObjectName(QStringLiteral("BitBtn10"));
    BitBtn14 = new QPushButton(QStringLiteral("Clear"));
    BitBtn14->setObjectName(QStringLiteral("BitBtn14"));
    for (QPushButton *b : {BitBtn10, BitBtn14}) {
        b->setAutoDefault(false);
        box->addWidget(b);
    }
    // Without that tab the group stays a hidden child of the window, so its pointers remain valid.
    if (QVBoxLayout *tab = W.ToolTabLayout(QLatin1String(tabkeys::Miscellaneous)))
        tab->addWidget(PrintGroup, 0, Qt::AlignLeft);
    else
        PrintGroup->hide();
    QObject::connect(BitBtn10, &QPushButton::clicked, &W, [this] { BitBtn10Click(true); });
    QObject::connect(BitBtn14, &QPushButton::clicked, &W, [this] { BitBtn10Click(false); });
}

bool TPrintMarkers::BitBtn10Click(bool set)
{
    const QString question = QStringLiteral("Are you sure you want to %1 PRINT marker for all displayed %2?")
                                 .arg(set ? QStringLiteral("Set") : QStringLiteral("Clear"), W.Settings.MarkerWord);
    if (ShowMessage(MsgKind::Confirmation, question, MbYes | MbNo) != MbYes)
        return false;

    const TTableSettings &s = W.Settings;
    const QString sql = QStringLiteral("UPDATE %1 SET %2=? WHERE %3=?").arg(s.TableName, QLatin1String(PrintMarkerField), s.KeyField);
    const QString value = set ? QStringLiteral("Y") : QString();
    QString refused;
    {
        ClientDataSet &grid = W.GridData();
        TWaitCursor wait;
        // The block ends the pause and the wait cursor before the page is displayed again and an
        // error message opens.
        TGridPause pause(W);
        try {
            // A missing key column gives -1, and then no row is updated.
            const int keyColumn = grid.FieldIndex(s.KeyField);
            for (int row = 0; grid.Active() && keyColumn >= 0 && row < grid.RecordCount(); ++row)
                DM->DeleteOrUpdateQuery(sql, {value, grid.TextAt(row, keyColumn)});
        } catch (const DbError &e) {
            refused = e.Message();
        }
    }
    W.DisplayPageAgain();
    if (!refused.isEmpty())
        ShowError(refused);
    // A refusal by the database also returns true; false means only that the user declined.
    return true;
}
