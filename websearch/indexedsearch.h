#pragma once
// The search page's search answered through the search memory (searchindex.h): the candidates
// are the first matching records of the memory in title order plus every record the change log
// names that the memory's snapshot did not see, and the engine fetches them by key with the search's own condition, order and limit, so
// the rows are those the whole-table search would give.
#include <QString>
#include <QtGlobal>

class TIWUserSession;

// Fills the session's ClientDataSet1 as the search would and returns true; false when the memory
// cannot answer this time (none yet, not current, too many changes, a text it cannot take), and
// the caller runs the search's SQL. Throws what the session's queries throw (WebUnavailable).
bool IndexedSearch(TIWUserSession &session, const QString &text);

// How many searches the memory has answered in this process (tests and benchmarks tell by it that
// the memory, not the whole-table search, gave the rows).
quint64 IndexedSearchesAnswered();
// How many of them the walk of the title index between two of the memory's titles answered (a
// term that many titles hold).
quint64 IndexedSearchesWalked();

// Whether the candidates' rows of a database (its location as the connection names it) are still
// fetched by the sort of their keys alone (false once the engine gave that database's rows out of
// their titles' order; whole rows are then sorted there).
bool IndexedSearchSortsKeysAlone(const QString &database);

// For tests: the next count fetches of the candidates by the sort of their keys alone fail, as a
// cancelled statement or a lock time-out fails them.
void FailSortedKeyFetchesForTests(int count);

// For tests: off, no search walks the title index (the fetch by key answers every term).
void WalkTitlesForTests(bool on);
