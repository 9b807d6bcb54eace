#pragma once
// The change log of an inventory table for the web search's memory of it: a trigger on the table
// notes the key of every record inserted, changed or deleted by any program, and a stamp per table
// names the memory that the log's entries are to be read against. The trigger names the key column
// alone, so that the desktop program can still rename every other column. Whoever fills a memory
// empties the table's entries and writes a new stamp in the snapshot it read, so that the memory
// plus the entries left always make up what the table holds, after a restore of an older backup too.
#include <QString>

class DbConnection;

namespace changelog {

constexpr const char *Table = "SEARCH_CHANGES"; // TABLE_NAME, IDNO
constexpr const char *Stamps = "SEARCH_STAMPS"; // TABLE_NAME, STAMP

// Creates the log, the stamps and the table's trigger where they are missing; DbError.
void Ensure(DbConnection &connection, const QString &table, const QString &keyColumn);

} // namespace changelog
