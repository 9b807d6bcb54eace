#pragma once
// The picture of the current row in the right pane's "Miscellaneous" tab: the file its picture
// column names (a bare name in the cover folder, else in the picture folder), else, when the
// options say so (CoverImgMode 1), the cover of its ISBN from the cover folder, fetched from the
// web when missing. The fetch runs on a worker thread so that the window stays live; a cover that
// arrives after the current row has changed is not shown. Fed by the record view's read of the row.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include "tablewindow/tablemodule.h"

class QFrame;
class QLabel;

// Where a row's picture is looked for (the steps before any download).
struct TPictureLookup {
    QString Path; // the file to show; "" or a missing file for none
    QString Isbn; // the ISBN taken for a cover (CoverImgMode 1, no picture value); "" otherwise
};

TPictureLookup LookUpItemPicture(const QString &value, const QString &isbn, int coverImgMode,
                                 const QString &coverImgDir, const QString &graphicDir);

class TPicturePane : public QObject, public TTableModule {
    Q_OBJECT
public:
    explicit TPicturePane(TTableWindow &window) : TTableModule(window) {}

    QFrame *PicPanel = nullptr; // 150 by 150
    QLabel *Image1 = nullptr;   // 140 by 140, centred, proportions kept

    // The picture and ISBN columns of the table ("" for none); set from the options when the
    // window is shown (an instance may change them in ShowInstance).
    QString PictureField, IsbnField;

    // The picture shown; a null image when none is.
    QImage Picture() const { return picture_; }
    // Cover fetches still running (tests wait for them).
    int FetchesRunning() const { return int(pending_.size()); }
    // The existing local file of the current row's picture value (the record view shows it); ""
    // for none. Reads ClientDataSet3.
    QString LocalPictureFile() const;

    void ShowPicture();

    void Create() override;
    void Show() override;
    void RowMoved(bool hasRow) override;
    void RecordRead(bool hasRecord) override;

signals:
    // A fetch ended (shown or not).
    void CoverFetched();

private:
    void ShowFile(const QString &path);
    void Clear();
    void FetchCover(const QString &isbn);

    QImage picture_;
    int ticket_ = 0; // changes with every row; a fetch for an older one is not shown
    QHash<QString, int> pending_; // ISBN being fetched -> the row (ticket) that wants it last
};
