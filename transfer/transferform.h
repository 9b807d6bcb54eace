#pragma once
// The transfer tool's one window, "Data Transfer from Tallisk to Brevant Manager": the older
// program's DATA folder and one of its databases as the source, a database folder and one of its
// tables as the target, the field mapping, the import scope with the record filter, and the
// import page with "Start Importing", which runs the mapped import or the loan import under the
// status window "Transfer Items - Status".
#include <QString>
#include <QStringList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "transfer/recordfilter.h"

class DataSetTableModel;
class DbaseTable;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class TDbaseTableModel;
class TMoveRowSource;
class TMoveStatusForm;
class TRowMover;
class TSourceFilterModel;
class TSourceRecords;
struct TMoveRunResult;

// Its original name is TForm1, as was the server monitor's window.
class TTransferForm : public QWidget {
    Q_OBJECT
public:
    // programFolder: where "pallumet.txt" is kept and where "db/" may hold a database.
    explicit TTransferForm(const QString &programFolder, QWidget *parent = nullptr);
    ~TTransferForm() override;

    // ---- fields -------------------------------------------------------------------------------
    QString AExeDir;          // the program folder, with "/"
    QStringList ProFieldLst;  // labels of the source fields 2, 3, ...
    bool IsLibraryNewTable = false;

    // ---- "Databases" --------------------------------------------------------------------------
    QTabWidget *PageControl1;
    QWidget *DatabasesTab, *MultipleCopiesTab, *DataMappingTab, *ImportScopeTab, *ImportTab;
    QLineEdit *ProFolderEd;
    QPushButton *Button1;
    QComboBox *ProDbCB;
    QLineEdit *LibFolderEd;
    QPushButton *Button2;
    QComboBox *LibDbCB;
    QLabel *LibDatabaseLbl; // the database the target folder leads to, once it is open
    // ---- "Multiple Copies" --------------------------------------------------------------------
    QLineEdit *MultiCopySymbolEd;
    QCheckBox *MultiCopyCB;
    // ---- "Data Mapping" -----------------------------------------------------------------------
    QLineEdit *ProDbSelectedEd, *LibDbSelectedEd;
    QListWidget *ProFieldsLB, *LibFieldsLB, *FieldMapLB;
    QPushButton *Button4, *Button5, *Button6, *Button7, *Button11;
    // ---- "Import Scope" -----------------------------------------------------------------------
    QLabel *TotRecordsLbl;
    QGroupBox *ScopeRG;
    QRadioButton *ScopeAllRB, *ScopeSelectedRB;
    QLineEdit *RecNumEd, *StartFromEd;
    QCheckBox *CurrRecCB;
    QTableView *DBGrid1;
    QGroupBox *FilterGB;
    QComboBox *FilterFieldCB;
    QGroupBox *FilterRG;
    QRadioButton *FilterLessRB, *FilterEqualRB, *FilterGreaterRB, *FilterContainsRB;
    QLineEdit *FilterValueEd;
    QPushButton *Button9;
    // ---- "Import" -----------------------------------------------------------------------------
    QTableView *DBGrid2;
    QPushButton *Button8, *Button10;
    QStatusBar *StatusBar1;
    // ---- below the pages ----------------------------------------------------------------------
    QPushButton *Button3;

    // ---- data ---------------------------------------------------------------------------------
    std::unique_ptr<DbaseTable> Table1; // "master.dbf" of the source folder
    std::unique_ptr<DbaseTable> Table2; // the chosen source table, shown in DBGrid1
    TDbaseTableModel *Table2Model;
    TSourceFilterModel *Table2Filter;
    DbConnection SQLConnection1;
    ClientDataSet ClientDataSet1; // work queries (OpenQuery)
    ClientDataSet ClientDataSet2; // the target table, shown in DBGrid2
    DataSetTableModel *ClientDataSet2Model;

    // ---- handlers -----------------------------------------------------------------------------
    void FormShow();
    void Button3Click();  // "Close"
    void Button1Click();  // "Select Folder" of the source
    void Button2Click();  // "Select Folder" of the target
    void ProFolderEdChange();
    void ProDbCBClick();
    void LibFolderEdChange();
    void LibDbCBClick();
    // SQLConnection1, the target database: its connection file read before each attach.
    void SQLConnection1BeforeConnect(DbConnection &connection);
    void ProFieldsLBClick();
    void Button4Click();  // "=> Include"
    void Button5Click();  // "<= Remove"
    void Button6Click();  // "=> Include All"
    void Button7Click();  // "<= Remove All"
    void Button11Click(); // "Load Mapping From File"
    void ScopeRGClick();
    void CurrRecCBClick();
    void StartFromEdChange();
    void Button9Click();  // "Apply Filter"
    void Button8Click();  // "Start Importing"
    void Button10Click(); // "Cancel"
    // Swipes: down on DBGrid1 moves its records 10 on, up 10 back; the same on DBGrid2.
    void Action1Execute();
    // Action2: a swipe up on DBGrid1 (the source records).
    void Action2Execute();
    // Action3: a swipe down on DBGrid2 (the target records).
    void Action3Execute();
    // Action4: a swipe up on DBGrid2.
    void Action4Execute();
    // Closes the work dataset and opens it on sql; errors go to the caller.
    void OpenQuery(const QString &sql);

    // ---- the import (transferimport.cpp) -----------------------------------------------------
    // "Transfer Items - Status" while it is open; the window's pages are disabled meanwhile.
    QPointer<TMoveStatusForm> StatusForm;
    // Records per batch transaction and its longest time (tests and the benchmark set them).
    int ImportBatchRows = 1000;
    int ImportBatchMs = 500;
    // Called after each record with the records processed so far (tests choose a moment with it).
    std::function<void(int processed)> ImportRowDone;
    void ImportLoans();
    // A stop signal: an import in work stops as by "Abort" (its committed batches kept) and the
    // program ends once it has; without one the program ends at once. Nothing asks anything.
    void StopRequested();
    // The close notice of the status window: the window's pages are enabled again.
    void StatusWindowClosed(TMoveStatusForm *form);

    // ---- for the import -----------------------------------------------------------------------
    // The source records the filter accepts: what "Total Records :" shows.
    int SourceRecordTotal() const;
    // The source record of the grid's current row; -1 without one.
    int CurrentSourceRecord() const;
    const TRecordFilter &SourceFilter() const;
    QStringList MappingLines() const;
    QStringList TargetFields() const;
    QString TargetFolder() const { return targetFolder_; }
    // The database the target connection goes to ("host:/path/db.fdb" or a local file).
    QString TargetLocation() const;

protected:
    void showEvent(QShowEvent *event) override;
    // The window stays while an import's status window is open.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildDatabasesTab();
    void BuildMultipleCopiesTab();
    void BuildDataMappingTab();
    void BuildImportScopeTab();
    void BuildImportTab();
    void SetFolderText(QLineEdit *edit, const QString &text);
    // Runs work on the target connection. A server out of reach and a refused login are told with
    // "Retry" (work runs again) and "Cancel"; false when the user gave up. Other errors pass.
    bool RunOnTarget(const std::function<void()> &work);
    // What the user is told of an error on the target: the shared text for a server out of reach
    // (the engine's own words go to the log), else the engine's message.
    QString TargetErrorText(const DbError &e) const;
    void SelectSourceName(const QString &name);
    void MoveSourceGrid(int by);
    void MoveTargetGrid(int by);
    void ShowRecordTotal();
    // The import's record count: -1 for all ("" in RecNumEd); false (reported) when it is no number.
    bool ImportRecordCount(int *count);
    // The records an import walks: from the start number, the current record and the filter, with
    // the progress total.
    TSourceRecords ImportRecords();
    // Before an import: the target answers, or the user was told why not (a server out of reach
    // or a refused login with "Retry"), so that no run starts on a lost attachment.
    bool TargetReachable();
    void BeginImport();
    void ShowStatusWindow(int shownTotal);
    // Runs rows through mover in batches under the status window; an error that ends the run is
    // put in *error, and what was done before it is kept. The errors shown are the records not
    // moved and the errors of the records moved that the mover counts in its first counter.
    TMoveRunResult RunImport(TMoveRowSource &rows, TRowMover &mover, int count, int shownTotal, QString *error);
    // The summary (note follows it), the buttons and the target grid after a run, then the error
    // that ended the run (or, without one, an error refreshing the grid).
    void EndImport(int processed, int errors, const QString &target, const QString &note = QString(),
                   const QString &error = QString());

    bool importing_ = false;       // between BeginImport and EndImport
    bool endAfterImport_ = false;  // a stop signal came during the import

    QString targetFolder_;    // the folder the connection was opened for
    QString sourceTableName_; // the database name of the table in Table2
    bool shown_ = false;
};
