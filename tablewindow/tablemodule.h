#pragma once
// A module of the table window: one part of the design (the search panel, the quick panes, field
// replace, the report lists ...) in a class of its own. The window makes its modules when it is
// created (TTableWindow::CreateModules, by the instance's TTableSettings::Modules), and tells each
// of them of its events in the order they were made. A module makes its own controls in Create,
// puts them into the window's places and tabs (TTableWindow::Place, ToolTabLayout, SideTabLayout),
// reads the instance's values from TTableWindow::Settings, and reaches the window's query, paging
// and status line through the window's public routines. Variants that only some windows need are
// the module's own settings or hooks, set by the instance through TTableWindow::Module<T>().
class TTableWindow;
struct TSearchConditions;

class TTableModule {
public:
    explicit TTableModule(TTableWindow &window) : W(window) {}
    virtual ~TTableModule() = default;
    TTableModule(const TTableModule &) = delete;
    TTableModule &operator=(const TTableModule &) = delete;

    // The window is being created (its constructor): make the controls and put them in place.
    // The instance's hooks are not called yet; Settings holds the instance's values.
    virtual void Create() {}
    // The window is being shown: fill lists and texts from Settings (field lists, saved searches,
    // report lists, captions) and empty what shows the current row. Runs before the instance's own
    // show-time changes and before the first load is started.
    virtual void Show() {}
    // The first page is on screen (the end of Timer1's load).
    virtual void FirstLoad() {}
    // A page has been loaded into the grid (before the counter is updated; paging off: its last row).
    virtual void PageShown() {}
    // The side panes are to follow the current row (GridTimerTimer: at once the first time, then
    // 100 ms after the last move); hasRow is false for an empty grid.
    virtual void RowMoved(bool hasRow) {}
    // The record view has read the current row by its key into DM->ClientDataSet3 (after its page
    // is shown): fill what shows the row's values (Quick Edit, the picture). hasRecord is false
    // when there is no current row or it could not be read; ClientDataSet3 is then not to be used.
    virtual void RecordRead(bool hasRecord) {}
    // The record buttons are enabled or disabled together (EnableRecordButtons).
    virtual void EnableRecordButtons(bool enabled) {}
    // The query is being built: add this module's search values (quick search, date filter, the
    // advanced conditions).
    virtual void AddConditions(TSearchConditions &conditions) {}
    // The database refused the query: empty the search texts that may be at fault (the quick-search
    // text, the advanced conditions); the window then runs the query without them.
    virtual void QueryFailed() {}
    // The window is closing: save what the module keeps between openings.
    virtual void Closing() {}

protected:
    TTableWindow &W;
};
