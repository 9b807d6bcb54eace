#pragma once
// The transfer tool's one window, "Data Transfer from Tallisk to Brevant Manager": the older
// program's DATA folder and one of its databases as the source, a database folder and one of its
// tables as the target, the field mapping, the import scope with the record filter, and the
// import page. The import itself ("Start Importing", "Cancel") is added through TransferHooks().
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/clientdataset.h"
#include "core/dbconnection.h"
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
class TForm1;
class TSourceFilterModel;

// What the import adds to the window. Without StartImport "Start Importing" stays disabled.
struct TTransferHooks {
    std::function<void(TForm1 &)> StartImport;  // "Start Importing"
    std::function<void(TForm1 &)> CancelImport; // "Cancel", shown while an import runs
};
TTransferHooks &TransferHooks();

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // programFolder: where "pallumet.txt" is kept and where "db/" may hold a database.
    explicit TForm1(const QString &programFolder, QWidget *parent = nullptr);
    ~TForm1() override;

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
    void Action2Execute();
    void Action3Execute();
    void Action4Execute();
    // Closes the work dataset and opens it on sql; errors go to the caller.
    void OpenQuery(const QString &sql);

    // ---- for the import -----------------------------------------------------------------------
    // The source records the filter accepts: what "Total Records :" shows.
    int SourceRecordTotal() const;
    // The source record of the grid's current row; -1 without one.
    int CurrentSourceRecord() const;
    const TRecordFilter &SourceFilter() const;
    QStringList MappingLines() const;
    QStringList TargetFields() const;
    QString TargetFolder() const { return targetFolder_; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildDatabasesTab();
    void BuildMultipleCopiesTab();
    void BuildDataMappingTab();
    void BuildImportScopeTab();
    void BuildImportTab();
    void SetFolderText(QLineEdit *edit, const QString &text);
    void SelectSourceName(const QString &name);
    void MoveSourceGrid(int by);
    void MoveTargetGrid(int by);
    void ShowRecordTotal();

    QString targetFolder_;    // the folder the connection was opened for
    QString sourceTableName_; // the database name of the table in Table2
    bool shown_ = false;
};
