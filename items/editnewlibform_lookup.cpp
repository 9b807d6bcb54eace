// The item editor's web lookup on its never-shown "Auto Catalog" tab: the controls, the fields a
// found record fills, and the cover that follows.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "core/db/clientdataset.h"
#include "core/net/coverimage.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "items/editnewlibform.h"

// Builds the web search controls and connects a lookup to the editor's own controls.
// BuildAutoCatalogTab() has to run before the other methods that touch these widgets. A click or a
// change of site first makes sure that Lookup is set up, then hands it the typed number or the
// chosen site. Column names and texts pass through the small methods that wrap the control list,
// and LookupFollowUp() then finds an ISBN and shows its cover, from disk or by a fetch.
void TEditNewLibForm::BuildAutoCatalogTab()
{
    IsbnLbl = new QLabel("ISBN, LCCN, UPC, ... :", AutoCatalogTab);
    IsbnLbl->setObjectName("IsbnLbl");
    IsbnEd = new QLineEdit(AutoCatalogTab);
    IsbnEd->setObjectName("IsbnEd");
    IsbnEd->setToolTip("Enter ISBN # to import book information from Internet");
    SiteCB = new QComboBox(AutoCatalogTab);
    SiteCB->setObjectName("SiteCB");
    SiteCB->setToolTip("Search Web Site");
    WebSearchBtn = new QPushButton("Web Search", AutoCatalogTab);
    WebSearchBtn->setObjectName("WebSearchBtn");
    // Push buttons in a dialog are auto-default, and Enter in an edit could otherwise start a
    // search.
    WebSearchBtn->setAutoDefault(false);
    Animate1 = new QProgressBar(AutoCatalogTab);
    Animate1->setObjectName("Animate1");
    Animate1->setRange(0, 0);
    Animate1->setTextVisible(false);
    Animate1->setFixedWidth(80);
    Animate1->hide();
    auto *row = new QHBoxLayout(AutoCatalogTab);
    row->addWidget(IsbnLbl);
    row->addWidget(IsbnEd, 1);
    row->addWidget(SiteCB, 1);
    row->addWidget(WebSearchBtn);
    row->addWidget(Animate1);
    connect(WebSearchBtn, &QPushButton::clicked, this, &TEditNewLibForm::WebSearchBtnClick);
    connect(SiteCB, &QComboBox::activated, this, &TEditNewLibForm::SiteCBChange);
}

void TEditNewLibForm::LookupSetUp()
{
    // Both handlers call this first; without the guard each call would add the sites to the box
    // again.
    if (!Lookup.SetupOnce())
        return;
    SiteCB->addItems(Lookup.Sites);
    IsbnLbl->setText(TSingleItemLookup::SearchLabel(Lookup.SearchBy));
}

void TEditNewLibForm::SiteCBChange()
{
    LookupSetUp();
    IsbnLbl->setText(Lookup.SelectSite(SiteCB->currentText()));
}

void TEditNewLibForm::WebSearchBtnClick()
{
    LookupSetUp();
    Lookup.SearchOrStop(IsbnEd->text());
}

void TEditNewLibForm::SetLookupStatus(const QString &text) { StatusBar1->showMessage(text); }

void TEditNewLibForm::SetLookupBusy(bool busy)
{
    WebSearchBtn->setText(busy ? "Stop" : "Web Search");
    Animate1->setVisible(busy);
    // Override cursors stack, so each busy call needs one matching idle call, or the wait cursor
    // stays.
    busy ? QApplication::setOverrideCursor(Qt::WaitCursor) : QApplication::restoreOverrideCursor();
}

// A name that both rows have is listed twice, and both times GetFieldText() and SetFieldText()
// reach the main row's control.
QStringList TEditNewLibForm::LookupFieldNames() const { return DataFields + CopyDataFields; }

QString TEditNewLibForm::LookupFieldText(const QString &name) const { return GetFieldText(name); }

void TEditNewLibForm::SetLookupFieldText(const QString &name, const QString &text) { SetFieldText(name, text); }

void TEditNewLibForm::LookupFollowUp(const TScript &)
{
    if (!DM)
        return;
    // Raised before the mode is tested, so a lookup that fetches no cover counts too.
    ++PictureRequest;
    if (DM->CoverImgMode == 4) {
        ClearPicture();
        return;
    }
    QString isbn = GetFieldText(DM->LibIsbnField);
    // The layout may have no control for the ISBN, so the row itself is asked next, and the
    // script's values last.
    if (isbn.isEmpty() && ADataset && ADataset->Active() && !DM->LibIsbnField.isEmpty() &&
        ADataset->FindField(DM->LibIsbnField).IsValid())
        isbn = ADataset->FindField(DM->LibIsbnField).AsString();
    if (isbn.isEmpty())
        isbn = Lookup.ScriptValue("isbn020");
    if (isbn.isEmpty())
        isbn = Lookup.ScriptValue("isbn13");
    // A value from a page names a cover file only when it has no folder parts.
    if (!IsSafeIsbnText(isbn) || CoverImgDir.isEmpty())
        return;
    // The parts are joined as they are, so CoverImgDir has to end with a separator.
    const QString cover = CoverImgDir + isbn + ".jpg";
    const int mode = DM->CoverImgMode;
    const QString pictureBefore = PictureName;
    // Mode 1 keeps the cover as the item's picture; mode 0 keeps no file, so the picture name
    // stays as it was and no path of a deleted file is saved.
    const auto show = [this, cover, mode, pictureBefore](bool fetched) {
        if (!ShowPicture(cover))
            return;
        if (mode == 1) {
            // SaveExisting() stores the picture name only when this flag is set.
            PictureChanged = true;
            SetFieldText(DM->ItemPictureField, cover);
        } else {
            PictureName = pictureBefore;
            // Only a file fetched just now is removed; a cover that was already on disk stays.
            if (fetched)
                QFile::remove(cover);
        }
    };
    if (QFileInfo(cover).isFile()) {
        show(false);
        return;
    }
    // The lambda holds copies of show, cover and mode, so it does not depend on this method's
    // locals. A result that is no longer current is not shown, and its file is kept only in mode
    // 1.
    FetchCover(isbn, [show, cover, mode](bool current) {
        if (current)
            show(true);
        else if (mode != 1)
            QFile::remove(cover);
    });
}
