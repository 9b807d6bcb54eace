#pragma once
// The log viewer "LOG Database": the audit trail (table LOG) newest first, a page at a time, with
// the current entry as a small table in the browser pane beside the grid. It is the table window
// with a search panel of its own (a date comparison and five "Contains" boxes), its own query and
// record view, a printout of the page and the deletion of entries older than six months.
#include "admin/model/logquery.h"
#include "tablewindow/tablewindow.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TDatePicker;

class TLogForm : public TTableWindow {
    Q_OBJECT
public:
    explicit TLogForm(QWidget *parent = nullptr);

    // The values of this window: table LOG, key ID, "log.wnd", no tabs, the browser pane alone.
    static TTableSettings LogSettings();

    // ---- controls ------------------------------------------------------------------------------
    QPushButton *PrintBtn;     // "Print"
    QPushButton *DeleteOldBtn; // "Delete Log Items older than 6 months"
    QComboBox *DateCompCB;     // "ALL", "Less Than", "Equal To", "Greater Than"
    TDatePicker *DatePicker1;
    QLineEdit *IpAddressEd;    // "IP ADDRESS Contains:"
    QLineEdit *PcNameEd;       // "PC NAME Contains:"
    QLineEdit *OperationEd;    // "OPERATION Contains:"
    QLineEdit *TableNameEd;    // "TABLE NAME Contains:"
    QLineEdit *NotesEd;        // "NOTES Contains:"
    QPushButton *SearchBtn;    // "Search"
    QPushButton *ClearBtn;     // "Clear"

    // The search panel's values as the query takes them.
    TLogSearch LogSearch();
    // The query of the panel's values without ROWS; sets LastWhere for the count.
    QString BuildLogQuery();
    // Loads the page of First..Last into the grid with its counts (the base's DisplayPage, whose
    // counter and cursor are restored also when the database refuses the query).
    void RunLogQuery();
    // The current entry as a table of names and values in the browser pane.
    void ShowLogRecord();

    void SearchBtnClick();    // "Search": page 1 of the new result
    void ClearBtnClick();     // "Clear": every condition off, page 1
    void DeleteOldBtnClick(); // "Delete Log Items older than 6 months"
    void PrintLogList();      // "Print": the page to the printer, the preview or a PDF file

protected:
    QString BuildQuery() override;
    void SetColumnWidths() override;
    void ShowInstance() override;
    void SidePanes(bool hasRow) override;

private:
    void BuildSearchPanel();
};
