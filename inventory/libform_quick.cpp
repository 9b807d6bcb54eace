// The inventory window's Quick Edit and Quick Add at two levels: the record's columns, then after
// the divider "Copy Information" the copy's. Quick Edit saves the record and its current copy
// together; Quick Add adds a copy under a new record, or under the record that has its title.
// Every save is one transaction: a refused copy leaves its record as it was (or not added).
#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/datamodule/barcodekeys.h"
#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/datamodule/dropdownlist.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/db/transaction.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/dbeditgrid.h"
#include "inventory/model/copywrites.h"
#include "inventory/libform.h"
#include "inventory/quickaddlookup.h"
#include "tablewindow/quickpanes.h"
#include "tablewindow/rowaccess.h"

namespace {

const QString kEmptyTitle = QStringLiteral("WARNING! The TITLE field cannot be empty.");

// The copy key and its record key come first in ITEMS and get no panel row.
constexpr int kFirstCopyFieldNdx = 2;

// Copy columns the panels show but do not edit: they have their own commands.
const char *const kReadOnlyCopyColumns[] = {"PRINT_ITEM", "MISSING",   "AUDIT",    "LOANED",  "KIT_ID",  "KIT_ID_LOAN",
                                            "MAINT_TYPE", "MAINT_DAY", "CAL_TYPE", "CAL_DAY", "MAINT_CAL"};

const char *const kScheduleTexts[] = {"No schedule set for this item", "Daily schedule set for this item",
                                      "Weekly schedule set for this item", "Monthly schedule set for this item",
                                      "Yearly schedule set for this item"};

QString ScheduleText(const QString &type)
{
    // An empty type is no schedule.
    const int n = type.trimmed().isEmpty() ? 0 : type.toInt();
    return n >= 0 && n < int(std::size(kScheduleTexts)) ? QLatin1String(kScheduleTexts[n]) : QString();
}

bool Named(const QString &name, const char *column) { return name.compare(QLatin1String(column), Qt::CaseInsensitive) == 0; }

bool ReadOnlyCopyColumn(const QString &name)
{
    return std::any_of(std::begin(kReadOnlyCopyColumns), std::end(kReadOnlyCopyColumns),
                       [&name](const char *column) { return Named(name, column); });
}

DbConnection &Writes() { return DM->SQLQueryConnection1; }

// The table-window quick panes with the copy level under the record's.
class TLibQuickPanes : public TQuickPanes {
public:
    explicit TLibQuickPanes(TLibForm &form) : TQuickPanes(form), F(form) {}

    void Create() override
    {
        TQuickPanes::Create();
        for (TDbEditGrid *panel : {EditDbEdit, AddDbEdit}) {
            panel->FirstCopyFieldNdx = kFirstCopyFieldNdx;
            panel->CopyDropDownLists = DropdownFieldLists().LibCopiesDropdownFieldList.get();
            panel->CopyDataset = &copyColumns_;
        }
        // "Add Copy" copies a row of one table; here a copy is added through Quick Add or the
        // copies pane.
        BitBtn17->hide();
        // Saving writes both levels: the window's own handlers.
        for (QObject *sender : std::initializer_list<QObject *>{BitBtn20, BitBtn22, PrintMarkerCB})
            QObject::disconnect(sender, nullptr, &W, nullptr);
        QObject::connect(BitBtn20, &QPushButton::clicked, &F, [this] { F.BitBtn20Click(); });
        QObject::connect(PrintMarkerCB, &QCheckBox::clicked, &F, [this] { F.BitBtn20Click(); });
        QObject::connect(BitBtn22, &QPushButton::clicked, &F, [this] { F.BitBtn22Click(); });
    }

    // The panels are built from the record's columns and the copy's; the columns are read once,
    // on the first need.
    void PrepareColumns()
    {
        if (prepared_)
            return;
        ClientDataSet record;
        record.SetConnection(&DM->SQLConnection1);
        record.Open(QStringLiteral("SELECT * FROM INVENTORY ROWS 0"));
        copyColumns_.SetConnection(&DM->SQLConnection1);
        copyColumns_.Open(QStringLiteral("SELECT * FROM ITEMS ROWS 0"));
        const int recordColumns = record.FieldCount();
        for (TDbEditGrid *panel : {EditDbEdit, AddDbEdit}) {
            if (recordColumns > 0)
                panel->AddDivider(W.Settings.DividerText, record.Def(recordColumns - 1).name);
            const int print = record.FieldIndex(QLatin1String(PrintMarkerField));
            if (print >= 0)
                panel->SetReadOnly(print);
            for (const char *column : kReadOnlyCopyColumns)
                if (const int c = copyColumns_.FieldIndex(QLatin1String(column)); c >= 0)
                    panel->SetReadOnly(recordColumns + c);
        }
        prepared_ = true;
    }
    void Prepare()
    {
        PrepareColumns();
        InitQuickPanes();
    }

    void PageShown() override
    {
        PrepareColumns();
        TQuickPanes::PageShown();
    }
    // The record view reads the record for Quick Edit; without a row the panel is emptied.
    void RowMoved(bool hasRow) override
    {
        if (!hasRow) {
            PrepareColumns();
            FillQuickEdit();
        }
    }
    void RecordRead(bool hasRecord) override
    {
        PrepareColumns();
        TQuickPanes::RecordRead(hasRecord);
    }

    // The panel row of copy column c.
    int CopyRow(TDbEditGrid *panel, int c) const { return panel->FirstCopyEditNdx() + c - kFirstCopyFieldNdx; }

private:
    TLibForm &F;
    ClientDataSet copyColumns_;
    bool prepared_ = false;
};

TLibQuickPanes *QuickPanes(const TLibForm &form) { return dynamic_cast<TLibQuickPanes *>(form.Module<TQuickPanes>()); }

} // namespace

void TLibForm::AddQuickPanes()
{
    auto *panes = static_cast<TLibQuickPanes *>(AddModule(std::make_unique<TLibQuickPanes>(*this)));
    QuickLookup = new TQuickAddLookup(*this, *panes, QLatin1String(names::Inventory),
                                      QStringLiteral("Item exists! Use Add Copy instead."));
    MaintScheduleLbl = new QLabel(QStringLiteral("no schedule set for this item"), this);
    MaintScheduleLbl->setObjectName(QStringLiteral("MaintScheduleLbl"));
    CalScheduleLbl = new QLabel(QStringLiteral("no schedule set for this item"), this);
    CalScheduleLbl->setObjectName(QStringLiteral("CalScheduleLbl"));
    for (auto [key, label] : {std::pair{libtabkeys::Maintenance, MaintScheduleLbl}, std::pair{libtabkeys::Calibration, CalScheduleLbl}}) {
        if (QVBoxLayout *tab = SideTabLayout(QLatin1String(key)))
            tab->insertWidget(0, label);
        else
            label->hide();
    }
}

void TLibForm::FillQuickEditCopy()
{
    TLibQuickPanes *q = QuickPanes(*this);
    ClientDataSet &copy = DM->ClientDataSet4;
    const bool hasCopy = !CurrentIdno().isEmpty() && !CurrentCopyId().isEmpty();
    if (q && q->QuickPanesBuilt() && q->EditDbEdit->FirstCopyEditNdx() >= 0) {
        TDbEditGrid *panel = q->EditDbEdit;
        if (hasCopy) {
            for (int c = kFirstCopyFieldNdx; c < copy.FieldCount(); ++c)
                panel->ShowText(q->CopyRow(panel, c), copy.Fields(c).AsString());
        } else {
            for (int row = panel->FirstCopyEditNdx(); row < panel->RowCount(); ++row)
                panel->ShowText(row, QString());
        }
    }
    if (DM->UseMaintenance)
        MaintScheduleLbl->setText(hasCopy ? ScheduleText(copy.FindField(QStringLiteral("MAINT_TYPE")).IsValid()
                                                             ? copy.FieldByName(QStringLiteral("MAINT_TYPE")).AsString()
                                                             : QString())
                                          : QString());
    if (DM->UseCalibration)
        CalScheduleLbl->setText(hasCopy ? ScheduleText(copy.FindField(QStringLiteral("CAL_TYPE")).IsValid()
                                                           ? copy.FieldByName(QStringLiteral("CAL_TYPE")).AsString()
                                                           : QString())
                                        : QString());
}

// ---- Quick Edit ------------------------------------------------------------------------------------

bool TLibForm::QuickEditChanged() const
{
    const TLibQuickPanes *q = QuickPanes(*this);
    if (CurrentIdno().isEmpty() || !q || !q->QuickPanesBuilt())
        return false;
    for (int row = 0; row < q->EditDbEdit->RowCount(); ++row)
        if (q->EditDbEdit->Changed(row))
            return true;
    return false;
}

bool TLibForm::BitBtn20Click()
{
    const QString idno = CurrentIdno();
    TLibQuickPanes *q = QuickPanes(*this);
    if (idno.isEmpty() || !q)
        return false;
    q->Prepare();
    const QString rowId = EachCopy() ? CurrentKey() : QString();
    const QString copyId = CurrentCopyId();
    TDbEditGrid *panel = q->EditDbEdit;
    ClientDataSet &record = DM->ClientDataSet3;
    ClientDataSet &copy = DM->TmpClientDataSet;

    bool saved = false, recordFound = false;
    QString refusal;
    try {
        TransactionScope scope(Writes());
        DM->ExecQuery3(QStringLiteral("SELECT * FROM INVENTORY WHERE IDNO=?"), {idno});
        if (!record.IsEmpty()) {
            recordFound = true;
            // Only what the user changed since the panel was filled: a column written meanwhile
            // through another window or workstation keeps its value.
            record.Edit();
            for (int c = 1; c < record.FieldCount(); ++c) {
                const QString name = record.Def(c).name;
                if (Named(name, names::Idno))
                    continue;
                if (Named(name, PrintMarkerField))
                    record.Fields(c).SetAsString(q->PrintMarkerCB->isChecked() ? QStringLiteral("Y") : QString());
                else if (const int row = q->PanelRow(c); panel->Changed(row))
                    record.Fields(c).SetAsString(panel->GetText(row));
            }
            const Field title = record.FindField(DM->LibTitleField);
            if (title.IsValid() && title.AsString().isEmpty()) {
                record.Cancel();
                ShowMessage(MsgKind::Warning, kEmptyTitle);
                return false;
            }
            record.Post();
            saved = record.ApplyUpdates(0) == 0;
        }
        // A record without copies saves the record alone.
        if (saved && !copyId.isEmpty()) {
            DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ITEMS WHERE ID=?"), {copyId});
            if (!copy.IsEmpty()) {
                // The copy's loan, kit, audit and marker columns are the desks' and commands'
                // (shown, never edited here): only the rows the user changed are written.
                copy.Edit();
                for (int c = kFirstCopyFieldNdx; c < copy.FieldCount(); ++c) {
                    const QString name = copy.Def(c).name;
                    if (Named(name, names::Id) || Named(name, names::Idno) || ReadOnlyCopyColumn(name))
                        continue;
                    if (const int row = q->CopyRow(panel, c); panel->Changed(row))
                        copy.Fields(c).SetAsString(panel->GetText(row));
                }
                copy.Post();
                saved = copy.ApplyUpdates(0) == 0;
                if (!saved)
                    refusal = BarcodeRefusal(copy.LastApplyError());
            }
        }
        if (saved)
            scope.Commit();
    } catch (const DbError &e) {
        saved = false;
        refusal = BarcodeRefusal(e.Message());
    }
    for (ClientDataSet *ds : {&record, &copy}) {
        if (ds->GetState() == ClientDataSet::State::Edit || ds->GetState() == ClientDataSet::State::Insert)
            ds->Cancel();
        if (!saved)
            ds->CancelUpdates();
    }
    copy.Close();

    if (saved) {
        SetStatus(QStringLiteral("Item Changes saved."));
        DM->AddToLog(QStringLiteral("Change Item"), QLatin1String(names::Inventory), QStringLiteral("IDNO: ") + idno);
    } else {
        SetStatus(QStringLiteral("ERROR! Item changes could not be saved."));
        DM->AddToLog(QStringLiteral("Change Item"), QLatin1String(names::Inventory),
                     QStringLiteral("error, IDNO: ") + idno);
        if (!refusal.isEmpty())
            ShowError(refusal);
        // Nothing was written: what was typed stays in the boxes, to be mended and saved again.
        if (recordFound)
            return false;
    }
    ReloadAndFind(false, [this, rowId, idno] { return rowId.isEmpty() ? LocateIdno(idno) : LocateKey(rowId); });
    // At the record level the copies start on the first: back to the copy just saved.
    if (CurrentIdno() == idno)
        LocateCopy(copyId);
    return saved;
}

// ---- Quick Add -------------------------------------------------------------------------------------

void TLibForm::BitBtn22Click()
{
    TLibQuickPanes *q = QuickPanes(*this);
    if (!q)
        return;
    q->Prepare();
    const QString title = q->AddDbEdit->GetText(0);
    if (title.isEmpty()) {
        ShowMessage(MsgKind::Warning, kEmptyTitle);
        return;
    }
    int key = -1;
    if (AddRecordAndCopy(key)) {
        SetStatus(QStringLiteral("Item Added."));
        DM->AddToLog(QStringLiteral("Add Item"), QLatin1String(names::Inventory), QStringLiteral("TITLE :") + title);
        ReloadAndFind(false, [this, key] { return LocateIdno(QString::number(key)); });
        q->AddDbEdit->ClearAll();
    } else {
        SetStatus(QStringLiteral("ERROR! Item not added."));
        DM->AddToLog(QStringLiteral("Add Item"), QLatin1String(names::Inventory), QString());
    }
}

bool TLibForm::AddRecordAndCopy(int &key)
{
    key = -1;
    TLibQuickPanes *q = QuickPanes(*this);
    if (!q)
        return false;
    q->Prepare();
    // The title is looked up as a new record would store it: whole.
    const QString title = q->AddDbEdit->GetText(0);
    const QVariant existing =
        Writes().QueryValue(QStringLiteral("SELECT FIRST 1 IDNO FROM INVENTORY WHERE %1=? ORDER BY IDNO")
                                .arg(QuoteIdentifier(DM->LibTitleField)),
                            {title});
    if (existing.isValid() && !existing.isNull()) {
        TChildModes modes;
        modes.ATitle = title;
        TChildResult result;
        const int answer = ExecChildWindow(ChildWindow::TAddItemForm, this, modes, &result);
        const int choice = answer == QDialog::Accepted ? result.Values.value(QStringLiteral("ActionRG"), 2).toInt() : 2;
        if (choice == 2)
            return false;
        if (choice == 0)
            key = existing.toInt();
    }
    try {
        TransactionScope scope(Writes());
        const int recordKey = key >= 0 ? key : AddQuickRecord();
        if (recordKey < 0 || !AddQuickCopy(recordKey)) {
            key = -1;
            return false;
        }
        scope.Commit();
        key = recordKey;
        return true;
    } catch (const DbError &) {
        key = -1;
        return false;
    }
}

int TLibForm::AddQuickRecord()
{
    TLibQuickPanes *q = QuickPanes(*this);
    ClientDataSet &record = DM->ClientDataSet3;
    DM->ExecQuery3(QStringLiteral("SELECT * FROM INVENTORY ROWS 0"));
    // The dataset takes each value as its column would: one it refuses is left out.
    record.Append();
    for (int c = Settings.FirstFieldNdx; c < record.FieldCount(); ++c) {
        try {
            record.Fields(c).SetAsString(q->AddDbEdit->GetText(q->PanelRow(c)));
        } catch (const DbError &) {
        }
    }
    const Field title = record.FindField(DM->LibTitleField);
    if (!title.IsValid() || title.AsString().isEmpty()) {
        record.Cancel();
        record.Close();
        ShowMessage(MsgKind::Warning, kEmptyTitle);
        return -1;
    }
    // The key comes back from the insert itself (the trigger gives it for 0).
    QStringList columns, marks;
    QVariantList values;
    for (int c = 0; c < record.FieldCount(); ++c) {
        const QString name = record.Def(c).name;
        const Field f = record.Fields(c);
        if (Named(name, names::Idno)) {
            values << 0;
        } else if (f.IsNull()) {
            continue;
        } else {
            values << f.Value();
        }
        columns << QuoteIdentifier(name);
        marks << QStringLiteral("?");
    }
    record.Cancel();
    record.Close();
    const QVariantList returned =
        Writes().ExecuteReturning(QStringLiteral("INSERT INTO INVENTORY (%1) VALUES (%2) RETURNING IDNO")
                                      .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                  values);
    return returned.isEmpty() ? -1 : returned.first().toInt();
}

bool TLibForm::AddQuickCopy(int key)
{
    TLibQuickPanes *q = QuickPanes(*this);
    ClientDataSet &copy = DM->TmpClientDataSet;
    const QString idno = QString::number(key);
    DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ITEMS WHERE IDNO=?"), {idno});
    copy.Append();
    for (int c = kFirstCopyFieldNdx; c < copy.FieldCount(); ++c) {
        try {
            copy.Fields(c).SetAsString(q->AddDbEdit->GetText(q->CopyRow(q->AddDbEdit, c)));
        } catch (const DbError &) {
        }
    }
    copy.FieldByName(QLatin1String(names::Id)).SetAsInteger(0);
    const bool written = WriteNewCopy(copy, idno);
    if (!written && copy.GetState() != ClientDataSet::State::Browse)
        copy.Cancel();
    copy.CancelUpdates();
    copy.Close();
    return written;
}
