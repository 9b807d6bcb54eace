#pragma once
// A connection to one Firebird database through the C++ client API. Its parameters (the
// "Database" location, user, password) are set by a before-connect hook at every connect, so
// that a rewritten connection file or a switch of database reaches the next query. A local path
// opens the file with the embedded engine; "host:/path" goes through a server.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "core/db/statementcache.h"

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird
namespace fbapi {
class ReadOnlyQuery;
class Statement;
} // namespace fbapi
class PreparedStatement;
class TransactionScope;

class DbConnection {
public:
    explicit DbConnection(const QString &name = {});
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    // The connection name ("db.fdb", "blank.fdb"), as the data module names its connections.
    QString ConnectionName;
    // Connection parameters, keys matched without regard to case ("Database", "User_Name",
    // "Password", "SQLDialect", ...). Character set is always UTF8, dialect 3. "Num_Buffers" sizes
    // the attachment's own page cache where the engine keeps one per attachment (SuperClassic).
    QString Param(const QString &key) const;
    void SetParam(const QString &key, const QString &value);
    void ClearParams();
    QMap<QString, QString> Params() const { return params_; }

    // Runs before every connect; typically loads Params from a connection file.
    std::function<void(DbConnection &)> BeforeConnect;
    // Tells whether the parameters would change (for example the connection file's time and
    // size): when its answer differs from the one at connect time, the next use reconnects, so a
    // rewritten connection file reaches the next query without reconnecting for every query.
    std::function<QString()> ParamsKey;

    // Attaches when not attached. An attachment lost since its last use (the server restarted,
    // or ended it) is noticed here and replaced by a new one.
    void Open();
    // The check Open makes first: after a connection fault met anywhere in the process since the
    // last check, asks whether the attachment still lives and lets go of a dead one (the next
    // Open attaches again). Never attaches. On the thread that owns the connection.
    void CheckAttachment();
    // Whether the attachment was made or checked since the latest connection fault of the
    // process: only then may a transaction kept on it serve another connection's read, which
    // does not check it. From any thread.
    bool CheckedSinceLastFault() const;
    void Close();
    bool Connected() const;
    // The database location the open attachment uses ("" when closed).
    QString AttachedDatabase() const { return attachedDb_; }

    // Runs one statement with bound parameters in a read-write, read-committed, waiting
    // transaction (or in the thread's current TransactionScope for this database) and returns
    // the number of rows it changed.
    int Execute(const QString &sql, const QVariantList &params = {});
    // Runs a statement with output (INSERT ... RETURNING, EXECUTE PROCEDURE) and returns its row.
    QVariantList ExecuteReturning(const QString &sql, const QVariantList &params = {});
    // First column of the first row of a SELECT, read-only; invalid QVariant when no row.
    QVariant QueryValue(const QString &sql, const QVariantList &params = {});
    // All rows of a SELECT, read-only (for small look-ups; windows use ClientDataSet). Values go
    // in params, bound; inside a TransactionScope on this database the read joins it.
    QList<QVariantList> QueryRows(const QString &sql, const QVariantList &params = {});
    // Prepares a statement once for many runs (batch work: moves, imports).
    std::unique_ptr<PreparedStatement> Prepare(const QString &sql);
    // The thread's TransactionScope for this database, null when there is none (opens the
    // connection to learn where it leads).
    TransactionScope *Scope();
    // A SELECT ready to open: in the thread's TransactionScope for this database when there is
    // one (a batch sees its own rows), else in a read-only transaction of its own, so that it may
    // stay open across turns of the event loop (a feed, a forward-only dataset).
    std::unique_ptr<fbapi::ReadOnlyQuery> Read(const QString &sql);
    // A SELECT that read() runs to its end before it returns (a look-up, a dataset filled whole):
    // in the thread's TransactionScope for this database, else on the main thread in the turn's
    // shared read transaction (sharedreads.h), else in a read-only transaction of its own. The
    // main thread's statements are kept prepared for a while (statementcache.h), as are those of
    // Execute.
    void ReadAtOnce(const QString &sql, const std::function<void(fbapi::ReadOnlyQuery &)> &read);
    // Runs a DDL/DML script: statements end with ";" or the terminator set by "SET TERM x ;".
    // Each statement is committed on its own (DDL must be committed before later use).
    void ExecuteScript(const QString &script);

    // Schema look-ups, cached. DDL run through any connection of the process (Execute,
    // ExecuteScript, a prepared statement) clears the caches of all of them, so that a column
    // added or renamed is seen at once; ForgetSchema clears them on request (after DDL made by
    // another program, for example).
    QStringList TableNames();
    QStringList TableColumns(const QString &table);
    QStringList PrimaryKey(const QString &table);
    // How many characters a CHAR or VARCHAR column holds; 0 for any other column (numbers, dates,
    // memos) and for a column the table does not have.
    int ColumnLength(const QString &table, const QString &column);
    void ForgetSchema();
    static void ForgetSchemaEverywhere();

    // Creates a new database file (dialect 3, UTF8, pages of pageSize bytes) with the given
    // credentials; throws DbError. Without forced writes the file is made much faster (tests,
    // scratch databases) at the price of safety against a power cut.
    static constexpr int kPageSize = 8192;
    static void CreateDatabase(const QString &location, const QString &user, const QString &password,
                               bool forcedWrites = true, int pageSize = kPageSize);
    // Drops the database this connection names (must be the only attachment).
    void DropDatabase();

    Firebird::IAttachment *Attachment();
    // Asks the engine to stop the statement this connection is running, from any thread: that
    // statement then fails with the engine's cancel error. A cancel that comes once the statement
    // has passed its last check stays with the attachment and stops the next statement instead
    // (see DropPendingCancel). The caller makes sure the connection is not being opened or closed
    // meanwhile.
    void CancelOperation();
    // Forgets a cancel the attachment still holds, so that it stops no later statement. Called on
    // the connection's own thread once nobody may cancel what it ran.
    void DropPendingCancel();

    // For tests: called on the checking thread just before the ping of an attachment after a
    // connection fault (Open), while no other call runs on it (SpareCallsKeptOff).
    static std::function<void()> BeforePingHook;

private:
    // One statement in the thread's scope for this database, or in a transaction of its own.
    int Run(const QString &sql, const QVariantList &params, QVariantList *outRow);
    // DDL ran: every connection forgets its column lists (again when a scope ends).
    void SchemaChanged();
    void CheckSchemaCache();
    // Asks the server whether the attachment still serves (a round trip); false when it is lost.
    bool Alive();
    // The attachment as it is, for a call in a transaction already started on it: the check after
    // a connection fault (Open) could let go of it under that transaction and send the call to a
    // new attachment with a transaction it does not know. A lost one fails the call as a
    // connection fault instead, which the caller offers to retry.
    Firebird::IAttachment *AttachmentInUse() const { return att_; }
    friend class TransactionScope;
    friend class ClientDataSet;
    friend class PreparedStatement;
    QMap<QString, QString> params_; // keys in lower case
    Firebird::IAttachment *att_ = nullptr;
    QString attachedDb_;
    QString connectKey_;
    QStringList tables_;
    QMap<QString, QStringList> columns_, keys_;
    QMap<QString, QMap<QString, int>> lengths_; // table -> text column -> characters
    quint64 schemaSeen_ = 0;
    // Connection faults of the process known when last checked; read by other threads' reads
    // (CheckedSinceLastFault).
    std::atomic<quint64> faultsSeen_{0};
    std::vector<PreparedStatement *> prepared_; // statements prepared on att_
    StatementCache statements_;                 // the main thread's statements kept on att_
};

// A statement prepared once and run many times. Each run joins the thread's TransactionScope for
// the database (a move of many rows is then all or nothing) or runs in a read-write transaction
// of its own that it commits. The statement follows its connection: when that closes, or a scope
// on another connection to the database is open, it is prepared again where it must run.
class PreparedStatement {
public:
    PreparedStatement(DbConnection &connection, const QString &sql);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    const QString &Sql() const { return sql_; }
    // Returns the number of rows changed.
    int Execute(const QVariantList &params = {});
    // The output row of INSERT ... RETURNING or EXECUTE PROCEDURE.
    QVariantList ExecuteReturning(const QVariantList &params = {});
    // All rows of a prepared SELECT.
    QList<QVariantList> QueryRows(const QVariantList &params = {});
    // Runs read with the statement as a read-only query (ClientDataSet::Open opens it), where
    // QueryRows would.
    void Read(const std::function<void(fbapi::ReadOnlyQuery &)> &read);

private:
    friend class DbConnection;
    fbapi::Statement &StatementOn(DbConnection &target, Firebird::ITransaction *tx);
    void Drop() noexcept; // frees the engine's statement (its attachment is closing)
    int Run(const QVariantList &params, QVariantList *outRow);

    DbConnection &conn_;
    QString sql_;
    DbConnection *preparedOn_ = nullptr;
    std::unique_ptr<fbapi::Statement> stmt_;
};
