#pragma once
// The change log of the inventory that the web search servers read to keep their memory of the
// titles current (websearch/searchindex.h): a trigger notes the key of every record inserted,
// changed or deleted by any program, with the number of the transaction that wrote it (consecutive
// keys of one transaction in one entry: a move's new records cost a few entries, not a page of
// them a batch). It is made
// by the database's upgrade when a program that writes opens the database, never by a web search
// server, so that a server whose database user may only read gets the same memory, and any number
// of servers read it without writing.
//
// Why the writer's transaction number, and no number of our own: a number given as the entry is
// written (a generator) orders the writes, not their commits. A write numbered before a server's
// snapshot and committed after it would lie below the position the server read up to, and no
// later read "above the position" would find it. A transaction's number tells the engine's own
// order of starts instead, and the snapshot itself tells (isc_info_tra_oldest_active) the oldest
// transaction still running when it began: every write the snapshot did not see belongs to that
// transaction or a later one. So a server reads again every entry from that number on, leaving
// out only those of the transactions its snapshot saw (websearch/searchindex.cpp).
//
// Entries are trimmed by the programs that write, a day after their marks (SEARCH_LOG_MARKS: a
// transaction number and when it was taken, at most one an hour): the oldest mark left is the
// boundary below which entries may be gone, and a server whose position lies below it fills its
// memory again.
#include <QDateTime>
#include <QString>

class DbConnection;

namespace searchlog {

constexpr const char *Table = "SEARCH_LOG";         // TX BIGINT, IDNO INTEGER, LAST_IDNO INTEGER
constexpr const char *Marks = "SEARCH_LOG_MARKS";   // TX BIGINT, MARKED_AT TIMESTAMP
constexpr const char *Trigger = "SEARCH_LOG_INVENTORY";
constexpr const char *Index = "IDX_SEARCH_LOG_TX_IDNO";
constexpr const char *EarlierIndex = "IDX_SEARCH_LOG_TX"; // the transaction alone
// An entry names the keys from IDNO to LAST_IDNO (IDNO alone when null), all written by the
// transaction TX: consecutive keys one transaction writes share one entry.
constexpr const char *LastKey = "LAST_IDNO";
// The table whose records the log names, and its key (the only column the trigger names, so that
// every other column can still be renamed).
constexpr const char *LoggedTable = "INVENTORY";
constexpr const char *LoggedKey = "IDNO";
// The copies of the records: their trigger names the record key of a copy added or removed, and
// both keys of a copy moved to another record (or given another key of its own), so that a
// server's memory knows each record's copies. Any other change of a copy (a loan, a barcode)
// writes no entry.
constexpr const char *CopiesTrigger = "SEARCH_LOG_ITEMS";
constexpr const char *CopiesTable = "ITEMS";
constexpr const char *CopyKey = "ID";

// Gives the open database the log, its marks and the triggers where they are missing (a trigger
// left inactive, the log's removal as the README tells it, stays so), and removes
// the logs of earlier servers (SEARCH_CHANGED and SEARCH_STAMPS, SEARCH_CHANGES, and the triggers
// those servers made to write them, known by their names; a trigger of anyone else on a table of
// those names stays, and with it the table). Errors are passed over: a database that cannot be changed now is upgraded at a
// later opening.
void UpgradeSearchLog(DbConnection &connection);

// Removes the entries below the boundary, takes a new mark when the last is an hour old, and
// moves the boundary to the newest mark a day old. The entries below a new boundary go at the next
// trim, so that no server reading the log meets an entry gone before it could see the boundary
// that says so. Errors are passed over (another workstation trimming at the same moment).
// now: the program's clock, which dates the marks.
void TrimSearchLog(DbConnection &connection, const QDateTime &now);
// The same at the program's clock, unless the lock file of a backup or restore exists (the
// program has let go of the database for it): at each loading of the options and every hour while
// the desktop program runs.
void TrimSearchLogUnlessLocked(DbConnection &connection, const QString &lockFile);

} // namespace searchlog
