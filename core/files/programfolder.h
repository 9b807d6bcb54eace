#pragma once
// Where a program of the installation keeps what it makes: "datadir.txt", the databases, the
// settings, backups, the engine's configuration folder, "dbauth.ini", logs. A build tree or an
// unpacked folder keeps them beside its programs, as it always did. An installed copy, known by
// its layout (a share/vestarel/ beside the programs' bin/, not by whether the folder can be
// written: root can write anywhere), keeps nothing beside its programs: its program folder is the
// user's data folder, $XDG_DATA_HOME/vestarel/. "--program-folder DIR" names another one.
#include <QString>
#include <QStringList>

// The folder of the files an installed copy ships for its programs (share/vestarel/ beside
// binDir's parent), or "" when binDir is not part of an installed layout.
QString InstalledShareFolder(const QString &binDir);

// The program folder of a program started from binDir: given when not empty, else the user's data
// folder for an installed copy, else binDir itself. A folder other than binDir is made when
// missing (the user's data folder readable by its owner alone) and receives the connection file
// template "db.ini" when it lacks one. Ends without "/".
QString ResolveProgramFolder(const QString &binDir, const QString &given = {});
