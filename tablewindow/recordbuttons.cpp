/*
 * Puts the buttons for adding, editing and deleting a record under the grid and runs the dialog or
 * the delete behind them. Adding prepares an empty result in ClientDataSet11 and editing reads the
 * current row into ClientDataSet3; EditorModes hands the matching dataset to the editor. When the
 * editor closes, ShowRowAgain reloads the page and goes to the row that should be current.
 * Deleting works directly on the grid's dataset instead and does not reload the page.
 */
#include "tablewindow/recordbuttons.h"

#include <QBoxLayout>
#include <QPushButton>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "tablewindow/gridpause.h"
#include "tablewindow/rowaccess.h"
#include "tablewindow/tablewindow.h"

namespace {

// Gives an empty string for a null, closed or empty dataset and for one without the key column, so
// callers have a single case to test.
QString KeyOf(ClientDataSet *ds, const QString &keyField)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const Field key = ds->FindField(keyField);
    return key.IsValid() ? key.AsString() : QString();
}

} // namespace

TRecordButtons::TRecordButtons(TTableWindow &window) : TTableModule(window) {}

void TRecordButtons::Create()
{
    BitBtn21 = new QPushButton(QStringLiteral("Add"), &W);
    BitBtn21->setObjectName(QStringLiteral("BitBtn21"));
    BitBtn4 = new QPushButton(QStringLiteral("Edit"), &W);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn5 = new QPushButton(QStringLiteral("Delete"), &W);
    BitBtn5->setObjectName(QStringLiteral("BitBtn5"));
    QBoxLayout *place = W.Place(TPlace::NavRight);
    for (QPushButton *b : {BitBtn21, BitBtn4, BitBtn5}) {
        b->setAutoDefault(false);
        if (place)
            place->addWidget(b);
        else
            b->hide();
    }
    QObject::connect(BitBtn21, &QPushButton::clicked, &W, [this] { BitBtn21Click(); });
    QObject::connect(BitBtn4, &QPushButton::clicked, &W, [this] { BitBtn4Click(); });
    QObject::connect(BitBtn5, &QPushButton::clicked, &W, [this] { BitBtn5Click(); });
}

bool TRecordButtons::HasEditor() const { return AddAndEdit && HasChildWindow(Editor); }

void TRecordButtons::Show()
{
    if (!AddAndEdit) {
        BitBtn21->hide();
        BitBtn4->hide();
    }
    if (!HasAdd)
        BitBtn21->hide();
    // "Add" needs an editor but no current row, so its state is already known here.
    BitBtn21->setEnabled(HasAdd && HasEditor());
}

// Only "Edit" and "Delete" follow the argument, as they act on the current row; "Add" must stay
// usable in an empty table.
void TRecordButtons::EnableRecordButtons(bool enabled)
{
    BitBtn21->setEnabled(HasAdd && HasEditor());
    BitBtn4->setEnabled(enabled && HasEditor());
    BitBtn5->setEnabled(enabled);
}

// The dataset has to be loaded before the editor opens: the caller reads through ExecQuery11 for a
// new row and through ExecQuery3 for an existing one. The key column is read-only in both cases,
// whatever the window adds in ReadOnlyFields.
TChildModes TRecordButtons::EditorModes(bool isNew) const
{
    TChildModes modes;
    modes.ADataset = isNew ? &DM->ClientDataSet11 : &DM->ClientDataSet3;
    modes.GridDS = &W.GridData();
    modes.GridKeyField = W.Settings.KeyField;
    modes.ReadOnlyFields = QStringList{W.Settings.KeyField} + ReadOnlyFields;
    modes.IsNewRecord = isNew;
    modes.DropDownLists = W.Settings.DropDownLists;
    modes.LastLibField = LastLibField;
    modes.LastLibFieldText = LastLibFieldText;
    modes.DbName = W.Settings.TableName;
    modes.Dividers = Dividers;
    return modes;
}

void TRecordButtons::ShowRowAgain(const QString &key)
{
    W.DisplayPageAgain();
    // With paging off the rows are only starting to arrive: the row is made current when it comes.
    // With paging a new row, or one whose edit moved it in the order, is followed to its page.
    W.PageToKey(key);
    // Refreshes the side panes at once; with no rows there is nothing to show in them.
    if (!W.GridData().IsEmpty())
        W.GridTimerTimer();
}

void TRecordButtons::BitBtn21Click()
{
    if (!HasAdd || !HasEditor())
        return;
    // Kept so that a cancelled "Add" returns to the row the user came from.
    const QString remembered = W.CurrentKey();
    ReadNoRow(&TDM::ExecQuery11, W.Settings);
    TChildResult result;
    int modal = 0;
    {
        // The pause lasts for this block only and has ended when ShowRowAgain reloads the grid.
        TGridPause pause(W);
        modal = ExecChildWindow(Editor, &W, EditorModes(true), &result);
    }
    // Drops the new row the editor may have begun in the dataset.
    if (modal != QDialog::Accepted)
        DM->ClientDataSet11.Cancel();
    ShowRowAgain(result.AddedKey.isEmpty() ? remembered : result.AddedKey);
    DM->TmpClientDataSet.Close();
}

// The dialog's result is not looked at: the page is loaded again after a cancel too, since the
// editor may have saved other rows before it closed.
void TRecordButtons::BitBtn4Click()
{
    const QString key = W.CurrentKey();
    if (key.isEmpty() || !HasEditor())
        return;
    ReadRowByKey(&TDM::ExecQuery3, W.Settings, key);
    TChildResult result;
    {
        TGridPause pause(W);
        ExecChildWindow(Editor, &W, EditorModes(false), &result);
    }
    // The editor may have walked to other rows: the row it shows last becomes current.
    QString shown = result.RowKey;
    // Three sources are tried in order: the key the editor reports, the key of the row its dataset
    // stands on, and the key editing began with. If editing began at 12 and the dataset now stands
    // on 15, row 15 becomes current. This must come before ClientDataSet3 is closed below, because
    // a closed dataset gives no key.
    if (shown.isEmpty())
        shown = KeyOf(result.ADataset ? result.ADataset : &DM->ClientDataSet3, W.Settings.KeyField);
    if (shown.isEmpty())
        shown = key;
    DM->ClientDataSet3.Close();
    ShowRowAgain(shown);
}

void TRecordButtons::BitBtn5Click()
{
    // Taken before the delete, as the log note needs it once the row is gone.
    const QString key = W.CurrentKey();
    if (key.isEmpty())
        return;
    if (ShowMessage(MsgKind::Confirmation, QStringLiteral("Are you sure you want to DELETE the selected Item(s)?"),
                    MbYes | MbNo) != MbYes)
        return;
    ClientDataSet &grid = W.GridData();
    bool deleted = false;
    try {
        grid.Delete();
        // Delete alone changes the dataset; ApplyUpdates sends the change to the database, and
        // only a result of 0 counts as deleted.
        deleted = grid.ApplyUpdates(0) == 0;
        if (!deleted)
            grid.CancelUpdates(); // a refused delete must not ride along with the next one
    } catch (const DbError &) {
        deleted = false;
    }
    if (deleted) {
        W.SetStatus(QStringLiteral("Record deleted."));
        DM->AddToLog(QStringLiteral("Delete Record"), W.Settings.TableName,
                     LogsDeletedKey ? QStringLiteral("ID: ") + key : QString());
    } else {
        W.SetStatus(QStringLiteral("ERROR! Record could not be deleted."));
        DM->AddToLog(QStringLiteral("Delete Record"), W.Settings.TableName, QStringLiteral("error"));
    }
}
