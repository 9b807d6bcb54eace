#pragma once
// The grid of a table window (DBGrid1) and what the user does on it: title clicks, column drags,
// the pop-up menu's sort submenus, the current-row highlight, screen-wise scrolling and the bold
// titles of the sorted columns. It knows columns and the dataset's cursor; what a click means for
// the query is the window's (TTableWindow), which it tells through signals.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/db/datasetmodel.h"
#include "tablewindow/model/tablequery.h"

class ClientDataSet;
class QMenu;
class QTableView;

// The dataset's model with the sorted columns' titles in bold (a font is a GUI matter, so the
// model of core leaves it to the grids).
class TGridModel : public DataSetTableModel {
    Q_OBJECT
public:
    using DataSetTableModel::DataSetTableModel;
    // These fields' titles bold (any case), every other title plain.
    void SetBold(const QStringList &fields);
    QStringList Bold() const { return bold_; } // upper case
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList bold_;
};

// The four sort submenus of the grid's pop-up.
enum class TSortCommand { SortAscending, SortDescending, AddSortAscending, AddSortDescending };

class TGridController : public QObject {
    Q_OBJECT
public:
    TGridController(QTableView *grid, ClientDataSet *dataset, bool multiSelect, QObject *parent = nullptr);

    QTableView *Grid() const { return grid_; }
    TGridModel *Model() const { return model_; }
    ClientDataSet *DataSet() const { return ds_; }
    QMenu *GridMenu() const { return menu_; }

    // Title clicks and the sort submenus are offered (the log viewer's titles do not sort).
    bool SortingOn = true;
    // The sort submenus are offered (with SortingOn); off where only title clicks sort.
    bool MenuSortingOn = true;

    // ---- columns (logical index = the dataset's field index) ---------------------------------
    int ColumnCount() const;
    QString FieldOf(int column) const;        // "" outside the columns
    int ColumnOfField(const QString &field) const; // first column of that field (any case); -1
    bool IsMemoColumn(int column) const;      // memo and blob columns never sort
    QList<int> ColumnsInDisplayOrder() const;

    // Every column wider than maxWidth gets maxWidth, and every column is at least as wide as
    // its title (bold) and its numbers and dates, so that none of them is cut.
    void CapColumnWidths(int maxWidth);
    // The width given, or the least width of the column when that is wider.
    void SetColumnWidth(int column, int width);
    // Applies the lines of a saved grid layout (formsettings.h); the moves it makes are not drags.
    void ApplyLayout(const QStringList &lines);
    // The titles of these fields bold, all others plain.
    void SetBoldFields(const QStringList &fields);
    QStringList BoldFields() const;

    // ---- the pop-up menu ----------------------------------------------------------------------
    // Empties the menu and builds the four sort submenus for the state it opens in: every column
    // but the memo ones in display order; the "Add" ones leave out the columns already in the menu
    // sort list and, while that list is empty, the sorted column.
    void BuildGridMenu(const QList<TSortEntry> &menuSort, int sortColumnIndex);

    // ---- moving the current row ---------------------------------------------------------------
    // The navigator's Prior (-1) and Next (+1): one screen; keepSelection: as MoveKeepingSelection.
    void ScrollScreen(int direction, bool keepSelection = false);
    // Makes row recNo (1-based, held within the rows) current; the rows the user selected stay
    // selected (a moved cursor otherwise selects its row alone).
    void MoveKeepingSelection(int recNo);
    void ClearSelection();            // several selected rows back to the current one
    // The dataset's rows (0-based, ascending) the user has selected; the current row alone when
    // the grid selects one row at a time.
    QList<int> SelectedRows() const;
    // Puts a column at a display position; not a drag (no ColumnMoved).
    void MoveColumn(int column, int toPosition);

    // A drag of a column started since the mouse went down on the titles.
    bool ColumnDragged = false;

signals:
    // A click on a title that sorts: not the end of a drag, not a memo column.
    void TitleClicked(int column);
    // A column was dragged to another place.
    void ColumnMoved();
    // A command of a sort submenu on a column.
    void SortCommandChosen(TSortCommand command, int column);
    // The pop-up menu is about to open: the window rebuilds it for its state (BuildGridMenu) and
    // its modules add their items; an empty menu does not open.
    void MenuPopup(QMenu *menu);
    // The mouse has left the grid.
    void MouseLeft();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnSectionClicked(int logical);
    int LeastWidth(int column) const; // the title in bold, the numbers and dates whole

    QTableView *grid_;
    // The watched grid and its titles, compared by address alone: a grid being destroyed still
    // sends events, when calling it is no longer valid.
    QObject *watchedGrid_ = nullptr;
    QObject *watchedTitles_ = nullptr;
    ClientDataSet *ds_;
    TGridModel *model_;
    QMenu *menu_;
    bool arranging_ = false;
};
