#pragma once
// Finding a file whose name an older installation wrote in another case. Linux names are
// case-sensitive, but the files the older organiser program and the Windows desktop program left
// behind ("MASTER.DBF", "Db.fdb", "Items.lab") are named in one spelling only.
#include <QString>

// The path of the file called name in folder (a folder value, with or without its trailing "/"):
// the name as given when it exists, else the first entry of the folder whose name matches without
// regard to case (in sorted order, so the answer does not depend on the file system). "" when none.
QString FindFileNoCase(const QString &folder, const QString &name);
