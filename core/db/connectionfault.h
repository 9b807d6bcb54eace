#pragma once
// Telling a connection that failed from a statement the database refused. A window says "the
// server cannot be reached" for the first and blames the statement (or the user's file) only for
// the second; the engine's own text goes to the log either way.
#include <QString>

class DbError;

// The engine could not reach the database or lost it: network errors, a server that is down or
// shutting down, a database file that cannot be opened.
bool IsConnectionFault(const DbError &error);

// The server of a "host:/path" location, "" for a local path.
QString ServerOfLocation(const QString &location);

// "The database server HOST cannot be reached." for a server location, "The database PATH cannot
// be reached." for a local one.
QString UnreachableText(const QString &location);
