/*
 * Finds the picture file of the current row and shows it scaled in a small pane. RecordRead gives
 * each row read a new ticket and calls ShowPicture, which either shows a local file or starts a
 * cover fetch on a worker thread. When the fetch ends, control returns to the pane's thread, and
 * the cover is shown only if the ticket noted in pending_ is still the current one.
 */
#include "tablewindow/picturepane.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QThread>
#include <memory>

#include "core/db/clientdataset.h"
#include "core/net/coverimage.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/datamodule/pictures.h"
#include "tablewindow/tablewindow.h"

namespace {

bool IsFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo fi(path);
    return fi.exists() && fi.isFile();
}

// Looks for both separators, since a stored path may have been written with either.
bool HasFolder(const QString &s) { return s.contains(QLatin1Char('/')) || s.contains(QLatin1Char('\\')); }

// Gives "" for a missing column, a closed or empty dataset, and a value of blanks alone, so
// callers need to test only for empty text.
QString FieldText(const QString &field)
{
    ClientDataSet &row = DM->ClientDataSet3;
    if (field.isEmpty() || !row.Active() || row.IsEmpty())
        return {};
    const Field f = row.FindField(field);
    return f.IsValid() ? f.AsString().trimmed() : QString();
}

} // namespace

// Works out a path but does not promise that the file exists; callers check it. The folders are
// joined to names as they stand, so they must end with a separator. For "drill.jpg" the result is
// the cover folder's file if there is one, otherwise the picture folder's path, unchecked.
TPictureLookup LookUpItemPicture(const QString &value, const QString &isbn, int coverImgMode,
                                 const QString &coverImgDir, const QString &graphicDir)
{
    TPictureLookup found;
    QString p = value;
    // The ISBN becomes part of a file name, so it must pass IsSafeIsbnText first. One that fails
    // leaves found.Isbn empty, and then no fetch starts either.
    if (p.isEmpty() && coverImgMode == 1 && !isbn.isEmpty() && IsSafeIsbnText(isbn)) {
        found.Isbn = isbn;
        if (IsFile(coverImgDir + isbn + QStringLiteral(".jpg")))
            p = coverImgDir + isbn + QStringLiteral(".jpg");
    }
    if (!p.isEmpty() && !HasFolder(p)) {
        p = IsFile(coverImgDir + p) ? coverImgDir + p : graphicDir + p;
    } else if (!p.isEmpty() && !IsFile(p)) {
        // A path stored by another machine (D:\Old\drill.jpg): its file in the picture folder.
        const QString name = StoredFileName(p);
        // A name of ".." would lead out of the picture folder. If no file is found there, the
        // stored path stays unchanged.
        if (!name.isEmpty() && name != QLatin1String("..") && IsFile(graphicDir + name))
            p = graphicDir + name;
    }
    found.Path = p;
    return found;
}

void TPicturePane::Create()
{
    PicPanel = new QFrame(&W);
    PicPanel->setObjectName(QStringLiteral("PicPanel"));
    PicPanel->setFrameShape(QFrame::StyledPanel);
    PicPanel->setFixedSize(150, 150);
    Image1 = new QLabel(PicPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Leaves 5 pixels on every side: 5 + 140 + 5 = 150.
    Image1->setGeometry(5, 5, 140, 140);
    Image1->setAlignment(Qt::AlignCenter);
    if (QBoxLayout *place = W.Place(TPlace::SideMiscPicture))
        place->addWidget(PicPanel);
    else
        PicPanel->hide();
}

void TPicturePane::Show()
{
    const QString table = W.Settings.TableName;
    PictureField = DM->ItemPictureField.isEmpty() ? QString() : DM->GetFldName(table, DM->ItemPictureField);
    IsbnField = DM->LibIsbnField.isEmpty() ? QString() : DM->GetFldName(table, DM->LibIsbnField);
    Clear();
}

void TPicturePane::RowMoved(bool hasRow)
{
    // Only the loss of the row is handled here; a new row is shown when RecordRead arrives. The
    // new ticket keeps a cover still on its way from appearing in the empty pane.
    if (!hasRow) {
        ++ticket_;
        Clear();
    }
}

void TPicturePane::RecordRead(bool hasRecord)
{
    // Must come before ShowPicture, because FetchCover stores this ticket with the ISBN.
    ++ticket_;
    if (!hasRecord) {
        Clear();
        return;
    }
    ShowPicture();
}

QString TPicturePane::LocalPictureFile() const
{
    if (PictureField.isEmpty())
        return {};
    const QString value = FieldText(PictureField);
    if (value.isEmpty())
        return {};
    // Mode 0 and an empty ISBN leave covers out: only the row's own picture value counts.
    const TPictureLookup found = LookUpItemPicture(value, {}, 0, CoverImgDir, DM->GraphicDir);
    return IsFile(found.Path) ? found.Path : QString();
}

void TPicturePane::ShowPicture()
{
    // A table without a picture column leaves the pane as it is.
    if (PictureField.isEmpty())
        return;
    const TPictureLookup found = LookUpItemPicture(FieldText(PictureField), FieldText(IsbnField), DM->CoverImgMode,
                                                   CoverImgDir, DM->GraphicDir);
    if (!IsFile(found.Path) && !found.Isbn.isEmpty()) {
        Clear(); // the previous row's picture must not stand for this one meanwhile
        FetchCover(found.Isbn);
        return;
    }
    ShowFile(found.Path);
}

void TPicturePane::FetchCover(const QString &isbn)
{
    // A row shown again while its cover is on the way waits for the same fetch.
    const bool running = pending_.contains(isbn);
    // Suppose a fetch starts at ticket 4, and the user goes to another row (5) and back (6). The
    // entry becomes 6, no second thread starts, and the cover is shown on arrival. Had the user
    // stayed on the other row, 4 would not match 5.
    pending_[isbn] = ticket_;
    if (running)
        return;
    const QString cache = CoverImgDir + isbn + QStringLiteral(".jpg");
    // The fetch keeps what it gets in the cover folder; the options themselves stay untouched.
    CoverImageSettings settings = CoverImageSettingsOf(*DM);
    settings.coverImgMode = 1;
    // Settings and ISBN are captured by value, so the worker reads neither DM nor the pane.
    QThread *worker = QThread::create([settings, isbn] {
        try {
            GetCoverPageImgLink(settings, isbn);
        } catch (...) {
            // A cover folder that cannot be written leaves the picture empty.
        }
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // With the pane as context, the slot runs in the pane's thread and is dropped if the pane is
    // gone.
    connect(worker, &QThread::finished, this, [this, isbn, cache] {
        // take removes the entry whether or not the cover is shown, so a later visit can fetch
        // again. If no file arrived, ShowFile clears the pane.
        if (pending_.take(isbn) == ticket_)
            ShowFile(cache);
        emit CoverFetched();
    });
    worker->start();
}

void TPicturePane::ShowFile(const QString &path)
{
    QImage image;
    if (IsFile(path)) {
        QImageReader reader(path);
        // The format is judged by content, so a PNG stored under a .jpg name still loads.
        reader.setDecideFormatFromContent(true);
        image = reader.read(); // a file no reader knows leaves the image empty
    }
    if (image.isNull()) {
        Clear();
        return;
    }
    picture_ = image;
    // picture_ keeps the full size; only the label's copy is scaled, 600 by 300 becoming 140 by
    // 70.
    Image1->setPixmap(QPixmap::fromImage(image).scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TPicturePane::Clear()
{
    picture_ = QImage();
    Image1->clear();
}
