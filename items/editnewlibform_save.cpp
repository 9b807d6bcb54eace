// Saving the item editor's rows, its barcode buttons and the walk through the caller's grid.
//
// One save is all or nothing: its rows (an item and its copy, several copies, a row and its copy)
// and the log line that records them are written in one transaction. A failed save leaves the
// rows pending in their datasets and the typed values in the controls, so that trying again
// writes each row once. A new row's key comes back from its INSERT, never by looking it up again.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>

#include "core/datamodule/barcodekeys.h"
#include "core/db/clientdataset.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/datamodule/dropdownlist.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/datamodule/rulelists.h"
#include "core/values/sqlutil.h"
#include "core/db/transaction.h"
#include "core/widgets/beep.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/fieldcontrols.h"
#include "items/additemform.h"
#include "items/editnewlibform.h"

namespace {

const char *const kNotAdded = "ERROR! New item not added.";
const char *const kNotSaved = "ERROR! Could not save changes.";

bool HasField(ClientDataSet *ds, const QString &column)
{
    return ds && ds->Active() && !column.isEmpty() && ds->FieldIndex(column) >= 0;
}

QString FieldText(ClientDataSet *ds, const QString &column)
{
    return HasField(ds, column) ? ds->FindField(column).AsString() : QString();
}

// Writes text into a column unless it holds that text already, so that an untouched column
// (NULL shown as "") is not written.
void SetText(ClientDataSet *ds, const QString &column, const QString &text)
{
    Field f = ds->FindField(column);
    if (f.IsValid() && f.AsString() != text)
        f.SetAsString(text);
}

// Puts the row into a state that takes values: a row being added or edited stays so; a row left
// pending by a failed save, or any other row, is edited; an empty dataset gets a row.
void EditRow(ClientDataSet *ds)
{
    if (ds->GetState() == ClientDataSet::State::Browse)
        ds->IsEmpty() ? ds->Append() : ds->Edit();
}

// Posts the row and writes the dataset's changes; errorCnt takes the rows that failed.
bool PostAndApply(ClientDataSet *ds, int &errorCnt)
{
    ds->Post();
    errorCnt = ds->ApplyUpdates(0);
    return errorCnt == 0;
}

// The key of a row as the log notes it: "IDNO" and the item's key for INVENTORY, else "ID" and
// the row's, joined by sep.
QString KeyNote(const QString &dbName, ClientDataSet *ds, const QString &sep)
{
    const QString key = dbName == names::Inventory ? QString(names::Idno) : QString(names::Id);
    return key + sep + FieldText(ds, key);
}

QString BarcodeInUse(const QString &barcode)
{
    return "WARNING! The barcode \"" + barcode + "\" cannot be used. It already exists.";
}

} // namespace

// ---- look-ups --------------------------------------------------------------------------------

int TEditNewLibForm::NextItemsKey()
{
    int key = -1;
    try {
        DM->ExecQueryTmp2("SELECT GEN_ID(ITEMS_GEN, 1) FROM RDB$DATABASE");
        if (!DM->TmpClientDataSet2.IsEmpty())
            key = DM->TmpClientDataSet2.Fields(0).AsInteger();
    } catch (const DbError &) {
        key = -1;
    }
    DM->TmpClientDataSet2.Close();
    return key;
}

int TEditNewLibForm::CopiesWithBarcode(const QString &barcode)
{
    // The barcode column is a setting: only a column the table has reaches the statement.
    const QString column = QuotedTableColumn(DM->TmpSQLConnection, names::Items, DM->ItemBarcodeField);
    if (column.isEmpty())
        return 0;
    DM->ExecQueryTmp2(QStringLiteral("SELECT ID FROM %1 WHERE %2 = %3").arg(names::Items, BarcodeKey(column), BarcodeKeyOf("?")),
                      {barcode});
    const int count = DM->TmpClientDataSet2.RecordCount();
    DM->TmpClientDataSet2.Close();
    return count;
}

bool TEditNewLibForm::BarcodePasses(const QString &barcode) const
{
    if (barcode.isEmpty())
        return true;
    const int count = CopiesWithBarcode(barcode);
    if (IsNewRecord || barcode != Barcode0)
        return count == 0;
    return count < 2;
}

QString TEditNewLibForm::StoredTitle(const QString &title)
{
    return title.size() > 250 ? title.left(247) + "..." : title;
}

// ---- the checks before anything is written ---------------------------------------------------

// The duplicate-title check; sets AddAction (0 a copy of the existing item, 1 add, 2 abort).
bool TEditNewLibForm::CheckTitle()
{
    ExistingIdno.clear();
    if (!TitleEd)
        return true;
    const QString typed = TitleEd->text();
    if (typed.isEmpty()) {
        MessageBeep();
        ShowMessage(MsgKind::Warning, "WARNING! The " + DM->LibTitleField + " field cannot be empty.");
        WasError = true;
        return false;
    }
    // The title is looked up as it will be stored, so that a long title finds its earlier item.
    const QString title = StoredTitle(typed);
    const QString column =
        IsPlainIdentifier(DbName) ? QuotedTableColumn(DM->TmpSQLConnection, DbName, DM->LibTitleField) : QString();
    if (column.isEmpty())
        return true;
    DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(DbName, column), {title});
    const bool found = !DM->TmpClientDataSet2.IsEmpty();
    const QString isbn = FieldText(&DM->TmpClientDataSet2, DM->LibIsbnField);
    ExistingIdno = FieldText(&DM->TmpClientDataSet2, names::Idno);
    DM->TmpClientDataSet2.Close();
    AddAction = -1;

    bool unique = !found;
    bool asked = false;
    if (IsNewRecord) {
        if (found && ACopyDataset) {
            AddAction = AskItemExists(this, typed, isbn);
            asked = true;
        }
    } else if (typed == Title0 || title == Title0) {
        unique = true;
    }
    if (unique) {
        AddAction = 1;
    } else if (!asked) {
        AddAction = 1;
        const QString question = IsNewRecord ? "Item already exists! Do you still want to add/save it?"
                                             : "Item already exists! Do you still want to save it?";
        if (ShowMessage(MsgKind::Confirmation, question, MbYes | MbNo) != MbYes) {
            AddAction = 2;
            return false;
        }
    }
    return true;
}

bool TEditNewLibForm::CheckBarcode()
{
    const QString barcode = BarcodeEd ? BarcodeEd->text() : QString();
    if (BarcodePasses(barcode))
        return true;
    MessageBeep();
    // The engine names the copy that holds the code (also one that differs only by letter case).
    // The copy row the barcode box belongs to, when it is one that exists (as TakeRowMarks finds it).
    QString ownKey;
    if (!IsNewRecord)
        ownKey = IsLibDb ? (ACopyDataset ? FieldText(ACopyDataset, names::Id) : QString())
                         : FieldText(ADataset, names::Id);
    const QString refusal = BarcodeRefusalOf(DM->SQLQueryConnection1, names::Items, DM->ItemBarcodeField, barcode,
                                             ownKey);
    ShowMessage(MsgKind::Warning, refusal.isEmpty() ? BarcodeInUse(barcode) : refusal);
    WasError = true;
    return false;
}

// ---- the save ----------------------------------------------------------------------------------

bool TEditNewLibForm::Save()
{
    WasError = false;
    AddAction = 1;
    AddedKey.clear();
    ErrorCnt = 0;
    if (!DM || !ADataset || !ADataset->Active())
        return false;
    try {
        if (!CheckTitle() || !CheckBarcode())
            return false;
    } catch (const DbError &e) {
        ShowError(e.Message());
        WasError = true;
        return false;
    }
    const QString typedBarcode = BarcodeEd ? BarcodeEd->text() : QString();
    bool ok = false;
    try {
        TransactionScope scope(DM->SQLQueryConnection1);
        ok = WriteRows();
        if (ok)
            scope.Commit();
    } catch (const DbError &e) {
        // A value the column refuses (a date that is none), or the database itself: the save
        // counts as one that the database refused.
        StatusBar1->showMessage(e.Message());
        ok = false;
        ErrorCnt = std::max(ErrorCnt, 1);
    }
    if (!ok) {
        AddedKey.clear();
        // The rows went back to pending; the controls show what was typed, for another try.
        if (BarcodeEd)
            BarcodeEd->setText(typedBarcode);
    } else {
        FilledTexts = FieldControlTexts(EditLst);
    }
    return ok;
}

// The writes of one save, inside its transaction.
bool TEditNewLibForm::WriteRows()
{
    if (IsNewRecord && DbName == names::Items && !CopiesEd->isHidden() && CopiesEd->value() >= 1) {
        if (!AddCopies()) {
            StatusBar1->showMessage(kNotAdded);
            return false;
        }
        CopiesEd->setValue(1);
        return true;
    }
    if (IsNewRecord)
        return AddRecord();
    return SaveExisting();
}

bool TEditNewLibForm::AddRecord()
{
    const bool hasCopy = ACopyDataset && ACopyDataset->Active();
    if (AddAction == 2) {
        StatusBar1->showMessage(kNotAdded);
        return false;
    }
    bool ok = true;
    if (AddAction != 0)
        ok = AddMainRow();
    if (ok && hasCopy) {
        if (AddAction == 0) {
            ok = !ExistingIdno.isEmpty() && AddCopyTo(ExistingIdno);
        } else {
            const QString idno = FieldText(ADataset, names::Idno);
            ok = !idno.isEmpty() && AddCopyTo(idno);
        }
    }
    if (!ok) {
        StatusBar1->showMessage(kNotAdded);
        return false;
    }
    if (AddAction == 0) {
        // Nothing of the main row was written: the blank row is dropped once the copy is kept.
        ADataset->Cancel();
    } else {
        AddedKey = FieldText(ADataset, GridKeyField);
    }
    return true;
}

// Inserts the main row once, with its values; the trigger's key comes back into the row.
bool TEditNewLibForm::AddMainRow()
{
    if (!HasField(ADataset, AddMarkerFld))
        return false;
    EditRow(ADataset);
    if (IsLibDb && HasField(ADataset, names::Idno))
        ADataset->FindField(names::Idno).SetAsInteger(0);
    if (HasField(ADataset, names::Id))
        ADataset->FindField(names::Id).SetAsInteger(0);
    WriteControls(ADataset, false);
    if (!PicturePanel->isHidden() && HasField(ADataset, DM->ItemPictureField))
        SetText(ADataset, DM->ItemPictureField, PictureName);
    if (!PostAndApply(ADataset, ErrorCnt))
        return false;
    DM->AddToLog("Add Record", DbName, KeyNote(DbName, ADataset, " :"));
    return true;
}

bool TEditNewLibForm::AddCopyTo(const QString &idno)
{
    const int key = NextItemsKey();
    if (key < 0)
        return false;
    ClientDataSet *copy = ACopyDataset;
    EditRow(copy);
    copy->FindField(names::Id).SetAsInteger(key);
    WriteControls(copy, true);
    SetText(copy, names::Idno, idno);
    const QString dateAdded = DM->GetFldName(names::Items, "DATE_ADDED");
    if (HasField(copy, dateAdded))
        copy->FindField(dateAdded).SetAsDate(Clock::Today());
    copy->Post();
    if (!BarcodeEd || BarcodeEd->text().isEmpty())
        DefaultBarcode(copy);
    ErrorCnt = copy->ApplyUpdates(0);
    if (ErrorCnt > 0)
        return false;
    DM->AddToLog("Add Record", DbName, QString(names::Idno) + " :" + idno);
    return true;
}

// The "Number Of Items :" count of new copies of item Idno0, applied at once.
bool TEditNewLibForm::AddCopies()
{
    ADataset->Cancel();
    ADataset->CancelUpdates();
    const int n = CopiesEd->value();
    const QString barcode = BarcodeEd ? BarcodeEd->text() : QString();
    for (int i = 0; i < n; ++i) {
        ADataset->Append();
        const int key = NextItemsKey();
        if (key < 0) {
            ADataset->Cancel();
            ADataset->CancelUpdates();
            return false;
        }
        ADataset->FindField(names::Id).SetAsInteger(key);
        WriteControls(ADataset, false);
        SetText(ADataset, names::Idno, Idno0);
        SetText(ADataset, names::PrintItem, "Y");
        ADataset->Post();
        // A typed barcode belongs to the first copy only; the others get their own.
        if (i == 0 && BarcodeEd && !barcode.isEmpty())
            BarcodeEd->clear();
        DefaultBarcode(ADataset);
    }
    ErrorCnt = ADataset->ApplyUpdates(0);
    if (ErrorCnt > 0)
        return false;
    DM->AddToLog("Add Records", DbName,
                 QString::number(n) + " records added; " + QString(names::Idno) + " :" + Idno0);
    return true;
}

bool TEditNewLibForm::SaveExisting()
{
    EditRow(ADataset);
    WriteControls(ADataset, false);
    // The stored picture name stays unless the user chose or cleared one: a picture out of reach
    // shows none, which must not erase the name.
    if (!PicturePanel->isHidden() && PictureChanged && HasField(ADataset, DM->ItemPictureField))
        SetText(ADataset, DM->ItemPictureField, PictureName);
    if (DbName == names::Items)
        DefaultBarcode(ADataset);
    if (!PostAndApply(ADataset, ErrorCnt))
        return false;
    if (ACopyDataset && ACopyDataset->Active() && !ACopyDataset->IsEmpty()) {
        EditRow(ACopyDataset);
        WriteControls(ACopyDataset, true);
        DefaultBarcode(ACopyDataset);
        if (!PostAndApply(ACopyDataset, ErrorCnt))
            return false;
    }
    DM->AddToLog("Edit Record", DbName, KeyNote(DbName, ADataset, ": "));
    return true;
}

// A row whose barcode is empty takes the automatic one made from its ID.
void TEditNewLibForm::DefaultBarcode(ClientDataSet *ds)
{
    const QString column = DM->ItemBarcodeField;
    if (!HasField(ds, column) || !ds->FindField(column).AsString().isEmpty())
        return;
    const QString code = DM->CreateItemBarcode(FieldText(ds, names::Id).toInt());
    if (code.isEmpty())
        return;
    const bool browsing = ds->GetState() == ClientDataSet::State::Browse;
    if (browsing)
        ds->Edit();
    ds->FindField(column).SetAsString(code);
    if (browsing)
        ds->Post();
}

bool TEditNewLibForm::MaintenanceShown() const
{
    return !UpperPages->isHidden() && UpperPages->isTabVisible(UpperPages->indexOf(MaintenanceTab));
}

bool TEditNewLibForm::ItemMaintenanceShown() const
{
    return !UpperPages->isHidden() && UpperPages->isTabVisible(UpperPages->indexOf(CopyMaintenanceTab));
}

// The laid-out controls of one row into the row (labels are read-only), then the print markers.
void TEditNewLibForm::WriteControls(ClientDataSet *ds, bool copy)
{
    TDropDownListClass *lists = copy ? CopyDropDownLists : DropDownLists;
    for (int i = 0; i < EditLst.size(); ++i) {
        const EditColumn &c = EditCols.at(i);
        QWidget *w = EditLst.at(i);
        if (c.copy != copy || qobject_cast<QLabel *>(w))
            continue;
        Field f = ds->FindField(c.name);
        if (!f.IsValid())
            continue;
        QString text = FieldControlText(w);
        if (w == TitleEd)
            text = StoredTitle(text);
        if (qobject_cast<QComboBox *>(w) && !qobject_cast<TDatePicker *>(w) && lists)
            lists->AddListItem(f.Index(), text);
        SetText(ds, c.name, text);
    }
    // A box the mode hides says nothing about the row: its marker stays as stored.
    const auto mark = [ds](const char *column, const QCheckBox *box) {
        if (!box->isHidden() && HasField(ds, column))
            SetText(ds, column, box->isChecked() ? "Y" : "");
    };
    if (MaintenanceShown()) {
        mark(names::PrintItem, PrintCopyCB);
        mark(names::Print, PrintCB);
    } else if (ItemMaintenanceShown()) {
        mark(names::PrintItem, PrintCopyCB2);
    }
}

// The log line of a save that failed, written after its transaction rolled back.
void TEditNewLibForm::LogFailedSave()
{
    try {
        DM->AddToLog(IsNewRecord ? "Add Record" : "Edit Record", DbName, "errors");
    } catch (const DbError &) {
        // The database that refused the save may refuse the log line too.
    }
}

// ---- closing and walking -------------------------------------------------------------------------

bool TEditNewLibForm::FormClose(int r)
{
    if (r != QDialog::Accepted)
        return true;
    if (Save())
        return true;
    if (ErrorCnt > 0) {
        MessageBeep();
        ShowError(kNotSaved);
        LogFailedSave();
    }
    return false;
}

void TEditNewLibForm::NextBtnClick()
{
    Walk(false);
}

void TEditNewLibForm::PrevBtnClick()
{
    Walk(true);
}

void TEditNewLibForm::Walk(bool prev)
{
    if (!Save()) {
        if (!WasError) {
            MessageBeep();
            ShowError(kNotSaved);
            LogFailedSave();
        }
        return;
    }
    if (IsNewRecord) {
        StatusBar1->showMessage("New record added.");
        ADataset->Append();
        if (ACopyDataset && ACopyDataset->Active())
            ACopyDataset->Append();
        ClearPicture();
        if (DbName == names::Items && HasField(ADataset, names::Idno))
            ADataset->FindField(names::Idno).SetAsString(Idno0);
        if (ClearFormCB->isChecked())
            RefillControls();
        return;
    }
    StatusBar1->showMessage("Record saved.");
    if (!GridDS || !GridDS->Active())
        return;
    if (prev) {
        GridDS->Prior();
        if (GridDS->Bof()) {
            MessageBeep();
            StatusBar1->showMessage("First record reached.");
            GridDS->First();
        }
    } else {
        GridDS->Next();
        if (GridDS->Eof()) {
            MessageBeep();
            StatusBar1->showMessage("Last record reached.");
            GridDS->Last();
        }
    }
    if (!ReadGridRow()) {
        ShowError("ERROR! Could not find next record.");
        done(QDialog::Rejected);
        return;
    }
    ShowRow();
    TakeMarkerBoxes();
}

// Reads the grid's current row (and its copy) into the data module's datasets and shows them.
bool TEditNewLibForm::ReadGridRow()
{
    if (!SqlNamesArePlain())
        return false;
    const QString key = FieldText(GridDS, GridKeyField);
    try {
        DM->ExecQuery11(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(DbName, GridKeyField), {key});
        if (DM->ClientDataSet11.IsEmpty())
            return false;
        ADataset = &DM->ClientDataSet11;
        if (ACopyDataset) {
            if (HasField(GridDS, names::Id))
                DM->ExecQueryTmp(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(names::Items, names::Id),
                                 {FieldText(GridDS, names::Id)});
            else
                DM->ExecQueryTmp(QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY %3")
                                     .arg(names::Items, names::Idno, names::Id),
                                 {key});
            ACopyDataset = &DM->TmpClientDataSet;
        }
    } catch (const DbError &) {
        return false;
    }
    return true;
}

// ---- barcode buttons ---------------------------------------------------------------------------

void TEditNewLibForm::BitBtn13Click()
{
    if (!BarcodeEd || !DM)
        return;
    const QString barcode = BarcodeEd->text();
    if (barcode.isEmpty()) {
        ShowMessage(MsgKind::Information, "Barcode value is empty. The new default value will be created.");
        return;
    }
    PageControl1->setCurrentIndex(BarcodePg);
    const bool passes = BarcodePasses(barcode);
    ShowMessage(MsgKind::Information,
                passes ? "The barcode \"" + barcode + "\" can be used." : BarcodeInUse(barcode));
    BarcodeEd->setFocus();
}

void TEditNewLibForm::BitBtn8Click()
{
    if (!BarcodeEd || !DM)
        return;
    PageControl1->setCurrentIndex(BarcodePg);
    int key = 0;
    if (IsLibDb && ACopyDataset)
        key = FieldText(ACopyDataset, names::Id).toInt();
    else if (HasField(ADataset, names::Id))
        key = FieldText(ADataset, names::Id).toInt();
    BarcodeEd->setText(DM->CreateItemBarcode(key));
    BarcodeEd->setFocus();
}
