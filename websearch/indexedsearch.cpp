#include "websearch/indexedsearch.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_set>
#include <vector>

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
constexpr int kChangesUsable = 1000;  // log entries a search still reads itself
constexpr int kChangesRefill = 200;   // log entries after which a new memory is filled
constexpr int kCandidatesMax = 6000;  // beyond this many records the search's SQL answers

std::atomic<quint64> g_answered{0};
// Set when a database refused the statement that sorts the keys alone, or the engine joined
// them out of their order: every later search sorts whole rows.
std::atomic<bool> g_wholeRowSort{false};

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
                        const QString &text, const std::vector<qint32> &keys)
{
    if (!g_wholeRowSort) {
        const BoundQuery q = KeyedSearchSortedKeysQuery(names, s.ISearchFieldsLst, text, keys);
        const bool read = s.ExecuteQuery(q.sql, q.params);
        if (read && TitlesInOrder(s.ClientDataSet1, s.LibTitleField))
            return Outcome::Answered;
        if (together.AttachmentLetGo())
            return Outcome::StartOver;
        g_wholeRowSort = true;
        WebLog(QStringLiteral("search: the sort of the candidates' keys alone is not usable here; whole rows are sorted"));
    }
    const BoundQuery q = KeyedSearchQuery(names, s.ISearchFieldsLst, text, keys);
    if (s.ExecuteQuery(q.sql, q.params))
        return Outcome::Answered;
    return together.AttachmentLetGo() ? Outcome::StartOver : Outcome::NotHere;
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
    const BoundQuery changes = SearchChangesQuery(source.table, text, kChangesUsable + 1);
    try {
        together.emplace(s, conn, attach);
        s.OpenDataSet(probe, conn, changes.sql, changes.params);
    } catch (const DbError &) {
        // No log or stamps (a database restored from before them, another database put in
        // place): a new memory sets them up.
        SearchIndexes::Instance().Refill(source);
        return Outcome::NotHere;
    }
    const int rows = probe.RecordCount();
    if (rows == 0)
        return Outcome::NotHere;
    const QString folded = probe.TextAt(0, probe.FieldIndex(QStringLiteral("FOLDED")));
    const QString stamp = probe.TextAt(0, probe.FieldIndex(QStringLiteral("STAMP")));
    if (stamp != memory->stamp || rows > kChangesUsable) {
        SearchIndexes::Instance().Refill(source);
        return Outcome::NotHere;
    }
    std::unordered_set<qint32> changed;
    const int idno = probe.FieldIndex(QStringLiteral("IDNO"));
    for (int r = 0; r < rows; ++r) {
        bool ok = false;
        const qint32 key = probe.TextAt(r, idno).toInt(&ok);
        if (ok)
            changed.insert(key);
    }
    probe.Close();
    if (rows > kChangesRefill)
        SearchIndexes::Instance().Refill(source);

    // The first matching unchanged records in title order, grown until the engine's hundredth row
    // is one of them: then no record further on can come before it. Changed records are always
    // candidates, wherever their new title sorts.
    const LikeContains pattern(folded);
    const PageQueryNames queryNames = SessionQueryNames(s);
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
        const Outcome fetched = FetchCandidates(s, *together, queryNames, text, keys);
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

bool IndexedSearchSortsKeysAlone() { return !g_wholeRowSort; }
