#pragma once
// Where the Firebird engine finds its configuration. Several programs of one installation open
// the same embedded database file at once (the desktop program, the web search server, the
// transfer tool, gbak); Firebird's default server mode allows one process per file, so every
// program points FIREBIRD at a folder whose firebird.conf selects SuperClassic and which links
// to the system's plugins, character sets and messages.
#include <QProcessEnvironment>
#include <QString>

namespace fbenv {

// Folder of the system's Firebird 3 installation (plugins, intl, firebird.msg); "" if none.
QString SystemFirebirdDir();

// Makes configDir a Firebird configuration folder in SuperClassic mode (idempotent) and sets
// FIREBIRD to it, whatever FIREBIRD the environment held; a process that has already named its
// folder keeps that one. Must run before the first database call of the process. Returns false
// when the folder could not be made.
bool PrepareEmbeddedEngine(const QString &configDir);

// The configuration folder in use (the FIREBIRD variable), for child processes such as gbak.
QString ConfigDir();

// The engine's DeadlockTimeout in the configuration the programs write: how long a program waits
// for a lock held by a process that died before the lock is freed.
inline constexpr int kDeadlockTimeoutSeconds = 2;

// The library that makes the engine's process-shared mutexes robust in this process
// (core/values/robustmutex.h), "" when it is not in effect. PrepareEmbeddedEngine links it into
// the configuration folder, where a tool of one's own preloads it.
QString MutexLibrary();

// What a child process that runs the engine on this process's files needs in its environment:
// the configuration folder, the lock folder and the preloaded mutex library. The loader splits
// LD_PRELOAD at blanks and colons, so a library whose path has one is named by a descriptor of
// this process that the child must keep open (EngineDescriptor).
void ShareEngineEnvironment(QProcessEnvironment &env);
// The descriptor a child with that environment keeps open (StartsWithDefaultSignals), -1 for none.
int EngineDescriptor();

// The engine keeps the lock table of an open file in its lock folder, read once when the engine
// starts. Processes that open one file with two lock folders do not see each other's locks: the
// engine lets both write, and one's committed changes are lost to the other's. So the lock folder
// follows the database folder, not the machine: a folder beside the databases, shared by every
// user and program that opens them, and a process opens embedded only files of the one database
// folder it started for.
inline constexpr const char *kLockFolderName = "firebird-lock";

// The lock folder of the databases in databaseFolder (a local folder): its "firebird-lock", as
// the link there resolves when it is one.
QString LockFolderOf(const QString &databaseFolder);

// Sets this process's lock folder before the engine starts: the lock folder of databaseFolder
// when it is a local folder (made when missing, with the database folder's group and its owner's
// and group's rights, so that the users who share the folder share its lock table), else "lock"
// in the engine's configuration folder configDir, for private files only. gbak gets the same.
void PrepareLockFolder(const QString &databaseFolder, const QString &configDir);

// The lock folder this process set, "" when it set none (the engine's default then).
QString LockFolder();

// Refuses (throws DbError) to open location embedded when it is a local file whose database
// folder has another lock folder than this process: another program may hold it open with that
// one. Nothing is refused in a process that set no lock folder.
void CheckLockFolder(const QString &location);

// Makes databaseFolder's lock folder a link to this process's, when it has none yet, so that a
// database folder this process serves beside its own shares its lock table. False when the
// folder has a lock folder of its own that is not this process's.
bool ShareLockFolder(const QString &databaseFolder);
// The same with lockFolder (an existing folder) in place of this process's: a process whose
// engine was given its lock folder otherwise (FIREBIRD_LOCK) lets the programs it starts on
// databaseFolder share its lock table.
bool ShareLockFolder(const QString &databaseFolder, const QString &lockFolder);

// What every program of an installation does first, before its first database call: the database
// credentials are read from the program folder's settings file, the embedded engine runs from
// the folder's "firebird" configuration folder, and its lock folder follows databaseFolder (the
// program folder's database folder, line 1 of its "datadir.txt", when empty).
void PrepareProgramFolder(const QString &programFolder, const QString &databaseFolder = {});

} // namespace fbenv
