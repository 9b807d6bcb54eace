#include "core/db/dbconnection.h"

#include <ibase.h>

#include <atomic>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "core/db/connectionfault.h"
#include "core/db/dbprobe.h"
#include "core/db/fbapi.h"
#include "core/db/fbenv.h"
#include "core/db/serverwatch.h"
#include "core/db/sharedreads.h"
#include "core/db/statementcache.h"
#include "core/db/transaction.h"

using namespace Firebird;

namespace {

// How long an attach waits for a server's first answer; the client library's own default is three
// minutes, which a stopped server (its kernel still accepting) would make a program wait silently.
constexpr int kConnectSeconds = 10;

QByteArray BuildDpb(const QString &user, const QString &password, bool create, bool forcedWrites = true,
                    int pageBuffers = 0, int pageSize = DbConnection::kPageSize, bool throughServer = false)
{
    fbapi::Status st;
    IXpbBuilder *dpb = fbapi::Util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    if (!user.isEmpty())
        dpb->insertString(&st, isc_dpb_user_name, user.toUtf8().constData());
    if (!password.isEmpty())
        dpb->insertString(&st, isc_dpb_password, password.toUtf8().constData());
    dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    if (pageBuffers > 0)
        dpb->insertInt(&st, isc_dpb_num_buffers, pageBuffers);
    if (throughServer)
        dpb->insertInt(&st, isc_dpb_connect_timeout, kConnectSeconds);
    if (create) {
        dpb->insertString(&st, isc_dpb_set_db_charset, "UTF8");
        dpb->insertInt(&st, isc_dpb_page_size, pageSize);
        if (!forcedWrites)
            dpb->insertInt(&st, isc_dpb_force_write, 0);
    }
    QByteArray bytes(reinterpret_cast<const char *>(dpb->getBuffer(&st)), int(dpb->getBufferLength(&st)));
    dpb->dispose();
    return bytes;
}

// Splits a script into statements: ";" ends a statement unless "SET TERM" chose another
// terminator; quotes and comments are skipped over.
QStringList SplitScript(const QString &script)
{
    QStringList out;
    QString term = ";";
    QString cur;
    int i = 0;
    const int n = int(script.size());
    auto flush = [&]() {
        const QString s = cur.trimmed();
        cur.clear();
        if (s.isEmpty())
            return;
        if (s.startsWith("SET TERM", Qt::CaseInsensitive)) {
            term = s.mid(8).trimmed();
            return;
        }
        if (s.compare("COMMIT", Qt::CaseInsensitive) == 0 || s.compare("COMMIT WORK", Qt::CaseInsensitive) == 0)
            return;
        out << s;
    };
    while (i < n) {
        const QChar c = script[i];
        if (c == '\'' || c == '"') {
            const int end = int(script.indexOf(c, i + 1));
            const int stop = end < 0 ? n : end + 1;
            cur += script.mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            const int end = int(script.indexOf('\n', i));
            i = end < 0 ? n : end + 1;
            cur += '\n';
            continue;
        }
        if (c == '/' && i + 1 < n && script[i + 1] == '*') {
            const int end = int(script.indexOf("*/", i + 2));
            i = end < 0 ? n : end + 2;
            cur += ' ';
            continue;
        }
        // "SET TERM x ;" ends with the current terminator, whatever x is.
        if (script.mid(i, term.size()) == term) {
            const QString pending = cur.trimmed();
            if (pending.startsWith("SET TERM", Qt::CaseInsensitive) && term != ";" && pending.mid(8).trimmed().isEmpty()) {
                cur += c;
                ++i;
                continue;
            }
            i += int(term.size());
            flush();
            continue;
        }
        cur += c;
        ++i;
    }
    flush();
    return out;
}

} // namespace

namespace {
// Raised by every DDL statement run through the layer; a connection whose caches saw an older
// value forgets them.
std::atomic<quint64> g_schemaGeneration{1};
// Held while a connection's attachment is set or taken away, and while another thread cancels
// the statement running on it: both are rare and short, so one lock serves every connection.
std::mutex g_attachmentSwap;
} // namespace

std::function<void()> DbConnection::BeforePingHook;

DbConnection::DbConnection(const QString &name) : ConnectionName(name) {}

DbConnection::~DbConnection()
{
    try {
        Close();
    } catch (...) {
    }
}

QString DbConnection::Param(const QString &key) const { return params_.value(key.toLower()); }
void DbConnection::SetParam(const QString &key, const QString &value) { params_[key.toLower()] = value; }
void DbConnection::ClearParams() { params_.clear(); }

void DbConnection::Open()
{
    // Within a transaction scope on this database the attachment stays where the scope began (a
    // batch of a move runs many statements a row and need not read the connection file for each);
    // a rewritten file reaches the first statement after the scope.
    if (att_ && ParamsKey && !TransactionScope::CurrentFor(attachedDb_) && ParamsKey() != connectKey_)
        Close();
    CheckAttachment();
    if (att_)
        return;
    connectKey_ = ParamsKey ? ParamsKey() : QString();
    if (BeforeConnect)
        BeforeConnect(*this);
    const QString db = Param("Database");
    if (db.isEmpty())
        throw DbError(QString("No database is set for connection %1").arg(ConnectionName));
    QString user = Param("User_Name");
    const QString password = Param("Password");
    if (user.isEmpty())
        user = "SYSDBA";
    fbenv::CheckLockFolder(db);
    fbapi::Status st;
    try {
        // "Num_Buffers": pages of the attachment's own cache, where the engine keeps one per
        // attachment (SuperClassic); the engine's default when absent.
        const QByteArray dpb = BuildDpb(user, password, false, true, Param("Num_Buffers").toInt(), kPageSize,
                                        !ServerOfLocation(db).isEmpty());
        faultsSeen_ = fbapi::ConnectionFaultCount();
        if (!serverwatch::MayAttach(db))
            throw DbError(UnreachableText(db), 0, isc_network_error, 0, true);
        const serverwatch::Reaching reaching(db);
        const dbprobe::EngineCall call(dbprobe::EngineCall::Other);
        IAttachment *att = fbapi::Provider()->attachDatabase(&st, db.toUtf8().constData(), unsigned(dpb.size()),
                                                             reinterpret_cast<const unsigned char *>(dpb.constData()));
        serverwatch::Watch(att, db);
        std::lock_guard<std::mutex> lock(g_attachmentSwap);
        att_ = att;
        attachedDb_ = db;
    } catch (const FbException &e) {
        throw fbapi::ToDbError(e);
    }
}

void DbConnection::CheckAttachment()
{
    // The one place that decides an attachment is dead: only after a connection fault was met
    // somewhere in the process since it was last checked (a server restarted, an attachment
    // ended by the server) is it asked whether it still lives, so no statement pays a round
    // trip otherwise; a dead one is let go and this action attaches again instead of failing
    // for ever. Within a scope the transaction is bound to the attachment, so the scope fails
    // as a whole instead; so does a call with a transaction in hand (AttachmentInUse).
    if (!att_ || faultsSeen_ == fbapi::ConnectionFaultCount() || TransactionScope::CurrentFor(attachedDb_))
        return;
    faultsSeen_ = fbapi::ConnectionFaultCount();
    bool alive;
    {
        // A failed ping lets go of the attachment: no other call may run on it meanwhile.
        const SpareCallsKeptOff alone(*this);
        alive = Alive();
    }
    if (!alive)
        Close(); // a detach the server no longer knows fails, and the attachment is released
}

void DbConnection::Close()
{
    EndSharedReadsOf(*this);
    statements_.Clear();
    ForgetSchema();
    // Statements prepared on the attachment go before it does; they prepare again when used.
    for (PreparedStatement *p : std::exchange(prepared_, {}))
        p->Drop();
    IAttachment *att = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_attachmentSwap);
        att = std::exchange(att_, nullptr);
        attachedDb_.clear();
    }
    if (!att)
        return;
    fbapi::Status st;
    try {
        const serverwatch::Call call;
        att->detach(&st);
    } catch (const FbException &) {
        att->release();
    }
    serverwatch::Forget(att);
}

bool DbConnection::Connected() const { return att_ != nullptr; }

bool DbConnection::CheckedSinceLastFault() const { return faultsSeen_ == fbapi::ConnectionFaultCount(); }

bool DbConnection::Alive()
{
    if (!att_)
        return false;
    fbapi::Status st;
    try {
        if (BeforePingHook)
            BeforePingHook();
        const dbprobe::EngineCall call(dbprobe::EngineCall::Other);
        att_->ping(&st);
        return true;
    } catch (const FbException &) {
        return false;
    }
}

IAttachment *DbConnection::Attachment()
{
    // Writes reach the attachment here without a read before them (a transaction scope starts
    // on it): after a connection fault it is checked as every read's is, in Open.
    if (!att_ || faultsSeen_ != fbapi::ConnectionFaultCount())
        Open();
    return att_;
}

namespace {

// Sends the engine one cancel option for the attachment; a cancel with nothing running is no fault.
void SendCancel(Firebird::IAttachment *attachment, int option)
{
    fbapi::Status st;
    try {
        attachment->cancelOperation(&st, option);
    } catch (const FbException &) {
    }
}

} // namespace

void DbConnection::CancelOperation()
{
    // The attachment cannot be let go or replaced on the connection's own thread meanwhile.
    std::lock_guard<std::mutex> lock(g_attachmentSwap);
    if (att_)
        SendCancel(att_, fb_cancel_raise);
}

void DbConnection::DropPendingCancel()
{
    std::lock_guard<std::mutex> lock(g_attachmentSwap);
    if (!att_)
        return;
    // Switching cancels off clears the one kept; they are switched on again whatever happened.
    SendCancel(att_, fb_cancel_disable);
    SendCancel(att_, fb_cancel_enable);
}

TransactionScope *DbConnection::Scope()
{
    Open();
    return TransactionScope::CurrentFor(attachedDb_);
}

namespace {

// Runs work(target, tx) in the thread's scope for the connection's database (target is then the
// scope's connection), a read of sql in the main thread's shared read transaction, or else in a
// transaction of its own on the connection, committed when work succeeds and rolled back when it
// throws.
template <class Work>
auto InScopeOrOwn(DbConnection &conn, bool readOnly, const QString &sql, Work &&work)
{
    if (TransactionScope *scope = conn.Scope())
        return work(scope->Connection(), scope->Tx());
    std::optional<SharedRead> shared;
    if (readOnly && shared.emplace(conn, sql).Tx())
        return work(shared->Connection(), shared->Tx());
    ITransaction *tx = fbapi::StartTransaction(conn.Attachment(), readOnly);
    try {
        auto result = work(conn, tx);
        fbapi::Commit(tx);
        return result;
    } catch (...) {
        fbapi::Rollback(tx);
        throw;
    }
}

// Whether the statement changes metadata; if so, the shared reads of this process end first, and
// the statements it keeps prepared go, since the tables they name stay locked against the change
// until they do.
bool IsDdlAfterSharedReads(const fbapi::Statement &stmt)
{
    if (stmt.Type() != isc_info_sql_stmt_ddl)
        return false;
    EndSharedReads();
    ReleaseCachedStatements();
    return true;
}

} // namespace

void DbConnection::SchemaChanged()
{
    ForgetSchemaEverywhere();
    // Until the scope ends, other connections still see the old schema and may cache it again.
    if (TransactionScope *scope = Scope())
        scope->NoteSchemaChange();
}

int DbConnection::Run(const QString &sql, const QVariantList &params, QVariantList *outRow)
{
    bool ddl = false;
    const int n = InScopeOrOwn(*this, false, sql, [&](DbConnection &target, ITransaction *tx) {
        StatementLease lease(&target.statements_, target.AttachmentInUse(), tx, sql);
        ddl = IsDdlAfterSharedReads(lease.Stmt());
        const int changed = lease.Stmt().Execute(tx, params, outRow);
        lease.Succeeded();
        return changed;
    });
    if (ddl)
        SchemaChanged();
    return n;
}

int DbConnection::Execute(const QString &sql, const QVariantList &params) { return Run(sql, params, nullptr); }

QVariantList DbConnection::ExecuteReturning(const QString &sql, const QVariantList &params)
{
    QVariantList row;
    Run(sql, params, &row);
    return row;
}

std::unique_ptr<fbapi::ReadOnlyQuery> DbConnection::Read(const QString &sql)
{
    if (TransactionScope *scope = Scope())
        return std::make_unique<fbapi::ReadOnlyQuery>(scope->Connection().Attachment(), scope->Tx(), sql);
    return std::make_unique<fbapi::ReadOnlyQuery>(att_, sql);
}

void DbConnection::ReadAtOnce(const QString &sql, const std::function<void(fbapi::ReadOnlyQuery &)> &read)
{
    const auto readOn = [&](DbConnection &target, ITransaction *tx) {
        StatementLease lease(&target.statements_, target.AttachmentInUse(), tx, sql);
        fbapi::ReadOnlyQuery query(target.AttachmentInUse(), tx, lease.Stmt());
        read(query);
        lease.Succeeded();
    };
    if (TransactionScope *scope = Scope())
        return readOn(scope->Connection(), scope->Tx());
    SharedRead shared(*this, sql);
    if (shared.Tx()) {
        readOn(shared.Connection(), shared.Tx());
    } else {
        fbapi::ReadOnlyQuery query(att_, sql);
        read(query);
    }
}

QList<QVariantList> DbConnection::QueryRows(const QString &sql, const QVariantList &params)
{
    QList<QVariantList> rows;
    ReadAtOnce(sql, [&](fbapi::ReadOnlyQuery &query) { rows = query.ReadAll(params); });
    return rows;
}

QVariant DbConnection::QueryValue(const QString &sql, const QVariantList &params)
{
    const QList<QVariantList> rows = QueryRows(sql, params);
    if (rows.isEmpty() || rows.first().isEmpty())
        return {};
    return rows.first().first();
}

void DbConnection::ExecuteScript(const QString &script)
{
    for (const QString &stmt : SplitScript(script))
        Execute(stmt);
    ForgetSchemaEverywhere();
}

void DbConnection::ForgetSchema()
{
    tables_.clear();
    columns_.clear();
    keys_.clear();
    lengths_.clear();
}

void DbConnection::ForgetSchemaEverywhere() { ++g_schemaGeneration; }

void DbConnection::CheckSchemaCache()
{
    const quint64 now = g_schemaGeneration.load();
    if (schemaSeen_ != now) {
        ForgetSchema();
        schemaSeen_ = now;
    }
}

QStringList DbConnection::TableNames()
{
    CheckSchemaCache();
    if (tables_.isEmpty() || !att_) {
        tables_.clear();
        for (const QVariantList &r : QueryRows("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                               "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL "
                                               "ORDER BY 1"))
            tables_ << r.value(0).toString();
    }
    return tables_;
}

QStringList DbConnection::TableColumns(const QString &table)
{
    CheckSchemaCache();
    if (!att_ || !columns_.contains(table)) {
        QStringList cols;
        for (const QVariantList &r : QueryRows("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                               "WHERE RDB$RELATION_NAME = ? ORDER BY RDB$FIELD_POSITION",
                                               {table}))
            cols << r.value(0).toString();
        columns_[table] = cols;
    }
    return columns_.value(table);
}

QStringList DbConnection::PrimaryKey(const QString &table)
{
    CheckSchemaCache();
    if (!att_ || !keys_.contains(table)) {
        QStringList cols;
        for (const QVariantList &r :
             QueryRows("SELECT TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c "
                       "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                       "WHERE c.RDB$RELATION_NAME = ? AND c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                       "ORDER BY s.RDB$FIELD_POSITION",
                       {table}))
            cols << r.value(0).toString();
        keys_[table] = cols;
    }
    return keys_.value(table);
}

int DbConnection::ColumnLength(const QString &table, const QString &column)
{
    CheckSchemaCache();
    if (!att_ || !lengths_.contains(table)) {
        QMap<QString, int> lengths;
        // 14 is CHAR, 37 VARCHAR; a memo (BLOB) has no length to keep to.
        for (const QVariantList &r :
             QueryRows("SELECT TRIM(r.RDB$FIELD_NAME), f.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS r "
                       "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
                       "WHERE r.RDB$RELATION_NAME = ? AND f.RDB$FIELD_TYPE IN (14, 37)",
                       {table}))
            lengths.insert(r.value(0).toString(), r.value(1).toInt());
        lengths_[table] = lengths;
    }
    return lengths_.value(table).value(column.toUpper(), 0);
}

void DbConnection::CreateDatabase(const QString &location, const QString &user, const QString &password,
                                  bool forcedWrites, int pageSize)
{
    fbenv::CheckLockFolder(location);
    fbapi::Status st;
    try {
        const QByteArray dpb = BuildDpb(user, password, true, forcedWrites, 0, pageSize);
        IAttachment *att = fbapi::Provider()->createDatabase(&st, location.toUtf8().constData(), unsigned(dpb.size()),
                                                             reinterpret_cast<const unsigned char *>(dpb.constData()));
        att->detach(&st);
    } catch (const FbException &e) {
        throw fbapi::ToDbError(e);
    }
}

void DbConnection::DropDatabase()
{
    Open();
    EndSharedReadsOf(*this);
    statements_.Clear();
    for (PreparedStatement *p : std::exchange(prepared_, {}))
        p->Drop();
    ForgetSchema();
    fbapi::Status st;
    try {
        att_->dropDatabase(&st);
        serverwatch::Forget(att_);
        std::lock_guard<std::mutex> lock(g_attachmentSwap);
        att_ = nullptr;
        attachedDb_.clear();
    } catch (const FbException &e) {
        throw fbapi::ToDbError(e);
    }
}

// ---- prepared statements ------------------------------------------------------------------

std::unique_ptr<PreparedStatement> DbConnection::Prepare(const QString &sql)
{
    return std::make_unique<PreparedStatement>(*this, sql);
}

PreparedStatement::PreparedStatement(DbConnection &connection, const QString &sql) : conn_(connection), sql_(sql)
{
    // Prepared at once, so that a statement the database refuses fails here and not mid-batch.
    InScopeOrOwn(conn_, true, sql_, [this](DbConnection &target, ITransaction *tx) { return &StatementOn(target, tx); });
}

PreparedStatement::~PreparedStatement() { Drop(); }

void PreparedStatement::Drop() noexcept
{
    stmt_.reset();
    if (preparedOn_) {
        auto &list = preparedOn_->prepared_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        preparedOn_ = nullptr;
    }
}

fbapi::Statement &PreparedStatement::StatementOn(DbConnection &target, ITransaction *tx)
{
    if (stmt_ && preparedOn_ == &target)
        return *stmt_;
    Drop();
    stmt_ = std::make_unique<fbapi::Statement>(target.AttachmentInUse(), tx, sql_);
    preparedOn_ = &target;
    target.prepared_.push_back(this);
    return *stmt_;
}

int PreparedStatement::Run(const QVariantList &params, QVariantList *outRow)
{
    bool ddl = false;
    const int n = InScopeOrOwn(conn_, false, sql_, [&](DbConnection &target, ITransaction *tx) {
        fbapi::Statement &stmt = StatementOn(target, tx);
        ddl = IsDdlAfterSharedReads(stmt);
        return stmt.Execute(tx, params, outRow);
    });
    if (ddl)
        conn_.SchemaChanged();
    return n;
}

int PreparedStatement::Execute(const QVariantList &params) { return Run(params, nullptr); }

QVariantList PreparedStatement::ExecuteReturning(const QVariantList &params)
{
    QVariantList row;
    Run(params, &row);
    return row;
}

QList<QVariantList> PreparedStatement::QueryRows(const QVariantList &params)
{
    return InScopeOrOwn(conn_, true, sql_, [&](DbConnection &target, ITransaction *tx) {
        return fbapi::ReadAll(StatementOn(target, tx), tx, params);
    });
}

void PreparedStatement::Read(const std::function<void(fbapi::ReadOnlyQuery &)> &read)
{
    InScopeOrOwn(conn_, true, sql_, [&](DbConnection &target, ITransaction *tx) {
        fbapi::ReadOnlyQuery query(target.AttachmentInUse(), tx, StatementOn(target, tx));
        read(query);
        return 0;
    });
}
