/*
 * Shows the current record's title and barcode in the side pane, saves a changed barcode, and runs
 * the actions a window lists in its settings. The panel is filled from the grid's current row,
 * again at each row move. Saving takes one of two ways, chosen by SavesBarcodeInGrid: an UPDATE by
 * key that is checked by reading the value back, or an edit through the grid's dataset.
 * VerifyBarcode and ShowCopyCount only answer questions and write nothing.
 */
#include "tablewindow/recordtools.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "core/datamodule/barcodekeys.h"
#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "tablewindow/model/copybarcode.h"
#include "tablewindow/tablewindow.h"

namespace {

// A template: %1 is filled with the main table's word, first in Create and again by
// SetMainTableWord.
const QString kNote2 = QStringLiteral("If you leave Barcode blank it will be automatically created by the system after "
                                      "you MOVE the item to the main %1 table and you can print the barcode label later.");

// Reads a column of the grid's current row. No current row, an empty field name and a column the
// grid lacks all give an empty string.
QString CurrentText(TTableWindow &w, const QString &field)
{
    if (w.CurrentKey().isEmpty() || field.isEmpty())
        return {};
    const Field f = w.GridData().FindField(field);
    return f.IsValid() ? f.AsString() : QString();
}

} // namespace

TRecordTools::TRecordTools(TTableWindow &window) : TTableModule(window) {}

// Tells whether the barcode may be used for the current record. Without OwnCopyId a barcode held
// by a copy is simply taken; with it, the record's own copy does not count as a conflict.
bool TRecordTools::BarcodeIsFree(const QString &barcode) const
{
    if (!OwnCopyId)
        return !CopyHasBarcode(barcode);
    // Two rows are enough to decide, so the query stops there. If copy 12 alone holds the barcode,
    // it is free for copy 12 and taken for copy 15; if copies 12 and 30 hold it, it is taken for
    // both. An empty own id matches no holder.
    const QList<QVariantList> holders = DM->SQLConnection1.QueryRows(
        QStringLiteral("SELECT FIRST 2 %1 FROM %2 WHERE %3=%4")
            .arg(names::Id, names::Items, BarcodeKeyOfColumn(CopyBarcodeField()), BarcodeKeyOf("?")),
        {barcode});
    if (holders.isEmpty())
        return true;
    const QString own = OwnCopyId();
    return holders.size() == 1 && !own.isEmpty() && holders.first().value(0).toString() == own;
}

void TRecordTools::Create()
{
    // Controls are made on the window, so that a window without the tab keeps them out of sight.
    TitleLbl = new QLabel(&W);
    TitleLbl->setObjectName(QStringLiteral("TitleLbl"));
    TitleLbl->setWordWrap(true);
    BarcodeLbl = new QLabel(&W);
    BarcodeLbl->setObjectName(QStringLiteral("BarcodeLbl"));
    ActionLB = new QListWidget(&W);
    ActionLB->setObjectName(QStringLiteral("ActionLB"));
    ActionLB->setMaximumHeight(90);
    BitBtn29 = new QPushButton(QStringLiteral("Execute"), &W);
    BitBtn29->setObjectName(QStringLiteral("BitBtn29"));
    BitBtn29->setAutoDefault(false);
    Edit1 = new QLineEdit(&W);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    BitBtn7 = new QPushButton(QStringLiteral("Save Barcode"), &W);
    BitBtn7->setObjectName(QStringLiteral("BitBtn7"));
    BitBtn7->setAutoDefault(false);
    Note1 = new QLabel(QStringLiteral("If you have a pre-printed barcode label for the selected item scan it in and "
                                      "click on Save Barcode. "),
                       &W);
    Note1->setObjectName(QStringLiteral("Note1"));
    Note2 = new QLabel(kNote2.arg(QStringLiteral("LIBRARY")), &W);
    Note2->setObjectName(QStringLiteral("Note2"));
    for (QLabel *note : {Note1, Note2})
        note->setWordWrap(true);

    QBoxLayout *info = W.Place(TPlace::SideMiscInfo);
    QBoxLayout *tools = W.Place(TPlace::SideMiscTools);
    // Both places are needed: if either one is missing, all eight controls are hidden, not just
    // those that belong to it.
    if (!info || !tools) {
        for (QWidget *w : std::initializer_list<QWidget *>{TitleLbl, BarcodeLbl, ActionLB, BitBtn29, Edit1, BitBtn7, Note1, Note2})
            w->hide();
    } else {
        // Title and barcode come first in the info column, before the print marker.
        info->insertWidget(0, TitleLbl);
        info->insertWidget(1, BarcodeLbl);
        // These captions have no parent until a layout takes them, so they are made only in the
        // branch that has the layouts.
        const auto caption = [](const QString &text) {
            auto *label = new QLabel(text);
            label->setWordWrap(true); // so that the pane can be narrowed below the text's width
            return label;
        };
        tools->addWidget(caption(QStringLiteral("Actions :")));
        auto *actions = new QHBoxLayout;
        actions->addWidget(ActionLB, 1);
        actions->addWidget(BitBtn29, 0, Qt::AlignTop);
        tools->addLayout(actions);
        tools->addWidget(caption(QStringLiteral("Create/Modify Barcode:")));
        auto *barcode = new QHBoxLayout;
        barcode->addWidget(Edit1, 1);
        barcode->addWidget(BitBtn7);
        tools->addLayout(barcode);
        tools->addWidget(Note1);
        tools->addWidget(Note2);
    }

    // The right pane may be narrowed below the controls' natural widths; they shrink with it.
    for (QWidget *w : std::initializer_list<QWidget *>{ActionLB, BitBtn29, Edit1, BitBtn7})
        w->setMinimumWidth(16);

    // The list keeps the order of Settings.Actions, because BitBtn29Click uses the list row as the
    // index into it.
    for (const TTableAction &action : W.Settings.Actions)
        ActionLB->addItem(action.Caption);
    QObject::connect(BitBtn29, &QPushButton::clicked, &W, [this] { BitBtn29Click(); });
    QObject::connect(ActionLB, &QListWidget::itemDoubleClicked, &W, [this] { BitBtn29Click(); });
    QObject::connect(BitBtn7, &QPushButton::clicked, &W, [this] { BitBtn7Click(); });
}

// Fills the template anew instead of editing the label's text, so it can be called more than once.
// It needs the label, so Create must have run.
void TRecordTools::SetMainTableWord(const QString &word) { Note2->setText(kNote2.arg(word)); }

void TRecordTools::Show()
{
    Edit1->clear();
    TitleLbl->clear();
    BarcodeLbl->clear();
}

void TRecordTools::RowMoved(bool) { ShowBarcodePanel(); }

// Only saving a barcode depends on this; "Execute" stays enabled, and its actions get the window
// whether or not a row is current.
void TRecordTools::EnableRecordButtons(bool enabled) { BitBtn7->setEnabled(enabled); }

// Sets the input field as well as the labels, so a barcode typed but not saved is replaced when
// the row changes. Without a current row all three become empty.
void TRecordTools::ShowBarcodePanel()
{
    const QString barcode = CurrentText(W, CopyBarcodeField());
    Edit1->setText(barcode);
    BarcodeLbl->setText(barcode);
    TitleLbl->setText(CurrentText(W, W.Settings.TitleField));
}

void TRecordTools::BitBtn29Click()
{
    const int row = ActionLB->currentRow();
    // currentRow is -1 while nothing is selected.
    if (row < 0 || row >= W.Settings.Actions.size())
        return;
    const TTableAction &action = W.Settings.Actions.at(row);
    if (action.Run)
        action.Run(W);
}

// Does nothing for an empty barcode, without a current row, or when the barcode is already the
// record's own. The duplicate check comes before the question, so the user is not asked to confirm
// a barcode that will be refused.
void TRecordTools::BitBtn7Click()
{
    const QString barcode = Edit1->text();
    const QString key = W.CurrentKey();
    if (barcode.isEmpty() || key.isEmpty() || barcode == CurrentText(W, CopyBarcodeField()))
        return;
    if (CopyHasBarcode(barcode)) {
        ShowError(BarcodeExistsText);
        return;
    }
    if (ShowMessage(MsgKind::Confirmation, QStringLiteral("Are you sure you want to Save a new barcode?"), MbYes | MbNo) != MbYes)
        return;

    const TTableSettings &s = W.Settings;
    // Both ways report success in the same form, so logging and messages below do not depend on
    // which one ran.
    const bool saved = SavesBarcodeInGrid ? SaveBarcodeInGrid(barcode) : SaveBarcodeByStatement(barcode, key);
    if (saved) {
        DM->AddToLog(QStringLiteral("Change Barcode"), s.TableName, BarcodeLogNote + key);
        W.GridTimerTimer(); // the record view and the barcode panel
        ShowMessage(MsgKind::Information, QStringLiteral("Barcode ") + barcode + QStringLiteral(" Saved."));
    } else {
        DM->AddToLog(QStringLiteral("Change Barcode"), s.TableName, QStringLiteral("Error - ID :") + key);
        ShowError(QStringLiteral("ERROR! Barcode ") + barcode + QStringLiteral(" could not be Saved."));
    }
}

// Writes the barcode with a statement of its own, apart from the grid's pending changes. The
// grid's row is then set by hand, so that the new value shows without loading the page again.
bool TRecordTools::SaveBarcodeByStatement(const QString &barcode, const QString &key)
{
    const TTableSettings &s = W.Settings;
    DM->DeleteOrUpdateQuery(
        QStringLiteral("UPDATE %1 SET %2=? WHERE %3=?").arg(s.TableName, CopyBarcodeField(), s.KeyField),
        {barcode, key});
    ClientDataSet &grid = W.GridData();
    const int column = grid.FieldIndex(CopyBarcodeField());
    // RecNo counts from 1 and the row index from 0, so record 5 is row 4.
    if (column >= 0)
        grid.SetRowValue(grid.RecNo() - 1, column, barcode);

    // Success is judged by what the table now holds, not by the UPDATE's own outcome. A row that
    // no longer exists gives no valid value, and a stored text that differs in any character also
    // counts as a failure.
    const QVariant stored = DM->SQLConnection1.QueryValue(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3=?").arg(CopyBarcodeField(), s.TableName, s.KeyField), {key});
    return stored.isValid() && stored.toString() == barcode;
}

// Saves through the grid's dataset, so the current row shows the new value directly. Only an apply
// without errors returns from inside the try block; a refused apply and an exception both go on to
// the clean-up at the end.
bool TRecordTools::SaveBarcodeInGrid(const QString &barcode)
{
    ClientDataSet &grid = W.GridData();
    try {
        grid.Edit();
        grid.FieldByName(CopyBarcodeField()).SetAsString(barcode);
        grid.Post();
        if (grid.ApplyUpdates(0) == 0)
            return true;
    } catch (const DbError &) {
        // An exception before Post has finished leaves the row in edit state, which has to end
        // before the pending changes are dropped.
        if (grid.GetState() != ClientDataSet::State::Browse)
            grid.Cancel();
    }
    // A refused change must not ride along with the grid's next apply.
    grid.CancelUpdates();
    return false;
}

void TRecordTools::VerifyBarcode()
{
    const QString barcode = Edit1->text();
    if (barcode.isEmpty())
        return;
    QString text;
    // The "!!" mark is tested before the lookup, so "!!1234" is turned down even if no copy holds
    // it.
    if (barcode.startsWith(QLatin1String("!!")))
        text = QStringLiteral("Barcode ") + barcode +
               QStringLiteral(" is marked with !! characters as a duplicate barcode. Try to use a different one.");
    else if (BarcodeIsFree(barcode))
        text = QStringLiteral("Barcode ") + barcode + QStringLiteral(" can be used.");
    else
        text = QStringLiteral("WARNING! Barcode ") + barcode + QStringLiteral(" cannot be used. It already exists.");
    ShowMessage(MsgKind::Information, text);
    Edit1->setFocus();
}

// Counts copies by the current record's title, not by its key, so records that share a title share
// the count. With needsRow the method ends silently when no row is current; without it the
// question is asked with an empty title.
void TRecordTools::ShowCopyCount(bool needsRow)
{
    const QString title = CurrentText(W, W.Settings.TitleField);
    if (needsRow && W.CurrentKey().isEmpty())
        return;
    const int n = DM->GetNumCopiesByTitle(title);
    QString text;
    if (n == 0)
        text = QStringLiteral("There are NO instances of this Item in INVENTORY table.");
    else if (n == 1)
        text = QStringLiteral("There is 1 instance of this Item in INVENTORY table.");
    else
        text = QStringLiteral("There are ") + QString::number(n) + QStringLiteral(" instances of this Item in INVENTORY table.");
    ShowMessage(MsgKind::Information, text);
}
