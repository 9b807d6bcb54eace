#pragma once
// The registry of child windows that the main window opens. The main window does not include the
// windows of other subsystems: each window registers one opener (create the dialog, set its mode
// fields) when it exists, and a button whose window has no opener stays disabled. Tests register
// recording doubles in the same way.
#include <QString>
#include <functional>

class ClientDataSet;
class QDialog;
class QObject;
class QWidget;

// The windows by their class names.
enum class ChildWindow {
    TCheckIOForm,     // the circulation desk
    TLibForm,         // inventory
    TLibNewForm,      // new items
    TLibLostForm,     // lost items
    TPatronsForm,     // borrowers
    TPatronsNewForm,  // new borrowers
    TPatronsOldForm,  // old borrowers
    TLoansForm,       // loans, old loans, fines, reservations
    TStatForm,        // statistics
    TCustomViewForm,  // custom views
    TLogForm,         // log viewer
    TAuditDlg,        // inventory audit
    TResetIdForm,     // reset of key generators
    TEditBasketsForm, // kits
    TMainCaliForm,    // maintenance and calibration history
    TOptionsForm,     // options
    TBackupLogForm,   // the last backup or restore log
    TAboutBox,        // About
    TLabelForm,       // the label designer (window code 17, the label list)
    TPrintForm,       // the report designer (the report list)
};

// Every public mode field that an opener of the main window sets before showing its child; an
// opener reads the ones its window has. All false / empty is each window's plain mode.
struct TChildModes {
    // The desk.
    int InitOp = 0;
    bool IsInOut = false;
    // The loans window.
    bool IsOldLoans = false;
    bool IsFines = false;
    bool IsReservations = false;
    bool IsManageLoans = false;
    bool IsManageReservations = false;
    bool IsManageFines = false;
    // The windows of new items and new borrowers.
    bool IsAddItems = false;
    bool IsAddPatrons = false;
    // The service history window.
    bool IsCalibration = false;
    // The options window: false when a database other than the main one is selected (its
    // "Users" tab is then disabled and its note shown).
    bool IsMainDatabase = true;
    // The log viewer of the last backup or restore.
    QString LogFile;
    QString Caption;
    // The report and label designers: the rows to print, the template's category and name.
    QString SQLQuery0;
    QString ReportCategory;
    QString TempReportFile;
    QString LabelCategory;
    QString TempLabelFile;
    bool IsFromMainWindow = false;
    bool ShowBarcodeScopeTab = false;
    bool ShowTempTab = true;
    bool ForceTemplateSave = true;
    ClientDataSet *DataSet = nullptr;
};

// Creates the child (owner may be null: "no owner") with its mode fields set, not yet shown.
using ChildOpener = std::function<QDialog *(QWidget *owner, const TChildModes &modes)>;

// Registers the opener of a window; returns the previous one (tests restore it).
ChildOpener RegisterChildWindow(ChildWindow window, ChildOpener opener);
bool HasChildWindow(ChildWindow window);
// The child made by the registered opener; null when the window has none.
QDialog *CreateChildWindow(ChildWindow window, QWidget *owner, const TChildModes &modes);

// The window code a closed child leaves for the main window (its Tag), and the Tag of timers.
int WindowTag(const QObject *object);
void SetWindowTag(QObject *object, int tag);

// The windows this subsystem and core provide (About box, backup log viewer).
void RegisterAdminWindows();
