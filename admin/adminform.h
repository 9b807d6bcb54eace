#pragma once
// The main window: the row of button tabs from which every other window of the desktop program
// opens, the database selector, the counters and the lower area with the home page, the report
// and label lists and the statistics pane. Children are opened through one protocol (OpenChild)
// and may leave a window code that runs 400 ms after they close.
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/widgets/childwindows.h"

class DataSetTableModel;
class QChartView;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QTimer;
class SortedTitleModel;
class TAdminForm;
class TIdleLockout;
class TIniFile;
class TMainFigures;
class ClientDataSet;
struct TDbFailure;
struct TFigures;
class TUnicodeWebBrowser;

// Actions of the main window that live in other parts of the program (database administration,
// synchronising loans, backups). A button whose action is not set stays disabled.
struct TAdminHooks {
    // By the button's object name ("BackupDatabaseBtn", "CreateDatabaseBtn", ...).
    QHash<QString, std::function<void(TAdminForm &)>> ButtonActions;
    // The automatic backup on exit runs it quiet.
    std::function<void(TAdminForm &, bool quiet)> BackupDatabase;
    // The database selector chose another database.
    std::function<void(TAdminForm &, int index)> LibraryChange;
    // True while a backup or restore runs: the window then closes when it has ended.
    std::function<bool(TAdminForm &)> CloseMustWait;
};
TAdminHooks &AdminHooks();

// The "Allow New ..." boxes of the main window and of the options window act at once: the OPTIONS
// column (ALLOW_NEW_IT or ALLOW_NEW_B) becomes 'Y' or empty and the data-module flag follows.
void AllowCheckBoxChanged(const char *column, bool &flag, bool checked);

// Makes DM->AdminSkin the application's style: "Windows" is no style sheet, any other name the
// sheet "<name>.qss" of the data folder's "styles", or the sheet of that name loaded earlier in
// this run when the file is gone; an empty name changes nothing.
void ApplyAdminSkinStyle();

class TAdminForm : public QWidget {
    Q_OBJECT
public:
    explicit TAdminForm(QWidget *parent = nullptr);
    ~TAdminForm() override;

    // ---- fields -------------------------------------------------------------------------------
    std::unique_ptr<TIniFile> StatIni; // "stat.ini" of the current settings folder
    bool WasInShowForm = false;
    int StatsErrCount = 0;

    // ---- top bar --------------------------------------------------------------------------------
    QLabel *LibLabel;
    QComboBox *LibraryCombo;
    QPushButton *ExitBtn;

    // ---- button tabs ----------------------------------------------------------------------------
    QTabWidget *PageControl1;
    QWidget *MainTab, *MaintenanceTab, *CalibrationTab, *AddTab, *EditTab, *BackupTab, *MiscTab, *HelpTab, *UpdateTab;
    // "Main"
    QPushButton *CheckOutBtn, *CheckInBtn, *RenewBtn, *ReserveBtn, *InventoryBtn, *KitsBtn, *BorrowersBtn,
        *ManageLoansBtn, *ManageFinesBtn, *ManageReservationsBtn, *OptionsBtn, *StatisticsBtn, *CustomViewsBtn;
    // "Maintenance" and "Calibration"
    QPushButton *MaintCheckOutBtn, *MaintCheckInBtn, *MaintInOutBtn, *MaintHistoryBtn;
    QPushButton *CalCheckOutBtn, *CalCheckInBtn, *CalInOutBtn, *CalHistoryBtn;
    // "Add Items/Borrowers"
    QPushButton *AddItemsBtn, *AddBorrowersBtn;
    QCheckBox *AllowNewItemsCB, *AllowNewBorrowersCB;
    // "Edit/View Table"
    QPushButton *InventoryBtn2, *LostItemsBtn, *NewItemsBtn, *BorrowersBtn2, *OldBorrowersBtn, *NewBorrowersBtn,
        *LoansBtn, *OldLoansBtn, *FinesBtn, *ReservationsBtn, *LogBtn;
    // "Backup"
    QPushButton *BackupDatabaseBtn, *ViewBackupLogBtn, *RestoreDatabaseBtn, *RestoreDataFolderBtn, *ViewRestoreLogBtn;
    // "Miscellaneous"
    QPushButton *CreateDatabaseBtn, *ChangeDatabaseNameBtn, *DeleteDatabaseBtn, *EmptyDatabaseBtn,
        *InventoryAuditBtn, *ResetIdsBtn, *SynchronizeLoansBtn, *InstallTemplateBtn;
    // "Help" and the last tab
    QPushButton *HelpBtn, *AboutBtn, *EulaBtn, *TutorialBtn, *FaqBtn;
    QPushButton *UpdatesBtn, *BuySupportBtn;

    QWidget *HiddenPanel;

    // ---- lower area -----------------------------------------------------------------------------
    QTabWidget *LowerPages;
    QWidget *HomeTab, *ReportsTab, *LabelsTab, *StatisticsTab;
    QTextBrowser *HomeView;
    std::unique_ptr<TUnicodeWebBrowser> HomeBrowser;
    QListWidget *ReportCategoryList, *ReportList;
    QLabel *ReportDescLabel, *ReportPreview;
    QScrollArea *ReportPreviewBox;
    QPushButton *PreviewReportBtn;
    QListWidget *LabelCategoryList, *LabelList;
    QLabel *LabelDescLabel, *LabelPreview;
    QScrollArea *LabelPreviewBox;
    QPushButton *PreviewLabelBtn;
    QListWidget *StatList;
    QTabWidget *StatPages;
    QTableView *StatGrid;
    QWidget *ChartPanel;    // the pie, hidden when the statistic gives nothing to draw
    QChartView *StatChart;

    // ---- counters and messages ------------------------------------------------------------------
    QLabel *TotalItemsCaption, *TotalItemsLabel;       // "Total Tools :" (INVENTORY)
    QLabel *TotalCopiesCaption, *TotalCopiesLabel;     // "Total Items :" (ITEMS)
    QLabel *LoanedOutCaption, *LoanedOutLabel;         // "Loaned Out :"
    QLabel *OverdueCaption, *OverdueLabel;             // "Overdue :"
    QLabel *TotalPatronsCaption, *TotalPatronsLabel;   // "Total Borrowers :"
    QLabel *MessagesCaption;                           // "Messages :"
    QPlainTextEdit *MessagesMemo;

    // ---- timers ---------------------------------------------------------------------------------
    QTimer *Timer1; // 400 ms after a child closed: its window code, then the refreshes
    QTimer *Timer2; // 100 ms: the start-up login
    QTimer *Timer3; // the idle lock-out
    QTimer *Timer4; // 100 ms: start messages and start screen

    // ---- the child-window protocol --------------------------------------------------------------
    enum class AfterClose {
        Code,              // copy the child's Tag to Timer1 and start it
        RefreshStatistics, // refresh the statistics at once
        KitsRefresh,       // statistics and report and label lists, also after an error
        OptionsOk,         // on OK: captions, style, options files, kits button, lists
        Nothing,
    };
    struct ChildCall {
        explicit ChildCall(ChildWindow window) : Window(window) {}
        ChildWindow Window;
        TChildModes Modes;
        bool Detach = true;   // detach the statistics grid from the temporary dataset first
        AfterClose After = AfterClose::Code;
        bool Owned = true;    // the main window is the child's owner
    };
    // Creates the child, sets its mode fields, shows it modally and frees it. The steps after
    // closing run also when the child throws; the error then goes on to the application's
    // handler. Returns the dialog's result (Rejected when the window has no opener).
    int OpenChild(const ChildCall &call);

    // ---- operations -----------------------------------------------------------------------------
    void SetCaptionsAndTabs();
    void ApplyAdminSkin() { ApplyAdminSkinStyle(); }
    void ShowKitsButton();
    // "Manage Fines" and "Fines" shown while fines are in use (at the first show and after the
    // options' OK).
    void ShowFinesButtons();
    void OpenWindowByCode(int code);
    // The desk in the mode of the pressed button; sender null (window code, start screen) is
    // check-out.
    void CheckIOBtnClick(QObject *sender);
    // What the button does (the same as clicking it, also for hidden buttons).
    void RunButton(QPushButton *button);
    // Enables the buttons whose windows or actions exist.
    void UpdateButtonStates();
    void UpdatesBtnClick();

    // The counters and the selected statistic (adminform_lower.cpp). They are read on a worker:
    // the counters show "..." until they arrive, a newer refresh gives up an older one, and
    // StatisticsRefreshed follows the answer.
    void RefreshStatistics();
    // A refresh that reads a statistic has not answered yet.
    bool StatisticPending() const { return pendingFigures_ != 0 && pendingStatistic_; }
    // The statistic the grid shows (null before the first one arrived).
    std::shared_ptr<ClientDataSet> StatDataSet() const { return statData_; }
    // Where the figures are read (tests answer through it).
    TMainFigures *Figures() const { return figures_.get(); }
    // Sorts the statistics grid by a column and marks its title bold.
    void StatGridTitleClick(int column);
    // Fills the messages pane once per database (the flag is Timer4's Tag).
    void ShowStartMessages();
    void LoadReportLists();
    void LoadLabelLists();
    // The selector: the data module's names, the selected one, shown only with more than one.
    void LoadLibraryCombo();
    // "stat.ini" of the current settings folder again, its sections in the statistics list with
    // "Startup" (or the first) selected, and the statistics refreshed.
    void LoadStatList();
    void DetachStatGrid();

    // Timer1 (400 ms, stopped as it fires): opens the window whose code a closed child window left on it.
    void Timer1Timer();
    // Timer2 (100 ms, stopped as it fires): the start-up login when an administrator id is set.
    void Timer2Timer();
    // Timer4 (100 ms, stopped as it fires): the start messages and the start screen after the login.
    void Timer4Timer();

    // ---- login and idle lock-out ---------------------------------------------------------------
    // Watches the input of every window and locks the program through Timer3 (idlelockout.h).
    std::unique_ptr<TIdleLockout> IdleLockout;

signals:
    // After every RefreshStatistics (tests and windows that wait for the refresh).
    void StatisticsRefreshed();
    // Once, when the start has run (Timer4: the start messages and screen) and the figures and
    // messages it asked for have come or failed: the started window as a picture shows it.
    void StartSettled();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The Reports and Labels tabs work alike; each is described once.
    struct TemplatePane {
        QListWidget *Categories = nullptr, *Entries = nullptr;
        QLabel *Desc = nullptr, *Preview = nullptr;
        QPushButton *Button = nullptr;
        bool Labels = false;
    };
    void LoadTemplateLists(const TemplatePane &pane);
    void TemplateCategoryClick(const TemplatePane &pane);
    void TemplateClick(const TemplatePane &pane);
    void PreviewTemplate(const TemplatePane &pane);
    void ConnectTemplatePane(const TemplatePane &pane);
    void ConnectFigures();
    // Says StartSettled when the start has run and nothing it asked for is awaited any more.
    void SayIfSettled();
    void FiguresArrived(int ticket, const TFigures &figures);
    void FiguresFailed(int ticket, const TDbFailure &failure);
    void MessagesArrived(int ticket, const QString &text);
    void MessagesFailed(int ticket, const TDbFailure &failure);
    // A lost connection says so; a statement the database refuses blames "stat.ini".
    void ReportFailure(const TDbFailure &failure);
    // A lost connection is told once, until a reading succeeds again.
    void ReportUnreachable(const TDbFailure &failure);
    void ShowCounts();
    void ShowStatistic(std::shared_ptr<ClientDataSet> data);
    void AttachStatGrid();
    std::unique_ptr<TMainFigures> figures_;
    std::shared_ptr<ClientDataSet> statData_;
    int figuresTicket_ = 0;
    int pendingFigures_ = 0;      // the refresh whose answer counts, 0 when none is awaited
    bool pendingStatistic_ = false;
    bool pendingSelected_ = false; // a statistic was selected when it was asked for
    int messagesTicket_ = 0;
    bool unreachableShown_ = false;
    bool startRun_ = false, settledSaid_ = false;
    TemplatePane reportPane_, labelPane_;
    SortedTitleModel *statTitles_ = nullptr;
    DataSetTableModel *statModel_ = nullptr;

    void FormShow();
    QPushButton *AddButton(QWidget *tab, const QString &objectName, const QString &caption);
    void LayoutButtons(QWidget *tab);
    void LayoutAllButtons();

    struct ButtonEntry {
        ChildWindow Window;
        std::function<void(TChildModes &)> SetModes;
        bool Detach;
        AfterClose After;
        bool Owned;
    };
    QHash<QPushButton *, ButtonEntry> buttonTable_;
    QHash<QWidget *, QList<QWidget *>> tabButtons_;
    QHash<QWidget *, QGridLayout *> tabGrids_;
    QList<QPushButton *> deskButtons_;
};

// The main window of the running program.
extern TAdminForm *AdminForm;
