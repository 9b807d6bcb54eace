#pragma once
// The folders the web search server works in, laid out like the desktop program's from
// "datadir.txt", or, for a request that names a customer ("user"), under that customer's
// subfolder of the program folder. Each session keeps its own copy, so that one customer's
// request never moves another customer's session.
#include <QString>
#include <QStringList>

#include "core/files/folders.h"

// The folders at start: defaults under appDir, then "datadir.txt" (line 1 the database folder,
// line 2 the data folder). A line 1 in the network form naming this computer ("\\" + name + "\"
// + path) is reduced to the path. Without a database folder the default one is used and, when
// the computer name is known, datadir.tx$ receives the lines read and the network form of it.
Folders ServerStartFolders(const QString &appDir, const QString &computerName);

// The folders of a customer subfolder of appDir: settings folder customer + "/data/db/", data
// folder customer + "/data/", database folder customer + "/db/".
Folders CustomerFolders(const QString &appDir, const QString &customer, const QString &computerName);

// A customer name is accepted only as the plain name of a subfolder of the program folder that
// holds a database and its template ("db/db.fdb" and "db/blank.fdb", which every session opens):
// no separator, not "." or "..", no leading dot, no control characters, and none of the
// program's own folders ("db", "data", "backup", "restore", "firebird", compared without regard
// to case) nor one of the reserved names.
bool IsAcceptableCustomer(const QString &appDir, const QString &name, const QStringList &reserved = {});

// The subfolders of the program folder that the start folders use ("datadir.txt" may place the
// database or data folder there under any name): never a customer.
QStringList ReservedCustomerNames(const Folders &start);
