#pragma once
// The change log of an inventory table for the web search's memory of it: a trigger on the table
// notes the key of every record inserted, changed or deleted by any program, and a stamp per table
// names the memory that the log's entries are to be read against. The trigger names the key column
// alone, so that the desktop program can still rename every other column. Whoever fills a memory
// empties the table's entries and writes a new stamp in the snapshot it read, so that the memory
// plus the entries left always make up what the table holds, after a restore of an older backup too.
// A log entry is as small as it can be (a table's number, given once in its stamp row, and the
// key): every write of the table by any program writes one, and a large move commits its log
// pages with each batch.
#include <QString>

class DbConnection;

namespace changelog {

constexpr const char *Table = "SEARCH_CHANGED"; // TABLE_ID, IDNO
constexpr const char *Stamps = "SEARCH_STAMPS"; // TABLE_NAME, STAMP, TABLE_ID
// The log of the first servers, one entry a table's name and a key: its triggers are made to write
// the log above and it goes.
constexpr const char *NamedTable = "SEARCH_CHANGES";

// Creates the log, the stamps and the table's trigger where they are missing, and moves a database
// from the named log to this one (its stamp is then cleared, so that any memory is filled again);
// DbError.
void Ensure(DbConnection &connection, const QString &table, const QString &keyColumn);

} // namespace changelog
