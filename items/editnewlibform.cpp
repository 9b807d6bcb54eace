/*
 * Builds the record editor's fixed widgets, fits them to the kind of row the caller supplied, and
 * runs the picture and file buttons. The constructor only creates and connects widgets; the first
 * show event runs FormShow, which reads the caller's fields, picks the table, has the builder lay
 * out the field controls and then applies the mode. The datasets, IsLibDb, IsNewRecord and the
 * other caller fields must therefore be set before the window is shown. FormShow ends by storing
 * the control texts in FilledTexts, and done compares against them before it lets the window
 * close. The picture code shares PictureRequest, a counter that makes a cover download outdated
 * once another picture is wanted.
 */
#include "items/editnewlibform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/db/clientdataset.h"
#include "core/net/coverimage.h"
#include "core/datamodule/datamod.h"
#include "core/files/filelinks.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/datamodule/pictures.h"
#include "core/values/sqlutil.h"
#include "core/widgets/application.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/closequestion.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/fieldcontrols.h"
#include "core/widgets/filedialogs.h"
#include "core/widgets/formsettings.h"
#include "core/widgets/tabfit.h"

TEditNewLibForm *EditNewLibForm = nullptr;

namespace {

const char *const kFileFilter =
    "PDF Files|*.pdf|HTML Files|*.html|HTM Files|*.htm|DOC Files|*.doc|DOCX Files|*.docx|TXT Files|*.txt|All Files|*.*";
const char *const kPictureFilter = "JPEG Files|*.jpg";

// The text of a column in the dataset's current row; "" without such a column or row.
QString RowText(ClientDataSet *ds, const QString &column)
{
    if (!ds || !ds->Active() || column.isEmpty())
        return {};
    const Field f = ds->FindField(column);
    return f.IsValid() ? f.AsString() : QString();
}

// Unlike RowText, whose "" can also mean an empty value, this tells whether the column exists; it
// needs no current row.
bool HasColumn(ClientDataSet *ds, const QString &column)
{
    return ds && ds->Active() && !column.isEmpty() && ds->FieldIndex(column) >= 0;
}

QPushButton *EditLibButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter typed in a field
    // would then press one of them, possibly saving or closing.
    b->setAutoDefault(false);
    return b;
}

QCheckBox *CheckBox(const QString &text, const QString &name, QWidget *parent)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

QLabel *Label(const QString &text, const QString &name, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    // Titles from the database are shown in such labels. With Qt's automatic format, a title
    // containing something like "<b>" would be rendered as markup instead of shown as stored.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The quantity panel and consumable box of a maintenance tab: the data module never switches them
// on, so they stay hidden.
QWidget *HiddenQuantity(const QString &suffix, QWidget *parent, QCheckBox *&consumable)
{
    // The check box is handed back through the reference and is a child of the tab, not of this
    // panel, so hiding the panel does not hide it and it needs its own hide().
    auto *panel = new QWidget(parent);
    panel->setObjectName("QtyPanel" + suffix);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Label("Total Count :", "QtyLabel" + suffix, panel));
    auto *qty = new QSpinBox(panel);
    qty->setObjectName("QtyEd" + suffix);
    row->addWidget(qty);
    panel->hide();
    consumable = CheckBox("Is Consumable", "ConsumableCB" + suffix, parent);
    consumable->hide();
    return panel;
}

} // namespace

TEditNewLibForm::TEditNewLibForm(QWidget *owner) : QDialog(owner)
{
    EditNewLibForm = this;
    setObjectName("EditNewLibForm");
    setWindowTitle("Edit Item");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    AddMarkerFld = DM ? DM->LibTitleField : QString();

    // ---- upper panel ----
    UpperPages = new QTabWidget(this);
    UpperPages->setObjectName("UpperPages");
    AutoCatalogTab = new QWidget;
    AutoCatalogTab->setObjectName("AutoCatalogTab");
    UpperPages->addTab(AutoCatalogTab, "Auto Catalog");
    // Index 0 is this tab because it was added first. Its page is still built, since the web
    // lookup's controls live on it.
    UpperPages->setTabVisible(0, false);
    BuildAutoCatalogTab();

    MaintenanceTab = new QWidget;
    MaintenanceTab->setObjectName("MaintenanceTab");
    VerifyBarcodeBtn = EditLibButton("Verify Barcode", "BitBtn13", MaintenanceTab);
    DefaultBarcodeBtn = EditLibButton("Set Default Barcode", "BitBtn8", MaintenanceTab);
    PrintCB = CheckBox("Print Marker", "PrintCB", MaintenanceTab);
    PrintCopyCB = CheckBox("Print Copy Marker", "PrintCopyCB", MaintenanceTab);
    Link1Btn = EditLibButton("Select File (LINK1)", "Link1Btn", MaintenanceTab);
    Link2Btn = EditLibButton("Select File (LINK2)", "Link2Btn", MaintenanceTab);
    Link1Btn->hide();
    Link2Btn->hide();
    HintLabel = Label("To create a default barcode leave it BLANK.", "HintLabel", MaintenanceTab);
    HintLabel->hide();
    MoveHintLabel = Label("It will be created  after you MOVE item(s) to main table.", "MoveHintLabel", MaintenanceTab);
    QtyPanel = HiddenQuantity("", MaintenanceTab, ConsumableCB);
    {
        auto *col = new QVBoxLayout(MaintenanceTab);
        auto *row = new QHBoxLayout;
        // Hidden widgets take no room in a box layout, so the link buttons and the quantity
        // controls can stay in the row without leaving gaps.
        for (QWidget *w : std::initializer_list<QWidget *>{VerifyBarcodeBtn, DefaultBarcodeBtn, PrintCB, PrintCopyCB,
                                                           Link1Btn, Link2Btn, QtyPanel, ConsumableCB})
            row->addWidget(w);
        row->addStretch();
        col->addLayout(row);
        auto *hints = new QHBoxLayout;
        hints->addWidget(HintLabel);
        hints->addWidget(MoveHintLabel);
        hints->addStretch();
        col->addLayout(hints);
        col->addStretch();
    }
    UpperPages->addTab(MaintenanceTab, "Maintenance");

    CopyMaintenanceTab = new QWidget;
    CopyMaintenanceTab->setObjectName("CopyMaintenanceTab");
    TitleLabel = Label("Title", "TitleLabel", CopyMaintenanceTab);
    {
        QPalette pal = TitleLabel->palette();
        pal.setColor(QPalette::WindowText, Qt::blue);
        TitleLabel->setPalette(pal);
    }
    CopiesLabel = Label("Number Of Copies :", "CopiesLabel", CopyMaintenanceTab);
    CopiesEd = new QSpinBox(CopyMaintenanceTab);
    CopiesEd->setObjectName("CopiesEd");
    // The lower bound of 1 means the box cannot ask for zero copies.
    CopiesEd->setRange(1, 9999);
    CopiesEd->setValue(1);
    CopiesLabel->hide();
    CopiesEd->hide();
    DefaultBarcodeBtn2 = EditLibButton("Set Default Barcode", "BitBtn8b", CopyMaintenanceTab);
    VerifyBarcodeBtn2 = EditLibButton("Verify Barcode", "BitBtn13b", CopyMaintenanceTab);
    PrintCopyCB2 = CheckBox("Print Copy Marker", "PrintCopyCB2", CopyMaintenanceTab);
    Link1Btn2 = EditLibButton("Select File (LINK1)", "Link1Btn2", CopyMaintenanceTab);
    Link2Btn2 = EditLibButton("Select File (LINK2)", "Link2Btn2", CopyMaintenanceTab);
    Link1Btn2->hide();
    Link2Btn2->hide();
    HintLabel2 = Label("To create a default barcode leave it BLANK.", "HintLabel2", CopyMaintenanceTab);
    QtyPanel2 = HiddenQuantity("2", CopyMaintenanceTab, ConsumableCB2);
    {
        auto *col = new QVBoxLayout(CopyMaintenanceTab);
        col->addWidget(TitleLabel);
        auto *row = new QHBoxLayout;
        for (QWidget *w : std::initializer_list<QWidget *>{CopiesLabel, CopiesEd, DefaultBarcodeBtn2, VerifyBarcodeBtn2,
                                                           PrintCopyCB2, Link1Btn2, Link2Btn2, QtyPanel2, ConsumableCB2})
            row->addWidget(w);
        row->addStretch();
        col->addLayout(row);
        col->addWidget(HintLabel2);
        col->addStretch();
    }
    UpperPages->addTab(CopyMaintenanceTab, "Copy Maintenance");
    FitTabsToPageShown(UpperPages, 96);

    // ---- right panel ----
    SaveBtn = EditLibButton("Save && Close", "SaveBtn", this);
    CloseBtn = EditLibButton("Close", "CloseBtn", this);
    // In a button text "&&" stands for one visible ampersand; a single "&" would mark a shortcut
    // letter instead.
    NextBtn = EditLibButton("Save && Next", "NextBtn", this);
    PrevBtn = EditLibButton("Save && Prev.", "PrevBtn", this);
    ClearFormCB = CheckBox("Clear Form", "ClearFormCB", this);
    ClearFormCB->hide();

    // ---- centre: the pages of field controls ----
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    auto *first = new QScrollArea;
    first->setObjectName("ScrollBox1");
    // The first page exists before any field is laid out because FormShow takes the page height
    // from ScrollBoxes.first().
    first->setWidget(new QWidget);
    first->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PageControl1->addTab(first, "Page 1");
    ScrollBoxes << first;

    // ---- picture panel ----
    PicturePanel = new QWidget(this);
    PicturePanel->setObjectName("PicturePanel");
    PictureImg = new QLabel(PicturePanel);
    PictureImg->setObjectName("PictureImg");
    PictureImg->setFixedSize(160, 200);
    PictureImg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PictureImg->setAlignment(Qt::AlignCenter);
    BitBtn4 = EditLibButton("Select Picture", "BitBtn4", PicturePanel);
    BitBtn3 = EditLibButton("Clear Picture", "BitBtn3", PicturePanel);
    BitBtn5 = EditLibButton("Select File", "BitBtn5", PicturePanel);
    // The target of "Select File" has to be noted while the pointer enters the button, because the
    // click itself can move the focus away from the field.
    BitBtn5->installEventFilter(this);
    {
        auto *col = new QVBoxLayout(PicturePanel);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(PictureImg);
        col->addWidget(BitBtn4);
        col->addWidget(BitBtn3);
        col->addWidget(BitBtn5);
        col->addStretch();
    }
    PicturePanel->hide();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 0);
    main->addWidget(UpperPages);
    auto *middle = new QHBoxLayout;
    middle->addWidget(PageControl1, 1);
    auto *right = new QVBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{SaveBtn, CloseBtn, NextBtn, PrevBtn, ClearFormCB})
        right->addWidget(w);
    right->addSpacing(12);
    right->addWidget(PicturePanel);
    right->addStretch();
    middle->addLayout(right);
    main->addLayout(middle, 1);
    main->addWidget(StatusBar1);

    // Accept and reject both end in done(), which is the one place where closing can still be
    // refused.
    connect(SaveBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(NextBtn, &QPushButton::clicked, this, &TEditNewLibForm::NextBtnClick);
    connect(PrevBtn, &QPushButton::clicked, this, &TEditNewLibForm::PrevBtnClick);
    // The Maintenance and Item Maintenance tabs each have their own set of buttons; both sets
    // share one handler, and FormShow makes just one of the two tabs visible.
    for (QPushButton *b : {VerifyBarcodeBtn, VerifyBarcodeBtn2})
        connect(b, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn13Click);
    for (QPushButton *b : {DefaultBarcodeBtn, DefaultBarcodeBtn2})
        connect(b, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn8Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn4Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn3Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn5Click);
    for (QPushButton *b : {Link1Btn, Link1Btn2})
        connect(b, &QPushButton::clicked, this, &TEditNewLibForm::Link1BtnClick);
    for (QPushButton *b : {Link2Btn, Link2Btn2})
        connect(b, &QPushButton::clicked, this, &TEditNewLibForm::Link2BtnClick);
    connect(PrintCB, &QCheckBox::clicked, this, &TEditNewLibForm::PrintCBClick);
    for (QCheckBox *c : {PrintCopyCB, PrintCopyCB2})
        connect(c, &QCheckBox::clicked, this, &TEditNewLibForm::PrintCopyCBClick);

    resize(900, 640);
}

TEditNewLibForm::~TEditNewLibForm()
{
    // A later editor may have taken over the global pointer, and destroying this one must not
    // clear it then.
    if (EditNewLibForm == this)
        EditNewLibForm = nullptr;
}

void TEditNewLibForm::AddDivider(int ndx, const QString &aTitle)
{
    DividerLst.append({ndx, aTitle});
}

bool TEditNewLibForm::SqlNamesArePlain() const
{
    // Table and column names cannot be bound as SQL values, so they are checked before being put
    // into the text. FormShow fills in a missing GridKeyField before it asks.
    return IsPlainIdentifier(DbName) && IsPlainIdentifier(GridKeyField);
}

void TEditNewLibForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, but a second FormShow would lay out the controls and
    // append the new row again. The flag is set first, so resizes during FormShow already reach
    // FormResize.
    if (!Shown) {
        Shown = true;
        FormShow();
    }
}

// The steps depend on their order: the row marks and page sizes come before the builder, the mode
// settings after it, and the snapshot of the control texts after everything that fills a control.
void TEditNewLibForm::FormShow()
{
    const bool hasCopy = ACopyDataset != nullptr;
    // 1. The table name.
    if (!IsLoansFinesOrReservationsDb) {
        // An item with its copy is INVENTORY and any row that is not an item-table row is ITEMS,
        // whatever DbName the caller set. Only an item without a copy keeps the caller's name.
        if (hasCopy || !IsLibDb) {
            DbName = IsLibDb ? names::Inventory : names::Items;
        } else {
            // An item row without a copy belongs to the new items unless the caller named another
            // table. With no copy row at hand, the marker boxes are hidden in both cases.
            if (DbName.isEmpty()) {
                DbName = names::InventoryNew;
                DefaultBarcodeBtn->hide();
            }
            PrintCB->hide();
            PrintCopyCB->hide();
        }
    }
    // 2. Captions: the windows call a copy an item.
    PrintCopyCB->setText("Print Item Marker");
    PrintCopyCB2->setText("Print Item Marker");
    CopiesLabel->setText("Number Of Items :");
    UpperPages->setTabText(UpperPages->indexOf(CopyMaintenanceTab), "Item Maintenance");
    // 3. The picture panel.
    PicturePanel->setVisible(DM && !DM->ItemPictureField.isEmpty() && IsLibDb);
    // 4.
    if (!ADataset && DM)
        ADataset = &DM->ClientDataSet1;
    // 5.
    TakeRowMarks();
    // 6. Layout state of the builder.
    layout()->activate();
    PageIndex = 0;
    LeftPos = 8;
    TopPos = 8;
    // The layout was activated just above so that these sizes are the real ones. A page control
    // 700 pixels wide leaves 508 for the values.
    ValueWidth = PageControl1->width() - 192;
    PageHeight = ScrollBoxes.first()->height();
    DividerCursor = 0;
    ForcedBreak = false;
    SuffixOn = false;
    PagePending = false;
    PageHasControls = false;
    // 7.
    SetFormFont(this, DM && DM->FontLarge);
    // 8., 9. The layout file, else every column in dataset order.
    ReadLayoutFile();
    // Only DataFields decides: once the layout file names main columns, the copy's columns are not
    // filled in from the dataset either.
    if (DataFields.isEmpty()) {
        if (ADataset && ADataset->Active())
            DataFields = ADataset->FieldNames();
        if (ACopyDataset && ACopyDataset->Active())
            CopyDataFields << ACopyDataset->FieldNames();
    }
    // 10.
    BuildControls(false);
    // The copy is built second because EditLst and the divider positions count the main columns
    // first.
    if (ACopyDataset && ACopyDataset->Active())
        BuildControls(true);

    // 11. Mode settings.
    if (IsNewRecord) {
        // A new record has no row before it to go back to. The empty rows are appended below only
        // after the controls were built from the datasets' columns.
        PrevBtn->hide();
        ClearFormCB->show();
        ClearFormCB->setChecked(true);
        if (ADataset && ADataset->Active())
            ADataset->Append();
        if (ACopyDataset && ACopyDataset->Active())
            ACopyDataset->Append();
        if (!IsLoansFinesOrReservationsDb && IsLibDb)
            setWindowTitle("Add Item");
        // A new item shows the hint about leaving the barcode blank in place of the default
        // barcode button, and its marker boxes start unticked but usable.
        if (IsLibDb) {
            DefaultBarcodeBtn->hide();
            HintLabel->show();
            for (QCheckBox *c : {PrintCB, PrintCopyCB}) {
                c->setChecked(false);
                c->setEnabled(true);
            }
        } else {
            // This branch adds copies alone: the number of copies can be chosen, and the hint
            // about automatic barcodes replaces the button.
            setWindowTitle("Add Item");
            HintLabel2->setText("If you leave the Barcode blank an automatic BARCODE will be created");
            DefaultBarcodeBtn2->hide();
            CopiesLabel->show();
            CopiesEd->show();
            PrintCopyCB2->setChecked(false);
            PrintCopyCB2->setEnabled(false);
            TitleLabel->setText(ATitle);
            // Whatever TakeRowMarks read earlier is not the barcode of the copy being added, so
            // both the remembered value and the box start empty.
            Barcode0.clear();
            if (BarcodeEd)
                BarcodeEd->clear();
        }
    } else {
        LoadPicture();
        TakeMarkerBoxes();
        // Loan, fine and reservation rows use none of the maintenance tabs, so the whole upper
        // panel goes.
        if (IsLoansFinesOrReservationsDb) {
            UpperPages->hide();
        } else if (!IsLibDb) {
            setWindowTitle("Edit Item");
            TitleLabel->setText(ATitle);
        }
    }

    // 12.
    UpperPages->setTabVisible(UpperPages->indexOf(MaintenanceTab), IsLibDb);
    // IsLibDb shows exactly one of the two maintenance tabs, and that one is then made current.
    UpperPages->setTabVisible(UpperPages->indexOf(CopyMaintenanceTab), !IsLibDb);
    UpperPages->setCurrentWidget(IsLibDb ? MaintenanceTab : CopyMaintenanceTab);
    // Without the caller's grid there is nothing to walk. This stands after the mode settings
    // because it must override the "Clear Form" box that a new record has just shown.
    if (!GridDS) {
        NextBtn->hide();
        PrevBtn->hide();
        ClearFormCB->hide();
    }
    // The default must be in place before SqlNamesArePlain tests the name further down.
    if (GridKeyField.isEmpty())
        GridKeyField = names::Id;
    // isHidden reads the label's own flag, not whether it is on screen right now. HintLabel is
    // shown only for a new item row, so this second hint appears just when an item is being added
    // to INVENTORY_NEW.
    MoveHintLabel->setVisible(DbName == names::InventoryNew && !HintLabel->isHidden());
    // Taken after the last step that fills or clears a control; any earlier, and closing an
    // untouched form would ask about unsaved changes.
    FilledTexts = FieldControlTexts(EditLst);
    // Walking the grid splices both names into its query.
    if (!SqlNamesArePlain()) {
        NextBtn->hide();
        PrevBtn->hide();
    }
    FormActivate();
}

// Barcode0 and Title0 of the rows shown, against which saving tells a changed barcode or title.
void TEditNewLibForm::TakeRowMarks()
{
    const QString barcodeField = DM ? DM->ItemBarcodeField : QString();
    // An item's barcode sits on its copy row, so it is read from ACopyDataset; a row that is not
    // an item-table row carries its own. An item without a copy leaves Barcode0 empty.
    Barcode0.clear();
    if (ACopyDataset && IsLibDb)
        Barcode0 = RowText(ACopyDataset, barcodeField);
    else if (!IsLibDb)
        Barcode0 = RowText(ADataset, barcodeField);
    Title0 = IsLibDb && DM ? RowText(ADataset, DM->LibTitleField) : QString();
}

// The print boxes of an existing record from its rows: on show, and after the walk moved to
// another row (whose markers saving would otherwise take from the row shown before).
void TEditNewLibForm::TakeMarkerBoxes()
{
    // The boxes of a new record are set by FormShow and must not be overwritten from its empty
    // row.
    if (IsNewRecord)
        return;
    if (ACopyDataset) {
        PrintCB->setEnabled(true);
        // Only "Y" ticks the box; an empty value or a missing column counts as no.
        PrintCB->setChecked(RowText(ADataset, names::Print) == "Y");
        PrintCopyCB->setEnabled(true);
        PrintCopyCB->setChecked(RowText(ACopyDataset, names::PrintItem) == "Y");
    }
    if (!IsLoansFinesOrReservationsDb && !IsLibDb) {
        PrintCopyCB2->setEnabled(true);
        PrintCopyCB2->setChecked(RowText(ADataset, names::PrintItem) == "Y");
    }
}

void TEditNewLibForm::ShowRow()
{
    TakeRowMarks();
    RefillControls();
    LoadPicture();
}

void TEditNewLibForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Resizes can arrive before the first show, when no field controls have been laid out yet.
    if (Shown)
        FormResize();
}

void TEditNewLibForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // This event comes both when the window gains and when it loses activation; only the gain
    // matters here.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TEditNewLibForm::FormActivate()
{
    // Only the selection is dropped; text and focus stay. A combo that is not editable has no line
    // edit, hence the second test.
    for (QWidget *w : std::as_const(EditLst)) {
        auto *cb = qobject_cast<QComboBox *>(w);
        if (cb && cb->lineEdit())
            cb->lineEdit()->deselect();
    }
}

bool TEditNewLibForm::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and still passed on, so the button keeps its normal hover
    // behaviour.
    if (watched == BitBtn5 && event->type() == QEvent::Enter)
        BitBtn5MouseEnter();
    return QDialog::eventFilter(watched, event);
}

void TEditNewLibForm::done(int r)
{
    // "Close", Escape and the close box: boxes changed since the row was shown are asked about;
    // saving them is "Save && Close", and a save refused keeps the form open.
    if (r != QDialog::Accepted && isVisible() && FieldControlTexts(EditLst) != FilledTexts &&
        !MaySaveAndClose(QStringLiteral("The item has changes that are not saved."), r))
        return;
    // The lookup is stopped before FormClose runs, so it stays stopped even when FormClose keeps
    // the window open.
    Lookup.Stop();
    if (!FormClose(r))
        return;
    // Filled after FormClose, because saving may replace the datasets and set AddedKey, and before
    // QDialog::done, which ends exec and lets the caller read the result.
    FillResult();
    QDialog::done(r);
}

// What the caller reads back: the added key, the datasets shown last and the keys of their rows.
void TEditNewLibForm::FillResult()
{
    TChildResult &result = ChildResultOf(this);
    result.AddedKey = AddedKey;
    result.ADataset = ADataset;
    result.ACopyDataset = ACopyDataset;
    result.RowKey = RowText(ADataset, GridKeyField);
    if (DbName == names::Inventory || DbName == names::Items)
        result.ItemKey = RowText(ADataset, names::Idno);
    // A separate copy row gives its own ID. When a copy is edited alone, the main row is the ITEMS
    // row, so its ID is the copy's key while its IDNO above is the item's. Other tables leave the
    // key empty.
    result.CopyKey = ACopyDataset ? RowText(ACopyDataset, names::Id)
                                  : (DbName == names::Items ? RowText(ADataset, names::Id) : QString());
}

// ---- picture ---------------------------------------------------------------------------------

namespace {

// A stored picture name as a file: a path that exists, else its file name (a path of an older
// installation may use either separator) in the cover folder, then in the picture folder.
QString PictureFileOf(const QString &stored)
{
    if (stored.isEmpty())
        return {};
    // Only a name with a folder part is tried as it stands; a bare name would be looked up in the
    // working directory. A missing "D:\old\a.jpg" goes on as "a.jpg" to the folders below.
    const bool hasFolder = stored.contains('/') || stored.contains('\\');
    if (hasFolder && QFileInfo(stored).isFile())
        return stored;
    const QString name = StoredFileName(stored);
    if (name.isEmpty() || name == "." || name == "..")
        return {};
    // The folder and the name are joined without a separator, so both folder values must end in
    // one. If both hold the file, the cover folder wins.
    for (const QString &dir : {CoverImgDir, DM ? DM->GraphicDir : QString()}) {
        if (!dir.isEmpty() && QFileInfo(dir + name).isFile())
            return dir + name;
    }
    return {};
}

} // namespace

void TEditNewLibForm::LoadPicture()
{
    // Counted up before any early return, so a download still running for the previous row is
    // dropped even when this row shows no picture.
    ++PictureRequest;
    // A choice made for the previous row must not cause this row's picture column to be written.
    PictureChanged = false;
    if (!IsLibDb || PicturePanel->isHidden() || !DM)
        return;
    if (IsNewRecord || !ADataset || !ADataset->Active() || ADataset->IsEmpty()) {
        ClearPicture();
        return;
    }
    QString name = RowText(ADataset, DM->ItemPictureField);
    const QString isbn = HasColumn(ADataset, DM->LibIsbnField) ? RowText(ADataset, DM->LibIsbnField) : QString();
    // An ISBN names a file in the cover folder only when it has no folder parts.
    const QString cover = IsSafeIsbnText(isbn) ? CoverImgDir + isbn + ".jpg" : QString();
    // The stored name comes first. In mode 1 an empty name falls back to the cover file already on
    // disk, and when no file is found either way, a usable ISBN starts a download. In the other
    // modes the picture stays empty.
    if (name.isEmpty() && DM->CoverImgMode == 1 && !cover.isEmpty() && QFileInfo(cover).isFile())
        name = cover;
    const QString file = PictureFileOf(name);
    if (file.isEmpty() && !cover.isEmpty() && DM->CoverImgMode == 1) {
        // The download may take seconds: the window stays usable, and a cover that arrives after
        // the editor moved on (or closed with its watcher) is dropped.
        ClearPicture();
        // A failed download needs no case of its own: the file is then missing and ShowPicture
        // clears the preview.
        FetchCover(isbn, [this, cover](bool current) {
            if (current)
                ShowPicture(cover);
        });
        return;
    }
    ShowPicture(file);
}

void TEditNewLibForm::FetchCover(const QString &isbn, const std::function<void(bool current)> &done)
{
    // The number is kept to recognise a late result: if it is 5 here and the user clears the
    // picture, PictureRequest becomes 6 and done gets false.
    const int request = PictureRequest;
    CoverImageSettings settings = CoverImageSettingsOf(*DM);
    settings.coverImgMode = 1;
    // As a child of the window the watcher is destroyed with it, so done is not called after
    // closing. The worker may still be running then, which is why it holds copies of the settings
    // and the ISBN and nothing of the window.
    auto *watcher = new QFutureWatcher<void>(this);
    // A counter and not a flag, because a download for an earlier row can still be running when
    // the next one starts.
    ++FetchRunning;
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, request, done] {
        --FetchRunning;
        watcher->deleteLater();
        done(request == PictureRequest);
    });
    // The future is set after the signal is connected, so that even a job that ends at once is
    // reported.
    watcher->setFuture(QtConcurrent::run(BlockingWorkThreads(), [settings, isbn] {
        try {
            GetCoverPageImgLink(settings, isbn);
        } catch (...) {
            // A cache file that cannot be written leaves the preview empty.
        }
    }));
}

bool TEditNewLibForm::ShowPicture(const QString &fileName)
{
    QImage image;
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile()) {
        QImageReader reader(fileName);
        image = reader.read();
    }
    // One test covers an empty name, a missing file and a file that cannot be decoded.
    if (image.isNull()) {
        ClearPicture();
        return false;
    }
    // The 4 pixels leave room for the frame: the 160 by 200 label offers 156 by 196, and a 400 by
    // 800 picture becomes 98 by 196.
    PictureImg->setPixmap(QPixmap::fromImage(image).scaled(PictureImg->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
    PictureName = fileName;
    return true;
}

void TEditNewLibForm::ClearPicture()
{
    // PictureChanged is left alone here, because this also runs when a row's file cannot be found;
    // only the picture buttons record a choice by the user.
    PictureImg->clear();
    PictureName.clear();
}

void TEditNewLibForm::BitBtn4Click()
{
    const QString path = GetOpenFileName(this, {}, DM ? DM->GraphicDir : QString(), kPictureFilter);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // Reached only once a file was picked, so cancelling the dialog lets a running cover download
    // still appear.
    ++PictureRequest;
    ShowPicture(path);
    PictureChanged = true;
}

void TEditNewLibForm::BitBtn3Click()
{
    // Without this, a cover still being fetched would reappear after the user cleared the picture.
    ++PictureRequest;
    ClearPicture();
    PictureChanged = true;
}

// ---- file buttons -----------------------------------------------------------------------------

void TEditNewLibForm::BitBtn5MouseEnter()
{
    // Starting from none keeps an old target from being reused: if the focus is not in a suitable
    // field now, the click asks for one.
    LastFocusedEdit = nullptr;
    QWidget *w = focusWidget();
    // An editable combo's own line edit holds the focus for it.
    if (w && !EditLst.contains(w) && w->parentWidget() && EditLst.contains(w->parentWidget()))
        w = w->parentWidget();
    if (!w || !EditLst.contains(w) || qobject_cast<TDatePicker *>(w))
        return;
    // Numeric, barcode and title boxes give no target, so a file path cannot land in them.
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        if (!IsNumericEdit(e) && e != BarcodeEd && e != TitleEd)
            LastFocusedEdit = e;
    } else if (qobject_cast<QComboBox *>(w) || qobject_cast<QPlainTextEdit *>(w)) {
        LastFocusedEdit = w;
    }
}

void TEditNewLibForm::BitBtn5Click()
{
    if (!LastFocusedEdit) {
        ShowMessage(MsgKind::Information, "Please, select edit control first!");
        return;
    }
    const QString path = GetOpenFileName(this, {}, {}, kFileFilter);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    const QString full = QFileInfo(path).absoluteFilePath();
    if (auto *e = qobject_cast<QLineEdit *>(LastFocusedEdit)) {
        e->setText(full);
    } else if (auto *cb = qobject_cast<QComboBox *>(LastFocusedEdit)) {
        if (cb->isEditable())
            cb->setEditText(full);
        else
            cb->setCurrentIndex(cb->findText(full));
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(LastFocusedEdit)) {
        // A memo keeps its text and gets the path as a new paragraph, while the other controls
        // have their text replaced.
        m->appendPlainText(full);
    }
}

// linkEd is null when the link column was not laid out. Cancelling keeps the old link, but a
// chosen path that is not an existing file empties the box.
void TEditNewLibForm::LinkBtnClick(QLineEdit *linkEd)
{
    if (!linkEd)
        return;
    const QString path = GetOpenFileName(this, {}, {}, kFileFilter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).isFile())
        linkEd->setText(FileLinkText(QFileInfo(path).absoluteFilePath(), AppDir));
    else
        linkEd->clear();
}

void TEditNewLibForm::Link1BtnClick()
{
    LinkBtnClick(Link1Ed);
}

void TEditNewLibForm::Link2BtnClick()
{
    LinkBtnClick(Link2Ed);
}
