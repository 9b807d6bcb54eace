/*
 * Looks up a picture file and draws it scaled in a label; the short overload hands the process's
 * picture folder to the long one.
 */
#include "core/widgets/patronpicture.h"

#include "core/files/folders.h"
#include "core/datamodule/pictures.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <stdexcept>

void SetPatronPicture(const QString &graphicDir, const QString &fName, const QString &barcode, QLabel *img)
{
    if (!img)
        return;
    const QString path = GetPictureFileLink(graphicDir, fName, barcode);
    if (path.isEmpty()) {
        img->clear();
        return;
    }
    QImage picture;
    // The label is cleared before the throw, so an earlier picture does not stay beside the new
    // record.
    if (!picture.load(path, "JPEG")) {
        img->clear();
        throw std::runtime_error(QString("%1 is not a JPEG picture").arg(path).toStdString());
    }
    // Stretched into the control with its proportions kept.
    const QSize box = img->contentsRect().size();
    QPixmap pixmap = QPixmap::fromImage(picture);
    // A box of 0 or 1 pixel cannot be scaled into usefully, so the picture keeps its size.
    // Otherwise 300x600 in a 100x100 box becomes 50x100.
    if (box.width() > 1 && box.height() > 1)
        pixmap = pixmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    img->setPixmap(pixmap);
}

void SetPatronPicture(const QString &fName, const QString &barcode, QLabel *img)
{
    SetPatronPicture(gFolders.GraphicDir, fName, barcode, img);
}
