#pragma once
// The table window: the one design through which the program shows, searches and edits a whole
// table (new items, lost items, inventory, the three borrower windows, loans, service history,
// the log viewer). A tool strip of tabs across the top, a grid holding one page of rows in the
// middle, panes about the current row on the right. This class owns the lifecycle, the layout, the
// paging, the grid's sorting and the setting files; the other parts of the design are modules
// (tablemodule.h), each in its own class. A window derives from it, passes its TTableSettings and
// overrides the hooks below where it differs; it never copies a part of it.
//
// Hooks an instance may override, and when the window calls them:
// - SelectList() and FromClause(): the select list and the FROM part (joins included) of the grid's
//   query, each time the query is built; the defaults are "*" and " FROM " + the table.
// - ExtraConditions(): conditions of the instance's own, ANDed after the search modules' ones each
//   time the query is built (the service history's mode, the inventory's due-date choices); the
//   typed conditions then go in parentheses, so that these hold whatever was typed.
// - SqlColumn(): the SQL text of a column named by a grid field, a sort entry or a search field,
//   or "" to refuse it; the default admits the names of Settings.FieldList only. A window whose
//   grid joins tables qualifies its names here.
// - BuildQuery(): the whole query without ROWS, setting LastWhere and LastOrderBy; a window with a query of its
//   own (the log viewer) replaces it. CountQuery(): the whole-result count of the query just built
//   (SELECT COUNT(*) over the FROM part and LastWhere by default).
// - TableWhere(table): the where text that picks, in that table alone, the rows of the last search
//   (a one-table UPDATE: field replace); LastWhere by default. A window whose grid joins tables
//   selects the table's keys through its join here.
// - AllColumnsSelect(): the select list naming every column of the grid's tables (export); "*" by
//   default, "B.*, A.*" where two joined tables must come in another order.
// - ColumnKind(): the kind of a column for the search and replace rules; the grid's dataset, then
//   the record's (ClientDataSet3) by default. A window showing a second table's rows looks there too.
// - SetColumnWidths(): after each load, before the saved layout applies: every column cut to 100
//   pixels, then Settings.FixedColumnWidths.
// - ShowInstance(): once when shown, after the modules' Show: the instance's own changes of
//   captions, lists and hidden controls.
// - RowChanged(): on every change of the current row, after the record counter is updated (not
//   while the refresh is suspended or a move runs).
// - SidePanes(hasRow): the instance's own side panes, after the modules' RowMoved, at the same
//   moments (at once the first time, then 100 ms after the last row change).
// - FirstLoadDone(): once, after the first page is on screen and the modules' FirstLoad ran.
// - RowEditsUnsaved(), RowEditsText() and SaveRowEdits(): changes typed about the current row in
//   a side pane (the inventory's Quick Edit) that another row would replace. Asked before the
//   user moves to another row (a click or key in the grid, the navigator); when there are such
//   changes the window asks whether to save them first, and SaveRowEdits (false: not saved, the
//   row stays) runs on Yes. None by default.
// A key, title, category or field list that changes with a level (the inventory window) is set in
// Settings before the next DisplayPage; the record buttons, the quick panes' rules and the moves
// are hooks of their modules (Module<T>()).
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/widgets/dbnavigator.h"
#include "tablewindow/tablemodule.h"
#include "tablewindow/tablepager.h"
#include "tablewindow/model/tablequery.h"
#include "tablewindow/tablesettings.h"

class ClientDataSet;
enum class FieldKind;
class QBoxLayout;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QTimer;
class QToolButton;
class QVBoxLayout;
class TGridController;
class TRowLoader;
class TTotalCount;
struct RowBatch;
struct TDbFailure;
class TUnicodeWebBrowser;

// Places in the layout that modules and instances fill.
enum class TPlace {
    ToolStripRight, // the tool strip, left of "Close" and "Web Help" (a window without tabs)
    ReportStrip,    // the strip above the navigation: "Report :" and "Labels :"
    NavLeft,        // the navigation strip before the navigator: sort options, "View :"
    NavRight,       // the right end of the navigation strip: "Add", "Edit", "Delete"
    BelowGrid,      // under the grid, in the left half (the inventory's copies)
    SideMiscInfo,   // right pane "Miscellaneous", top left: title, barcode, print marker
    SideMiscPicture, // right pane "Miscellaneous", top right: the picture panel
    SideMiscTools,  // right pane "Miscellaneous", below: actions, barcode box, notes
};

class TTableWindow : public QDialog {
    Q_OBJECT
public:
    // Builds the layout and the modules (FormCreate). settings: the instance's values.
    explicit TTableWindow(const TTableSettings &settings, QWidget *parent = nullptr);
    ~TTableWindow() override;

    TTableSettings Settings;
    bool IsAddItems = false; // set by the opener: open on the tool strip's "Add" tab

    // ---- state ---------------------------------------------------------------------------------
    TTablePager Pager;          // PageSize, First, Last, RecCount, TotRecCount
    bool FUseOldQuery = false;  // the next DisplayPage runs FOldQuery again
    QString FOldQuery;          // the query last run, with its ROWS clause
    QString LastWhere;          // "" or " WHERE " and the conditions of the last query built
    QString LastOrderBy;        // "" or " ORDER BY ..." of the last query built
    TSortState Sort;            // SortFLstActive, SortFieldsLst, MenuSortFieldsLst, IsSortDesc
    int SortColumnIndex = -1;   // the grid column sorted by a title click; -1 for none
    bool MovingItems = false;   // a move runs: the after-scroll refresh does nothing

    // ---- controls --------------------------------------------------------------------------------
    QTabWidget *PageControl1;   // the tool strip's tabs (Settings.ToolTabs)
    QPushButton *BitBtn1;       // "Close"
    QPushButton *BitBtn12;      // "Web Help"
    QWidget *ReportStrip;       // holds TPlace::ReportStrip; hidden while empty
    QWidget *NavStrip;
    TDbNavigator *DBNavigator1;
    QToolButton *NavFirst, *NavPrior, *NavNext, *NavLast;
    QPushButton *BitBtn24;      // "Previous Record"
    QPushButton *BitBtn25;      // "Next Record"
    QLabel *RecNoLabel;         // "row/total"
    QWidget *PgPanel;           // the paging strip
    QLabel *RowsLabel;
    QPushButton *GotoPgBtn;     // "GoTo Page ->"
    QLineEdit *GotoPageEd;
    QPushButton *BitBtn2;       // "PgUp"
    QPushButton *BitBtn3;       // "PgDn"
    QTableView *DBGrid1;
    QSplitter *Splitter1;       // grid | right pane, yellow handle
    QTabWidget *PageControl3;   // the right pane's tabs (Settings.SideTabs)
    QComboBox *ViewTemplateCB;  // "View" tab: "DEFAULT" and the table's view templates
    QTextBrowser *WebBrowser1;  // "View" tab: the record view
    TUnicodeWebBrowser *UnicodeWebBrowser;
    QStatusBar *StatusBar1;
    QLabel *StatusPanel;        // the status bar's text
    QLabel *LoadingLabel;       // the status bar's right end while rows are still arriving
    QTimer *Timer1;             // first load, 100 ms after showing, once
    QTimer *GridTimer;          // side panes, 100 ms after the last row change
    TGridController *Grid;

    QBoxLayout *Place(TPlace place) const;
    // The tab of that key (tabkeys) and its layout; null when the window has no such tab.
    QWidget *ToolTab(const QString &key) const;
    QWidget *SideTab(const QString &key) const;
    QVBoxLayout *ToolTabLayout(const QString &key) const;
    QVBoxLayout *SideTabLayout(const QString &key) const;

    // ---- modules -------------------------------------------------------------------------------
    template <class M> M *Module() const
    {
        for (const auto &m : modules_)
            if (auto *found = dynamic_cast<M *>(m.get()))
                return found;
        return nullptr;
    }
    // Adds a module after those made from Settings (a window's own part); it is created at once.
    TTableModule *AddModule(std::unique_ptr<TTableModule> module);

    // ---- the grid's data ---------------------------------------------------------------------------
    ClientDataSet &GridData() const;   // the data module's ClientDataSet1
    QString CurrentKey() const;        // the key of the current row; "" without one
    // The current row's value of a grid column; "" without a row or such a column.
    QString CurrentValue(const QString &field) const;
    // Makes the row of that key current: the first row whose field (Settings.KeyField when none is
    // named) holds it. While rows are still arriving, a key not among them yet is remembered and its
    // row made current when it arrives, unless the user has moved meanwhile; so a reload that is to
    // come back to a row calls this at once, also on a grid still empty.
    bool LocateKey(const QString &key, const QString &field = {});
    // LocateKey, and with paging a key that is not on the page shown is looked for in the whole
    // result of the last query, in its order, and the page that holds it is shown with its row
    // current (a row just added lands wherever the order puts it). False when no row has it.
    bool PageToKey(const QString &key, const QString &field = {});

    // ---- the query and the page (handlers keep the names of their controls) --------------------
    virtual QString SelectList() const;
    virtual QString FromClause() const;
    virtual void ExtraConditions(QStringList &conditions) const;
    virtual QString SqlColumn(const QString &field) const;
    virtual QString BuildQuery();
    virtual QString CountQuery() const;
    virtual QString TableWhere(const QString &table) const;
    virtual QString AllColumnsSelect() const;
    QString BuildPagedQuery();
    // The search values of the modules and the instance as the builder takes them.
    TSearchConditions SearchConditions() const;

    // Runs the query into the grid: FOldQuery again when FUseOldQuery is set, else a new one.
    // With paging off the rows are read on a worker thread: the call returns at once, the first
    // screen of rows shows as soon as it has been read and the rest is appended in batches while
    // the window answers; a newer DisplayPage or closing gives the load up.
    void DisplayPage();
    // Rows of the grid's query are still arriving (paging off).
    bool RowsArriving() const { return loading_; }
    // The worker that reads them (its batch sizes may be set before a load).
    TRowLoader &RowLoader() const { return *rowLoader_; }
    // For an action on every row of the result (Delete ALL, a move of all rows, print markers,
    // replace row by row): waits, the window painting and the rows arriving but its controls
    // closed to input, until the last row has arrived. False when the load failed or the window
    // closed meanwhile; the action is then not done.
    bool WaitForAllRows();
    // The same query again (after a change of rows): FUseOldQuery, then DisplayPage.
    void DisplayPageAgain();
    // A newly built query on the current page numbers (a new search goes to page 1 first).
    void RefreshWithNewQuery();
    // Every new search starts on page 1.
    void GoToFirstPage() { Pager.FirstPage(); }
    void UpdateRecordCounter();
    void BitBtn2Click();   // "PgUp"
    void BitBtn3Click();   // "PgDn"
    void GotoPgBtnClick(); // "GoTo Page ->"

    // ---- rows, sorting, navigation ---------------------------------------------------------------
    void GridAfterScroll();
    void GridTimerTimer();
    void GridTimerDue();
    // DBGrid1, the grid: a click on a column's title sorts by it.
    void DBGrid1TitleClick(int column);
    // DBGrid1, the grid: a moved column is saved in the grid's layout.
    void DBGrid1ColumnMoved();
    void GridMenuPopup();
    void SortAscendingClick(int column);
    void SortDescendingClick(int column);
    void AddSortAscendingClick(int column);
    void AddSortDescendingClick(int column);
    void BitBtn24Click(); // "Previous Record"
    void BitBtn25Click(); // "Next Record"
    // DBNavigator1, the navigator's first, prior, next and last buttons.
    void DBNavigator1Click(TNavButton button);
    void EnableRecordButtons(bool enabled);
    // Tells the modules that the current row has been read into ClientDataSet3 (or could not be).
    void NotifyRecordRead(bool hasRecord);
    // The kind of a column of the table: looked up in the grid's dataset, else in ClientDataSet3
    // (the table's columns, also on an empty table); FieldKind::Unknown when neither has it.
    virtual FieldKind ColumnKind(const QString &field) const;

    // ---- lifecycle -------------------------------------------------------------------------------
    void FormShow();
    // Timer1 (100 ms, one shot): the first page after the window is shown.
    void Timer1Timer();
    void FormClose();
    void BitBtn1Click();  // "Close"
    void BitBtn12Click(); // "Web Help"

    // The status bar's text ("Record deleted.", "ERROR! ...").
    void SetStatus(const QString &text);
    QString StatusText() const;

    // While one of these lives, the after-scroll refresh does nothing (walks over the grid's rows),
    // and side panes that come due wait for its end.
    class RefreshSuspender {
    public:
        explicit RefreshSuspender(TTableWindow &w) : w_(w) { ++w_.refreshSuspended_; }
        ~RefreshSuspender() { w_.EndRefreshSuspension(); }
        RefreshSuspender(const RefreshSuspender &) = delete;
        RefreshSuspender &operator=(const RefreshSuspender &) = delete;

    private:
        TTableWindow &w_;
    };
    bool RefreshSuspended() const { return refreshSuspended_ > 0; }
    void EndRefreshSuspension();

    // The whole-result counter; tests put a stand-in in before showing.
    void SetTotalCount(std::unique_ptr<TTotalCount> counter);
    TTotalCount *TotalCount() const { return totalCount_.get(); }

    // The grid layout as kept in memory (read once per opening, updated whenever it is saved).
    QStringList GridLayoutLines() const { return layoutLines_; }
    void SaveGridLayoutNow();
    // The next load reads the grid layout again (Settings.LayoutKey changed with a level).
    void ForgetGridLayout() { layoutRead_ = false; layoutLines_.clear(); }

    // The modules of the design, made by CreateModules from Settings.Modules.
    void CreateModules();

signals:
    // A load of the grid's rows has ended: every row has arrived, or it failed, or was given up.
    void LoadEnded();

protected:
    virtual void SetColumnWidths();
    virtual void ShowInstance() {}
    virtual void RowChanged() {}
    virtual void SidePanes(bool hasRow) {}
    virtual void FirstLoadDone() {}
    virtual bool RowEditsUnsaved() const { return false; }
    virtual QString RowEditsText() const { return {}; }
    virtual bool SaveRowEdits() { return true; }
    // Before the user's move to another row: true when the row may change now. Otherwise the
    // question about the typed changes is asked once the event that moved is done, and move runs
    // when the answer lets the row go (after the save, for Yes).
    bool MayLeaveRow(const std::function<void()> &move);

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    void BuildLayout();
    void BuildSideMiscTab();
    void ConnectGrid();
    void HookGridData(bool hook);
    void ApplyBoldTitles();
    void ShowGridColumns();
    void FinishFirstLoad();
    void PageComplete();
    void StartLoad(const QString &query, bool retried);
    void OnRowsArrived(int ticket, const std::shared_ptr<RowBatch> &batch, bool first);
    void OnLoadFailed(int ticket, const TDbFailure &failure);
    void EndLoad();
    void ShowLoading();
    void FindPendingRow(int from);
    void StartCount();
    void OnCounted(int ticket, qint64 total);
    void ConnectTotalCount();
    void SortCommand(int column, bool add, bool desc);
    template <class F> void ForEachModule(F f)
    {
        for (const auto &m : modules_)
            f(*m);
    }

    std::vector<std::unique_ptr<TTableModule>> modules_;
    std::unique_ptr<TTotalCount> totalCount_;
    std::unique_ptr<TRowLoader> rowLoader_;
    int loadTicket_ = 0;
    bool loading_ = false, loadRetried_ = false, firstLoadPending_ = false;
    QString loadQuery_, loadIndex_;
    QString pendingLocate_, pendingField_; // a key LocateKey asked for before its row arrived
    bool leavingRow_ = false; // a move the user let go ahead over typed changes
    QList<std::pair<QString, QWidget *>> toolTabs_, sideTabs_;
    QList<std::pair<TPlace, QBoxLayout *>> places_;
    QStringList layoutLines_;
    bool layoutRead_ = false;
    int countTicket_ = 0;
    int refreshSuspended_ = 0;
    bool panesDue_ = false; // the side panes came due while the refresh was suspended
    bool panesRefreshedOnce_ = false;
    bool shown_ = false;
    bool closed_ = false;
    bool resizedOnce_ = false;
    bool gridHooked_ = false;
};
