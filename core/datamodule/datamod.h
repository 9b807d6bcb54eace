#pragma once
// The data module: the only door to the database. It owns the connections and the client
// datasets that windows fill through the query routines; each window keeps to the datasets it
// uses by convention. One instance, DM, lives for the whole run of the desktop program.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/values/dboptions.h"
#include "core/datamodule/fieldlists.h"
#include "core/files/folders.h"
#include "core/datamodule/rulelists.h"

// ---- rules block: kinds of notice the loans window asks of the notice dialogs ----------------
// Which loans a loan notice covers.
enum TLoanMode { lmNone, lmOverdue, lmOutstanding, lmAllLoanedOut };
// Which rows of FINES a fine notice lists.
enum TFineMode { fmAll, fmFines, fmPayments };
// ---- end of rules block ---------------------------------------------------------------------

class TDM : public QObject, public TFieldLists, public TDbOptions {
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    // ---- connections and datasets ------------------------------------------------------
    DbConnection SQLConnection1{"db.fdb"};      // the query routines' datasets
    DbConnection SQLQueryConnection1{"db.fdb"}; // statements (INSERT, UPDATE, DELETE, DDL)
    DbConnection TmpSQLConnection{"db.fdb"};    // the two temporary datasets
    DbConnection BlankSQLConnection{"blank.fdb"}; // the template database

    ClientDataSet ClientDataSet1{"ClientDataSet1"};
    ClientDataSet ClientDataSet3{"ClientDataSet3"};
    ClientDataSet ClientDataSet4{"ClientDataSet4"};
    ClientDataSet ClientDataSet5{"ClientDataSet5"};
    ClientDataSet ClientDataSet6{"ClientDataSet6"};
    ClientDataSet ClientDataSet7{"ClientDataSet7"};
    ClientDataSet ClientDataSet8{"ClientDataSet8"};
    ClientDataSet ClientDataSet9{"ClientDataSet9"};
    ClientDataSet ClientDataSet10{"ClientDataSet10"};
    ClientDataSet ClientDataSet11{"ClientDataSet11"};
    ClientDataSet TmpClientDataSet{"TmpClientDataSet"};
    ClientDataSet TmpClientDataSet2{"TmpClientDataSet2"};
    ClientDataSet BlankClientDataSet{"BlankClientDataSet"};

    // ---- query routines ------------------------------------------------------------------
    // Each drops the dataset's local sort, closes it and fills it with the rows of aQuery
    // (read-only; inside a TransactionScope on the database the read joins it). Outside values
    // (scanned barcodes, typed text) go in params, bound to the "?" markers and never spliced.
    // Errors of the database propagate as DbError.
    void ExecQuery(const QString &aQuery, const QVariantList &params = {});
    void ExecQuery3(const QString &aQuery, const QVariantList &params = {});
    void ExecQuery4(const QString &aQuery, const QVariantList &params = {});
    void ExecQuery5(const QString &aQuery, const QVariantList &params = {});
    void ExecQuery6(const QString &aQuery, const QVariantList &params = {});
    void ExecQuery7(const QString &aQuery, const QVariantList &params = {});
    void ExecQuery8(const QString &aQuery, const QVariantList &params = {});
    void ExecQuery9(const QString &aQuery, const QVariantList &params = {});
    void ExecQuery10(const QString &aQuery, const QVariantList &params = {});
    void ExecQuery11(const QString &aQuery, const QVariantList &params = {});
    void ExecQueryTmp(const QString &aQuery, const QVariantList &params = {});
    void ExecQueryTmp2(const QString &aQuery, const QVariantList &params = {});
    void ExecQueryBlank(const QString &aQuery, const QVariantList &params = {});
    // Runs one statement; outside values go in params (bound, never spliced). Returns the rows
    // changed.
    int DeleteOrUpdateQuery(const QString &aQuery, const QVariantList &params = {});
    // Rows of aQuery (params bound as above); 0 for an empty text or on any error.
    int GetRecordCount(const QString &aQuery, const QVariantList &params = {});
    // Single values and small look-ups go through the connections' QueryValue and QueryRows,
    // which take bound values too; statements run many times through their Prepare.

    // Closes the four connections (the next query connects again and reads its parameters).
    void CloseAllConnections();
    // Closes the datasets windows fill (not ClientDataSet11, TmpClientDataSet2, BlankClientDataSet).
    void CloseAllDbs();

    // The dataset of a routine by its number (1, 3..11), for code that picks one by number.
    ClientDataSet *ClientDataSetByNumber(int n);

    // ---- start-up: creation steps, connection parameters, audit log (datamod_startup.cpp) ----
    // Runs the creation steps in order, writing the status texts through OnStatus and letting
    // pending events run after each. A step that fails shows the standard error box and skips
    // the rest; returns false then. A connection fault is not shown: it is thrown to the caller,
    // which offers Retry (a run again starts over). Steps of later parts run through the hooks
    // below (an empty hook is skipped).
    bool DataModuleCreate();
    std::function<void(const QString &)> OnStatus;
    std::function<void()> OnLoadOptions;         // options files, value lists, rules
    std::function<void()> OnLoadBlankDbFields;   // standard column names from the template
    std::function<void()> OnLoadFields;          // current column names; may set IsMainCaliSystem
    std::function<void()> OnMainCaliSystem;      // the splash window's caption for that product
    std::function<void()> OnLoadDbList;          // LibDbList / LibNameList from table DBS
    std::function<void()> OnLoadDbOptions;       // the OPTIONS row of the main database
    std::function<void()> OnCreateDropDownLists; // the five drop-down list sets, in DbDir
    std::function<void(int)> OnSetLibraryDB;     // switch to the database of that index

    // Set on every connect of the three "db.fdb" connections and of BlankSQLConnection: the
    // section of the connection file in DbDir, then the credential setting. While a backup or
    // restore holds the lock file "backup.$$$", a connection keeps what it had.
    void SQLConnection1BeforeConnect(DbConnection &connection);
    void BlankSQLConnectionBeforeConnect(DbConnection &connection);
    void InstallBeforeConnectHandlers();

    // TmpClientDataSet (or TmpClientDataSet2 for the "2" forms) lists the database's tables in
    // one column "TableName" until reset.
    void SetSchemaToTables();
    void ResetSchemaToNormal();
    void SetSchemaToTables2();
    void ResetSchemaToNormal2();

    // One row in LOG with the time (hh:mm), this computer's name and address; values bound.
    // Errors reach the caller.
    void AddToLog(const QString &aOperation, const QString &aTableName, const QString &aNotes);

    void SetGraphicDir() { gFolders.SetGraphicDir(); }
    void SetDataSubdirs() { gFolders.SetDataSubdirs(); }
    QString GetDataDirRoot() const { return gFolders.GetDataDirRoot(); }
    QString GetScriptDir() const { return gFolders.GetScriptDir(); }
    QString &GraphicDir = gFolders.GraphicDir;

    bool IsMainCaliSystem = false;
    bool UseBaskets = true;
    bool UseQuantity = false;
    bool UseConsumable = false;
    bool FontLarge = false;
    bool IsAdminLoggedIn = false;
    // The main window's counters, as last refreshed.
    int TotalItemsCnt = 0, TotalCopiesCnt = 0, TotalPatronsCnt = 0, LoanedOutCnt = 0, OverdueCnt = 0;
    bool UseTime = false;
    int StartMainTab = 0;
    QString Technician_BC;
    QString Technician2_BC;
    int IOLookupPageSize = 1000;
    QString AdminSkin, AddSkin, SearchSkin, CheckIOSkin;
    QStringList SkinLst;                   // names of the visual styles
    QStringList LibDbList, LibNameList;    // database files and names
    int SelectedLibNdx = -1;
    QString DefaultLib;                    // name of the database to open at start
    // ---- end of start-up ------------------------------------------------------------------
    // ---- rules block: loan and fine rules, barcodes, borrower activity and fines ------------
    // (rulelists.h, datamod_rules.cpp, datamod_fines.cpp)
    TLoanRuleList LoanRulesList{this};
    TFineRuleList FineRulesList{this};
    // Reads "loan.txt" and "fine.txt" of the settings folder into the two lists; LoadOptions
    // calls it through LoadRulesHook.
    void LoadRuleLists();

    // Automatic barcodes: the prefix and the key padded or cut to the barcode length, altered
    // by fixed steps while another row has it; "" for a key of 0 or less. isFree tells whether
    // no other row has a code; by default a query of the data module asks (a batch that prepared
    // its own look-up passes it, so that the rule stays one).
    using BarcodeFreeTest = std::function<bool(const QString &code)>;
    QString CreateItemBarcode(int n, const BarcodeFreeTest &isFree = {});
    QString CreatePatronBarcode(int n, const BarcodeFreeTest &isFree = {});
    // Copies (ITEMS rows) of all records whose title equals aTitle without regard to case.
    int GetNumCopiesByTitle(const QString &aTitle);
    // Whether a copy of the record is checked in.
    bool IsItemCopyAvailable(const QString &item_idno);

    // The SELECT texts of a borrower's open loans, overdue loans, every loan, fines and
    // reservations, newest first; b_id is the borrower's BOR_IDNO.
    QString GetLoanQuery(const QString &b_id);
    QString GetPatronOverdueLoans(const QString &b_id);
    QString GetLoanHistoryQuery(const QString &b_id);
    QString GetFineQuery(const QString &b_id);
    QString GetReservationQuery(const QString &b_id);
    // The loan lists' SELECT and FROM (LOAN A joined to INVENTORY B), without conditions: the
    // title, the rule's item column, the loan's barcode, dates, times and notes, FINE (0.00, when
    // future fines are on), ITEM_ID, ITEM_IDNO, ID, BOR_IDNO (withBorrower), EXTRA1 and EXTRA2.
    QString LoanListColumns(bool withBorrower);
    // Open loans of the borrower whose record has catValue in column catField (all open loans
    // for an empty catValue); 0 for no column, "NONE" or any error.
    int CountPatronLoanedItemsInCategory(const QString &b_id, const QString &catField, const QString &catValue);
    // The borrower's balance (negative: fines are due); 0 for an empty key or any error.
    double GetFineTotal(const QString &bor_id);
    // The sum of the FINE texts of a loan list (future fines), left on its first row.
    double GetNewFinesTotal(ClientDataSet *cds);
    // The fine of one loan as text with two decimals, negative when owed ("0.00" when nothing
    // is, "" when fines are not used). An empty or invalid return date means today for the date
    // form; the text form reads the short date format and charges nothing for a date it cannot
    // read. The times are not used: fines count whole days.
    QString GetFine(const QString &b_idno, const QString &i_idno, const QDate &dueDate, const QDate &returnDate,
                    const QString &dueTime, const QString &returnTime, const QString &iType, bool iTypeFound);
    QString GetFine(const QString &b_idno, const QString &i_idno, const QString &dueDate, const QString &returnDate,
                    const QString &dueTime, const QString &returnTime, const QString &iType, bool iTypeFound);
    // Fills the FINE column of every row of a loan list (in memory only) and returns the sum;
    // retDate (short date text) returns every loan on that date, "" takes each row's own.
    double ReCalcFines(const QString &b_idno, ClientDataSet *cds, const QString &retDate, const QString &retTime);
    // Appends a FINES row: a fine (stored negative) or a payment; due is returned empty. When
    // the row cannot be written it shows the error box and returns false, so that a caller's
    // TransactionScope can roll back what went with it; true when written (or fines are off).
    [[nodiscard]] bool SaveFine(QString &due, const QString &b_Idno, double amount, const QString &note,
                                bool isFine, const QString &what);

private:
    bool InstallRulesHook();
    bool rulesHookInstalled_ = InstallRulesHook();
    QString CreateBarcode(int n, const QString &prefix, int length, const QString &table, const QString &key,
                          const QString &field, const BarcodeFreeTest &isFree = {});
    QString RuleItemColumn();
    double FineRate(const QString &b_idno, const QString &i_idno, const QString &iType, bool iTypeFound);
    QString FineOf(double rate, const QDate &dueDate, const QDate &returnDate) const;

public:
    // ---- end of rules block -----------------------------------------------------------------
    // ---- databases: list, switching, creation, renaming, deletion (datamod_databases.cpp) ----
    // What the database-name dialog asks and answers; the desktop program answers it with
    // TNewLibForm (core/widgets/librarydialogs.h), tests answer it directly.
    struct LibraryNameRequest {
        bool IsNew = true; // create (the file name is proposed) or rename
        QString Name;
        QString File;
    };
    std::function<bool(LibraryNameRequest &)> AskLibraryName;
    // Fills the creation hooks OnLoadDbList and OnSetLibraryDB with LoadDbList and SetLibraryDB;
    // the program calls it before DataModuleCreate.
    void InstallDatabaseSteps();
    // Fills LibNameList and LibDbList from DBS (entry 0 the main database, "db.fdb"), adding the
    // main database's row when DBS has none.
    void LoadDbList();
    // Selects database ndx: its settings folder, connection files, column lists and options.
    void SetLibraryDB(int ndx);
    // The first of db1.fdb .. db1001.fdb neither listed nor lying in a local database folder.
    QString GetUniqueDbName() const;
    void CreateNewLibrary();
    void RenameLibrary();
    // Deletes the selected database (never the main one); true when done.
    bool DeleteLibrary();
    // The selected database's file ("db.fdb" before the list is loaded).
    QString SelectedDbFile() const;
    // A database in use is retried this many times, waiting this long before each try (the
    // event loop runs meanwhile).
    int DeleteRetries = 10;
    int DeleteRetryWaitMs = 1000;

    // ---- backup and restore (datamod_backup.cpp) ------------------------------------------
    // gbak backup of the selected database and a zip of its settings folder into BackupDir;
    // true when gbak succeeded. The folder arguments are not used (the backup goes to BackupDir).
    bool DoBackup(bool quiet, const QString &bFolder = {}, const QString &rFolder = {});
    // Restores bakFile over the selected database, first copying the old file into rFolder when
    // copyRestored (local databases). true when gbak succeeded.
    bool DoRestore(const QString &bFolder, const QString &rFolder, const QString &bakFile, bool copyRestored);
    // Replaces the settings folder with the zip beside bakFile; true when it was extracted.
    bool DoRestoreDataZip(const QString &rFolder, const QString &bakFile, bool copyRestored);
    // Shows a log file (TBackupLogForm in the desktop program); caption "" keeps the dialog's own.
    std::function<void(const QString &caption, const QString &logFile)> ShowBackupLog;
    // Hourglass on (true) and off while a backup or restore runs.
    std::function<void(bool)> SetBusyCursor;
    // ---- end of databases, backup and restore ----------------------------------------------


    // ---- column names and schema upgrades (datamod_fields.cpp; lists in TFieldLists) -----
    // Standard column lists from the template database; an error on MAIN_CAL is ignored.
    void LoadBlankDbFields();
    // Current column lists from the open database, IsMainCaliSystem, then SetMainFields.
    void LoadFields();
    // Adds KITS and the kit columns to an older database and to the template; false when the
    // database has them already. Only an error of setting the kit generator reaches the caller.
    bool CreateBasketsDB();
    // Adds OPTIONS.IS_CONVERTED and retypes the borrower flag columns (open database, and the
    // template while the main database is selected); stops silently at the first error.
    void UpgradeOptionsAndFlags();
    // Widens the title columns (ITEM_NAME of INVENTORY, INVENTORY_NEW and INVENTORY_LOST, and
    // MAIN_CAL.INVENTORY_NAME) of an older database to 300 characters, in the open database and,
    // while the main database is selected, in the template. Does nothing where they are wide
    // already, and leaves an indexed column whose index the database's page size could not hold.
    void WidenTitleColumns();
    // Adds the indexes that the table windows' default orders walk (title and key of the staging
    // and lost items, the log's date and key newest first) to the open database, and to the template while the main database is
    // selected, when they lack them. Each is made once; errors are passed over.
    void UpgradeIndexes();
    // Runs one upgrade step on the open database with its own column names, then, while the main
    // database is selected, on the template with the standard names.
    using ColumnNameOf = std::function<QString(const QString &table, const QString &column)>;
    void OnDatabaseThenTemplate(const std::function<void(DbConnection &, const ColumnNameOf &)> &step);

    // ---- options (datamod_options.cpp; fields in TDbOptions) ------------------------------
    // Fills the creation hooks with LoadOptions, LoadBlankDbFields, LoadFields and
    // LoadDbOptions; the program calls it before DataModuleCreate.
    void InstallOptionsAndFieldSteps();
    // The OPTIONS row of the selected database, with defaults and the schema upgrades.
    void LoadDbOptions();
    // "certdir.txt", "options.ini", the value lists and the rules of the settings folder.
    void LoadOptions();
    // Writes the skins and the default database into "options.ini" and the certificate folder
    // into "certdir.txt"; also when the data module is destroyed.
    void SaveOptions();

private:
    void Fill(ClientDataSet &ds, DbConnection &conn, const QString &aQuery, const QVariantList &params);
};

// The data module of the running program (null until it is created).
extern TDM *DM;
