#include "websearch/indexedsearch.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "core/datamodule/searchlog.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "websearch/likecontains.h"
#include "websearch/pagequeries.h"
#include "websearch/querygate.h"
#include "websearch/searchindex.h"
#include "websearch/usersession.h"
#include "websearch/webapp.h"

namespace {

constexpr int kSearchRows = 100;        // the search's ROWS
constexpr int kChangedKept = 1000;      // changed records a memory keeps beside it
constexpr int kEntriesRead = 4000;      // log entries a question reads
constexpr int kChangedRefill = 200;     // changed records after which a new memory is filled
constexpr int kFoldedKept = 4096;       // search texts whose folding the engine told
constexpr int kEntriesCountedFreely = 64; // entries a question counts before the position moves

std::atomic<quint64> g_answered{0};

std::mutex g_foldedMutex;
QHash<QString, QString> g_folded;

bool IsAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// The text as the engine's UPPER folds it: one of ASCII alone by itself, another asked of the
// engine once (the engine's rules for the rest of Unicode are its own), in the reads that
// reads() begins.
QString FoldedText(const std::function<TIWUserSession::ReadTogether &()> &reads, const QString &text)
{
    if (IsAscii(text))
        return text.toUpper();
    {
        std::lock_guard<std::mutex> lock(g_foldedMutex);
        const auto it = g_folded.constFind(text);
        if (it != g_folded.cend())
            return *it;
    }
    const QVariantList row = reads().Kept(FoldTextQuery()).ExecuteReturning({text});
    const QVariant v = row.value(0);
    const QString folded = v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
    std::lock_guard<std::mutex> lock(g_foldedMutex);
    if (g_folded.size() >= kFoldedKept)
        g_folded.clear();
    g_folded.insert(text, folded);
    return folded;
}

QString TextOf(const QVariant &v)
{
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

bool IsNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Every transaction older than the oldest one running when the reads began has ended, and all its
// entries are counted: the position moves up to it.
void MoveLowWater(ChangeFollower::State &state, qint64 oldest)
{
    if (oldest <= state.lowWater)
        return;
    state.lowWater = oldest;
    for (auto it = state.counts.begin(); it != state.counts.end() && it->first < oldest;) {
        state.total -= it->second;
        it = state.counts.erase(it);
    }
}

// One question to the engine for a memory: the change log from where the memory stands, and
// when it names records the memory has not taken in, those records and their copies as they are
// now. Runs in the reads of the search that sends it.
ChangeFollower::Outcome AskChanges(TIWUserSession::ReadTogether &together, const FoldedTitles &memory,
                                   const SearchIndexSource &source, ChangeFollower::State &state)
{
    using Outcome = ChangeFollower::Outcome;
    if (!state.started) {
        state.started = true;
        state.lowWater = memory.position;
        state.counts = memory.seenCounts;
        state.total = 0;
        for (const auto &c : memory.seenCounts)
            state.total += c.second;
    }
    // Another database in place (a restore makes the database anew) is told by the engine to
    // every new attachment; the server lets go of its attachments before a restore can run.
    if (together.DatabaseCreated() != memory.created)
        return Outcome::Refill;
    const QVariantList answer = together.Kept(ChangeLogQuestion()).ExecuteReturning({state.lowWater});
    if (answer.size() < 4)
        return Outcome::NotHere;
    const qint64 now = answer.at(0).toLongLong();
    // A transaction begun after the memory was filled has a later number on the same database:
    // an earlier one means the database went back (a copy of it from before put in place).
    if (together.ReadsSinceMs() > memory.filledAtMs && now < memory.snapshot)
        return Outcome::Refill;
    // Entries the memory has not taken in may have been trimmed: the trimming takes every entry
    // below its boundary, so while the oldest entry the filling saw is there, none has gone.
    const bool witness = memory.oldestEntry >= 0 && !IsNullValue(answer.at(2)) && answer.at(2).toLongLong() == memory.oldestEntry;
    if (!witness && !IsNullValue(answer.at(1)) && answer.at(1).toLongLong() > state.lowWater)
        return Outcome::Refill;
    const qint64 entries = answer.at(3).toLongLong();
    if (entries == state.total) {
        // Nothing new. Entries taken in that every running transaction came after need not be
        // counted again by every question.
        if (state.total > kEntriesCountedFreely)
            MoveLowWater(state, together.OldestActive());
        return Outcome::Current;
    }
    if (entries > kEntriesRead) {
        // A transaction that runs long holds the position back: a new memory helps once it ended.
        return together.OldestActive() > memory.position ? Outcome::Refill : Outcome::NotHere;
    }

    // Which transactions wrote entries not yet taken in, and which records they name. The
    // entries of a committed transaction come all at once and never change but by the trimming.
    const QList<QVariantList> rows = together.Kept(ChangeLogEntriesQuery()).QueryRows({state.lowWater});
    std::map<qint64, int> counts;
    for (const QVariantList &r : rows)
        ++counts[r.value(0).toLongLong()];
    std::set<qint64> fresh;
    for (const auto &[tx, n] : counts) {
        const auto known = state.counts.find(tx);
        if (known == state.counts.end())
            fresh.insert(tx);
        else if (known->second != n)
            return Outcome::Refill; // entries taken in have gone: trimmed
    }
    for (const auto &[tx, n] : state.counts)
        if (!counts.count(tx))
            return Outcome::Refill;
    std::set<qint32> named;
    for (const QVariantList &r : rows) {
        if (!fresh.count(r.value(0).toLongLong()) || IsNullValue(r.value(1)))
            continue;
        const qint32 first = r.value(1).toInt();
        const qint32 last = IsNullValue(r.value(2)) ? first : std::max(first, r.value(2).toInt());
        for (qint64 k = first; k <= last && named.size() <= size_t(kChangedKept); ++k)
            named.insert(qint32(k));
    }
    auto records = std::make_shared<ChangedRecords>(*state.records);
    for (const qint32 k : named)
        records->emplace(k, ChangedRecord{});
    if (int(records->size()) > kChangedKept)
        return Outcome::Refill;
    if (!named.empty()) {
        const std::vector<qint32> keys(named.begin(), named.end());
        for (const qint32 k : keys)
            (*records)[k] = ChangedRecord{};
        const BoundQuery q = ChangedRecordsQuery(source.table, source.keyField, source.titleField, source.columns, keys);
        for (const QVariantList &r : together.Connection().QueryRows(q.sql, q.params)) {
            ChangedRecord &c = (*records)[r.value(0).toInt()];
            c.exists = true;
            c.titleNull = IsNullValue(r.value(1));
            c.title = TextOf(r.value(1));
            c.titleBytes = c.title.toUtf8();
            for (int j = 2; j < r.size(); ++j) {
                c.nulls.push_back(IsNullValue(r.at(j)));
                c.values.push_back(TextOf(r.at(j)));
            }
        }
        const BoundQuery copies = ChangedCopiesQuery(keys);
        for (const QVariantList &r : together.Connection().QueryRows(copies.sql, copies.params)) {
            if (IsNullValue(r.value(1)))
                continue;
            const auto it = records->find(r.value(0).toInt());
            if (it != records->end())
                it->second.copies.push_back(r.value(1).toInt());
        }
        for (auto &[k, c] : *records)
            std::sort(c.copies.begin(), c.copies.end());
    }
    state.records = std::move(records);
    state.counts = std::move(counts);
    state.total = qint64(rows.size());
    // Every transaction older than the oldest one running when these reads began has ended, and its
    // entries were read above: the position moves up to it.
    MoveLowWater(state, together.OldestActive());
    return Outcome::Current;
}

// The copies of a memory's records: its own lists once they are read, and until then those of the
// records a search lists, fetched by key in the search's reads (a question for a page's worth of
// matching records at a time, only while the memory's filling reads the copies).
class RecordCopies {
public:
    // reads: the search's reads, where the memory's own copies are not in yet.
    RecordCopies(const FoldedTitles &memory, const ChangedRecords &changed, const LikeContains &pattern,
                 DbConnection *reads)
        : memory_(memory), changed_(changed), pattern_(pattern), reads_(reads), lists_(memory.Copies())
    {
    }
    // The copies of record r, a match of the pattern, keys ascending. DbError.
    std::pair<const qint32 *, const qint32 *> Of(int r)
    {
        if (lists_) {
            const qint32 *all = lists_->copies.data();
            return {all + lists_->starts[size_t(r)], all + lists_->starts[size_t(r) + 1]};
        }
        auto it = fetched_.find(r);
        if (it == fetched_.end()) {
            FetchFrom(r);
            it = fetched_.find(r);
        }
        return {it->second.data(), it->second.data() + it->second.size()};
    }

private:
    // The copies of the next page's worth of matching records from r on (those the change log
    // names are listed from their own reads).
    void FetchFrom(int first)
    {
        std::vector<qint32> keys;
        for (int r = first; r < memory_.Records() && int(keys.size()) < kSearchRows; r = memory_.NextMatch(pattern_, r + 1)) {
            if (changed_.count(memory_.keys[size_t(r)]))
                continue;
            keys.push_back(memory_.keys[size_t(r)]);
            fetched_[r];
        }
        fetched_[first];
        if (keys.empty() || !reads_)
            return;
        const BoundQuery copies = ChangedCopiesQuery(keys);
        for (const QVariantList &row : reads_->QueryRows(copies.sql, copies.params)) {
            if (IsNullValue(row.value(0)) || IsNullValue(row.value(1)))
                continue;
            const int r = memory_.RecordOf(row.value(0).toInt());
            if (const auto it = fetched_.find(r); r >= 0 && it != fetched_.end())
                it->second.push_back(row.value(1).toInt());
        }
        for (const qint32 key : keys) {
            std::vector<qint32> &list = fetched_[memory_.RecordOf(key)];
            std::sort(list.begin(), list.end());
        }
    }

    const FoldedTitles &memory_;
    const ChangedRecords &changed_;
    const LikeContains &pattern_;
    DbConnection *reads_;
    const std::shared_ptr<const CopyLists> lists_;
    std::map<int, std::vector<qint32>> fetched_;
};

// The copies of the first records that match, in the order of their titles (the memory's own, and
// the changed records' merged in as the engine sorts their titles), at most 100. DbError.
void ListMatches(const FoldedTitles &memory, const ChangedRecords &changed, const LikeContains &pattern,
                 RecordCopies &copies, SearchResult &result)
{
    std::vector<const ChangedRecord *> moved;
    for (const auto &[k, c] : changed) {
        if (!c.exists || c.copies.empty())
            continue;
        for (size_t j = 0; j < c.values.size(); ++j) {
            if (!c.nulls[j] && pattern.Matches(c.values[j])) {
                moved.push_back(&c);
                break;
            }
        }
    }
    const auto before = [](const ChangedRecord *a, const ChangedRecord *b) {
        if (a->titleNull != b->titleNull)
            return a->titleNull;
        return CompareTitleBytes(a->titleBytes, b->titleBytes) < 0;
    };
    std::stable_sort(moved.begin(), moved.end(), before);

    result.Begin();
    size_t m = 0;
    const auto addChanged = [&](const ChangedRecord &c) {
        for (size_t i = 0; i < c.copies.size() && result.Count() < kSearchRows; ++i)
            result.Add(c.copies[i], c.title);
    };
    for (int r = memory.NextMatch(pattern, 0); result.Count() < kSearchRows; r = memory.NextMatch(pattern, r + 1)) {
        const bool end = r >= memory.Records();
        const auto [first, last] = end || changed.count(memory.keys[size_t(r)]) ? std::pair<const qint32 *, const qint32 *>{}
                                                                                    : copies.Of(r);
        if (!end && first == last)
            continue;
        // The changed records that sort before this one.
        if (m < moved.size()) {
            const bool nullTitle = !end && memory.titleNulls[size_t(r)];
            const QByteArray title = end || nullTitle ? QByteArray() : memory.Title(r).toUtf8();
            while (m < moved.size() && result.Count() < kSearchRows &&
                   (end || (!nullTitle && (moved[m]->titleNull || CompareTitleBytes(moved[m]->titleBytes, title) < 0))))
                addChanged(*moved[m++]);
        }
        if (end)
            break;
        const QStringView title = memory.Title(r);
        for (const qint32 *copy = first; copy != last && result.Count() < kSearchRows; ++copy)
            result.Add(*copy, title);
    }
}

} // namespace

bool IndexedSearch(TIWUserSession &s, const QString &text)
{
    if (text.contains(QChar(0)))
        return false;
    const QStringList columns = s.ISearchFieldsLst.isEmpty() ? QStringList{s.LibTitleField} : s.ISearchFieldsLst;
    if (!IsPlainIdentifier(s.LibTitleField) || !IsPlainIdentifier(s.InventoryTable))
        return false;

    // The connection file of the session's folders names the database (and throws while it is
    // being backed up, as the search itself would).
    DbConnection &conn = s.SQLConnection1;
    if (conn.BeforeConnect)
        conn.BeforeConnect(conn);
    SearchIndexSource source;
    source.params = conn.Params();
    if (source.Database().isEmpty())
        return false;
    source.lockMarker = s.SessionFolders().DbDir + QString::fromLatin1(names::BackupLockFile);
    source.table = s.InventoryTable;
    source.titleField = s.LibTitleField;
    source.columns = columns;
    const std::shared_ptr<const FoldedTitles> memory = SearchIndexes::Instance().Ready(source);
    if (!memory)
        return false;

    // The search's own reads, begun only where it needs the engine. They take a turn on the
    // database (QueryGate), and most searches need none: a search waiting for the question to the
    // change log that another sends holds no turn meanwhile, or a thousand searches a second would
    // queue for the few turns behind the question's round trip. No turn within the wait: the
    // server is busy (TurnWaitedOut), for the searches that waited for the question too; none of
    // them goes on to the whole-table SQL, which would want a turn of its own.
    std::optional<TIWUserSession::ReadTogether> together;
    const auto reads = [&]() -> TIWUserSession::ReadTogether & {
        if (!together)
            together.emplace(s, conn);
        return *together;
    };
    QString folded;
    ChangeFollower::Caught caught;
    try {
        folded = FoldedText(reads, text);
        together.reset();
        // The question runs in reads of its own, begun by the search that sends it.
        caught = memory->follower.CatchUp([&](ChangeFollower::State &state) {
            std::optional<QueryGate::Slot> turn;
            try {
                turn.emplace();
            } catch (const TurnWaitedOut &) {
                return ChangeFollower::Outcome::Busy;
            }
            TIWUserSession::ReadTogether question(s, conn);
            return AskChanges(question, *memory, source, state);
        });
    } catch (const DbError &e) {
        // No log (a database restored from before it, another database put in place): a new
        // memory finds out.
        WebLog(QStringLiteral("search memory: the change log could not be read (SQL code %1): %2").arg(e.SqlCode()).arg(e.Message()));
        SearchIndexes::Instance().Refill(source, memory.get());
        return false;
    }
    if (caught.outcome == ChangeFollower::Outcome::Busy)
        throw TurnWaitedOut(QStringLiteral("no turn on the database for the change log's question within the wait"));
    if (caught.outcome == ChangeFollower::Outcome::Refill) {
        SearchIndexes::Instance().Refill(source, memory.get());
        return false;
    }
    if (caught.outcome != ChangeFollower::Outcome::Current || !caught.records)
        return false;
    if (int(caught.records->size()) > kChangedRefill)
        SearchIndexes::Instance().Refill(source, memory.get()); // this one answers meanwhile

    const LikeContains pattern(folded);
    // A memory with its copies in answers alone; until they are in, the search reads the copies of
    // the records it lists.
    if (!memory->Copies()) {
        try {
            reads();
        } catch (const DbError &e) {
            WebLog(QStringLiteral("search memory: the copies of the listed records could not be read: %1").arg(e.Message()));
            return false;
        }
    }
    RecordCopies copies(*memory, *caught.records, pattern, together ? &together->Connection() : nullptr);
    try {
        ListMatches(*memory, *caught.records, pattern, copies, s.Result);
    } catch (const DbError &e) {
        WebLog(QStringLiteral("search memory: the copies of the listed records could not be read: %1").arg(e.Message()));
        return false;
    }
    ++g_answered;
    return true;
}

quint64 IndexedSearchesAnswered() { return g_answered; }
