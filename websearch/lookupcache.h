#pragma once
// What every web session reads of its database and template when it is made (the four tables'
// column names and the borrower barcode option), kept once a database for the sessions made later,
// so that a new session's first search costs what a later one costs. Kept only while this process
// hears the database's DDL notice (core/db/ddlnotice.h) on an attachment of its own: DDL heard on
// either database drops what was read before it, and nothing read within two seconds after DDL
// (which may not have committed yet) is kept, nor longer than a minute after it. A database
// without the notice is read by each session, as before. What the sessions read there is let go
// of with the pool's attachments (a backup or restore begins, the server stops).
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

class DbConnection;

struct SessionLookups {
    QStringList BorFldLst, LibFldLst, LoanFldLst, ResFldLst;
    QStringList BorFieldList, LibFieldList, LoanFieldList, ResFieldList;
    QString LibTitleField, PatronBarcodeField, PatronNameField;
    QString LoanLoanDateField, LoanDueDateField, LoanReturnDateField;
};

class LookupCache {
public:
    static LookupCache &Instance();

    // What a session of these connections (their parameters loaded) and this inventory table read
    // when it is still good; null otherwise.
    // (startedNs: when the kept look-ups were read.)
    std::shared_ptr<const SessionLookups> Find(const DbConnection &database, const DbConnection &blank,
                                               const QString &table, qint64 *startedNs = nullptr);
    // Keeps what a session read, begun at startedNs (NowNs), when both databases' DDL notices are
    // heard from before then.
    void Keep(const DbConnection &database, const DbConnection &blank, const QString &table, qint64 startedNs,
              const SessionLookups &lookups);
    // A session's reading of what Find did not give, while it lasts. When what it reads will be
    // kept (both DDL notices answered before its reads begin), the sessions made meanwhile with the
    // same databases and table wait for it and take what it kept, instead of each reading the same
    // names on an attachment of its own: phones arriving by the thousand would otherwise open as
    // many attachments at once as the database lets requests through, and read the names on each.
    class ReadTurn {
    public:
        ReadTurn() = default;
        ~ReadTurn();
        ReadTurn(const ReadTurn &) = delete;
        ReadTurn &operator=(const ReadTurn &) = delete;

    private:
        friend class LookupCache;
        LookupCache *cache_ = nullptr;
        QString key_;
    };
    // Whether the caller reads now: true when no other session is reading these names (turn held
    // while what it reads will be kept), false when one is (WaitForRead, then Find again).
    bool TakeReadTurn(const DbConnection &database, const DbConnection &blank, const QString &table, ReadTurn &turn);
    // Waits until no session is reading these names.
    void WaitForRead(const DbConnection &database, const DbConnection &blank, const QString &table);
    // Tests: how many sessions wait for another's reading now; a function a session runs as it
    // takes its turn to read (none unless set).
    int Waiting() const { return waiting_; }
    static void SetReadHook(std::function<void()> hook);

    // Whether the database's DDL notice was looked for already; what a session found in its own
    // reads (so that no transaction of the cache's own looks).
    bool NoticeKnown(const DbConnection &database);
    void NoteNotice(const DbConnection &database, bool present);
    // Whether what was read of the database from startedNs on is still good: its DDL notice was
    // heard from before then and no DDL since (the rules of Keep and Find).
    bool StillGood(const DbConnection &database, qint64 startedNs);
    // Whether a statement prepared on the database at preparedNs that names no column by "*" may
    // still be kept: as StillGood where the DDL notice is heard; where the database has none it
    // tells no DDL, and the statement is kept as long as its attachment.
    bool StatementGood(const DbConnection &database, qint64 preparedNs);
    // Whether DDL was heard on the database that what was read of it from startedNs on may not
    // have seen (the rules of Keep): a session's names are read again. False where the database
    // has no DDL notice.
    bool DdlSince(const DbConnection &database, qint64 startedNs);
    // A statement met a column or table the session's look-ups did not know: the database's are
    // read again by the next session.
    void Forget(const DbConnection &database);
    // Drops everything and closes the listening attachments.
    void ForgetAll();

    // Tests: how many databases are listened to with an answer of the engine's, and how many times
    // DDL has been heard.
    int Listening();
    quint64 DdlHeard();
    // How many sessions took what another read.
    quint64 Hits() const { return hits_; }

    // The clock of the reads and of what is heard: steady nanoseconds, so that an answer and reads
    // that begin in the same millisecond are told apart.
    static qint64 NowNs();
    static constexpr qint64 kSettleNs = 2'000'000'000;
    static constexpr qint64 kRenewNs = 60'000'000'000;

private:
    LookupCache();
    class Watch;
    // The watch of a database (made on first use); the caller holds mutex_.
    std::shared_ptr<Watch> WatchOf(const DbConnection &connection);
    bool Good(const std::shared_ptr<Watch> &watch, qint64 startedNs, qint64 nowNs);
    // Whether reads begun at startedNs saw the DDL heard at ddlNs (0: none heard).
    static bool ReadAfterDdl(qint64 startedNs, qint64 ddlNs, qint64 nowNs);
    // Whether a watch first answered at heardFromNs (0: not yet) and last heard DDL at ddlNs would
    // have heard any DDL during reads begun at startedNs (Good, less its listening again).
    static bool HeardAll(qint64 heardFromNs, qint64 ddlNs, qint64 startedNs, qint64 nowNs);
    // The key of what a session of these connections and this table reads.
    static QString EntryKey(const DbConnection &database, const DbConnection &blank, const QString &table);

    struct Entry {
        std::shared_ptr<Watch> database, blank;
        qint64 startedNs = 0;
        std::shared_ptr<const SessionLookups> lookups;
    };
    std::mutex mutex_;
    std::map<QString, std::shared_ptr<Watch>> watches_; // by connection parameters
    std::map<QString, Entry> entries_;
    std::set<QString> reading_; // entries a session is reading (ReadTurn)
    std::condition_variable readDone_;
    std::atomic<int> waiting_{0};
    std::atomic<quint64> hits_{0};
};
