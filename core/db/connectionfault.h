#pragma once
// Telling a connection that failed from a statement the database refused. A window says "the
// server cannot be reached" for the first and blames the statement (or the user's file) only for
// the second; the engine's own text goes to the log either way. Whatever waits on the database
// (the start, a desk scan, a table window's page, the tools' targets) runs its work through
// RunWithServerRetry, which offers "Retry"; the next try attaches again by itself.
#include <QString>
#include <functional>

#include "core/values/messages.h"

class DbError;

// The way to the database failed or the attachment was lost: network errors, a server that is
// down or ended the attachment. A file that cannot be opened or written (a missing database, a
// full sort folder on a running server) is the database's own fault and is not one of these.
bool IsConnectionFault(const DbError &error);

// The server refused the database user name and password.
bool IsLoginRefusal(const DbError &error);

// The server of a "host:/path" location, "" for a local path.
QString ServerOfLocation(const QString &location);

// "The database server HOST cannot be reached." for a server location, "The database PATH cannot
// be reached." for a local one.
QString UnreachableText(const QString &location);
// "The database LOCATION cannot be reached.": the database could not be opened although the way
// to it works (a file missing or closed to the server).
QString UnopenedText(const QString &location);

// "The database server HOST refused the database user name and password." and what to do about
// it: make credentialsFile (the program folder's settings file the credential is read from)
// owner-only when it was not read because others than its owner may read it, or else set the
// password in it, naming its folder (a machine may hold several installations), or in the
// environment, "then choose Retry." (the message offers it).
QString LoginRefusedText(const QString &location, const QString &credentialsFile);

// The database folder of this process (a local folder or "host:/path/").
QString CurrentDatabaseLocation();

// Writes a database error's own text to standard error, after what was being done.
void LogDbError(const DbError &e, const QString &doing = {});

// Runs work. When it fails with a connection fault, the fault goes to the log and the user is
// told that the database at location() (asked then, when a connection has read its location)
// cannot be reached, with "Retry" (work runs again) and giveUp; a refused login is told with
// LoginRefusedText, naming the credential file credentialsFile() gives (this program's by
// default). Retry reads the credential again before work runs. Returns true once work has run to
// its end, false when the user gave up. Other errors pass through. afterFault(), asked at each
// connection fault, is said below the words that the database cannot be reached (what became of a
// write the fault cut, say); nothing when it is empty.
bool RunWithServerRetry(const std::function<QString()> &location, const std::function<void()> &work,
                        int giveUp = MbCancel, const std::function<QString()> &credentialsFile = {},
                        const std::function<QString()> &afterFault = {});
