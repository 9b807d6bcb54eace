#pragma once
// The searched columns of one inventory table, as the engine's UPPER folds them, kept in memory in
// the table's title order: a phone search scans them for its first matching records and has the
// engine fetch just those by key, instead of the engine reading every record of the table. One
// memory per database and table, filled on a worker thread (the server answers through SQL until
// it is ready) in a read-only snapshot, and filled again when the change log that the database's
// upgrade made (core/datamodule/searchlog.h) says it has fallen behind. What the memory knows of
// the log stays in this process: any number of servers read the same log and write nothing.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class LikeContains;

// Compares two titles' UTF-8 bytes as the engine orders text of the default collation: trailing
// blanks do not count, then byte by byte, a title that is the start of the other first (so a title
// ending in a tab comes after the same title without it, where padding with blanks would put it
// before).
int CompareTitleBytes(const char *a, qsizetype aSize, const char *b, qsizetype bSize);
inline int CompareTitleBytes(const QByteArray &a, const QByteArray &b)
{
    return CompareTitleBytes(a.constData(), a.size(), b.constData(), b.size());
}

// What a memory is made of: the database (its connection parameters), the table, its title and
// key columns and the searched columns, all plain names.
struct SearchIndexSource {
    QMap<QString, QString> params;
    QString lockMarker; // the desktop program's backup lock of that database: no filling meanwhile
    QString table;
    QString titleField;
    QString keyField = QStringLiteral("IDNO");
    QStringList columns;

    QString Database() const;
    QString Slot() const; // one memory per database and table
    QString Key() const;  // what a memory must have been made of to serve this source
};

// A record written since its memory was filled, as the engine gave it at the last question that
// named it (ChangeFollower).
struct ChangedRecord {
    bool exists = false;        // false: deleted (or never made)
    QString title;              // as stored
    bool titleNull = true;
    QByteArray titleBytes;      // UTF-8, for the engine's order
    std::vector<QString> values; // the searched columns, folded as the memory folds them
    std::vector<bool> nulls;
    std::vector<qint32> copies; // keys of its copies, ascending
};
using ChangedRecords = std::map<qint32, ChangedRecord>;

// What the change log has told a memory since it was filled. The searches on one memory share the
// questions to the engine: a search waits for the first question sent after it began (at most the
// one in flight and the next), and whichever search finds none in flight sends it for all.
class ChangeFollower {
public:
    enum class Outcome {
        Current,  // the records changed since the filling, as of a question sent after the call
        NotHere,  // this time the search's SQL answers (the question failed, or the log is long)
        Refill,   // the memory no longer serves: a new one must be filled
        Busy,     // no turn on the database for the question within the wait: the server is busy
    };
    // The state a question reads and updates (only the search sending the question touches it).
    struct State {
        bool started = false;
        bool refill = false;
        qint64 lowWater = 0;           // every entry not yet taken in is of this transaction or later
        std::map<qint64, int> counts;  // entries taken in, by transaction, from lowWater on
        qint64 total = 0;              // their sum
        std::shared_ptr<const ChangedRecords> records = std::make_shared<ChangedRecords>();
    };
    struct Caught {
        Outcome outcome = Outcome::NotHere;
        std::shared_ptr<const ChangedRecords> records;
    };
    // ask sends one question and brings state up to date; it runs on the calling thread when no
    // question is in flight.
    Caught CatchUp(const std::function<Outcome(State &)> &ask);

    // How many questions have been sent, and the most in flight at once (tests, benchmarks).
    static quint64 QuestionsSent();
    static int MostInFlight();
    static void ResetCountsForTests();
    // Searches waiting for a question now.
    static int Waiting();
    // Runs on the sending search's thread before each question (empty: nothing).
    static void SetQuestionHookForTests(std::function<void()> hook);

private:
    std::mutex mutex_;
    std::condition_variable done_;
    quint64 sent_ = 0, answered_ = 0;
    bool inFlight_ = false;
    Caught last_;
    State state_;
};

// Each record's copies: copies[starts[r]] up to copies[starts[r + 1]], keys ascending. Read after
// the titles: the memory answers before they are in, fetching the copies of the records it lists.
struct CopyLists {
    std::vector<quint32> starts;
    std::vector<qint32> copies;
};

class FoldedTitles {
public:
    QString key;
    // Where the memory stands in the change log. Every write its snapshot did not see was made by
    // the transaction `position` or a later one; `seenCounts` holds the entries from `position` on
    // of the transactions the snapshot saw whole (all their writes are in the memory).
    qint64 created = 0;  // the database's creation stamp (ConnectionPool::Lease::DatabaseCreated)
    qint64 position = 0; // the oldest transaction still running when the snapshot began
    qint64 snapshot = 0;
    std::map<qint64, int> seenCounts;
    // The transaction of the log's oldest entry when the memory was filled, when that lay below
    // `position` (-1: none). The trimming takes every entry below its boundary at once: while this
    // one is there, no entry the memory needs has gone, whatever the marks say (marks of a
    // restored database's older numbering, which its transactions pass after a while).
    qint64 oldestEntry = -1;
    qint64 filledAtMs = 0;    // steady clock, once the snapshot had ended

    int columns = 0;
    std::vector<qint32> keys;     // record keys in title order
    QString text;                 // every value, each followed by U+0000
    std::vector<quint32> starts;  // where value (record * columns + column) starts; one more at the end
    std::vector<bool> nulls;      // per value
    // Two words a record: a bit for each pair of neighbouring characters in its values, hashed. A
    // record can hold a text of two characters or more only if it has the bits of all the text's
    // pairs, so a search passes over most records without reading their values.
    std::vector<quint64> pairBits;
    // Each record's title as stored (the result list shows it), in the same order.
    QString titles;                   // each followed by U+0000
    std::vector<quint32> titleStarts; // one more at the end
    std::vector<bool> titleNulls;
    // Each record's copies, or null while they are still being read (in the same snapshot as the
    // rest, which searches use meanwhile).
    std::shared_ptr<const CopyLists> Copies() const { return copies_.load(); }
    void SetCopies(std::shared_ptr<const CopyLists> copies) const { copies_.store(std::move(copies)); }
    // (key, record) by key.
    std::vector<std::pair<qint32, qint32>> byKey;

    mutable ChangeFollower follower;

    int Records() const { return int(keys.size()); }
    // Value v (record * columns + column), without its U+0000.
    QStringView Value(size_t v) const { return QStringView(text).mid(starts[v], qsizetype(starts[v + 1] - starts[v]) - 1); }
    QStringView Title(int r) const
    {
        return QStringView(titles).mid(titleStarts[size_t(r)], qsizetype(titleStarts[size_t(r) + 1] - titleStarts[size_t(r)]) - 1);
    }
    // The record of a key, -1 when there is none.
    int RecordOf(qint32 key) const;
    // Sets pairBits from the values (once they are all in).
    void IndexPairs();
    // The first record at or after from and before to (Records() at most) whose values match, or
    // that end.
    int NextMatch(const LikeContains &pattern, int from, int to) const;
    int NextMatch(const LikeContains &pattern, int from) const { return NextMatch(pattern, from, Records()); }

private:
    mutable std::atomic<std::shared_ptr<const CopyLists>> copies_;
};

class SearchIndexes {
public:
    static SearchIndexes &Instance();

    // The memory that serves the source, or null when there is none yet (one is then filled on a
    // worker) or the columns cannot be searched in memory.
    std::shared_ptr<const FoldedTitles> Ready(const SearchIndexSource &source);
    // The database holds more or other changes than the memory can take (another database in
    // place, a long change log, entries trimmed past its position): a new memory is filled unless
    // one is being filled.
    // asker: the memory the caller found wanting; nothing is done when another has replaced it
    // since (a search that began before the new one was ready).
    void Refill(const SearchIndexSource &source, const FoldedTitles *asker = nullptr);
    // Off: no memory is filled, and every search goes through its SQL (a server short of memory, or
    // one that measures the search's SQL beside another server's memory).
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // Waits until no memory is being filled (tests and benchmarks); false after the time given.
    bool WaitIdle(int milliseconds);
    // Runs on the filling's thread once its memory answers and before its copies are read (empty:
    // nothing).
    static void SetCopiesHookForTests(std::function<void()> hook);
    // Ends the fillers (at the server's stop, before the engine goes) and forgets every memory.
    void StopAll();

private:
    struct Slot {
        QString key;
        std::shared_ptr<const FoldedTitles> ready;
        bool filling = false;
        bool unsearchable = false; // the key's columns cannot be folded in memory
        qint64 failedAt = 0;       // msecs since epoch of the last failed filling
        std::thread worker;
    };
    SearchIndexes() = default;
    ~SearchIndexes();
    void StartFilling(Slot &slot, const SearchIndexSource &source);
    void Fill(SearchIndexSource source);
    // The memory answers searches from now on, while its filling goes on.
    void Publish(const SearchIndexSource &source, const std::shared_ptr<const FoldedTitles> &memory);

    std::mutex mutex_;
    std::condition_variable fillingEnded_;
    std::map<QString, Slot> slots_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> enabled_{true};
};
