// The inventory window's panes that follow the current record and copy: the copies and loans
// under the grid, the barcode box, markers and labels of the right pane, the record view of the
// record with its copy, and the calibration certificate of the copy. Moving through the main grid
// refreshes them 100 ms after the last move (the base's GridTimer), moving through the copies the
// copy's own panes 300 ms after the last move, so that quick scrolling refreshes once.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/files/filelinks.h"
#include "core/files/folders.h"
#include "core/values/names.h"
#include "core/datamodule/recordview.h"
#include "core/widgets/filedialogs.h"
#include "core/widgets/shell.h"
#include "core/widgets/unicodewebbrowser.h"
#include "inventory/libform.h"
#include "tablewindow/picturepane.h"
#include "tablewindow/recordtools.h"
#include "tablewindow/recordviewpane.h"

namespace {

const QString kCertificateFilter = QStringLiteral(
    "PDF Files|*.pdf|HTML Files|*.html|HTM Files|*.htm|DOC Files|*.doc|DOCX Files|*.docx|TXT Files|*.txt|All Files|*.*");
const QString kCertificateColumn = QStringLiteral("CERTIFICATELINK");

QString CopyText(ClientDataSet &ds, const QString &field)
{
    if (!ds.Active() || ds.IsEmpty() || ds.Eof())
        return {};
    const Field f = ds.FindField(field);
    return f.IsValid() ? f.AsString() : QString();
}

} // namespace

void TLibForm::BuildSidePanes()
{
    CopyGridTimer = new QTimer(this);
    CopyGridTimer->setObjectName(QStringLiteral("CopyGridTimer"));
    CopyGridTimer->setSingleShot(true);
    CopyGridTimer->setInterval(300);
    connect(CopyGridTimer, &QTimer::timeout, this, [this] { CopyGridTimerTimer(); });

    // The record view shows the record with its copy; its local-file links open on the desktop.
    connect(ViewTemplateCB, &QComboBox::activated, this, [this] { RefreshRecordView(); });
    UnicodeWebBrowser->SetLinkHandler(&TRecordViewPane::OpenLocalFileLink);

    CaliCertPanel = new QFrame(this);
    CaliCertPanel->setObjectName(QStringLiteral("CaliCertPanel"));
    CaliCertPanel->setFocusPolicy(Qt::StrongFocus);
    auto *box = new QVBoxLayout(CaliCertPanel);
    box->addWidget(new QLabel(QStringLiteral("Calibration Certificate :")));
    Link1Btn = new QPushButton(QStringLiteral("Select File"));
    Link1Btn->setObjectName(QStringLiteral("Link1Btn"));
    Link1Btn->setAutoDefault(false);
    box->addWidget(Link1Btn);
    Link1Img = new QLabel;
    Link1Img->setObjectName(QStringLiteral("Link1Img"));
    Link1Img->setFixedSize(100, 100);
    Link1Img->setFrameShape(QFrame::Box);
    Link1Img->setAlignment(Qt::AlignCenter);
    Link1Img->installEventFilter(this);
    box->addWidget(Link1Img);
    box->addStretch();
    if (QVBoxLayout *tab = SideTabLayout(QLatin1String(libtabkeys::Calibration)))
        tab->addWidget(CaliCertPanel);
    CaliCertPanel->hide();
    connect(Link1Btn, &QPushButton::clicked, this, [this] { Link1BtnClick(); });
}

bool TLibForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Link1Img && event->type() == QEvent::MouseButtonDblClick) {
        Link1ImgDblClick();
        return true;
    }
    return TTableWindow::eventFilter(watched, event);
}

bool TLibForm::CertificateInUse() const { return DM->UseCalibration && DM->UseItemLinks(); }

void TLibForm::SidePanes(bool hasRow)
{
    sidePanesRan_ = true;
    {
        const QScopedValueRollback<bool> locked(ViewLocked, true);
        if (CertificateInUse()) {
            I_Link1.clear();
            Link1Img->clear();
        }
        // Without a row both fills empty their panes and set their counters to 0/0.
        FillCopiesGrid();
        FillLoansPane();
        if (!hasRow)
            EnableCopyButtons();
        RefreshSidePanes();
    }
    RefreshRecordView();
}

void TLibForm::CopiesAfterScroll()
{
    if (inCopiesScroll_)
        return;
    inCopiesScroll_ = true;
    ClientDataSet &copies = DM->ClientDataSet4;
    const int count = copies.Active() ? copies.RecordCount() : 0;
    SetCopiesCounter(count > 0 ? copies.RecNo() : 0, count);
    EnableCopyButtons();
    // The copy's own panes wait until the moving stops (at once the first time).
    if (!copyTimerRan_)
        CopyGridTimerTimer();
    else
        CopyGridTimer->start();
    RefreshSidePanes();
    if (!ViewLocked && sidePanesRan_ && !RefreshSuspended())
        RefreshRecordView();
    inCopiesScroll_ = false;
}

void TLibForm::CopyGridTimerTimer()
{
    CopyGridTimer->stop();
    copyTimerRan_ = true;
    const QScopedValueRollback<bool> locked(ViewLocked, true);
    RefreshSidePanes();
    ClientDataSet &copies = DM->ClientDataSet4;
    const int count = copies.Active() ? copies.RecordCount() : 0;
    SetCopiesCounter(count > 0 ? copies.RecNo() : 0, count);
    if (CertificateInUse()) {
        I_Link1 = CopyText(copies, kCertificateColumn);
        ShowCertificateLink();
    }
}

void TLibForm::RefreshSidePanes()
{
    // A bulk date change of the Maintenance tab walks the copies: the panes wait for its end.
    if (BulkDatesRunning)
        return;
    ShowServiceDates();
    ClientDataSet &copies = DM->ClientDataSet4;
    const QString barcode = CopyText(copies, DM->ItemBarcodeField);
    auto *tools = Module<TRecordTools>();
    if (!inPrintItemClick_) {
        const bool copy = !CurrentCopyId().isEmpty();
        if (tools) {
            const QSignalBlocker quiet(tools->Edit1);
            tools->Edit1->setText(copy ? barcode : QString());
        }
        const QSignalBlocker quiet(PrintItemCB);
        PrintItemCB->setChecked(copy && CopyText(copies, QLatin1String(names::PrintItem)) == QLatin1String("Y"));
    }
    const bool row = !CurrentIdno().isEmpty();
    const QString title = row ? CurrentValue(DM->LibTitleField) : QString();
    // The service tabs repeat the two, so that a date is never set on the wrong copy.
    for (TServicePane *pane : {&MaintPane, &CaliPane}) {
        if (pane->TitleLbl) {
            pane->TitleLbl->setText(title);
            pane->BarcodeLbl->setText(row ? barcode : QString());
        }
    }
    if (!tools)
        return;
    tools->TitleLbl->setText(title);
    tools->BarcodeLbl->setText(row ? barcode : QString());
}

void TLibForm::RefreshRecordView()
{
    if (ViewLocked)
        return;
    ++recordViewBuilds_;
    const QString idno = CurrentIdno();
    ClientDataSet &record = DM->ClientDataSet3;
    if (!idno.isEmpty()) {
        try {
            DM->ExecQuery3(QStringLiteral("SELECT * FROM INVENTORY WHERE IDNO=?"), {idno});
            // The current copy, else every copy of the record.
            viewCopies_.Close();
            viewCopies_.SetConnection(&DM->SQLConnection1);
            const QString id = CurrentCopyId();
            if (!id.isEmpty())
                viewCopies_.Open(QStringLiteral("SELECT * FROM ITEMS WHERE ID=?"), {id});
            else
                viewCopies_.Open(QStringLiteral("SELECT * FROM ITEMS WHERE IDNO=? ORDER BY ID"), {idno});
        } catch (const DbError &) {
            record.Close();
        }
    }
    if (idno.isEmpty() || !record.Active() || record.IsEmpty()) {
        UnicodeWebBrowser->NavigateToURL(QStringLiteral("about:blank"));
        NotifyRecordRead(false);
        FillQuickEditCopy();
        return;
    }
    QString imgUrl;
    if (const auto *pane = Module<TPicturePane>())
        if (const QString file = pane->LocalPictureFile(); !file.isEmpty())
            imgUrl = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    QString page;
    try {
        if (ViewTemplateCB->currentIndex() > 0)
            GetViewStrFromTemplateCopies1(page, record, viewCopies_,
                                          ViewDir + Settings.ViewName() + QLatin1Char('/') + ViewTemplateCB->currentText(),
                                          imgUrl, TRecordViewPane::kViewWidth);
        else
            GetDefaultViewStrCopies1(page, record, viewCopies_, imgUrl, TRecordViewPane::kViewWidth);
    } catch (const std::exception &) {
        page.clear(); // a template that cannot be read leaves the page empty
    }
    if (page.isEmpty())
        UnicodeWebBrowser->NavigateToURL(QStringLiteral("about:blank"));
    else
        UnicodeWebBrowser->LoadFromString(page, TextEncoding::Utf8);
    // Quick Edit and the picture follow the record just read, Quick Edit's copy rows the copy.
    NotifyRecordRead(true);
    FillQuickEditCopy();
}

// ---- the calibration certificate -----------------------------------------------------------------

void TLibForm::Link1BtnClick()
{
    const QString id = CurrentCopyId();
    if (id.isEmpty())
        return;
    const QString chosen = GetOpenFileName(this, QString(), DM->CertificatesFolder, kCertificateFilter);
    if (chosen.isEmpty())
        return;
    const QFileInfo file(chosen);
    if (file.isFile()) {
        I_Link1 = file.absoluteFilePath();
        DM->CertificatesFolder = file.absolutePath();
    } else {
        I_Link1.clear();
    }
    ShowCertificateLink();
    ClientDataSet &copies = DM->ClientDataSet4;
    if (copies.FieldIndex(kCertificateColumn) >= 0) {
        try {
            copies.Edit();
            copies.FieldByName(kCertificateColumn).SetAsString(I_Link1);
            copies.Post();
            if (copies.ApplyUpdates(0) != 0)
                copies.CancelUpdates();
        } catch (const DbError &e) {
            if (copies.GetState() != ClientDataSet::State::Browse)
                copies.Cancel();
            copies.CancelUpdates();
            SetStatus(e.Message());
        }
    }
    RefreshRecordView();
}

void TLibForm::ShowCertificateLink()
{
    Link1Img->clear();
    if (I_Link1.isEmpty())
        return;
    const QString picture = GetImageNameFromLink(I_Link1);
    if (picture.isEmpty() || !QFileInfo(picture).isFile())
        return;
    QImageReader reader(picture, "JPEG");
    const QImage image = reader.read();
    if (image.isNull())
        return; // a picture that cannot be read is left out
    Link1Img->setPixmap(QPixmap::fromImage(image).scaled(Link1Img->size(), Qt::KeepAspectRatio));
}

void TLibForm::Link1ImgDblClick()
{
    if (!I_Link1.isEmpty() && QFileInfo(I_Link1).isFile())
        ShellOpenUrl(QUrl::fromLocalFile(I_Link1));
    CaliCertPanel->setFocus();
}
