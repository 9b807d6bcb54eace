#pragma once
// The main thread's reads that run to their end at once (a look-up, a dataset filled whole, a
// statement prepared) share one read-only, read-committed transaction per database instead of
// starting one each: starting a transaction writes the database's header page, which costs more
// than most look-ups. The transaction lives on the attachment of the connection whose read began
// it; a read through another connection to the same database runs there too, as a read joins a
// TransactionScope, unless a connection fault was met since that attachment was last checked
// (DbConnection::CheckedSinceLastFault). Read committed sees other attachments' commits at each
// statement, as a transaction of its own did.
//
// With the embedded engine (the programs' own, in SuperClassic mode) every table a transaction
// has read stays locked against another program's DROP until the transaction ends (a column
// rename goes through); through a Firebird server the transaction holds no such lock. It is
// short-lived all the same: it ends at the end of the event-loop turn
// that started it (a posted call, which nested modal loops deliver as well), when a read finds it
// older than a fraction of a second (work that runs without an event loop), when a message box is
// shown (a person may take minutes to answer it; a hold keeps it through a nested loop, not
// through a box), and before anything in this process changes metadata or needs the database to
// itself (DDL through the dataset layer, gbak, dropping or closing a connection,
// LetGoOfAttachments). Through a server the end of a turn keeps the transaction as the next
// turn's spare instead of ending it and starting that spare (two round trips to the server);
// the other ends end it.
//
// Transactions started ahead: the next turn's read transaction is started as soon as a turn's has
// ended, and the next write scope's as soon as one ends (StartSpareWrite), on threads the
// registry of the shared reads owns, so that the main thread never waits for the header page's
// write itself (with forced writes on a busy disk it took hundreds of milliseconds): an idle
// read-only transaction that has read no table locks nothing, in either engine mode. The registry
// calls no engine while it holds its own lock (a connection closed from another thread would wait
// behind a header page's write); a connection's close waits for a start or end still running on
// its attachment; explicit ends drop the spares. It lives with the application: the
// application's end ends its transactions and joins its threads.
//
// Other threads, and a process without an application object, read in transactions of their own.
// A read inside a TransactionScope joins the scope, never this transaction. So does a read whose
// answer depends on its own attachment or transaction (see SharesRead).
#include <QElapsedTimer>
#include <QtGlobal>
#include <functional>
#include <memory>

class QString;

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird
class DbConnection;

// Holds the shared transaction of the connection's database while one read runs in it.
class SharedRead {
public:
    // sql: the statement to run; one that may not share reads alone (Tx() null).
    SharedRead(DbConnection &connection, const QString &sql) // attaches when needed; DbError
        : SharedRead(connection, sql, false)
    {
    }
    ~SharedRead();
    SharedRead(const SharedRead &) = delete;
    SharedRead &operator=(const SharedRead &) = delete;

    // Null where reads do not share (another thread, no application): the read starts its own.
    Firebird::ITransaction *Tx() const { return tx_; }
    // The connection whose attachment holds the transaction, where the read runs.
    DbConnection &Connection() const { return *conn_; }

private:
    friend class SharedReadsHold;
    SharedRead(DbConnection &connection, const QString &sql, bool hold);

    DbConnection *conn_ = nullptr;
    Firebird::ITransaction *tx_ = nullptr;
    quint64 serial_ = 0;
    bool hold_ = false;
};

// Keeps the turn's shared transaction of the connection's database for a run of reads (a
// window's refresh), so that an event loop run on the way does not end it half-way and the reads
// start no second one. A message box ends it all the same; the reads after the box start the
// next. Attaches when needed; DbError.
class SharedReadsHold {
public:
    explicit SharedReadsHold(DbConnection &connection);

private:
    SharedRead read_;
};

// Whether the statement may run in the shared transaction. The monitoring tables (MON$) keep the
// snapshot of a transaction's first look at them, so a second look in the same turn would see
// the attachments of the first; CURRENT_CONNECTION, CURRENT_TRANSACTION and the context variables
// name the attachment and transaction the statement runs in, which may be another connection's.
bool SharesRead(const QString &sql);

// Whether the caller runs on the application's main thread (false in a process without an
// application object): only that thread shares reads and keeps statements prepared.
bool OnMainThread();

// Ends every shared read transaction of the process, held ones too; one still in use by a read
// ends when that read is done. Called from another thread it ends nothing: the main thread ends its own at the
// end of its turn.
void EndSharedReads();
// Ends the shared transaction held on the connection's attachment at once (the attachment is
// going), in use or not.
void EndSharedReadsOf(DbConnection &connection);
// The end of the main thread's turn, posted by the turn's first shared read: its shared
// transactions end and the next turn's start off the main thread. A driver that sends events to
// windows without an event loop calls it where a user's next key would come in a later turn.
void EndSharedReadsTurn();

// One engine call at a time on one attachment, whatever thread makes it. The owner of a
// connection (the main thread, or the worker a window hands it to) calls the engine on its
// attachment; so do the registry's threads, which start and end spare transactions there, and a
// thread that ends the shared transactions of a connection. Those calls may meet, as the client
// library allows, except the check of an attachment after a connection fault (the ping in
// DbConnection::Open): a failed ping makes the client library let go of the attachment by itself,
// under a call of another thread still running on it. So the check holds this for its length: it
// waits for the starts and ends still running on the connection's attachment and keeps new spares
// off it until it is done.
class SpareCallsKeptOff {
public:
    explicit SpareCallsKeptOff(const DbConnection &connection);
    ~SpareCallsKeptOff();
    SpareCallsKeptOff(const SpareCallsKeptOff &) = delete;
    SpareCallsKeptOff &operator=(const SpareCallsKeptOff &) = delete;

    // For tests: called once new spares are kept off, before the wait for the calls under way
    // (under the registry's lock: it may only pass the news on).
    static std::function<void(const DbConnection &)> callsWaitedForHook;

private:
    std::shared_ptr<void> registry_;
    const DbConnection *connection_;
};

// For tests: called on a spare's thread just before its transaction's start (before = true) and
// just after it has returned (false). Set while no spare starts.
void SetSpareStartHook(std::function<void(bool before)> hook);

// The main thread's write scopes come one after another (a desk lends copy after copy): as one
// ends, the next one's read-write transaction is started on the connection's attachment by a
// thread of its own, so that the next scope does not wait for the header page's write. The spare
// ends unused after a few seconds, since an idle read-write transaction holds back the engine's
// garbage collection; it is dropped with the read spares (EndSharedReads, EndSharedReadsOf).
// Nothing on other threads.
void StartSpareWrite(DbConnection &connection, Firebird::IAttachment *att);
// The connection's spare write transaction on att, once its start has returned; null when there
// is none (the scope starts its own). born: since when the transaction has served (see
// KeepSpareWrite).
Firebird::ITransaction *TakeSpareWrite(DbConnection &connection, Firebird::IAttachment *att,
                                       QElapsedTimer *born = nullptr);
// Through a server a main-thread write scope commits with its context kept (commit retaining: the
// commit and the next transaction's start in one round trip) and hands its transaction on as the
// connection's spare write, as one started ahead; it ends unused as a spare does. A transaction
// serves so for no longer than a spare may wait (SpareWriteMs, since born), then is committed and
// a new one started, so that no transaction of the desk lives long. Whether the scope's commit may
// keep its context:
bool RetainsCommits(DbConnection &connection, const QElapsedTimer &born);
// The transaction, its commit retained, becomes the connection's spare write; false where it
// cannot (the caller commits it then): another thread, a spare there already, another attachment.
bool KeepSpareWrite(DbConnection &connection, Firebird::IAttachment *att, Firebird::ITransaction *tx,
                    const QElapsedTimer &born);
// How long a spare write waits for its scope before it ends unused (5 s unless set; tests set it
// to see the end or to keep the spare for as long as they look at it). On the main thread.
void SetSpareWriteMs(qint64 ms);
qint64 SpareWriteMs();
// How old the shared transaction may grow before a read of the same turn starts another (250 ms
// unless set; a test whose machine may be slow sets it longer).
void SetLongestShareMs(qint64 ms);
qint64 LongestShareMs();

// The threads the shared reads keep for the transactions started ahead, for tests: none once the
// application has ended.
int SharedReadsThreads();
