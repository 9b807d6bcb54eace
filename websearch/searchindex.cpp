#include "websearch/searchindex.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <condition_variable>

#include "core/datamodule/searchlog.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/snapshottransaction.h"
#include "websearch/connectionpool.h"
#include "websearch/likecontains.h"
#include "websearch/textscan.h"
#include "websearch/webapp.h"

namespace {

// RDB$FIELD_TYPE values
constexpr int kSmallInt = 7;
constexpr int kInteger = 8;
constexpr int kVarChar = 37;
constexpr int kBlob = 261;
constexpr int kUtf8 = 4;

struct ColumnType {
    int type = 0, subType = 0, charset = 0, collation = 0;
};

// Only text compared by code point folds the same in memory as in the engine: UTF8 of the default
// collation, as a VARCHAR or a text blob. A CHAR would need its padding, another character set or
// collation its own rules; such a column is searched by SQL alone.
bool FoldsInMemory(const ColumnType &t)
{
    return (t.type == kVarChar || (t.type == kBlob && t.subType == 1)) && t.charset == kUtf8 && t.collation == 0;
}

QMap<QString, ColumnType> ColumnTypes(DbConnection &c, const QString &table)
{
    QMap<QString, ColumnType> types;
    const QList<QVariantList> rows = c.QueryRows(
        QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0), "
                       "COALESCE(F.RDB$CHARACTER_SET_ID, 0), COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0) "
                       "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                       "WHERE RF.RDB$RELATION_NAME = ?"),
        {table});
    for (const QVariantList &r : rows)
        types.insert(r.at(0).toString(), ColumnType{r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt(), r.at(4).toInt()});
    return types;
}

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

constexpr qint64 kRetryAfterMs = 30000; // a filling that failed (database away, backup) is tried again

} // namespace

int CompareTitleBytes(const char *a, qsizetype aSize, const char *b, qsizetype bSize)
{
    while (aSize > 0 && a[aSize - 1] == ' ')
        --aSize;
    while (bSize > 0 && b[bSize - 1] == ' ')
        --bSize;
    const int c = std::memcmp(a, b, size_t(std::min(aSize, bSize)));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return aSize < bSize ? -1 : aSize > bSize ? 1 : 0;
}

// ---- source ----

QString SearchIndexSource::Database() const { return params.value(QStringLiteral("database")); }

QString SearchIndexSource::Slot() const { return Database() + QLatin1Char('\n') + table.toUpper(); }

QString SearchIndexSource::Key() const
{
    return Slot() + QLatin1Char('\n') + titleField.toUpper() + QLatin1Char('\n') + keyField.toUpper() +
           QLatin1Char('\n') + columns.join(QLatin1Char(',')).toUpper();
}

// ---- memory ----

namespace {

// The bit of a pair of characters in a record's two words (0-127).
unsigned PairBit(char16_t a, char16_t b) { return (((quint32(a) << 16) | b) * 0x9E3779B1u) >> 25; }

void AddPairs(QStringView value, quint64 *bits)
{
    for (qsizetype i = 1; i < value.size(); ++i) {
        const unsigned bit = PairBit(value[i - 1].unicode(), value[i].unicode());
        bits[bit >> 6] |= quint64(1) << (bit & 63);
    }
}

} // namespace

int FoldedTitles::RecordOf(qint32 k) const
{
    const auto it = std::lower_bound(byKey.begin(), byKey.end(), std::pair<qint32, qint32>(k, std::numeric_limits<qint32>::min()));
    return it != byKey.end() && it->first == k ? it->second : -1;
}

// ---- following the change log ----

namespace {

std::atomic<quint64> g_questionsSent{0};
std::atomic<int> g_inFlight{0};
std::atomic<int> g_mostInFlight{0};

std::atomic<int> g_waiting{0};
std::mutex g_questionHookMutex;
std::function<void()> g_questionHook;
std::mutex g_copiesHookMutex;
std::function<void()> g_copiesHook;

} // namespace

quint64 ChangeFollower::QuestionsSent() { return g_questionsSent; }

int ChangeFollower::Waiting() { return g_waiting; }

void SearchIndexes::SetCopiesHookForTests(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(g_copiesHookMutex);
    g_copiesHook = std::move(hook);
}

void ChangeFollower::SetQuestionHookForTests(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(g_questionHookMutex);
    g_questionHook = std::move(hook);
}

int ChangeFollower::MostInFlight() { return g_mostInFlight; }

void ChangeFollower::ResetCountsForTests()
{
    g_questionsSent = 0;
    g_mostInFlight = 0;
}

ChangeFollower::Caught ChangeFollower::CatchUp(const std::function<Outcome(State &)> &ask)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The first question sent after now: the next one when one is in flight (it was sent before).
    const quint64 needed = sent_ + 1;
    while (answered_ < needed) {
        if (inFlight_) {
            ++g_waiting;
            done_.wait(lock);
            --g_waiting;
            continue;
        }
        inFlight_ = true;
        const quint64 mine = ++sent_;
        lock.unlock();
        ++g_questionsSent;
        const int now = ++g_inFlight;
        for (int most = g_mostInFlight; now > most && !g_mostInFlight.compare_exchange_weak(most, now);) {
        }
        {
            std::function<void()> hook;
            {
                std::lock_guard<std::mutex> hookLock(g_questionHookMutex);
                hook = g_questionHook;
            }
            if (hook)
                hook();
        }
        Outcome outcome = Outcome::NotHere;
        try {
            outcome = state_.refill ? Outcome::Refill : ask(state_);
        } catch (...) {
            outcome = Outcome::NotHere;
        }
        if (outcome == Outcome::Refill)
            state_.refill = true;
        --g_inFlight;
        lock.lock();
        inFlight_ = false;
        answered_ = mine;
        last_ = Caught{outcome, state_.records};
        done_.notify_all();
    }
    return last_;
}

void FoldedTitles::IndexPairs()
{
    const size_t n = size_t(Records()), cols = size_t(columns);
    pairBits.assign(2 * n, 0);
    for (size_t v = 0; v < n * cols; ++v)
        if (!nulls[v])
            AddPairs(Value(v), &pairBits[2 * (v / cols)]);
}

int FoldedTitles::NextMatch(const LikeContains &pattern, int from, int to) const
{
    const int n = std::min(to, Records());
    if (from >= n || columns == 0)
        return n;
    if (pattern.IsLiteral() && pattern.Text().size() >= 2 && pairBits.size() == 2 * size_t(Records())) {
        quint64 need[2] = {0, 0};
        AddPairs(pattern.Text(), need);
        for (int r = from; r < n; ++r) {
            const quint64 *has = &pairBits[2 * size_t(r)];
            if ((has[0] & need[0]) != need[0] || (has[1] & need[1]) != need[1])
                continue;
            for (int j = 0; j < columns; ++j) {
                const size_t v = size_t(r) * size_t(columns) + size_t(j);
                if (!nulls[v] && FindText(Value(v), pattern.Text(), 0) >= 0)
                    return r;
            }
        }
        return n;
    }
    if (pattern.IsLiteral()) {
        // One pass over the values at once: a text without U+0000 cannot run from one value into
        // the next.
        const QStringView all = QStringView(text).left(starts[size_t(n) * size_t(columns)]);
        qsizetype pos = starts[size_t(from) * size_t(columns)];
        for (;;) {
            const qsizetype at = FindText(all, pattern.Text(), pos);
            if (at < 0)
                return n;
            const size_t value = size_t(std::upper_bound(starts.begin(), starts.end(), quint32(at)) - starts.begin()) - 1;
            if (!nulls[value])
                return int(value / size_t(columns));
            pos = at + 1;
        }
    }
    for (int r = from; r < n; ++r) {
        for (int j = 0; j < columns; ++j) {
            const size_t v = size_t(r) * size_t(columns) + size_t(j);
            if (!nulls[v] && pattern.Matches(Value(v)))
                return r;
        }
    }
    return n;
}

// ---- the memories of the server ----

SearchIndexes &SearchIndexes::Instance()
{
    static SearchIndexes indexes;
    return indexes;
}

SearchIndexes::~SearchIndexes() { StopAll(); }

std::shared_ptr<const FoldedTitles> SearchIndexes::Ready(const SearchIndexSource &source)
{
    if (!enabled_)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_)
        return nullptr;
    Slot &slot = slots_[source.Slot()];
    const QString key = source.Key();
    if (slot.key == key) {
        if (slot.ready)
            return slot.ready;
        if (slot.unsearchable || slot.filling || NowMs() - slot.failedAt < kRetryAfterMs)
            return nullptr;
    } else if (slot.filling) {
        return nullptr; // another column set is being filled; this one follows after it
    }
    StartFilling(slot, source);
    return nullptr;
}

void SearchIndexes::Refill(const SearchIndexSource &source, const FoldedTitles *asker)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || !enabled_)
        return;
    Slot &slot = slots_[source.Slot()];
    if (asker && slot.ready.get() != asker)
        return;
    if (slot.filling || (slot.key == source.Key() && NowMs() - slot.failedAt < kRetryAfterMs))
        return;
    StartFilling(slot, source);
}

void SearchIndexes::StartFilling(Slot &slot, const SearchIndexSource &source)
{
    if (slot.worker.joinable())
        slot.worker.join(); // ended: it cleared filling under the lock as its last step
    if (slot.key != source.Key()) {
        slot.key = source.Key();
        slot.ready.reset();
        slot.unsearchable = false;
        slot.failedAt = 0;
    }
    slot.filling = true;
    slot.worker = std::thread([this, source] { Fill(source); });
}

bool SearchIndexes::WaitIdle(int milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return fillingEnded_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] {
        return std::none_of(slots_.begin(), slots_.end(), [](const auto &s) { return s.second.filling; });
    });
}

void SearchIndexes::StopAll()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (auto &s : slots_)
            if (s.second.worker.joinable())
                workers.push_back(std::move(s.second.worker));
    }
    for (std::thread &t : workers)
        t.join();
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.clear();
    stopping_ = false;
}

void SearchIndexes::Fill(SearchIndexSource source)
{
    std::shared_ptr<FoldedTitles> made;
    std::shared_ptr<const FoldedTitles> published; // answering searches while its copies are read
    bool unsearchable = false;
    const qint64 started = NowMs();
    try {
        const QString table = source.table.toUpper();
        if (QFileInfo::exists(source.lockMarker))
            throw DbError(QStringLiteral("the database is being backed up"));
        // An attachment of its own, closed afterwards: a table read in the snapshot below while
        // another program renames one of its columns stays known to the attachment by the old
        // names (MayHoldColumnsOfBefore), and the pages would meet them.
        DbConnection prototype(QStringLiteral("db.fdb"));
        for (auto it = source.params.cbegin(); it != source.params.cend(); ++it)
            prototype.SetParam(it.key(), it.value());
        ConnectionPool::Lease lease = ConnectionPool::Instance().Acquire(prototype, ConnectionPool::Attach::New);
        lease.Discard();
        DbConnection &c = *lease.Connection();
        const QMap<QString, ColumnType> types = ColumnTypes(c, table);
        const ColumnType key = types.value(source.keyField.toUpper());
        // The memory's order is the title's, and the keyed fetch sorts by the title joined to an
        // empty text: the same order only for a title of the default collation.
        unsearchable = (key.type != kInteger && key.type != kSmallInt) || !FoldsInMemory(types.value(source.titleField.toUpper()));
        for (const QString &column : source.columns)
            unsearchable = unsearchable || !FoldsInMemory(types.value(column.toUpper()));
        // The log names the records of the inventory by their key alone: another table is searched
        // by SQL; a database whose upgrade has not made the log yet (or whose log was removed) too,
        // until a later filling finds it.
        unsearchable = unsearchable || table != QLatin1String(searchlog::LoggedTable) ||
                       source.keyField.toUpper() != QLatin1String(searchlog::LoggedKey);
        const auto logged = [&](const char *trigger, const QString &on) {
            return c.QueryValue(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ? AND RDB$RELATION_NAME = ? "
                                               "AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0"),
                                {QLatin1String(trigger), on})
                .isValid();
        };
        if (!unsearchable && (!logged(searchlog::Trigger, table) ||
                              !logged(searchlog::CopiesTrigger, QLatin1String(searchlog::CopiesTable))))
            throw DbError(QStringLiteral("the database has no change log of the table (the desktop program makes it "
                                         "when it opens the database); searched by SQL meanwhile"));
        if (!unsearchable) {
            auto m = std::make_shared<FoldedTitles>();
            m->key = source.Key();
            m->columns = int(source.columns.size());
            m->created = lease.DatabaseCreated();
            QString sql = QStringLiteral("SELECT B.") + source.keyField + QStringLiteral(", B.") + source.titleField;
            for (const QString &column : source.columns)
                sql += QStringLiteral(", UPPER(B.") + column + QLatin1Char(')');
            // Read in page order and put in title order here: the engine's sort would carry every
            // title at its declared width (1,200 bytes for a VARCHAR(300) of UTF8, and as much for
            // each searched column), which on a few million records spills to temporary files and
            // took most of the filling's time; the titles themselves are short.
            sql += QStringLiteral(" FROM ") + table + QStringLiteral(" B");
            // Read-only: the server writes nothing to the library's database, and a read-only
            // snapshot is all a user that may only read can start.
            SnapshotTransaction tx(c, SnapshotTransaction::Access::ReadOnly);
            m->snapshot = tx.Number();
            m->position = tx.OldestActive();
            bool stopped = false;
            int rows = 0;
            // As read: the titles' UTF-8 (the order's bytes) and the values, record after record.
            std::vector<qint32> keys;
            QByteArray titleBytes;
            std::vector<quint32> titleByteStarts;
            std::vector<bool> titleNulls;
            QString text;
            std::vector<quint32> starts;
            std::vector<bool> nulls;
            tx.ForEachRow(sql, {}, [&](const QVariantList &row) {
                if ((++rows & 4095) == 0 && (stopping_ || QFileInfo::exists(source.lockMarker))) {
                    stopped = true;
                    return false;
                }
                keys.push_back(row.at(0).toInt());
                const QVariant &title = row.at(1);
                titleByteStarts.push_back(quint32(titleBytes.size()));
                titleNulls.push_back(!title.isValid() || title.isNull());
                titleBytes += title.typeId() == QMetaType::QByteArray ? title.toByteArray() : title.toString().toUtf8();
                for (int j = 2; j < row.size(); ++j) {
                    const QVariant &v = row.at(j);
                    starts.push_back(quint32(text.size()));
                    nulls.push_back(!v.isValid() || v.isNull());
                    if (v.typeId() == QMetaType::QByteArray)
                        text += QString::fromUtf8(v.toByteArray());
                    else
                        text += v.toString();
                }
                return true;
            });
            if (stopped)
                throw DbError(QStringLiteral("filling stopped"));
            titleByteStarts.push_back(quint32(titleBytes.size()));
            starts.push_back(quint32(text.size()));
            // The engine's order: null titles first, then by the titles' bytes; equal titles as read.
            std::vector<quint32> order(keys.size());
            for (size_t r = 0; r < order.size(); ++r)
                order[r] = quint32(r);
            const auto bytesOf = [&](quint32 r) { return titleBytes.constData() + titleByteStarts[r]; };
            const auto sizeOf = [&](quint32 r) { return qsizetype(titleByteStarts[size_t(r) + 1] - titleByteStarts[r]); };
            std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
                if (titleNulls[a] != titleNulls[b])
                    return bool(titleNulls[a]);
                return CompareTitleBytes(bytesOf(a), sizeOf(a), bytesOf(b), sizeOf(b)) < 0;
            });
            const size_t columns = source.columns.size();
            m->keys.reserve(keys.size());
            m->titleStarts.reserve(keys.size() + 1);
            m->titleNulls.reserve(keys.size());
            m->starts.reserve(keys.size() * columns + 1);
            m->nulls.reserve(keys.size() * columns);
            m->text.reserve(text.size() + qsizetype(keys.size() * columns));
            for (const quint32 r : order) {
                m->keys.push_back(keys[r]);
                m->titleStarts.push_back(quint32(m->titles.size()));
                m->titleNulls.push_back(titleNulls[r]);
                m->titles += QString::fromUtf8(bytesOf(r), sizeOf(r));
                m->titles += QChar(0);
                for (size_t j = size_t(r) * columns; j < (size_t(r) + 1) * columns; ++j) {
                    m->starts.push_back(quint32(m->text.size()));
                    m->nulls.push_back(nulls[j]);
                    m->text += QStringView(text).mid(starts[j], qsizetype(starts[j + 1] - starts[j]));
                    m->text += QChar(0);
                }
            }
            { // what was read goes before the copies are read
                std::vector<qint32>().swap(keys);
                QByteArray().swap(titleBytes);
                QString().swap(text);
                std::vector<quint32>().swap(starts);
                std::vector<quint32>().swap(titleByteStarts);
                std::vector<quint32>().swap(order);
            }
            m->titleStarts.push_back(quint32(m->titles.size()));
            m->byKey.reserve(m->keys.size());
            for (size_t r = 0; r < m->keys.size(); ++r)
                m->byKey.emplace_back(m->keys[r], qint32(r));
            std::sort(m->byKey.begin(), m->byKey.end());
            // The writers at or after the position whose entries this snapshot saw: it saw all
            // their writes, which the memory holds.
            const QString log = QLatin1String(searchlog::Table);
            tx.ForEachRow(QStringLiteral("SELECT TX, COUNT(*) FROM ") + log + QStringLiteral(" WHERE TX >= ? GROUP BY TX"),
                          {m->position}, [&](const QVariantList &row) {
                              m->seenCounts[row.at(0).toLongLong()] = row.at(1).toInt();
                              return true;
                          });
            tx.ForEachRow(QStringLiteral("SELECT MIN(TX) FROM ") + log, {}, [&](const QVariantList &row) {
                if (!row.at(0).isNull() && row.at(0).toLongLong() < m->position)
                    m->oldestEntry = row.at(0).toLongLong();
                return false;
            });
            // Entries the memory needs may have been trimmed already (a transaction that ran for a
            // day held the position back): this memory would not know them. Marks above this
            // transaction are of a restored database's older numbering (searchlog.h).
            qint64 boundary = 0;
            tx.ForEachRow(QStringLiteral("SELECT MIN(TX) FROM ") + QLatin1String(searchlog::Marks) +
                              QStringLiteral(" WHERE TX <= CURRENT_TRANSACTION"),
                          {},
                          [&](const QVariantList &row) {
                              boundary = row.at(0).toLongLong();
                              return false;
                          });
            if (boundary > m->position && m->oldestEntry < 0)
                throw DbError(QStringLiteral("the change log was trimmed past the oldest transaction still running"));
            m->starts.push_back(quint32(m->text.size()));
            m->text.squeeze();
            m->titles.squeeze();
            m->IndexPairs();
            // Searches are answered from here on: the copies of each page's records are fetched
            // by key until the copies below are in. Every transaction begun from now on is later
            // than the snapshot, which the follower's check of a database gone back relies on.
            m->filledAtMs = ConnectionPool::SteadyMs();
            Publish(source, m);
            published = m;
            WebLog(QStringLiteral("search memory of %1 ready: %2 records in %3 s; its copies follow")
                       .arg(table)
                       .arg(m->Records())
                       .arg(double(NowMs() - started) / 1000.0, 0, 'f', 1));
            {
                std::function<void()> hook;
                {
                    std::lock_guard<std::mutex> lock(g_copiesHookMutex);
                    hook = g_copiesHook;
                }
                if (hook)
                    hook();
            }
            // Each record's copies, in the same snapshot, as the engine reads the table's pages.
            std::vector<std::pair<qint32, qint32>> copies; // (record, copy)
            tx.ForEachRow(QStringLiteral("SELECT A.") + QLatin1String(searchlog::LoggedKey) + QStringLiteral(", A.") +
                              QLatin1String(searchlog::CopyKey) + QStringLiteral(" FROM ") +
                              QLatin1String(searchlog::CopiesTable) + QStringLiteral(" A"),
                          {}, [&](const QVariantList &row) {
                              if ((++rows & 65535) == 0 && (stopping_ || QFileInfo::exists(source.lockMarker))) {
                                  stopped = true;
                                  return false;
                              }
                              if (row.at(0).isNull() || row.at(1).isNull())
                                  return true;
                              const int r = m->RecordOf(row.at(0).toInt());
                              if (r >= 0)
                                  copies.emplace_back(r, row.at(1).toInt());
                              return true;
                          });
            if (stopped)
                throw DbError(QStringLiteral("filling stopped"));
            tx.Commit();
            std::sort(copies.begin(), copies.end());
            auto lists = std::make_shared<CopyLists>();
            lists->starts.assign(m->keys.size() + 1, 0);
            lists->copies.reserve(copies.size());
            for (const auto &[r, copy] : copies) {
                ++lists->starts[size_t(r) + 1];
                lists->copies.push_back(copy);
            }
            for (size_t r = 1; r < lists->starts.size(); ++r)
                lists->starts[r] += lists->starts[r - 1];
            m->SetCopies(std::move(lists));
            WebLog(QStringLiteral("search memory of %1 filled: %2 records in %3 s")
                       .arg(table)
                       .arg(m->Records())
                       .arg(double(NowMs() - started) / 1000.0, 0, 'f', 1));
            made = std::move(m);
        }
    } catch (const DbError &e) {
        WebLog(QStringLiteral("search memory of %1 not filled: %2").arg(source.table, e.Message()));
    } catch (const std::exception &e) {
        WebLog(QStringLiteral("search memory of %1 not filled: %2").arg(source.table, QString::fromUtf8(e.what())));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Slot &slot = slots_[source.Slot()];
    slot.filling = false;
    fillingEnded_.notify_all();
    if (slot.key != source.Key())
        return;
    if (made) {
        slot.failedAt = 0;
    } else if (unsearchable) {
        slot.unsearchable = true;
    } else {
        // A memory published before its copies failed goes with them (the next filling tries again).
        if (published && slot.ready == published)
            slot.ready.reset();
        slot.failedAt = NowMs();
    }
}

void SearchIndexes::Publish(const SearchIndexSource &source, const std::shared_ptr<const FoldedTitles> &memory)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Slot &slot = slots_[source.Slot()];
    if (slot.key == source.Key())
        slot.ready = memory;
}
