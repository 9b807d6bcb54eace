#include "websearch/usersession.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <optional>
#include <ibase.h>

#include "core/db/connectionfault.h"
#include "core/db/connectionfile.h"
#include "core/db/ddlnotice.h"
#include "core/db/transaction.h"
#include "core/files/inifile.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/files/textfile.h"
#include "websearch/connectionpool.h"
#include "websearch/lookupcache.h"
#include "websearch/querygate.h"
#include "websearch/webapp.h"

namespace {

std::atomic<quint64> g_moduleSerial{0};

thread_local TIWUserSession::ReadTogether *t_together = nullptr; // the innermost of this thread

QStringList NonEmptyLines(const QString &path)
{
    QStringList names;
    for (const QString &line : ReadTextLines(path))
        if (!line.trimmed().isEmpty())
            names << line.trimmed();
    return names;
}

} // namespace

void SearchResult::Clear()
{
    active_ = false;
    copies_.clear();
    titles_.clear();
    ends_.clear();
}

void SearchResult::Add(qint32 copy, QStringView title)
{
    copies_.push_back(copy);
    titles_ += title.toUtf8();
    ends_.push_back(quint32(titles_.size()));
}

bool SearchResult::TakeFrom(const ClientDataSet &rows, const QString &titleField)
{
    Begin();
    const int copy = rows.FieldIndex(QString::fromLatin1(names::Id));
    const int title = rows.FieldIndex(titleField);
    if (copy < 0 || title < 0) {
        Clear();
        return false;
    }
    for (int r = 0; r < rows.RecordCount(); ++r)
        Add(rows.ValueAt(r, copy).toInt(), rows.TextAt(r, title));
    return true;
}

QString SearchResult::Title(int row) const
{
    const quint32 from = row == 0 ? 0 : ends_[size_t(row) - 1];
    return QString::fromUtf8(titles_.constData() + from, qsizetype(ends_[size_t(row)] - from));
}

bool IsResourceShortage(const DbError &error)
{
    switch (error.GdsCode()) {
    case isc_virmemexh:
    case isc_bufexh:
    case isc_max_att_exceeded:
    case isc_too_many_handles:
    case isc_no_lock_mgr:
        return true;
    default:
        break;
    }
    // The engine reports the system's own error after its I/O or request code; the system's text
    // is the only place that tells a full descriptor table or memory from a missing file.
    const QString text = error.Message();
    for (const char *system : {"Too many open files", "Cannot allocate memory", "Resource temporarily unavailable"})
        if (text.contains(QLatin1String(system)))
            return true;
    return false;
}

TIWUserSession::TIWUserSession(const Folders &folders) : folders_(folders), serial_(++g_moduleSerial)
{
    InventoryTable = QString::fromLatin1(names::Inventory);
    for (DbConnection *c : {&SQLConnection1, &SQLConnection3})
        c->BeforeConnect = [this](DbConnection &conn) { SQLConnection1BeforeConnect(conn); };
    BlankSQLConnection.BeforeConnect = [this](DbConnection &c) { BlankSQLConnectionBeforeConnect(c); };
    for (ClientDataSet *ds : {&ClientDataSet1, &ClientDataSet2, &ClientDataSet4})
        ds->SetConnection(&SQLConnection1);
    ClientDataSet3.SetConnection(&SQLConnection3);
    BlankClientDataSet.SetConnection(&BlankSQLConnection);

    ReadNames();
}

void TIWUserSession::ReadNames()
{
    std::optional<QueryGate::Slot> turn(std::in_place);
    // The table name of "search.ini" comes first: the column look-ups below read that table.
    InventoryTable = QString::fromLatin1(names::Inventory);
    ReadSearchTable();
    // The connection files name the databases (and throw while they are being backed up, as the
    // reads would).
    SQLConnection3.BeforeConnect(SQLConnection3);
    BlankSQLConnection.BeforeConnect(BlankSQLConnection);
    LookupCache &cache = LookupCache::Instance();
    qint64 started = 0;
    std::shared_ptr<const SessionLookups> kept;
    LookupCache::ReadTurn reading;
    // Sessions made together read the names once: the others wait for the one reading them, with
    // no turn on the database meanwhile.
    while (!(kept = cache.Find(SQLConnection3, BlankSQLConnection, InventoryTable, &started)) &&
           !cache.TakeReadTurn(SQLConnection3, BlankSQLConnection, InventoryTable, reading)) {
        turn.reset();
        cache.WaitForRead(SQLConnection3, BlankSQLConnection, InventoryTable);
        turn.emplace();
    }
    if (kept) {
        TakeLookups(*kept);
    } else {
        started = LookupCache::NowNs();
        ReadLookUps(BlankSQLConnection, [this] { LoadBlankDbFields(); });
        ReadLookUps(SQLConnection3, [this] {
            LoadFields();
            LoadBarcodeOptions();
        });
        cache.Keep(SQLConnection3, BlankSQLConnection, InventoryTable, started, Lookups());
    }
    LoadSearchSettings();
    namesReadNs_ = started;
}

bool TIWUserSession::KeepNamesCurrent()
{
    SQLConnection3.BeforeConnect(SQLConnection3);
    if (!LookupCache::Instance().DdlSince(SQLConnection3, namesReadNs_))
        return false;
    return ReadNamesAgain();
}

bool TIWUserSession::ReadNamesAgain()
{
    const SessionLookups lookups = Lookups();
    const QString table = InventoryTable;
    const QStringList detail = DetailLst, searched = ISearchFieldsLst;
    const bool plain = ISearchFieldsArePlain;
    const qint64 readNs = namesReadNs_;
    const auto restore = [&] {
        TakeLookups(lookups);
        InventoryTable = table;
        DetailLst = detail;
        ISearchFieldsLst = searched;
        ISearchFieldsArePlain = plain;
        namesReadNs_ = readNs;
    };
    try {
        ReadNames();
    } catch (const DbError &e) {
        // The page's own reads meet the same fault and say what they say of it.
        restore();
        WebLog(QStringLiteral("the column names could not be read again (SQL code %1): %2")
                   .arg(e.SqlCode())
                   .arg(e.Message()));
        return false;
    } catch (...) {
        restore();
        throw;
    }
    const SessionLookups now = Lookups();
    return now.BorFieldList != lookups.BorFieldList || now.LibFieldList != lookups.LibFieldList ||
           now.LoanFieldList != lookups.LoanFieldList || now.ResFieldList != lookups.ResFieldList ||
           now.PatronBarcodeField != lookups.PatronBarcodeField || InventoryTable != table || DetailLst != detail ||
           ISearchFieldsLst != searched;
}

SessionLookups TIWUserSession::Lookups() const
{
    return {BorFldLst,     LibFldLst,         LoanFldLst,        ResFldLst,        BorFieldList,
            LibFieldList,  LoanFieldList,     ResFieldList,      LibTitleField,    PatronBarcodeField,
            PatronNameField, LoanLoanDateField, LoanDueDateField, LoanReturnDateField};
}

void TIWUserSession::TakeLookups(const SessionLookups &l)
{
    BorFldLst = l.BorFldLst;
    LibFldLst = l.LibFldLst;
    LoanFldLst = l.LoanFldLst;
    ResFldLst = l.ResFldLst;
    BorFieldList = l.BorFieldList;
    LibFieldList = l.LibFieldList;
    LoanFieldList = l.LoanFieldList;
    ResFieldList = l.ResFieldList;
    LibTitleField = l.LibTitleField;
    PatronBarcodeField = l.PatronBarcodeField;
    PatronNameField = l.PatronNameField;
    LoanLoanDateField = l.LoanLoanDateField;
    LoanDueDateField = l.LoanDueDateField;
    LoanReturnDateField = l.LoanReturnDateField;
}

void TIWUserSession::ReadLookUps(DbConnection &connection, const std::function<void()> &load)
{
    {
        ReadTogether reads(*this, connection);
        try {
            load();
            return;
        } catch (const DbError &) {
            if (!reads.AttachmentLetGo())
                throw;
        }
    }
    // The kept attachment knew a table from before another program changed it: a new one reads
    // them as they are.
    ReadTogether reads(*this, connection, ConnectionPool::Attach::New);
    load();
}

TIWUserSession::~TIWUserSession()
{
    try {
        CloseConnections();
    } catch (...) {
    }
}

void TIWUserSession::CloseConnections()
{
    ClientDataSet1.Close();
    ClientDataSet3.Close();
    SQLConnection1.Close();
    SQLConnection3.Close();
    BlankSQLConnection.Close();
}

// ---- connections ----

void TIWUserSession::SQLConnection1BeforeConnect(DbConnection &connection)
{
    LoadSessionConnection(connection, QString::fromLatin1(names::MainDbIni));
}

void TIWUserSession::BlankSQLConnectionBeforeConnect(DbConnection &connection)
{
    LoadSessionConnection(connection, QString::fromLatin1(names::BlankDbIni));
}

void TIWUserSession::LoadSessionConnection(DbConnection &connection, const QString &iniName)
{
    switch (LoadConnectionFile(connection, folders_.DbDir, iniName)) {
    case ConnectionFileState::Loaded:
        if (PageBuffers > 0)
            connection.SetParam(QStringLiteral("Num_Buffers"), QString::number(PageBuffers));
        return;
    case ConnectionFileState::Locked:
        // While the desktop program backs up or restores, the lock marker keeps every connection
        // away (kept attachments are closed, so that they do not hold up a restore), and the user
        // is told so rather than shown an empty list.
        connection.ClearParams();
        ConnectionPool::Instance().CloseIdle();
        throw WebUnavailable::Backup(QStringLiteral("database being backed up (lock file in %1)").arg(folders_.DbDir));
    case ConnectionFileState::Missing:
        break;
    }
    connection.ClearParams(); // with no parameters the connection cannot open
    // A file that could not be read for want of descriptors is no broken installation.
    const QString path = folders_.DbDir + iniName;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    else if (errno == EMFILE || errno == ENFILE)
        throw WebUnavailable::Busy(QStringLiteral("out of file handles reading %1").arg(path));
}

// ---- column names ----

QList<QStringList> TIWUserSession::ColumnsOf(ClientDataSet &ds, DbConnection &connection, const QStringList &tables)
{
    // From the system tables, in the order "SELECT *" gives them: what the database holds now,
    // whatever the borrowed attachment has kept of the tables (MayHoldColumnsOfBefore). Not
    // DbConnection::TableColumns: it keeps its lists on the connection, and a pooled one would
    // keep them past another program's rename. All tables in one statement: a new session's
    // first page reads them while holding a turn on the database.
    QString sql = QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                 "WHERE RDB$RELATION_NAME IN (");
    QVariantList relations;
    for (const QString &table : tables) {
        sql += relations.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        relations << (IsPlainIdentifier(table) ? table.toUpper() : table);
    }
    sql += QStringLiteral(") ORDER BY 1, RDB$FIELD_POSITION, RDB$FIELD_ID");
    OpenDataSet(ds, connection, sql, relations);
    QList<QStringList> columns(tables.size());
    for (int r = 0; r < ds.RecordCount(); ++r) {
        const QString table = ds.TextAt(r, 0);
        for (int t = 0; t < tables.size(); ++t)
            if (relations.at(t).toString() == table)
                columns[t] << ds.TextAt(r, 1);
    }
    ds.Close();
    for (int t = 0; t < tables.size(); ++t) {
        if (!columns.at(t).isEmpty())
            continue;
        // No such table: the statement's own error tells which.
        OpenDataSet(ds, connection, QStringLiteral("SELECT * FROM ") + tables.at(t) + QStringLiteral(" ROWS 1 TO 1"));
        for (int i = 0; i < ds.FieldCount(); ++i)
            columns[t] << ds.Def(i).name;
        ds.Close();
    }
    return columns;
}

QStringList TIWUserSession::LookedUpTables() const
{
    return {QString::fromLatin1(names::Borrowers), InventoryTable, QString::fromLatin1(names::Loan),
            QString::fromLatin1(names::Reserve)};
}

void TIWUserSession::LookForDdlNotice(ClientDataSet &ds, DbConnection &connection)
{
    LookupCache &cache = LookupCache::Instance();
    if (cache.NoticeKnown(connection))
        return;
    OpenDataSet(ds, connection,
                QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ? AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0"),
                {QString::fromLatin1(DdlNoticeTrigger)});
    cache.NoteNotice(connection, !ds.IsEmpty());
    ds.Close();
}

void TIWUserSession::LoadBlankDbFields()
{
    const QList<QStringList> columns = ColumnsOf(BlankClientDataSet, BlankSQLConnection, LookedUpTables());
    LookForDdlNotice(BlankClientDataSet, BlankSQLConnection);
    BorFldLst = columns.at(0);
    LibFldLst = columns.at(1);
    LoanFldLst = columns.at(2);
    ResFldLst = columns.at(3);
}

void TIWUserSession::LoadFields()
{
    const QList<QStringList> columns = ColumnsOf(ClientDataSet3, SQLConnection3, LookedUpTables());
    LookForDdlNotice(ClientDataSet3, SQLConnection3);
    BorFieldList = columns.at(0);
    LibFieldList = columns.at(1);
    LoanFieldList = columns.at(2);
    ResFieldList = columns.at(3);

    const QString inventory = QString::fromLatin1(names::Inventory);
    const QString borrowers = QString::fromLatin1(names::Borrowers);
    const QString loan = QString::fromLatin1(names::Loan);
    LibTitleField = GetFldName(inventory, QString::fromLatin1(names::ItemName));
    PatronBarcodeField = GetFldName(borrowers, QString::fromLatin1(names::BBarcode));
    PatronNameField = GetFldName(borrowers, QString::fromLatin1(names::Name));
    LoanLoanDateField = GetFldName(loan, QStringLiteral("LOANDATE"));
    LoanDueDateField = GetFldName(loan, QStringLiteral("DUEDATE"));
    LoanReturnDateField = GetFldName(loan, QStringLiteral("RETURNDATE"));
}

const QStringList *TIWUserSession::TemplateList(const QString &tableName) const
{
    if (tableName.compare(QLatin1String(names::Borrowers), Qt::CaseInsensitive) == 0)
        return &BorFldLst;
    if (tableName.compare(QLatin1String(names::Inventory), Qt::CaseInsensitive) == 0 ||
        tableName.compare(InventoryTable, Qt::CaseInsensitive) == 0)
        return &LibFldLst;
    if (tableName.compare(QLatin1String(names::Loan), Qt::CaseInsensitive) == 0)
        return &LoanFldLst;
    if (tableName.compare(QLatin1String(names::Reserve), Qt::CaseInsensitive) == 0)
        return &ResFldLst;
    return nullptr;
}

const QStringList *TIWUserSession::CurrentList(const QString &tableName) const
{
    const QStringList *t = TemplateList(tableName);
    if (t == &BorFldLst)
        return &BorFieldList;
    if (t == &LibFldLst)
        return &LibFieldList;
    if (t == &LoanFldLst)
        return &LoanFieldList;
    if (t == &ResFldLst)
        return &ResFieldList;
    return nullptr;
}

int TIWUserSession::GetFldNdx(const QString &tableName, const QString &fieldName) const
{
    const QStringList *list = TemplateList(tableName);
    if (!list)
        return -1;
    for (int i = 0; i < list->size(); ++i)
        if (list->at(i).compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TIWUserSession::GetFldName(const QString &tableName, const QString &fieldName) const
{
    const int ndx = GetFldNdx(tableName, fieldName);
    const QStringList *current = CurrentList(tableName);
    if (ndx < 0 || !current || ndx >= current->size())
        return {};
    return current->at(ndx);
}

// ---- options and settings ----

void TIWUserSession::LoadBarcodeOptions()
{
    OpenDataSet(ClientDataSet3, SQLConnection3, QStringLiteral("SELECT * FROM ") + QString::fromLatin1(names::Options));
    if (!ClientDataSet3.IsEmpty()) {
        ClientDataSet3.First();
        const Field f = ClientDataSet3.FindField(QStringLiteral("BC_FIELD_BOR"));
        PatronBarcodeField = f.IsValid() ? f.AsString().trimmed() : QString();
    }
    ClientDataSet3.Close();
    // The column name is spliced into the borrower look-up: only a plain name is taken.
    if (!IsPlainIdentifier(PatronBarcodeField))
        PatronBarcodeField.clear();
    if (PatronBarcodeField.isEmpty())
        PatronBarcodeField = QString::fromLatin1(names::BorBarcode);
}

void TIWUserSession::ReadSearchTable()
{
    const QString path = folders_.DbDir + QString::fromLatin1(names::SearchIni);
    if (!QFileInfo::exists(path))
        return;
    const QString name = TIniFile(path).ReadString(QStringLiteral("db"), QStringLiteral("dbname")).trimmed();
    if (name.isEmpty())
        return;
    if (!IsPlainIdentifier(name))
        throw DbError(QStringLiteral("search.ini names a table that is not a plain name"));
    InventoryTable = name;
}

void TIWUserSession::LoadSearchSettings()
{
    DetailLst = NonEmptyLines(folders_.DbDir + QString::fromLatin1(names::SearchFieldsIni));
    if (DetailLst.isEmpty()) {
        DetailLst << LibTitleField;
        for (const char *standard : {"TYPE", "CATEGORY", "STORAGE", "MANUFACTURER", "MODEL", "MODELNR"}) {
            const QString name = GetFldName(QString::fromLatin1(names::Inventory), QString::fromLatin1(standard));
            if (!name.isEmpty())
                DetailLst << name;
        }
    }
    ISearchFieldsLst = NonEmptyLines(folders_.DbDir + QString::fromLatin1(names::WebSearchColumnsFile));
    ISearchFieldsArePlain = std::all_of(ISearchFieldsLst.cbegin(), ISearchFieldsLst.cend(), IsPlainIdentifier);
}

// ---- queries ----

bool MayHoldColumnsOfBefore(const DbError &error)
{
    // Column unknown (-206) and table unknown (-204): the names of the statement are the
    // database's own, read by the session from the system tables.
    return error.SqlCode() == -206 || error.SqlCode() == -204;
}

bool FailedForTheDatabase(const DbError &error)
{
    // -902: the database cannot be opened or used now (shut down, starting, its file out of
    // reach); -923 and -924: its server refused or lost the connection (a server dying or
    // starting again answers so); -901: a lock it could not have in time. The statement is not
    // at fault.
    const int code = error.SqlCode();
    return code == -902 || code == -923 || code == -924 || code == -901;
}

ConnectionPool::Lease TIWUserSession::Borrow(DbConnection &connection, ConnectionPool::Attach attach)
{
    if (connection.BeforeConnect)
        connection.BeforeConnect(connection);
    try {
        return ConnectionPool::Instance().Acquire(connection, attach);
    } catch (const DbError &e) {
        if (IsResourceShortage(e))
            throw WebUnavailable::Busy(QStringLiteral("out of resources opening %1: %2").arg(connection.ConnectionName, e.Message()));
        throw;
    }
}

TIWUserSession::ReadTogether::ReadTogether(TIWUserSession &session, DbConnection &connection,
                                           ConnectionPool::Attach attach, Reads reads)
    : source_(&connection), lease_(session.Borrow(connection, attach)), outer_(t_together)
{
    try {
        LookupCache &ddl = LookupCache::Instance();
        Firebird::ITransaction *tx =
            reads == Reads::Held
                ? lease_.HeldReadsWhile(LookupCache::NowNs(), [&](qint64 started) { return ddl.StillGood(connection, started); })
                : lease_.SharedReads();
        scope_ = std::make_unique<TransactionScope>(*lease_.Connection(), tx);
    } catch (const DbError &) {
        if (!lease_.Connection()->Connected())
            lease_.Discard();
        throw;
    }
    t_together = this;
}

TIWUserSession::ReadTogether::~ReadTogether()
{
    t_together = outer_;
    scope_.reset(); // leaves the attachment's shared transaction to the pool
}

qint64 TIWUserSession::ReadTogether::OldestActive() const { return lease_.SharedReadsOldestActive(); }

void TIWUserSession::OpenDataSet(ClientDataSet &ds, DbConnection &connection, const QString &sql,
                                 const QVariantList &params)
{
    ds.Close();
    ds.SetConnection(&connection);
    QueryGate::Slot turn;
    ConnectionPool::Lease own;
    ConnectionPool::Lease *lease = &own;
    if (t_together && t_together->source_ == &connection)
        lease = &t_together->lease_; // its transaction scope takes the read
    else
        own = Borrow(connection);
    // The rows are fetched into memory: the dataset needs the attachment only while it opens.
    const auto open = [&](bool kept) {
        ds.SetConnection(lease->Connection());
        try {
            ds.Open(sql, params);
        } catch (const DbError &e) {
            ds.SetConnection(&connection);
            if (!lease->Connection()->Connected() || (kept && MayHoldColumnsOfBefore(e)))
                lease->Discard();
            if (MayHoldColumnsOfBefore(e))
                LookupCache::Instance().Forget(connection); // the next session reads the names again
            throw;
        } catch (...) {
            ds.SetConnection(&connection);
            throw;
        }
        ds.SetConnection(&connection);
    };
    try {
        open(true);
    } catch (const DbError &e) {
        // A kept attachment that read a table's columns while another program renamed one may
        // go on knowing only the old names; a new attachment reads them again. Inside a page's
        // reads together the caller starts over (its other reads were on the old attachment).
        if (lease != &own || !MayHoldColumnsOfBefore(e))
            throw;
        own = Borrow(connection, ConnectionPool::Attach::New);
        open(false); // a new attachment knows the columns as they are: it stays
    }
}

PreparedStatement &TIWUserSession::ReadTogether::Kept(const QString &sql)
{
    LookupCache &ddl = LookupCache::Instance();
    return lease_.KeptWhile(sql, LookupCache::NowNs(),
                            [&](qint64 prepared) { return ddl.StatementGood(*source_, prepared); });
}

PreparedStatement &TIWUserSession::ReadTogether::KeptUntilDdl(const QString &sql)
{
    LookupCache &ddl = LookupCache::Instance();
    return lease_.KeptWhile(sql, LookupCache::NowNs(), [&](qint64 prepared) { return ddl.StillGood(*source_, prepared); });
}

void TIWUserSession::OpenKeptDataSet(ClientDataSet &ds, DbConnection &connection, const QString &sql,
                                     const QVariantList &params)
{
    ds.Close();
    ds.SetConnection(&connection);
    for (const ConnectionPool::Attach attach : {ConnectionPool::Attach::KeptOrNew, ConnectionPool::Attach::New}) {
        ReadTogether together(*this, connection, attach, ReadTogether::Reads::Held);
        try {
            ds.Open(together.KeptUntilDdl(sql), params);
            return;
        } catch (const DbError &e) {
            if (!together.Connection().Connected() || MayHoldColumnsOfBefore(e))
                together.lease_.Discard();
            if (!MayHoldColumnsOfBefore(e))
                throw;
            // A kept attachment that read a table's columns while another program renamed one may
            // go on knowing only the old names; a new attachment reads them again.
            LookupCache::Instance().Forget(connection);
            if (attach == ConnectionPool::Attach::New)
                throw;
        }
    }
}

bool TIWUserSession::ExecuteQuery(const QString &sql, const QVariantList &params)
{
    missedName_ = false;
    unreachable_ = false;
    try {
        OpenDataSet(ClientDataSet1, SQLConnection1, sql, params);
        return true;
    } catch (const WebUnavailable &) {
        throw;
    } catch (const DbError &e) {
        // Firebird's text names the failing object, never the password; the query's values
        // (typed text) are left out.
        WebLog(QStringLiteral("search query failed (SQL code %1): %2").arg(e.SqlCode()).arg(e.Message()));
        missedName_ = MayHoldColumnsOfBefore(e);
        unreachable_ = IsConnectionFault(e) || FailedForTheDatabase(e);
    } catch (const std::exception &e) {
        WebLog(QStringLiteral("search query failed: %1").arg(QString::fromUtf8(e.what())));
    }
    ClientDataSet1.Close();
    return false;
}
