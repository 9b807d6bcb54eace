#pragma once
// Zips a settings folder and unpacks such a zip again, through libzip. A zip is only ever
// unpacked into a fresh folder after every entry has been checked, so that a bad or hostile zip
// cannot leave half a settings folder or write outside it.
#include <QString>
#include <QStringList>

// Writes the files and subfolders of folder into zipPath (replaced when present) with deflate
// compression and names relative to folder ("view/style.css"). Files whose name (without
// folder) is in skipNames are left out. Returns false, with a reason in *error, on any failure;
// a partial zip is removed then.
bool ZipFolder(const QString &folder, const QString &zipPath, const QStringList &skipNames = {},
               QString *error = nullptr);

// Extracts zipPath into folder, which must not exist yet (it is created). Entries whose name is
// absolute or contains ".." refuse the whole zip, as does any read error; entries whose file name
// is in skipNames are left out. On failure nothing remains of folder.
bool UnzipToNewFolder(const QString &zipPath, const QString &folder, const QStringList &skipNames = {},
                      QString *error = nullptr);
