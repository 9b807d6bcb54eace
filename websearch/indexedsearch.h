#pragma once
// The search page's search answered from the search memory (searchindex.h): the memory knows each
// record's searched columns, title and copies, and the records written since it was filled come
// from the change log, which one small question to the engine reads for every search on the
// server that began before it was sent. The result list (copies' keys and titles, first 100 by
// title) is the one the search's SQL would give.
#include <QString>
#include <QtGlobal>

class TIWUserSession;

// Fills the session's Result as the search would and returns true; false when the memory cannot
// answer this time (none yet, not current, too many changes, a text it cannot take), and the
// caller runs the search's SQL. It takes a turn on the database (QueryGate) only for reads of its
// own: the caller holds none, and a search that waits for the change log's question another
// search sends holds none meanwhile. Throws what the session's queries throw (WebUnavailable;
// TurnWaitedOut when the reads, or the question it waited for, found no turn within the wait).
bool IndexedSearch(TIWUserSession &session, const QString &text);

// How many searches the memory has answered in this process (tests and benchmarks tell by it that
// the memory, not the whole-table search, gave the rows).
quint64 IndexedSearchesAnswered();
