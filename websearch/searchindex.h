#pragma once
// The searched columns of one inventory table, as the engine's UPPER folds them, kept in memory in
// the table's title order: a phone search scans them for its first matching records and has the
// engine fetch just those by key, instead of the engine reading every record of the table. One
// memory per database and table, filled on a worker thread (the server answers through SQL until
// it is ready) and filled again when the change log says it has fallen behind (changelog.h).
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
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
    QString stamp; // the stamp written in the snapshot the memory was read in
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
    // Sets pairBits from the values (once they are all in).
    void IndexPairs();
    // The first record at or after from whose values match, or Records().
    int NextMatch(const LikeContains &pattern, int from) const;
};

class SearchIndexes {
public:
    static SearchIndexes &Instance();

    // The memory that serves the source, or null when there is none yet (one is then filled on a
    // worker) or the columns cannot be searched in memory.
    std::shared_ptr<const FoldedTitles> Ready(const SearchIndexSource &source);
    // The database holds more or other changes than the memory can take (a stamp it does not
    // know, a long change log): a new memory is filled unless one is being filled.
    void Refill(const SearchIndexSource &source);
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
};
