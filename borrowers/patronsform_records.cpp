// The borrowers window's work on one borrower: the editor, delete with the loan check, Quick Edit
// and Quick Add, the barcode box, the picture, the print marker, the fines and the info page.
#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include "borrowers/activity/activitytabs.h"
#include "borrowers/activity/payform.h"
#include "borrowers/patroninfo.h"
#include "borrowers/patronsform.h"
#include "core/clientdataset.h"
#include "core/datamod.h"
#include "core/dberror.h"
#include "core/dropdownlist.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/transaction.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/dbeditgrid.h"
#include "core/widgets/filedialogs.h"
#include "inventory/tablewindow/gridpause.h"
#include "inventory/tablewindow/quickpanes.h"
#include "inventory/tablewindow/recordviewpane.h"
#include "reports/print/reportoutput.h"

namespace {

const QString kBlankName = QStringLiteral("WARNING! The Patron Name field cannot be blank.");
const QString kWord = QLatin1String(names::BorrowerWordCap);
const QString kTable = QLatin1String(names::Borrowers);
// Prefix of the log notes on a single borrower: the key column's name, then " :", to which the
// callers append the key.
const QString kKeyNote = QLatin1String(names::BorIdno) + QStringLiteral(" :");

// Column names are compared without regard to case, so "Print" and "PRINT" count as the same
// column.
bool Named(const QString &name, const QString &column) { return name.compare(column, Qt::CaseInsensitive) == 0; }

// Gives an empty string for a null, closed or empty dataset and for one without the key column, so
// callers need just one isEmpty test before they use the key.
QString KeyOf(ClientDataSet *ds)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const Field key = ds->FindField(QLatin1String(names::BorIdno));
    return key.IsValid() ? key.AsString() : QString();
}

// Applies a dataset's pending changes; a refusal is undone in memory so that it does not ride
// along with the next apply.
bool Apply(ClientDataSet &ds)
{
    // Nothing pending counts as success. An exception and a non-zero error count both fall through
    // to the undo below, so callers see one false for either kind of refusal.
    try {
        if (ds.ChangeCount() == 0 || ds.ApplyUpdates(0) == 0)
            return true;
    } catch (const DbError &) {
    }
    // A record still being edited or inserted is left first; CancelUpdates then drops the changes
    // already posted but not applied.
    if (ds.GetState() != ClientDataSet::State::Browse)
        ds.Cancel();
    ds.CancelUpdates();
    return false;
}

// Sets up the editor for both editing and adding. It works on DM->ClientDataSet3, the record
// buffer that Quick Edit, Quick Add and StoreInBorrower use too, so the caller must fill that
// dataset before the window opens. The pointers are borrowed: the datasets and lists have to
// outlive the window.
TChildModes EditorModes(ClientDataSet &grid)
{
    TChildModes modes;
    modes.ADataset = &DM->ClientDataSet3;
    modes.IsPatronDb = true;
    modes.DropDownLists = DropdownFieldLists().BorDropdownFieldList.get();
    modes.GridDS = &grid;
    modes.GridKeyField = QLatin1String(names::BorIdno);
    return modes;
}

} // namespace

// ---- the current borrower record ---------------------------------------------------------------------

bool TPatronsForm::StoreInBorrower(const QString &field, const QString &value)
{
    // The write goes through a fresh read of the current borrower, not through the grid's row,
    // because the grid holds just the key and the columns the user picked. With no record read,
    // nothing is written.
    if (!ReadCurrentBorrower())
        return false;
    ClientDataSet &row = DM->ClientDataSet3;
    const Field f = row.FindField(field);
    if (!f.IsValid())
        return false;
    try {
        row.Edit();
        Field target = row.FindField(field);
        // An empty value clears the column instead of storing an empty string. StorePicture and
        // PrintMarkerCBClick rely on this to remove a picture or a marker.
        if (value.isEmpty())
            target.Clear();
        else
            target.SetAsString(value);
        row.Post();
    } catch (const DbError &) {
        // A refused Post can leave the record in edit state. Cancelling brings the shared dataset
        // back to Browse for its next user.
        if (row.GetState() != ClientDataSet::State::Browse)
            row.Cancel();
        return false;
    }
    ShowLocally(field, value);
    return Apply(row);
}

// Patches one cell of the current grid row in memory, which spares a reload of the page after a
// single-column change.
void TPatronsForm::ShowLocally(const QString &field, const QString &value)
{
    ClientDataSet &grid = GridData();
    // A negative index means that the grid does not show this column, so there is nothing to
    // patch. RecNo counts from 1 and rows from 0: record 5 is row 4.
    const int column = grid.FieldIndex(field);
    if (column >= 0 && grid.Active() && !grid.IsEmpty())
        grid.SetRowValue(grid.RecNo() - 1, column, value.isEmpty() ? QVariant() : QVariant(value));
}

// toInt turns text that is not a number into 0, so a real key must be passed. SaveQuickAdd rejects
// an empty key and "0" before it calls this.
QString TPatronsForm::DefaultBarcode(const QString &key) { return DM->CreatePatronBarcode(key.toInt()); }

// ---- the editor ----------------------------------------------------------------------------------------

void TPatronsForm::BitBtn4Click()
{
    const QString key = CurrentKey();
    // The read fills the dataset that EditorModes hands to the editor; without it the window would
    // open on whatever record was there before.
    if (key.isEmpty() || !ReadCurrentBorrower())
        return;
    TChildResult result;
    int answer = 0;
    {
        // The pause lasts as long as this block, so it has ended before the page is read again
        // below.
        TGridPause pause(*this);
        answer = ExecChildWindow(ChildWindow::TPatronForm, this, EditorModes(GridData()), &result);
    }
    // The editor may hand back a dataset of its own; otherwise the changes are in the shared one.
    // The key is taken from it before saving, because a refused save discards the pending changes.
    ClientDataSet *edited = result.ADataset ? result.ADataset : &DM->ClientDataSet3;
    QString shown = KeyOf(edited);
    if (shown.isEmpty())
        shown = key;
    // A cancelled editor skips the save and the log, but the refresh below still runs.
    if (answer == QDialog::Accepted) {
        if (Apply(*edited)) {
            SetStatus(QStringLiteral("Changes saved."));
            DM->AddToLog(QStringLiteral("Edit Record"), kTable, kKeyNote + shown);
        } else {
            SetStatus(QStringLiteral("ERROR! Changes could not be saved."));
            DM->AddToLog(QStringLiteral("Edit Record"), kTable, QStringLiteral("error; ") + kKeyNote + shown);
        }
    }
    // The order matters: the reload replaces the rows, LocateKey then finds the borrower again,
    // and the panes, barcode, picture and fines follow the row that is current by then.
    DisplayPageAgain();
    LocateKey(shown);
    GridTimerTimer();
    RefreshBarcodeAndPicture();
    RefreshFines();
}

void TPatronsForm::BitBtn23Click()
{
    if (!HasChildWindow(ChildWindow::TPatronForm))
        return;
    // ROWS 0 returns the columns of the table without a single borrower, which gives the editor an
    // empty record layout to work with.
    DM->ExecQuery3(QStringLiteral("SELECT * FROM %1 ROWS 0").arg(kTable));
    TChildModes modes = EditorModes(GridData());
    modes.IsNewRecord = true;
    TChildResult result;
    int answer = 0;
    {
        TGridPause pause(*this);
        answer = ExecChildWindow(ChildWindow::TPatronForm, this, modes, &result);
    }
    // The editor writes a new borrower itself, whole, and hands back its key.
    if (answer == QDialog::Accepted) {
        // An accepted editor without a key means that the insert did not succeed, so the key, not
        // the answer alone, decides between success and error.
        if (!result.AddedKey.isEmpty()) {
            SetStatus(kWord + QStringLiteral(" Added."));
            DM->AddToLog(QStringLiteral("Add Record"), kTable, kKeyNote + result.AddedKey);
        } else {
            SetStatus(QStringLiteral("ERROR! ") + kWord + QStringLiteral(" could not be added."));
            DM->AddToLog(QStringLiteral("Add Record"), kTable, QStringLiteral("error"));
        }
    }
    // An insert the editor left open is dropped here, so the shared dataset is not still in insert
    // state at its next use.
    ClientDataSet &row = DM->ClientDataSet3;
    if (row.Active() && row.GetState() != ClientDataSet::State::Browse)
        row.Cancel();
    DisplayPageAgain();
    // An empty grid has no row to locate or show. After a cancelled add there is no new key, and
    // just the panes are refreshed.
    if (!GridData().IsEmpty()) {
        if (!result.AddedKey.isEmpty())
            LocateKey(result.AddedKey);
        GridTimerTimer();
    }
}

void TPatronsForm::BitBtn5Click()
{
    const QString key = CurrentKey();
    if (key.isEmpty())
        return;
    if (!ConfirmAction(QStringLiteral("Are you sure you want to delete selected ") + kWord + QStringLiteral("?")))
        return;
    // Open and returned loans still in LOAN keep the borrower; moved ones (OLD_LOANS) do not.
    const QVariant loan = DM->SQLConnection1.QueryValue(
        QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ? ROWS 1").arg(names::BorIdno, names::Loan), {key});
    // A valid value means that at least one loan row exists. One row is enough to refuse, whatever
    // the state of that loan, hence ROWS 1 in the query.
    if (loan.isValid()) {
        ShowMessage(MsgKind::Warning,
                    QStringLiteral("WARNING! ") + kWord + QStringLiteral(" cannot be deleted because he/she has Loan History."));
        return;
    }
    ClientDataSet &grid = GridData();
    bool deleted = false;
    {
        TGridPause pause(*this);
        // The current row only, whatever else is selected.
        LocateKey(key);
        // Delete removes the row from the dataset and queues the change; ApplyUpdates sends it to
        // the database. Both must succeed, as the loan check above does not rule out other
        // refusals.
        try {
            grid.Delete();
            deleted = grid.ApplyUpdates(0) == 0;
        } catch (const DbError &) {
            deleted = false;
        }
        // Takes the queued delete back, which returns the borrower to the grid and keeps the
        // delete from going out with a later apply.
        if (!deleted)
            grid.CancelUpdates();
    }
    if (deleted) {
        SetStatus(kWord + QStringLiteral(" deleted."));
        DM->AddToLog(QStringLiteral("Delete Record"), kTable, kKeyNote + key);
    } else {
        const QString text = QStringLiteral("ERROR! ") + kWord + QStringLiteral(" could not be deleted.");
        SetStatus(text);
        DM->AddToLog(QStringLiteral("Delete Record"), kTable, QStringLiteral("error"));
        ShowError(text);
    }
    // No reload is needed: the row is either already gone from the grid or restored, so the
    // counter and the panes are enough.
    UpdateRecordCounter();
    GridTimerTimer();
}

// ---- Quick Edit and Quick Add -------------------------------------------------------------------------

void TPatronsForm::BitBtn20Click()
{
    const QString key = CurrentKey();
    auto *quick = Module<TQuickPanes>();
    if (key.isEmpty() || !quick)
        return;
    quick->InitQuickPanes();
    if (!ReadCurrentBorrower())
        return;
    ClientDataSet &row = DM->ClientDataSet3;
    bool saved = false;
    try {
        row.Edit();
        // Columns before FirstFieldNdx are not editable here. PanelRow translates the dataset's
        // column index into the row of the quick panel that holds its text.
        for (int column = Settings.FirstFieldNdx; column < row.FieldCount(); ++column) {
            const QString name = row.Def(column).name;
            Field field = row.Fields(column);
            // The print marker is taken from its check box, not from the panel: "Y" when checked,
            // cleared when not.
            if (Named(name, QLatin1String(names::Print))) {
                if (PrintMarkerCB->isChecked())
                    field.SetAsString(QStringLiteral("Y"));
                else
                    field.Clear();
            } else if (Named(name, Settings.KeyField) || quick->ReadOnlyColumns.contains(name, Qt::CaseInsensitive)) {
                continue; // the key never; the others have their own commands
            } else {
                const QString text = quick->EditDbEdit->GetText(quick->PanelRow(column));
                try {
                    field.SetAsString(text);
                } catch (const DbError &) {
                    // A value its column does not take leaves the column as it was.
                }
            }
        }
        // The test comes after the loop so that it judges the new name. A name of blanks such as "
        // " trims to nothing and counts as blank; the edit is then cancelled before anything is
        // posted.
        const Field name = row.FindField(DM->PatronNameField);
        if (name.IsValid() && name.AsString().trimmed().isEmpty()) {
            row.Cancel();
            ShowMessage(MsgKind::Warning, kBlankName);
            return;
        }
        row.Post();
        // Apply undoes its own refusals. The handler below is for Edit and Post, which may throw
        // with the record still in edit state.
        saved = Apply(row);
    } catch (const DbError &) {
        if (row.GetState() != ClientDataSet::State::Browse)
            row.Cancel();
        row.CancelUpdates();
        saved = false;
    }
    if (saved) {
        SetStatus(kWord + QStringLiteral(" changes saved."));
        DM->AddToLog(QStringLiteral("Change Record"), kTable, QStringLiteral("BOR_IDNO: ") + key);
    } else {
        SetStatus(QStringLiteral("ERROR! ") + kWord + QStringLiteral(" changes could not be saved."));
        DM->AddToLog(QStringLiteral("Change Record"), kTable, QStringLiteral("error; BOR_IDNO: ") + key);
    }
    // The reload follows a failed save as well, so that the grid shows what the database holds and
    // not the refused values.
    DisplayPageAgain();
    LocateKey(key);
    GridTimerTimer();
    RefreshBarcodeAndPicture();
    RefreshFines();
}

// True means that the borrower is committed, with a default barcode if none was typed. Reporting
// and logging are left to BitBtn22Click.
bool TPatronsForm::SaveQuickAdd()
{
    auto *quick = Module<TQuickPanes>();
    if (!quick)
        return false;
    quick->InitQuickPanes();
    ClientDataSet &row = DM->ClientDataSet3;
    // Closed on every way out.
    struct Close {
        ClientDataSet &row;
        ~Close() { row.Close(); }
    } close{row};
    DM->ExecQuery3(QStringLiteral("SELECT * FROM %1 ROWS 0").arg(kTable));
    row.Append();
    for (int column = Settings.FirstFieldNdx; column < row.FieldCount(); ++column) {
        const QString name = row.Def(column).name;
        if (Named(name, Settings.KeyField) || quick->ReadOnlyColumns.contains(name, Qt::CaseInsensitive))
            continue; // a quick-added borrower starts with no status and no marker
        try {
            row.Fields(column).SetAsString(quick->AddDbEdit->GetText(quick->PanelRow(column)));
        } catch (const DbError &) {
            // Errors on single columns leave them empty.
        }
    }
    const Field name = row.FindField(DM->PatronNameField);
    if (name.IsValid() && name.AsString().trimmed().isEmpty()) {
        row.Cancel();
        ShowMessage(MsgKind::Warning, kBlankName);
        return false;
    }
    // The typed barcode is copied before the insert, because it decides afterwards whether a
    // default one is needed.
    const Field barcodeField = row.FindField(DM->PatronBarcodeField);
    const QString typed = barcodeField.IsValid() ? barcodeField.AsString() : QString();
    try {
        // The new key comes back from the insert itself, and the default barcode made from it is
        // written in the same transaction: no temporary mark another workstation could take.
        TransactionScope scope(DM->SQLQueryConnection1);
        // 0 is a placeholder for the key the database assigns. After ApplyUpdates the row must
        // carry the real one; an empty key or a "0" still standing there is treated as failure,
        // and the method leaves without a commit.
        row.FieldByName(Settings.KeyField).SetAsInteger(0);
        row.Post();
        if (row.ApplyUpdates(0) != 0)
            return false;
        const QString key = KeyOf(&row);
        if (key.isEmpty() || key == QLatin1String("0"))
            return false;
        // A typed barcode is kept. With an empty one and new key 57, the code made from 57 is
        // written to the row with key 57.
        if (typed.isEmpty() && barcodeField.IsValid()) {
            const QString code = DefaultBarcode(key);
            // The update runs on the scope's own connection, since the new row is not committed
            // yet and another connection could not see it.
            scope.Connection().Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                                           .arg(kTable, DM->PatronBarcodeField, Settings.KeyField),
                                       {code, key});
        }
        scope.Commit();
    } catch (const DbError &) {
        return false;
    }
    return true;
}

void TPatronsForm::BitBtn22Click()
{
    auto *quick = Module<TQuickPanes>();
    if (!quick)
        return;
    quick->InitQuickPanes();
    // Read before the save for the log note, because ClearAll empties the panel after a success.
    // After a failure the typed values stay, so the user can correct them and try again.
    const QString firstRow = quick->AddDbEdit->GetText(0);
    if (SaveQuickAdd()) {
        SetStatus(kWord + QStringLiteral(" added."));
        DM->AddToLog(QStringLiteral("Add ") + kWord + QStringLiteral(" Record"), kTable, QStringLiteral("NAME :") + firstRow);
        quick->AddDbEdit->ClearAll();
    } else {
        SetStatus(QStringLiteral("ERROR! ") + kWord + QStringLiteral(" could not be added."));
        DM->AddToLog(QStringLiteral("Add ") + kWord, kTable, QStringLiteral("error"));
    }
    DisplayPageAgain();
}

// ---- the barcode box ------------------------------------------------------------------------------------

bool TPatronsForm::VerifyBarcode(bool quiet)
{
    const QString code = Edit1->text();
    // An empty box is not usable, and no message says so.
    if (code.isEmpty())
        return false;
    QString text;
    bool usable = false;
    if (code.startsWith(QLatin1String("!!"))) {
        text = QStringLiteral("Barcode ") + code +
               QStringLiteral(" is marked with !! characters as a duplicate barcode. Try to use a different one.");
    } else {
        // This asks for every holder of the code, not just the first, so that a code shared by two
        // borrowers can be told from one held by the current borrower alone.
        const QList<QVariantList> rows = DM->SQLConnection1.QueryRows(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(names::BorIdno, kTable, DM->PatronBarcodeField), {code});
        // If borrower 12 alone has the code, it is usable while 12 is current and refused while 15
        // is. Two holders refuse it even when the current borrower is one of them.
        usable = rows.isEmpty() || (rows.size() == 1 && rows.first().value(0).toString() == CurrentKey());
        text = usable ? QStringLiteral("Barcode ") + code + QStringLiteral(" can be used.")
                      : QStringLiteral("WARNING! Barcode ") + code + QStringLiteral(" cannot be used. It already exists.");
    }
    // quiet suppresses the good news only; a refusal is shown either way.
    if (!usable || !quiet)
        ShowMessage(MsgKind::Information, text);
    return usable;
}

void TPatronsForm::BitBtn6Click()
{
    const QString code = Edit1->text();
    const QString key = CurrentKey();
    // The read has to come before the comparison, which needs the stored barcode of the current
    // borrower. A code equal to the stored one ends here without a write or a log entry.
    if (code.isEmpty() || key.isEmpty() || !ReadCurrentBorrower() || code == BorrowerText(DM->PatronBarcodeField))
        return;
    if (!VerifyBarcode(true)) {
        ShowMessage(MsgKind::Warning, QStringLiteral("WARNING! This barcode cannot be used. It already exists."));
        return;
    }
    // StoreBarcode logs the change and shows the failure text itself, so only the success message
    // is left to this method.
    if (StoreBarcode(code, QStringLiteral("Change Barcode"),
                     QStringLiteral("ERROR! Barcode ") + code + QStringLiteral(" could not be Saved.")))
        ShowMessage(MsgKind::Information, QStringLiteral("Barcode ") + code + QStringLiteral(" Saved."));
}

// The shared last step of a barcode change. Label, record view and picture are refreshed after a
// successful write; on failure they keep the old barcode.
bool TPatronsForm::StoreBarcode(const QString &code, const QString &logOperation, const QString &failure)
{
    const QString key = CurrentKey();
    if (!StoreInBorrower(DM->PatronBarcodeField, code)) {
        DM->AddToLog(logOperation, kTable, QStringLiteral("Error - ") + kKeyNote + key);
        ShowError(failure);
        return false;
    }
    DM->AddToLog(logOperation, kTable, kKeyNote + key);
    if (auto *view = Module<TRecordViewPane>())
        view->ShowRecordView();
    BarcodeLabel->setText(code);
    RefreshBarcodeAndPicture();
    return true;
}

// ---- the picture, the marker, the fines, the info page -------------------------------------------------------

void TPatronsForm::SelectPictureClick()
{
    if (CurrentKey().isEmpty())
        return;
    const QString file = GetOpenFileName(this, QStringLiteral("Select Picture"), DM->GraphicDir,
                                         QStringLiteral("JPEG Files|*.jpg"));
    // A cancelled dialog gives an empty name, and a name that is not an existing file is ignored
    // too.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    QImage image;
    if (image.load(file, "JPEG"))
        Image1->setPixmap(QPixmap::fromImage(image).scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The database gets the path, not the image, so the picture depends on the file staying where
    // it is. The absolute form does not depend on the working directory.
    StorePicture(QFileInfo(file).absoluteFilePath());
}

void TPatronsForm::ClearPictureClick()
{
    if (CurrentKey().isEmpty())
        return;
    Image1->clear();
    StorePicture(QString());
}

// An empty path means clear. That one flag picks the wording of the status and the log, while
// StoreInBorrower turns the empty value into a cleared column.
void TPatronsForm::StorePicture(const QString &path)
{
    const QString key = CurrentKey();
    const bool clear = path.isEmpty();
    const QString operation = (clear ? QStringLiteral("Clear ") : QStringLiteral("Change ")) + kWord + QStringLiteral(" Picture");
    if (StoreInBorrower(DM->PatronPictureField, path)) {
        SetStatus(clear ? QStringLiteral("Picture cleared.") : QStringLiteral("Picture saved."));
        DM->AddToLog(operation, kTable, kKeyNote + key);
        if (auto *view = Module<TRecordViewPane>())
            view->ShowRecordView();
    } else {
        SetStatus(clear ? QStringLiteral("ERROR! Picture could not be cleared.") : QStringLiteral("ERROR! Picture could not be saved."));
        DM->AddToLog(operation, kTable, QStringLiteral("error; ") + kKeyNote + key);
    }
}

void TPatronsForm::PrintMarkerCBClick()
{
    // While the window itself fills the box, filling_ is set; without this test, showing a
    // borrower would write the marker back.
    if (filling_ || CurrentKey().isEmpty())
        return;
    // Errors are not reported: the next page shows what the database holds.
    StoreInBorrower(QLatin1String(names::Print), PrintMarkerCB->isChecked() ? QStringLiteral("Y") : QString());
    if (auto *view = Module<TRecordViewPane>())
        view->ShowRecordView();
}

void TPatronsForm::PayFineClick()
{
    const QString key = CurrentKey();
    if (key.isEmpty())
        return;
    // PayFine gets the sum of future fines as a callback, so the activity tabs work it out for the
    // borrower id it passes. The fines are refreshed afterwards whatever the outcome.
    PayFine(this, key, [this](const QString &borIdno) { return ActivityTabs->FutureFinesTotal(borIdno); });
    RefreshFines();
}

void TPatronsForm::PrintBorrowerInfoClick()
{
    const QString key = CurrentKey();
    if (key.isEmpty())
        return;
    PreviewReport(PatronInfoDocument(key), this);
}
