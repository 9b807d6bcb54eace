#pragma once
// The registry of the program's windows. A library of windows never includes another library's
// windows: each library registers one opener per window it provides (create the dialog, set its
// mode fields) from its own Register...Windows(), and every caller, the main window as much as a
// table window or the desk, opens a window by its name here. A window without an opener is simply
// not there yet: the caller disables what would open it. Tests register recording doubles alike.
//
// A child hands its results back through a small record (ChildResultOf) that the caller reads
// after exec, before the child is freed; ExecChildWindow does the whole round.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <utility>

class ClientDataSet;
class QObject;
class QWidget;
class TDropDownListClass;

// The windows by their class names, grouped by the library that provides them.
enum class ChildWindow {
    // circulation/
    TCheckIOForm,        // the circulation desk
    TLoansForm,          // loans, old loans, fines, reservations
    TMainCaliForm,       // maintenance and calibration history
    TFineForm,           // "Add Fine / Payment"
    TLoanRuleForm,       // "Add / Edit Loan Period, Item Limits, Patron Limit Rule"
    TFineRuleForm,       // "Add / Edit Fine Rule"
    TLoanRuleFieldsForm, // "Change Loan Rule Fields" / "Change Fine Rule Fields"
    // inventory/
    TLibForm,            // inventory
    TLibNewForm,         // new items
    TLibLostForm,        // lost items
    // items/
    TEditNewLibForm,     // the record editor "Edit Item"
    TAddItemForm,        // "Item Exists"
    TEditBasketsForm,    // kits
    TMCScheduleForm,     // "Edit Schedule" of a copy's maintenance or calibration
    THtmlSearchForm,     // "Add Records from Internet" (web and MARC look-ups)
    // borrowers/
    TPatronsForm,        // borrowers
    TPatronsNewForm,     // new borrowers
    TPatronsOldForm,     // old borrowers
    TPatronForm,         // the borrower editor "Edit Borrower"
    TPayForm,            // "Pay Fine"
    // reports/
    TPrintForm,          // the report designer (window code 17 opens the label designer)
    TLabelForm,          // the label designer
    TExportForm,         // "Export Table"
    TExpImpDlg,          // "Import From Text File"
    TStatForm,           // statistics
    TCustomViewForm,     // custom views
    TSQLForm,            // "Custom View Assistant"
    // admin/
    TLogForm,            // log viewer
    TAuditDlg,           // inventory audit
    TResetIdForm,        // reset of key generators
    TOptionsForm,        // options
    TChangeFieldsForm,   // the column renaming wizard of the options window
    TAboutBox,           // About
    // core/widgets, registered by admin/
    TBackupLogForm,      // the last backup or restore log
};

// The mode fields a caller sets before showing a child. A window reads the ones it has; all others
// keep their defaults, which are each window's plain mode. Fields of one name mean one thing in
// every window that has them.
struct TChildModes {
    // ---- every window ----
    // A caption in place of the window's own (the backup log viewer, the record editors, the rule
    // field dialog serving the fine rules).
    QString Caption;
    // Further values by the name of the field or control they fill (the rule editors'
    // "LoanPeriodEd", "QtyLimitEd", "FineEd"; "ItemValueCB" and "PatronValueCB" of a fine rule).
    QVariantMap Values;

    // ---- the desk ----
    int InitOp = 0;       // 0 check out, 1 in, 2 renew, 3 reserve, 4-7 service out and in
    bool IsInOut = false; // the one-step service mode (with InitOp 4 or 6)

    // ---- the loans window ----
    bool IsOldLoans = false;
    bool IsFines = false;
    bool IsReservations = false;
    bool IsManageLoans = false;
    bool IsManageReservations = false;
    bool IsManageFines = false;

    // ---- the windows of new items and new borrowers: open on the page that adds rows ----
    bool IsAddItems = false;
    bool IsAddPatrons = false;

    // ---- the service history window ----
    bool IsCalibration = false;

    // ---- the options window: false when a database other than the main one is selected ----
    bool IsMainDatabase = true;

    // ---- the log viewer of the last backup or restore ----
    QString LogFile;

    // ---- the report and label designers ----
    // "SELECT * " and the caller's query from its FROM on (no ROWS); empty from the main window's
    // "Custom View".
    QString SQLQuery0;
    QString KeyField;       // the caller's key column; empty disables the choice of a record range
    QString KeyValue;       // its value in the caller's current row
    QString SortField;      // the caller's sort columns joined by "; "
    QString SortField1Value; // the first sort column's value in the current row (dates "M/dd/yyyy")
    bool IsSortAsc = true;
    bool HidePrintMarkers = false;
    bool SelectAllFields = false;
    bool IsFromMainWindow = false;
    QString ReportCategory;
    QString TempReportFile; // template name without extension, or "NEW REPORT"
    QString LabelCategory;
    QString TempLabelFile;  // template name without extension, or "NEW LABELS"
    bool ShowBarcodeScopeTab = false;
    bool ShowTempTab = true;
    bool ForceTemplateSave = true;
    // The data module's dataset the child works on: the designers' SetClientDataSet, the export
    // window's `Dataset` (DM.TmpClientDataSet, closed).
    ClientDataSet *DataSet = nullptr;

    // ---- the export window: the rows to export, without a ROWS clause ----
    QString SQLQuery;

    // ---- the text import wizard: the table that receives the rows ----
    QString TableName = QStringLiteral("INVENTORY_NEW");

    // ---- the schedule dialog ----
    int ItemId = 0; // ID of the ITEMS row whose schedule is shown
    int IsCali = 0; // 1 calibration schedule, 0 maintenance schedule

    // ---- the web look-up window ----
    bool IsMarc = false;

    // ---- the record editors: the item editor and the borrower editor ----
    ClientDataSet *ADataset = nullptr;     // the row edited; for a new row the table opened empty
    ClientDataSet *ACopyDataset = nullptr; // the item editor's second row, the copy
    ClientDataSet *GridDS = nullptr;       // the caller's grid, walked by "Save && Next" / "Save && Prev."
    QString GridKeyField;                  // its key column ("ID" when empty)
    QStringList ReadOnlyFields;            // columns shown as plain text and never written
    TDropDownListClass *DropDownLists = nullptr;
    TDropDownListClass *CopyDropDownLists = nullptr;
    bool IsNewRecord = false;
    QString DbName;                        // the table name
    // The item editor.
    bool IsLibDb = true;
    bool IsLoansFinesOrReservationsDb = false;
    QString LastLibField;     // the main column after which a page break is forced
    QString LastLibFieldText; // the text appended to later page captions
    QString ATitle;           // the item title shown above a copy's fields (and in "Item Exists")
    QString Idno0;            // IDNO of the item new copies belong to
    // Dividers laid out in front of the column at a layout position (the editor's AddDivider).
    QList<std::pair<int, QString>> Dividers;
    // "Item Exists": the ISBN shown; empty hides the ISBN line.
    QString Isbn;
    // The borrower editor.
    bool IsPatronDb = false;
    bool IsNewPatronDb = false;
    bool IsOldPatronDb = false;

    // ---- the pay dialog: the amounts shown, without sign, two decimals ----
    QString PastDue;
    QString NewFine;
    QString TotalDue;

    // ---- the rule editors ----
    QString ItemField;   // the rule columns
    QString PatronField;
    QString ItemValue;   // the values preselected for an edit
    QString PatronValue;
};

// What a closed child hands back to its caller. The child fills what it has; the caller reads it
// after exec and before the child is freed.
struct TChildResult {
    bool Opened = false;           // false: the window has no opener
    int ModalResult = QDialog::Rejected;
    int WindowCode = 0;            // the code the child leaves for the main window: its Tag
    QString AddedKey;              // the key of the row added last
    QStringList EditedKeys;        // the keys of the rows added or edited, in order
    // The record editors replace their datasets when they walk the caller's grid: the key of the
    // row shown last is read from these.
    ClientDataSet *ADataset = nullptr;
    ClientDataSet *ACopyDataset = nullptr;
    QString RowKey;                // the caller's key column (GridKeyField) of the row shown last
    QString ItemKey;               // an item's IDNO
    QString CopyKey;               // its copy's ID
    // Named values the caller reads back, by the name of the control they come from
    // ("ActionRG" of "Item Exists", "AmountEd" and "NoteEd" of the pay dialog, "MaintRG" ...).
    QVariantMap Values;
};

// Creates the child (owner may be null: "no owner") with its mode fields set, not yet shown.
using ChildOpener = std::function<QDialog *(QWidget *owner, const TChildModes &modes)>;

// Registers the opener of a window; an empty one removes it. Returns the previous one (tests
// restore it).
ChildOpener RegisterChildWindow(ChildWindow window, ChildOpener opener);
bool HasChildWindow(ChildWindow window);
// The child made by the registered opener; null when the window has none.
QDialog *CreateChildWindow(ChildWindow window, QWidget *owner, const TChildModes &modes);

// The result record of a child, made on first use; it lives as long as the child. A child sets
// its window code with SetWindowTag; ExecChildWindow copies the Tag into WindowCode.
TChildResult &ChildResultOf(QDialog *child);

// Creates the child, shows it modally, copies its result record into *result (when given) and
// frees it; returns the modal result, Rejected when the window has no opener (Opened stays false).
// When the child throws, the record is still copied and the child freed before the error goes on.
int ExecChildWindow(ChildWindow window, QWidget *owner, const TChildModes &modes, TChildResult *result = nullptr);

// The window code a closed child leaves for the main window (its Tag), and the Tag of timers and
// buttons.
int WindowTag(const QObject *object);
void SetWindowTag(QObject *object, int tag);
