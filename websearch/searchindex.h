#pragma once
// The searched columns of one inventory table, as the engine's UPPER folds them, kept in memory in
// the table's title order: a phone search scans them for its first matching records and has the
// engine fetch just those by key, instead of the engine reading every record of the table. One
// memory per database and table, filled on a worker thread (the server answers through SQL until
// it is ready) in a read-only snapshot, and filled again when the change log that the database's
// upgrade made (core/datamodule/searchlog.h) says it has fallen behind. What the memory knows of
// the log stays in this process: any number of servers read the same log and write nothing.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class LikeContains;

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

class FoldedTitles {
public:
    QString key;
    // Where the memory stands in the change log. Every write its snapshot did not see was made by
    // the transaction `position` or a later one, so a search reads the entries from there on,
    // leaving out those of the transactions in `seen` (the snapshot saw them whole; above
    // `snapshot`, the snapshot's own number, only entries of a restored database's older numbering
    // can be seen).
    qint64 created = 0;  // the database's creation stamp (ConnectionPool::Lease::DatabaseCreated)
    qint64 position = 0; // the oldest transaction still running when the snapshot began
    qint64 snapshot = 0;
    std::vector<qint64> seen; // sorted
    qint64 filledAtMs = 0;    // steady clock, once the snapshot had ended

    // Once no transaction older than the snapshot runs any more, the entries below it that the
    // snapshot did not see are all there and can be kept: later searches read from `snapshot` on
    // and add these keys.
    struct Settled {
        bool done = false;
        std::vector<qint32> keys;
    };
    Settled SettledEntries() const;
    void Settle(std::vector<qint32> keys) const;
    int columns = 0;
    std::vector<qint32> keys;     // record keys in title order
    QString text;                 // every value, each followed by U+0000
    std::vector<quint32> starts;  // where value (record * columns + column) starts; one more at the end
    std::vector<bool> nulls;      // per value
    // Two words a record: a bit for each pair of neighbouring characters in its values, hashed. A
    // record can hold a text of two characters or more only if it has the bits of all the text's
    // pairs, so a search passes over most records without reading their values.
    std::vector<quint64> pairBits;

    int Records() const { return int(keys.size()); }
    // Value v (record * columns + column), without its U+0000.
    QStringView Value(size_t v) const { return QStringView(text).mid(starts[v], qsizetype(starts[v + 1] - starts[v]) - 1); }
    bool Seen(qint64 tx) const { return std::binary_search(seen.begin(), seen.end(), tx); }
    // Sets pairBits from the values (once they are all in).
    void IndexPairs();
    // The first record at or after from and before to (Records() at most) whose values match, or
    // that end.
    int NextMatch(const LikeContains &pattern, int from, int to) const;
    int NextMatch(const LikeContains &pattern, int from) const { return NextMatch(pattern, from, Records()); }

private:
    mutable std::mutex settledMutex_;
    mutable Settled settled_;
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
    void Refill(const SearchIndexSource &source);
    // Off: no memory is filled, and every search goes through its SQL (a server short of memory, or
    // one that measures the search's SQL beside another server's memory).
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // Waits until no memory is being filled (tests and benchmarks); false after the time given.
    bool WaitIdle(int milliseconds);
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

    std::mutex mutex_;
    std::map<QString, Slot> slots_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> enabled_{true};
};
