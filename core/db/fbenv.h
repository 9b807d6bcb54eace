#pragma once
// Where the Firebird engine finds its configuration. Several programs of one installation open
// the same embedded database file at once (the desktop program, the web search server, the
// transfer tool, gbak); Firebird's default server mode allows one process per file, so every
// program points FIREBIRD at a folder whose firebird.conf selects SuperClassic and which links
// to the system's plugins, character sets and messages.
#include <QString>

namespace fbenv {

// Folder of the system's Firebird 3 installation (plugins, intl, firebird.msg); "" if none.
QString SystemFirebirdDir();

// Makes configDir a Firebird configuration folder in SuperClassic mode (idempotent) and sets
// FIREBIRD to it unless the environment already names one. Must run before the first database
// call of the process. Returns false when the folder could not be made.
bool PrepareEmbeddedEngine(const QString &configDir);

// The configuration folder in use (the FIREBIRD variable), for child processes such as gbak.
QString ConfigDir();

// What every program of an installation does first, before its first database call: the database
// credentials are read from the program folder's settings file, and the embedded engine runs
// from the folder's "firebird" configuration folder.
void PrepareProgramFolder(const QString &programFolder);

} // namespace fbenv
