#pragma once
// The "Quick Edit" and "Quick Add" panes of a table window: two field panels (TDbEditGrid) built
// once from the table's columns, the first filled from the current row and saved back in place
// ("Save"), the second saved as a new row ("Save New"); "Add Copy" duplicates the current row, and
// "Print Marker" on the right "Miscellaneous" tab saves the row when the user ticks it. Quick Edit
// shows the row the record view reads; a window without a record view reads it here. Each pane
// has a place below its buttons where a window adds controls of its own (the inventory window's
// look-ups). The panel start, divider, drop-down lists and title column come from the window's
// TTableSettings; the hooks below are where a window's variant differs.
#include <QString>
#include <QStringList>

#include "tablewindow/tablemodule.h"

class ClientDataSet;
class QCheckBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TDbEditGrid;

class TQuickPanes : public TTableModule {
public:
    explicit TQuickPanes(TTableWindow &window);

    QScrollArea *EditScrollBox = nullptr;
    QScrollArea *AddScrollBox = nullptr;
    TDbEditGrid *EditDbEdit = nullptr;
    TDbEditGrid *AddDbEdit = nullptr;
    QPushButton *BitBtn20 = nullptr; // "Save"
    QPushButton *BitBtn17 = nullptr; // "Add Copy"
    QPushButton *BitBtn22 = nullptr; // "Save New"
    QCheckBox *PrintMarkerCB = nullptr; // "Print Marker", right pane "Miscellaneous"

    // ---- set by the window ----
    // "Save" cuts a long title and refuses an empty one (false: the title is written as typed).
    bool ChecksTitle = true;
    bool AddCopyButton = true; // "Add Copy" is offered beside "Save"
    // Columns both panels show but do not edit (any case; those the table lacks are skipped):
    // they have commands of their own (the borrowers' marker and status).
    QStringList ReadOnlyColumns;

    // Where a window puts controls of its own, under each pane's buttons (null without the tab).
    QVBoxLayout *QuickEditPlace() const { return editPlace_; }
    QVBoxLayout *QuickAddPlace() const { return addPlace_; }

    // Builds both panels from the table's columns, once (at the first page shown).
    void InitQuickPanes();
    bool QuickPanesBuilt() const { return built_; }
    // Fills "Quick Edit" and the print marker from the current row, reading it by its key; with a
    // row given (already read by the record view) that row is used. Empties them without a row.
    void FillQuickEdit(ClientDataSet *row = nullptr);

    void BitBtn20Click(); // "Save"
    void BitBtn17Click(); // "Add Copy"
    void BitBtn22Click(); // "Save New"
    // Writes the "Quick Add" panel as a new row; false when nothing was written.
    virtual bool SaveQuickAdd();

    // The panel row of a dataset column; -1 when the column has none.
    int PanelRow(int column) const;

    void Create() override;
    void Show() override;
    void PageShown() override;
    void RowMoved(bool hasRow) override;
    // The record view read the current row into ClientDataSet3: Quick Edit shows that row.
    void RecordRead(bool hasRecord) override;
    void EnableRecordButtons(bool enabled) override;

private:
    void BuildPanels(ClientDataSet &columns);
    void EmptyQuickEdit();
    void SaveFailed(const QString &key);

    QVBoxLayout *editPlace_ = nullptr;
    QVBoxLayout *addPlace_ = nullptr;
    bool built_ = false;
    bool recordRead_ = false; // the record view filled Quick Edit since the last row move
};
