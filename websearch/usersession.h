#pragma once
// The data module of one web session: its own read-only connections to the main database and
// the template, the current names of the columns the pages need (found by position, since the
// desktop program lets users rename columns), the search settings of the session's settings
// folder, and the query that feeds the search page. Pages reach it through ActiveUserSession().
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>
#include <atomic>
#include <functional>
#include <memory>

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/files/folders.h"
#include "websearch/connectionpool.h"
#include "websearch/lookupcache.h"
#include "websearch/querygate.h"

class PreparedStatement;
class TransactionScope;

// A search's result as the search page lists it: each copy's key and its record's title, in the
// search's order (a row of a copy joined to its record is some 16 KB wide; this is what the page
// shows and links).
class SearchResult {
public:
    void Clear();
    // Marks the result as read (an empty one too).
    void Begin() { Clear(); active_ = true; }
    void Add(qint32 copy, QStringView title);
    // The copies' keys and titles of a result of the search's SQL (ID and the title column); false
    // when it lacks either.
    bool TakeFrom(const ClientDataSet &rows, const QString &titleField);
    bool Active() const { return active_; }
    int Count() const { return int(copies_.size()); }
    qint32 Copy(int row) const { return copies_[size_t(row)]; }
    QString Title(int row) const;

private:
    bool active_ = false;
    std::vector<qint32> copies_;
    QByteArray titles_;          // UTF-8, one after the other
    std::vector<quint32> ends_;  // where each title ends
};

// Is the error one of a server short of resources (memory, files, attachments) rather than of a
// missing or broken database? Such a request can be served shortly.
bool IsResourceShortage(const DbError &error);

// Did the engine not know a column or table the statement names? The session's names come from
// the system tables, which every attachment reads as committed; an attachment that read a table
// while another program renamed one of its columns (in a transaction that could not see the new
// name yet) keeps the old column list for as long as it stays open, and only such an attachment
// fails so.
bool MayHoldColumnsOfBefore(const DbError &error);
// The error is the database's (it cannot be opened or used now, its server refused the
// connection, a lock was not had in time), not the statement's.
bool FailedForTheDatabase(const DbError &error);

class TIWUserSession {
public:
    // Reads the look-ups at once (IWUserSessionBaseCreate); throws DbError when the template or
    // the database cannot be read, or when "search.ini" names a table that is not a plain name,
    // and WebUnavailable while the lock marker is present or the server is short of resources.
    // The server makes a module only when a page first needs the database.
    explicit TIWUserSession(const Folders &folders);
    ~TIWUserSession(); // IWUserSessionBaseDestroy

    TIWUserSession(const TIWUserSession &) = delete;
    TIWUserSession &operator=(const TIWUserSession &) = delete;

    // Pages of the engine's cache for each attachment of the server's own (--page-buffers). A
    // search fetches at most a few hundred records by key, and every page an embedded attachment
    // keeps is a lock that a desk changing the page must take from it: beside busy desks 256
    // pages answered sooner than 2048 for both, and alone about as fast (docs/settings.md).
    static inline std::atomic<int> PageBuffers{256};

    const Folders &SessionFolders() const { return folders_; }
    // Tells modules apart over the life of the process: a page whose results were read through
    // another module (one given back while its session was idle) reads them again.
    quint64 Serial() const { return serial_; }

    // The pages' queries (SQLConnection1) and the module's own look-ups (SQLConnection3) on
    // "db.fdb"; the template "blank.fdb". They carry the parameters of the session's connection
    // files and are never attached themselves: each query borrows an attachment with those
    // parameters from the server's pool (ConnectionPool) while its dataset opens. Nothing here
    // writes: every dataset opens in a read-only transaction and no statement is ever run.
    DbConnection SQLConnection1{QStringLiteral("db.fdb")};
    DbConnection SQLConnection3{QStringLiteral("db.fdb")};
    DbConnection BlankSQLConnection{QStringLiteral("blank.fdb")};

    ClientDataSet ClientDataSet1{QStringLiteral("ClientDataSet1")}; // the search's SQL, until taken into Result
    SearchResult Result;                                             // the search page's list
    ClientDataSet ClientDataSet2{QStringLiteral("ClientDataSet2")}; // borrower, then the open loans
    ClientDataSet ClientDataSet3{QStringLiteral("ClientDataSet3")}; // the module's look-ups
    ClientDataSet ClientDataSet4{QStringLiteral("ClientDataSet4")}; // current reservations
    ClientDataSet BlankClientDataSet{QStringLiteral("BlankClientDataSet")};

    // Standard column names of the template and current names of the database, in column order.
    QStringList BorFldLst, LibFldLst, LoanFldLst, ResFldLst;
    QStringList BorFieldList, LibFieldList, LoanFieldList, ResFieldList;

    QString LibTitleField;
    QString PatronBarcodeField;
    QString PatronNameField;
    QString LoanLoanDateField, LoanDueDateField, LoanReturnDateField;

    // The inventory table the pages read: "INVENTORY", or the "dbname" of "search.ini".
    QString InventoryTable;
    // Columns of the detail page ("searchf.ini" or the defaults) and of the search ("isearch.txt").
    QStringList DetailLst;
    QStringList ISearchFieldsLst;
    // False when "isearch.txt" holds a name that may not be spliced into SQL; the search then
    // finds nothing.
    bool ISearchFieldsArePlain = true;

    int NoTried = 0; // failed borrower look-ups of this session

    // Position of a standard column in the template's list of BORROWERS, INVENTORY, LOAN or
    // RESERVE (names without regard to case); -1 for an unknown column or another table.
    int GetFldNdx(const QString &tableName, const QString &fieldName) const;
    // The current name of the column at that position; "" when there is none.
    QString GetFldName(const QString &tableName, const QString &fieldName) const;

    // Fills ClientDataSet1 on SQLConnection1. An error (unreachable database, bad SQL) leaves the
    // dataset closed and is logged without the query's values or credentials; the lock marker and
    // a shortage of resources throw WebUnavailable instead, so the user is told to try again.
    bool ExecuteQuery(const QString &sql, const QVariantList &params = {});
    // The last ExecuteQuery failed on a column or table the database does not know (by that name).
    bool QueryMissedName() const { return missedName_; }
    // The last ExecuteQuery failed for the database's sake, not the statement's: it could not be
    // reached (a server that is down, an attachment lost) or could not answer now (shut down,
    // starting, a lock not had in time). A failure to tell, not an empty result.
    bool QueryUnreachable() const { return unreachable_; }
    // Opens a dataset of the module with the parameters of one of its connections, on an
    // attachment borrowed for the time it takes (after a turn at QueryGate): WebUnavailable as
    // above, DbError for a failing query or database.
    void OpenDataSet(ClientDataSet &ds, DbConnection &connection, const QString &sql, const QVariantList &params = {});
    // The same with the statement kept prepared on the borrowed attachment for the next open
    // there, in the read transaction the attachment keeps with it (ReadTogether's Reads::Held):
    // the engine is asked to run it and for its rows, and nothing else. A statement of "*" answers with the columns it was
    // prepared with, so it is kept only while the database's DDL notice is heard (LookupCache)
    // and prepared again after DDL.
    void OpenKeptDataSet(ClientDataSet &ds, DbConnection &connection, const QString &sql, const QVariantList &params = {});

    void CloseConnections();

    // The reads of one page action on one borrowed attachment and in its shared read-only
    // transaction (ConnectionPool::Lease::SharedReads), for as long as it lives: every dataset of
    // this module opened meanwhile on the connection given joins them. Searches then start a
    // transaction now and then instead of one or two each; each start writes the database's
    // header page, which every other attachment (the desks' too) must then take over in turn.
    // WebUnavailable or DbError as OpenDataSet.
    class ReadTogether {
    public:
        // Shared: the attachment's shared read transaction, which a search's questions about the
        // change log rely on (its oldest active transaction is recent). Held: the one kept with
        // the attachment's statements until DDL is heard of (ConnectionPool::Lease::HeldReadsWhile),
        // for reads that need nothing of it but that it sees every commit.
        enum class Reads { Shared, Held };
        ReadTogether(TIWUserSession &session, DbConnection &connection,
                     ConnectionPool::Attach attach = ConnectionPool::Attach::KeptOrNew, Reads reads = Reads::Shared);
        ~ReadTogether();
        ReadTogether(const ReadTogether &) = delete;
        ReadTogether &operator=(const ReadTogether &) = delete;
        // A read failed in a way that closes the attachment when the reads end: the page's reads
        // are best started over on another.
        bool AttachmentLetGo() const { return lease_.Discarded(); }
        // The borrowed attachment and its shared read transaction, for what the engine tells of
        // them (the database's creation, the transaction's number and oldest active).
        qint64 DatabaseCreated() { return lease_.DatabaseCreated(); }
        qint64 NextTransaction() { return lease_.NextTransaction(); }
        qint64 ReadsSinceMs() const { return lease_.SharedReadsSince(); }
        // DbError.
        qint64 OldestActive() const;
        // A statement kept prepared on the borrowed attachment until DDL is heard of
        // (ConnectionPool::Lease::KeptWhile, LookupCache::StatementGood), so that another
        // program's DROP of a table it names need not wait for it; its runs join these reads.
        // DbError.
        PreparedStatement &Kept(const QString &sql);
        // A statement of "*" kept prepared there until DDL is heard of (OpenKeptDataSet). DbError.
        PreparedStatement &KeptUntilDdl(const QString &sql);
        // The borrowed attachment: its reads join these.
        DbConnection &Connection() { return *lease_.Connection(); }

    private:
        friend class TIWUserSession;
        QueryGate::Slot turn_;
        DbConnection *source_;
        ConnectionPool::Lease lease_;
        std::unique_ptr<TransactionScope> scope_;
        ReadTogether *outer_;
    };

    // The look-ups every session reads of the databases (LookupCache).
    SessionLookups Lookups() const;
    void TakeLookups(const SessionLookups &lookups);

    // Before a page's reads: when DDL was heard on the database since the session read its names
    // (another program renamed a column), reads them and the search settings again, as a new
    // session would. Returns whether any name changed. WebUnavailable as OpenDataSet.
    bool KeepNamesCurrent();
    // Reads the names and the search settings again (a statement met a name the database does not
    // know); returns whether any changed. A database that cannot be read leaves them as they were.
    // WebUnavailable as OpenDataSet.
    bool ReadNamesAgain();

    void LoadBlankDbFields();
    void LoadFields();
    void LoadBarcodeOptions();
    void LoadSearchSettings();

private:
    // An attachment with the connection's parameters (its connection file read first);
    // WebUnavailable when the server is short of resources, DbError otherwise.
    ConnectionPool::Lease Borrow(DbConnection &connection,
                                 ConnectionPool::Attach attach = ConnectionPool::Attach::KeptOrNew);
    // SQLConnection1, the session's database: its connection file read before each attach.
    void SQLConnection1BeforeConnect(DbConnection &connection);
    void BlankSQLConnectionBeforeConnect(DbConnection &connection);
    // The connection file of the session's settings folder, read before each query.
    void LoadSessionConnection(DbConnection &connection, const QString &iniName);
    void ReadSearchTable();
    // The names and settings the session works with, as creation reads them (a new session's
    // look-ups from LookupCache when it has them).
    void ReadNames();
    // The column names of each table, in column order; DbError for a table the database lacks.
    QList<QStringList> ColumnsOf(ClientDataSet &ds, DbConnection &connection, const QStringList &tables);
    // BORROWERS, the inventory table, LOAN and RESERVE: the tables whose columns are looked up.
    QStringList LookedUpTables() const;
    // Runs the look-ups on one attachment in its shared read-only transaction (ReadTogether),
    // once more on a new attachment when the kept one had to go.
    void ReadLookUps(DbConnection &connection, const std::function<void()> &load);
    // Tells the look-ups' cache whether the database has the DDL notice, read in the session's
    // own reads when the cache does not know yet.
    void LookForDdlNotice(ClientDataSet &ds, DbConnection &connection);
    const QStringList *TemplateList(const QString &tableName) const;
    const QStringList *CurrentList(const QString &tableName) const;

    Folders folders_;
    quint64 serial_;
    qint64 namesReadNs_ = 0; // when the names were read (LookupCache::NowNs)
    bool missedName_ = false;
    bool unreachable_ = false;
};
