#include "websearch/indexedsearch.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include "core/datamodule/searchlog.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "websearch/likecontains.h"
#include "websearch/pagequeries.h"
#include "websearch/searchindex.h"
#include "websearch/searchpage.h"
#include "websearch/usersession.h"
#include "websearch/webapp.h"

namespace {

constexpr int kRows = 100;            // the search's ROWS
constexpr int kChangesUsable = 1000;  // changed records a search still fetches itself
constexpr int kChangesRead = 4000;    // log entries a search reads (those its memory saw included)
constexpr int kChangesRefill = 200;   // log entries after which a new memory is filled
constexpr int kCandidatesMax = 6000;  // beyond this many records the search's SQL answers
constexpr int kWalkSpan = 400;        // titles the walk of the title index may pass for its first 100 matches

std::atomic<quint64> g_answered{0};
std::atomic<quint64> g_walked{0};
std::atomic<bool> g_walkTitles{true};

// The databases where the engine gave the rows of the statement that sorts the keys alone out of
// their titles' order: their searches sort whole rows from then on. A statement that fails (a
// cancel, a lock time-out) says nothing of the order: that search alone sorts whole rows.
std::mutex g_wholeRowSortMutex;
std::set<QString> g_wholeRowSort;

std::atomic<int> g_failSortedKeyFetches{0};

bool FetchFailsForTests()
{
    int left = g_failSortedKeyFetches.load();
    while (left > 0)
        if (g_failSortedKeyFetches.compare_exchange_weak(left, left - 1))
            return true;
    return false;
}

bool WholeRowSort(const QString &database)
{
    std::lock_guard<std::mutex> lock(g_wholeRowSortMutex);
    return g_wholeRowSort.count(database) > 0;
}

// Compares two titles as the engine sorts text of the default collation: by their UTF-8 bytes,
// the shorter one padded with blanks.
int CompareTitles(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const uchar x = i < a.size() ? uchar(a[i]) : uchar(' ');
        const uchar y = i < b.size() ? uchar(b[i]) : uchar(' ');
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Whether the rows follow their titles (nulls first, as the engine sorts them).
bool TitlesInOrder(const ClientDataSet &ds, const QString &titleField)
{
    const int title = ds.FieldIndex(titleField);
    if (title < 0)
        return false;
    bool seenValue = false;
    QByteArray previous;
    for (int r = 0; r < ds.RecordCount(); ++r) {
        const QVariant v = ds.ValueAt(r, title);
        if (!v.isValid() || v.isNull()) {
            if (seenValue)
                return false;
            continue;
        }
        QByteArray current = v.toString().toUtf8();
        if (seenValue && CompareTitles(previous, current) > 0)
            return false;
        previous = std::move(current);
        seenValue = true;
    }
    return true;
}

enum class Outcome { Answered, NotHere, StartOver };

// The rows of the candidates, first 100 by title, into the session's result: Answered, NotHere
// when a query failed, StartOver when it failed on an attachment that goes (another may answer).
Outcome FetchCandidates(TIWUserSession &s, const TIWUserSession::ReadTogether &together, const PageQueryNames &names,
                        const QString &database, const QString &text, const std::vector<qint32> &keys)
{
    if (!WholeRowSort(database)) {
        const BoundQuery q = KeyedSearchSortedKeysQuery(names, s.ISearchFieldsLst, text, keys);
        const bool read = !FetchFailsForTests() && s.ExecuteQuery(q.sql, q.params);
        if (read && TitlesInOrder(s.ClientDataSet1, s.LibTitleField))
            return Outcome::Answered;
        if (together.AttachmentLetGo())
            return Outcome::StartOver;
        if (read) {
            {
                std::lock_guard<std::mutex> lock(g_wholeRowSortMutex);
                g_wholeRowSort.insert(database);
            }
            WebLog(QStringLiteral("search: the sort of the candidates' keys alone gave rows out of order on %1; whole "
                                  "rows are sorted there")
                       .arg(database));
        }
    }
    const BoundQuery q = KeyedSearchQuery(names, s.ISearchFieldsLst, text, keys);
    if (s.ExecuteQuery(q.sql, q.params))
        return Outcome::Answered;
    return together.AttachmentLetGo() ? Outcome::StartOver : Outcome::NotHere;
}

// The first 100 unchanged matching records of the memory when they lie within kWalkSpan titles,
// or all of them when there are fewer and they do: the first and the last of them.
struct Dense {
    qint32 firstKey = 0, lastKey = 0;
    bool all = false; // no unchanged record after the last one matches
};
std::optional<Dense> DenseMatches(const FoldedTitles &memory, const LikeContains &pattern,
                                  const std::unordered_set<qint32> &changed)
{
    if (!g_walkTitles)
        return std::nullopt;
    int first = -1, last = -1, count = 0, end = memory.Records();
    for (int r = memory.NextMatch(pattern, 0); r < end; r = memory.NextMatch(pattern, r + 1, end)) {
        if (changed.count(memory.keys[size_t(r)]))
            continue;
        if (first < 0) {
            first = r;
            end = std::min(end, first + kWalkSpan);
        }
        last = r;
        if (++count == kRows)
            return Dense{memory.keys[size_t(first)], memory.keys[size_t(last)], false};
    }
    if (count == 0)
        return std::nullopt;
    // Fewer than 100 so far: close together only when no other matches further on.
    for (int r = memory.NextMatch(pattern, end); r < memory.Records(); r = memory.NextMatch(pattern, r + 1))
        if (!changed.count(memory.keys[size_t(r)]))
            return std::nullopt;
    return Dense{memory.keys[size_t(first)], memory.keys[size_t(last)], true};
}

// A term whose matches lie close together in title order: the search's own walk of the title
// index, from the first matching title the memory knows to its hundredth (or its last), reads
// little more than the rows it gives, where the fetch by key sorts every copy of the records. A
// changed record that matches and sorts before that first title (or has none), or after the last
// one when these are all, would be passed over: then, and when the records in between have fewer
// than 100 copies, the fetch by key answers.
Outcome WalkDenseTitles(TIWUserSession &s, const TIWUserSession::ReadTogether &together, const PageQueryNames &names,
                        const QString &text, const Dense &dense, const std::unordered_set<qint32> &changed)
{
    if (!changed.empty()) {
        const BoundQuery outside = MatchOutsideTitlesQuery(
            names, s.ISearchFieldsLst, text, std::vector<qint32>(changed.begin(), changed.end()), dense.firstKey,
            dense.all ? std::optional<qint32>(dense.lastKey) : std::nullopt);
        ClientDataSet found(QStringLiteral("MatchOutside"));
        try {
            s.OpenDataSet(found, s.SQLConnection1, outside.sql, outside.params);
        } catch (const DbError &e) {
            WebLog(QStringLiteral("search query failed (SQL code %1): %2").arg(e.SqlCode()).arg(e.Message()));
            return together.AttachmentLetGo() ? Outcome::StartOver : Outcome::NotHere;
        }
        if (found.RecordCount() > 0)
            return Outcome::NotHere;
    }
    const BoundQuery q = TitleRangeSearchQuery(names, s.ISearchFieldsLst, text, dense.firstKey, dense.lastKey);
    if (!s.ExecuteQuery(q.sql, q.params))
        return together.AttachmentLetGo() ? Outcome::StartOver : Outcome::NotHere;
    return dense.all || s.ClientDataSet1.RecordCount() >= kRows ? Outcome::Answered : Outcome::NotHere;
}

Outcome SearchOnce(TIWUserSession &s, const QString &text, ConnectionPool::Attach attach)
{
    if (text.contains(QChar(0)))
        return Outcome::NotHere;
    const QStringList columns = s.ISearchFieldsLst.isEmpty() ? QStringList{s.LibTitleField} : s.ISearchFieldsLst;
    if (!IsPlainIdentifier(s.LibTitleField) || !IsPlainIdentifier(s.InventoryTable))
        return Outcome::NotHere;

    // The connection file of the session's folders names the database (and throws while it is
    // being backed up, as the search itself would).
    DbConnection &conn = s.SQLConnection1;
    if (conn.BeforeConnect)
        conn.BeforeConnect(conn);
    SearchIndexSource source;
    source.params = conn.Params();
    if (source.Database().isEmpty())
        return Outcome::NotHere;
    source.lockMarker = s.SessionFolders().DbDir + QString::fromLatin1(names::BackupLockFile);
    source.table = s.InventoryTable;
    source.titleField = s.LibTitleField;
    source.columns = columns;
    const std::shared_ptr<const FoldedTitles> memory = SearchIndexes::Instance().Ready(source);
    if (!memory)
        return Outcome::NotHere;

    // The log and the keyed fetches below: one attachment, one transaction.
    std::optional<TIWUserSession::ReadTogether> together;
    ClientDataSet probe(QStringLiteral("SearchChanges"));
    FoldedTitles::Settled settled = memory->SettledEntries();
    const qint64 from = settled.done ? memory->snapshot : memory->position;
    const BoundQuery changes = SearchChangesQuery(text, from, kChangesRead + 1);
    qint64 created = 0;
    try {
        together.emplace(s, conn, attach);
        // Another database in place (a restore makes the database anew) is told by the engine to
        // every new attachment; the server lets go of its attachments before a restore can run.
        created = together->DatabaseCreated();
        s.OpenDataSet(probe, conn, changes.sql, changes.params);
    } catch (const DbError &) {
        // No log (a database restored from before it, another database put in place): a new
        // memory finds out.
        SearchIndexes::Instance().Refill(source);
        return Outcome::NotHere;
    }
    const int rows = probe.RecordCount();
    if (rows == 0)
        return Outcome::NotHere;
    const QString folded = probe.TextAt(0, probe.FieldIndex(QStringLiteral("FOLDED")));
    const qint64 now = probe.TextAt(0, probe.FieldIndex(QStringLiteral("NOW_TX"))).toLongLong();
    const QString boundary = probe.TextAt(0, probe.FieldIndex(QStringLiteral("BOUNDARY")));
    // A transaction begun after the memory was filled has a later number on the same database:
    // an earlier one means the database went back (a copy of it from before put in place).
    const bool wentBack = together->ReadsSinceMs() > memory->filledAtMs && now < memory->snapshot;
    // Entries the memory needs were trimmed: it is older than the oldest entry.
    bool trimmed = !boundary.isEmpty() && boundary.toLongLong() > from;
    const QString firstMark = probe.TextAt(0, probe.FieldIndex(QStringLiteral("FIRST_MARK")));
    if (boundary.isEmpty() && !firstMark.isEmpty()) {
        // Every mark is newer than this read's transaction, which may have begun before the
        // desktop program trimmed: its marks are the database's unless they lie beyond its next
        // transaction (a restored database's older numbering).
        try {
            trimmed = firstMark.toLongLong() <= together->NextTransaction() && firstMark.toLongLong() > from;
        } catch (const DbError &) {
            trimmed = true;
        }
    }
    if (created != memory->created || wentBack || trimmed) {
        SearchIndexes::Instance().Refill(source);
        return Outcome::NotHere;
    }
    std::unordered_set<qint32> changed;
    std::vector<qint32> late; // below the snapshot, by a transaction it did not see
    int counted = 0;
    const int tx = probe.FieldIndex(QStringLiteral("TX"));
    const int idno = probe.FieldIndex(QString::fromLatin1(searchlog::LoggedKey));
    const int lastIdno = probe.FieldIndex(QString::fromLatin1(searchlog::LastKey));
    for (int r = 0; r < rows && counted <= kChangesUsable; ++r) {
        bool ok = false;
        const qint64 writer = probe.TextAt(r, tx).toLongLong(&ok);
        if (!ok || memory->Seen(writer))
            continue;
        const qint32 first = probe.TextAt(r, idno).toInt(&ok);
        if (!ok)
            continue;
        const qint32 widened = probe.TextAt(r, lastIdno).toInt(&ok);
        const qint32 last = ok ? std::max(first, widened) : first;
        // Beyond the keys a search fetches itself, the count is all that matters.
        for (qint64 key = first; key <= last && counted <= kChangesUsable; ++key) {
            ++counted;
            changed.insert(qint32(key));
            if (writer < memory->snapshot)
                late.push_back(qint32(key));
        }
    }
    probe.Close();
    if (rows > kChangesRead || counted > kChangesUsable) {
        // More entries than a search reads. A new memory helps when they are new writes, or when
        // the transaction that held the position back has ended; while it runs, the SQL answers.
        bool helps = counted > kChangesRefill;
        if (!helps) {
            try {
                helps = together->OldestActive() > memory->position;
            } catch (const DbError &) {
            }
        }
        if (helps)
            SearchIndexes::Instance().Refill(source);
        return Outcome::NotHere;
    }
    for (const qint32 key : settled.keys)
        changed.insert(key);
    if (!settled.done) {
        // Once no transaction older than the snapshot runs any more, its entries are all read
        // here, and later searches need not read them again.
        try {
            if (together->OldestActive() >= memory->snapshot)
                memory->Settle(std::move(late));
        } catch (const DbError &) {
        }
    }
    if (counted > kChangesRefill)
        SearchIndexes::Instance().Refill(source);

    const LikeContains pattern(folded);
    const PageQueryNames queryNames = SessionQueryNames(s);
    if (const std::optional<Dense> dense = DenseMatches(*memory, pattern, changed)) {
        const Outcome walked = WalkDenseTitles(s, *together, queryNames, text, *dense, changed);
        if (walked == Outcome::Answered) {
            ++g_answered;
            ++g_walked;
        }
        if (walked != Outcome::NotHere)
            return walked;
    }
    // The first matching unchanged records in title order, grown until the engine's hundredth row
    // is one of them: then no record further on can come before it. Changed records are always
    // candidates, wherever their new title sorts.
    std::vector<qint32> chosen;
    std::unordered_set<qint32> chosenSet;
    int next = 0;
    for (size_t want = kRows;; want *= 4) {
        if (want > size_t(kCandidatesMax))
            return Outcome::NotHere;
        while (chosen.size() < want) {
            next = memory->NextMatch(pattern, next);
            if (next >= memory->Records())
                break;
            const qint32 key = memory->keys[size_t(next++)];
            if (!changed.count(key)) {
                chosen.push_back(key);
                chosenSet.insert(key);
            }
        }
        const bool all = chosen.size() < want;
        std::vector<qint32> keys = chosen;
        keys.insert(keys.end(), changed.begin(), changed.end());
        const Outcome fetched = FetchCandidates(s, *together, queryNames, source.Database(), text, keys);
        if (fetched != Outcome::Answered)
            return fetched;
        if (all) {
            ++g_answered;
            return Outcome::Answered;
        }
        const ClientDataSet &ds = s.ClientDataSet1;
        if (ds.RecordCount() >= kRows) {
            const qint32 last = ds.TextAt(kRows - 1, ds.FieldIndex(QString::fromLatin1(names::Idno))).toInt();
            if (chosenSet.count(last)) {
                ++g_answered;
                return Outcome::Answered;
            }
        }
    }
}

} // namespace

bool IndexedSearch(TIWUserSession &s, const QString &text)
{
    // Once more on a new attachment when a kept one had to go (others may have missed the same
    // rename).
    const Outcome outcome = SearchOnce(s, text, ConnectionPool::Attach::KeptOrNew);
    if (outcome == Outcome::StartOver)
        return SearchOnce(s, text, ConnectionPool::Attach::New) == Outcome::Answered;
    return outcome == Outcome::Answered;
}

quint64 IndexedSearchesAnswered() { return g_answered; }

quint64 IndexedSearchesWalked() { return g_walked; }

bool IndexedSearchSortsKeysAlone(const QString &database) { return !WholeRowSort(database); }

void FailSortedKeyFetchesForTests(int count) { g_failSortedKeyFetches = count; }

void WalkTitlesForTests(bool on) { g_walkTitles = on; }
