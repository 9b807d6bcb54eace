#pragma once
// The one record editor of the desktop program, "Edit Item". It has no field controls of its own:
// when shown it lays out a label and a value control for every column of the row it is given (and
// of a second row, the item's copy), page after page, or as a hand-made layout file says. The same
// editor thus edits an item with its copy, a copy alone, rows of the new-items and lost-items
// tables and loan, fine and reservation rows, and adds items and copies. Callers drive it only
// through the public fields below, set before exec and read back afterwards; the window registry's
// opener (items/registerwindows.h) does that for callers in other libraries.
//
// The file holds the window, its modes and the picture and file buttons; the control builder, the
// refill and resizing are editnewlibform_builder.cpp; saving, barcodes and walking the caller's
// grid are editnewlibform_save.cpp.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

#include "items/model/singleitemlookup.h"

class ClientDataSet;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QWidget;
class TDropDownListClass;

class TEditNewLibForm : public QDialog, public SingleItemLookupHost {
    Q_OBJECT
public:
    explicit TEditNewLibForm(QWidget *owner = nullptr);
    ~TEditNewLibForm() override;

    // ---- set by the caller before exec --------------------------------------------------
    ClientDataSet *ADataset = nullptr;     // the row edited; for a new record the table opened with ROWS 0
    ClientDataSet *ACopyDataset = nullptr; // the item's copy, laid out after the main columns
    ClientDataSet *GridDS = nullptr;       // the caller's grid ("Save && Next" walks it); none hides the walk
    QString GridKeyField;                  // its key column; "ID" when empty
    QStringList ReadOnlyFields;            // columns shown as plain text, never written
    TDropDownListClass *DropDownLists = nullptr;
    TDropDownListClass *CopyDropDownLists = nullptr;
    bool IsNewRecord = false;
    QString LastLibField;     // the main column after which a new page is forced
    QString LastLibFieldText; // appended to the captions of the pages that follow it
    QString DbName;           // the table; set when shown unless the row is a loan, fine or reservation
    bool IsLibDb = true;      // the main row is an item-table row (INVENTORY, INVENTORY_NEW, INVENTORY_LOST)
    bool IsLoansFinesOrReservationsDb = false;
    QString ATitle;           // the item title shown above a copy's fields
    QString Idno0;            // IDNO of the item new copies belong to

    // ---- read back after exec (with ADataset and ACopyDataset, which saving may replace) ----
    QString AddedKey; // GridKeyField of the record added last

    // A divider "=== aTitle ===" in front of the column at layout position ndx (main columns
    // first, then the copy's). Dividers are added in the order of their positions.
    void AddDivider(int ndx, const QString &aTitle);

    // Whether DbName and GridKeyField may be spliced into SQL text.
    bool SqlNamesArePlain() const;

    // ---- the laid-out columns -------------------------------------------------------------
    // The text of a column's control (main row first, then the copy) as saving writes it: the
    // date picker's, memo's, edit's or combo's text; a read-only column's label. "" when the
    // column is not laid out.
    QString GetFieldText(const QString &column) const;
    // Shows text in a column's control with the display rules of the builder; false when the
    // column is not laid out.
    bool SetFieldText(const QString &column, const QString &text);
    // Refills every control from the rows ADataset and ACopyDataset hold now, takes Barcode0 and
    // Title0 from them and reloads the picture: after the editor moved to another row.
    void ShowRow();

    // ---- picture (item tables, picture panel shown) ---------------------------------------
    // Loads the picture of the current row, looking in the cover and picture folders and, in
    // cover mode 1, fetching the cover by ISBN on a worker thread.
    void LoadPicture();
    // Shows a JPEG file and makes it PictureName; false (preview and name cleared) when it does
    // not exist or is no picture.
    bool ShowPicture(const QString &fileName);
    void ClearPicture();
    bool IsPictureFetching() const { return FetchRunning > 0; }

    // ---- controls -------------------------------------------------------------------------
    QTabWidget *UpperPages;      // "Auto Catalog", "Maintenance", "Copy Maintenance"
    QWidget *AutoCatalogTab;     // never shown: the web lookup below
    QWidget *MaintenanceTab;
    QPushButton *VerifyBarcodeBtn;  // "Verify Barcode"
    QPushButton *DefaultBarcodeBtn; // "Set Default Barcode"
    QLabel *HintLabel;              // "To create a default barcode leave it BLANK."
    QLabel *MoveHintLabel;          // "It will be created  after you MOVE item(s) to main table."
    QCheckBox *PrintCB;             // "Print Marker"
    QCheckBox *PrintCopyCB;         // "Print Copy Marker", shown as "Print Item Marker"
    QPushButton *Link1Btn;          // "Select File (LINK1)"
    QPushButton *Link2Btn;
    QWidget *QtyPanel;              // "Total Count :", never shown
    QCheckBox *ConsumableCB;        // "Is Consumable", never shown
    QWidget *CopyMaintenanceTab;    // "Copy Maintenance", shown as "Item Maintenance"
    QLabel *TitleLabel;             // the item title (blue)
    QLabel *CopiesLabel;            // "Number Of Copies :", shown as "Number Of Items :"
    QSpinBox *CopiesEd;             // how many copies to add, from 1
    QPushButton *DefaultBarcodeBtn2;
    QPushButton *VerifyBarcodeBtn2;
    QCheckBox *PrintCopyCB2;
    QPushButton *Link1Btn2;
    QPushButton *Link2Btn2;
    QLabel *HintLabel2;
    QWidget *QtyPanel2;
    QCheckBox *ConsumableCB2;

    QPushButton *SaveBtn;  // "Save && Close"
    QPushButton *CloseBtn; // "Close"
    QPushButton *NextBtn;  // "Save && Next"
    QPushButton *PrevBtn;  // "Save && Prev."
    QCheckBox *ClearFormCB; // "Clear Form"

    QTabWidget *PageControl1; // the pages of field controls
    QWidget *PicturePanel;
    QLabel *PictureImg;
    QPushButton *BitBtn4; // "Select Picture"
    QPushButton *BitBtn3; // "Clear Picture"
    QPushButton *BitBtn5; // "Select File"
    QStatusBar *StatusBar1;

    // ---- the web lookup of the "Auto Catalog" tab (editnewlibform_lookup.cpp) ------------------
    // A found record fills the laid-out columns (main row first, then the copy) through the field
    // mapping; then the item's cover is shown. The tab is never shown, so no user starts it.
    QLabel *IsbnLbl = nullptr;         // "ISBN, LCCN, UPC, ... :"
    QLineEdit *IsbnEd = nullptr;
    QComboBox *SiteCB = nullptr;       // "Search Web Site"
    QPushButton *WebSearchBtn = nullptr; // "Web Search"; "Stop" while a search runs
    QProgressBar *Animate1 = nullptr;
    TSingleItemLookup Lookup{*this};
    void WebSearchBtnClick();
    void SiteCBChange();

    void SetLookupStatus(const QString &text) override;
    void SetLookupBusy(bool busy) override;
    QStringList LookupFieldNames() const override;
    QString LookupFieldText(const QString &name) const override;
    void SetLookupFieldText(const QString &name, const QString &text) override;
    // The cover of the looked-up item (cover mode 4: the picture is cleared).
    void LookupFollowUp(const TScript &script) override;

    // ---- the builder's lists and roles ------------------------------------------------------
    QList<QWidget *> EditLst;     // value controls in layout order: main columns, then the copy's
    QStringList FilledTexts;      // their texts as last filled from the rows or saved
    QStringList DataFields;       // main columns laid out
    QStringList CopyDataFields;   // copy columns laid out
    QStringList Tabs;             // tab captions of the layout file
    QList<int> TabLimits;         // per tab, the row position of its last column
    QList<std::pair<int, QString>> DividerLst; // layout position and title
    QList<QLabel *> DividerLabels;
    QList<QScrollArea *> ScrollBoxes; // one per page, in page order
    QLineEdit *BarcodeEd = nullptr;
    int BarcodePg = 0;
    QLineEdit *TitleEd = nullptr;
    QLineEdit *Link1Ed = nullptr;
    QLineEdit *Link2Ed = nullptr;
    QWidget *LastFocusedEdit = nullptr; // where "Select File" writes

    QString Barcode0;
    QString Title0;
    QString PictureName;
    // The user chose or cleared the picture since the row was shown. A row whose picture file is
    // out of reach shows none; saving writes the picture column only after such a choice, so that
    // editing other columns keeps the stored name.
    bool PictureChanged = false;
    // Save state.
    bool WasError = false;
    int ErrorCnt = 0;
    int AddAction = 1;
    QString AddMarkerFld;

    // ---- handlers ---------------------------------------------------------------------------
    void FormShow();
    void FormResize();
    void FormActivate();
    void BitBtn4Click();      // "Select Picture"
    void BitBtn3Click();      // "Clear Picture"
    void BitBtn5Click();      // "Select File"
    void BitBtn5MouseEnter(); // remembers the control "Select File" writes into
    // Link1Btn "Select File (LINK1)" of the Maintenance tab.
    void Link1BtnClick();
    // Link2Btn "Select File (LINK2)" of the Maintenance tab.
    void Link2BtnClick();
    void PrintCBClick() {}     // the boxes are read when saving
    void PrintCopyCBClick() {}

    // Saving, barcodes and the walk through the caller's grid (editnewlibform_save.cpp).
    // Save: the save of "Save && Close" and "Save && Next"; true when the rows were written.
    bool Save();
    // Runs when the window is about to close with result r; false keeps it open.
    bool FormClose(int r);
    void NextBtnClick();
    void PrevBtnClick();
    void BitBtn13Click(); // "Verify Barcode"
    void BitBtn8Click();  // "Set Default Barcode"

    // The next key of generator ITEMS_GEN; -1 when it cannot be had.
    static int NextItemsKey();
    // How many copies (ITEMS rows) carry the barcode: one exact look-up, the value bound.
    static int CopiesWithBarcode(const QString &barcode);
    // Whether the barcode may be saved on the row shown: no copy may carry it, except, for an
    // existing row whose barcode is unchanged, the row itself. An empty barcode passes.
    bool BarcodePasses(const QString &barcode) const;
    // The title as the title column stores it: over 250 characters it is cut to 247 and "...".
    static QString StoredTitle(const QString &title);

    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One value control: which row and column it shows.
    struct EditColumn {
        bool copy = false;
        QString name;
    };

    // The lookup's controls on the "Auto Catalog" tab and its sites (editnewlibform_lookup.cpp).
    void BuildAutoCatalogTab();
    void LookupSetUp();
    // Fetches the cover file of isbn as cover mode 1 does, off the window thread, so the window
    // keeps answering; done runs on the window thread afterwards, current false when the editor
    // moved on to another picture meanwhile (or closed with the fetch's watcher).
    void FetchCover(const QString &isbn, const std::function<void(bool current)> &done);

    // Builder (editnewlibform_builder.cpp).
    void ReadLayoutFile();
    void BuildControls(bool copy);
    QWidget *MakeValueControl(ClientDataSet *ds, int column, bool copy, int &height);
    void AssignRoles(QWidget *control, const QString &name, bool copy);
    void OpenPendingPage();
    QString PageCaption() const;
    void RefillControls();
    QWidget *ControlOf(const QString &column) const;
    static void ShowControlValue(QWidget *w, ClientDataSet *ds, const QString &column);

    void TakeRowMarks();
    void TakeMarkerBoxes();

    // Saving (editnewlibform_save.cpp).
    bool CheckTitle();
    bool CheckBarcode();
    bool WriteRows();
    bool AddCopies();
    bool AddRecord();
    bool AddMainRow();
    bool AddCopyTo(const QString &idno);
    bool SaveExisting();
    void WriteControls(ClientDataSet *ds, bool copy);
    void DefaultBarcode(ClientDataSet *ds);
    void LogFailedSave();
    void Walk(bool prev);
    bool ReadGridRow();
    bool MaintenanceShown() const;
    bool ItemMaintenanceShown() const;
    void LinkBtnClick(QLineEdit *linkEd);
    void FillResult();

    QList<EditColumn> EditCols;
    // The item the duplicate-title check found first: a new copy of it takes its IDNO.
    QString ExistingIdno;
    bool Shown = false;
    // Layout state of the builder.
    int PageIndex = 0;
    int LeftPos = 8;
    int TopPos = 8;
    int ValueWidth = 0;
    int PageHeight = 0;
    int DividerCursor = 0;
    bool ForcedBreak = false;
    bool SuffixOn = false;
    bool PagePending = false;
    bool PageHasControls = false;
    // Cover downloads: a result for an older row (or none) is dropped.
    int PictureRequest = 0;
    int FetchRunning = 0;
};

// The open editor (null when none is open).
extern TEditNewLibForm *EditNewLibForm;
