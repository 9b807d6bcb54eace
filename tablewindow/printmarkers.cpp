/*
 * Sets or clears the print marker, for the current row or for all rows of the grid's result.
 * Create makes two buttons and, if the settings ask for it, four menu actions; Show hooks those
 * into the grid's popup menu once. The command for one row works through the check box of the
 * quick panes, while the commands for all rows meet in BitBtn10Click, which writes to the database
 * itself and then has the page displayed again.
 */
#include "tablewindow/printmarkers.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/quickpanes.h"
#include "tablewindow/rowaccess.h"
#include "tablewindow/tablewindow.h"
#include "tablewindow/gridpause.h"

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
    if (QVBoxLayout *tab = W.ToolTabLayout(QLatin1String(tabkeys::Miscellaneous)))
        tab->addWidget(PrintGroup, 0, Qt::AlignLeft);
    else
        PrintGroup->hide();
    QObject::connect(BitBtn10, &QPushButton::clicked, &W, [this] { BitBtn10Click(true); });
    QObject::connect(BitBtn14, &QPushButton::clicked, &W, [this] { BitBtn10Click(false); });

    // Without the menu no actions are made, and Show recognises this by SetPrintMarker1 being
    // null.
    if (!W.Settings.PrintMarkerMenu)
        return;
    // The menu can have a word of its own; if that is empty it uses the same word as the group's
    // title.
    const QString word = W.Settings.MarkerMenuWord.isEmpty() ? W.Settings.DeleteAllWord : W.Settings.MarkerMenuWord;
    auto action = [this](const char *name, const QString &caption) {
        auto *a = new QAction(caption, &W);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    SetPrintMarker1 = action("GridSetPrintMarker", QStringLiteral("Set Print Marker"));
    ClearPrintMarker1 = action("GridClearPrintMarker", QStringLiteral("Clear Print Marker"));
    SetPrintMarkerforAllItems1 = action("GridSetPrintMarkerforAll", QStringLiteral("Set Print Marker for All ") + word);
    ClearPrintMarkerforAllItems1 =
        action("GridClearPrintMarkerforAll", QStringLiteral("Clear Print Marker for All ") + word);
    QObject::connect(SetPrintMarker1, &QAction::triggered, &W, [this] { SetPrintMarker(true); });
    QObject::connect(ClearPrintMarker1, &QAction::triggered, &W, [this] { SetPrintMarker(false); });
    QObject::connect(SetPrintMarkerforAllItems1, &QAction::triggered, &W, [this] { BitBtn10Click(true); });
    QObject::connect(ClearPrintMarkerforAllItems1, &QAction::triggered, &W, [this] { BitBtn10Click(false); });
}

void TPrintMarkers::Show()
{
    // Hooked at the first show, after every module's Create: the marker commands come below the
    // field commands of the grid field lists.
    if (!SetPrintMarker1 || menuHooked_)
        return;
    // A second connection would run GridMenuPopup twice for each popup, so later shows must not
    // connect again.
    menuHooked_ = true;
    QObject::connect(W.Grid, &TGridController::MenuPopup, &W, [this](QMenu *menu) { GridMenuPopup(menu); });
}

void TPrintMarkers::GridMenuPopup(QMenu *menu)
{
    // Below the sort and field commands, which the window and its other modules add first.
    if (!menu->isEmpty())
        menu->addSeparator();
    const bool hasRow = W.GridData().Active() && !W.GridData().IsEmpty();
    for (QAction *a : {SetPrintMarker1, ClearPrintMarker1, SetPrintMarkerforAllItems1, ClearPrintMarkerforAllItems1}) {
        a->setEnabled(hasRow);
        // QMenu does not take ownership of an added action. The four belong to the window and can
        // be added again each time the menu opens.
        menu->addAction(a);
    }
}

// Clicking the check box runs whatever is tied to a user's click, so the marker has one way of
// being changed. A click toggles, which is why a box already in the wanted state is left alone:
// clicking it would do the opposite.
void TPrintMarkers::SetPrintMarker(bool set)
{
    auto *quick = W.Module<TQuickPanes>();
    if (!quick || !quick->PrintMarkerCB || quick->PrintMarkerCB->isChecked() == set)
        return;
    quick->PrintMarkerCB->click();
}

// Gives false when the question is declined or the rows do not all arrive. After the updates it
// gives true, also when one was refused and its error shown.
bool TPrintMarkers::BitBtn10Click(bool set)
{
    const QString question = QStringLiteral("Are you sure you want to %1 PRINT marker for all displayed %2?")
                                 .arg(set ? QStringLiteral("Set") : QStringLiteral("Clear"), W.Settings.MarkerWord);
    if (ShowMessage(MsgKind::Confirmation, question, MbYes | MbNo) != MbYes)
        return false;
    // "All displayed" are all rows of the result, also those still arriving.
    if (!W.WaitForAllRows())
        return false;

    const TTableSettings &s = W.Settings;
    // Table and column names cannot be bound as parameters, so they go into the text; the marker
    // and the key are bound for each row.
    const QString sql = QStringLiteral("UPDATE %1 SET %2=? WHERE %3=?").arg(s.TableName, QLatin1String(PrintMarkerField), s.RecordKeyName());
    const QString value = set ? QStringLiteral("Y") : QString();
    QString refused;
    {
        ClientDataSet &grid = W.GridData();
        TWaitCursor wait;
        TGridPause pause(W);
        try {
            // The key column is looked up once. If the grid lacks it, the index is negative and
            // the loop does not run.
            const int keyColumn = grid.FieldIndex(s.RecordKeyName());
            // Rows are read by number, which needs no change of the current row. There is one
            // update per row, and the first DbError ends the loop: if row 5 is refused, the rows
            // after it are not tried.
            for (int row = 0; grid.Active() && keyColumn >= 0 && row < grid.RecordCount(); ++row)
                DM->DeleteOrUpdateQuery(sql, {value, grid.TextAt(row, keyColumn)});
        } catch (const DbError &e) {
            // Kept until the pause and the wait cursor are gone, so the error box opens over a
            // live window.
            refused = e.Message();
        }
    }
    // Runs after a refusal too, since rows before the refused one may have been changed.
    W.DisplayPageAgain();
    if (!refused.isEmpty())
        ShowError(refused);
    return true;
}
