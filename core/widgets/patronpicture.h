#pragma once
// Shows the picture of a borrower (or a kit) in an image label, found the way every window finds
// pictures: stored path, picture folder, or the barcode's ".jpg".
#include <QString>

class QLabel;

// Clears img when no file is found; a file that is not a JPEG picture throws std::runtime_error.
void SetPatronPicture(const QString &graphicDir, const QString &fName, const QString &barcode, QLabel *img);
// The same in the picture folder of this process (gFolders.GraphicDir).
void SetPatronPicture(const QString &fName, const QString &barcode, QLabel *img);
