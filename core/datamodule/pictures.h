#pragma once
// Where the picture of a borrower or an item is found: a stored full path, a file name in the
// database's picture folder, or the barcode's ".jpg" there.
#include <QString>

// The file name of a stored path, at either separator ("D:\Old\anna.jpg" gives "anna.jpg").
QString StoredFileName(const QString &path);

// The full name of an existing picture file, or "". graphicDir ends with "/".
QString GetPictureFileLink(const QString &graphicDir, const QString &s0, const QString &barcode);
// The "file://" address of a borrower's picture; a stored path that no longer exists falls back
// to the file of the same name in the picture folder. "" when there is none.
QString GetPatronPictureLink(const QString &graphicDir, const QString &s0, const QString &barcode);

// The same in the picture folder of this process (gFolders.GraphicDir).
QString GetPictureFileLink(const QString &s0, const QString &barcode);
QString GetPatronPictureLink(const QString &s0, const QString &barcode);
