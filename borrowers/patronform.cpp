/*
 * Shows one borrower row in a dialog whose boxes are made at run time, from a layout file or else
 * from the dataset's own columns. The first show picks the table, builds the boxes and fills them.
 * From then on DataFields and EditLst run in parallel, so index i means the same column in both.
 * Saving checks the boxes, then copies them into ADataset; a new row is stored by a direct INSERT,
 * an edited one is posted. FilledTexts keeps the box texts as last filled or saved, and closing
 * compares against it to find unsaved typing.
 */
#include "borrowers/patronform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "activity/activitytabs.h"
#include "activity/payform.h"
#include "borrowers/model/patronlayout.h"
#include "core/datamodule/barcodekeys.h"
#include "core/files/layoutfile.h"
#include "core/datamodule/datamod.h"
#include "core/values/dates.h"
#include "core/db/dberror.h"
#include "core/datamodule/dropdownlist.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "core/values/money.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/files/textfile.h"
#include "core/db/transaction.h"
#include "core/widgets/beep.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/closequestion.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/dbeditgrid.h"
#include "core/widgets/fieldcontrols.h"
#include "core/widgets/filedialogs.h"
#include "core/widgets/formsettings.h"

namespace {

// Row heights include the gap below the box: a 21 pixel box sits in a 28 pixel row, a 60 pixel
// memo in a 68 pixel one.
constexpr int kRowHeight = 28;
constexpr int kMemoRowHeight = 68;
// Labels run from x = 8 to 150 and boxes start at 8 + 150 = 158, which leaves 8 pixels between
// them.
constexpr int kEditorOffset = 150;

QPushButton *Button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QLabel *Label(const QString &caption, const char *name, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

// A picture value holding no folder lies in the picture folder.
QString PicturePath(const QString &value)
{
    // An empty value must stay empty, or it would turn into the bare folder path. GraphicDir is
    // joined without a separator, so it has to end with one.
    if (value.isEmpty() || value.contains('/') || value.contains('\\'))
        return value;
    return DM->GraphicDir + value;
}

} // namespace

// Builds only the parts that are the same for every table. The borrower's own boxes wait for
// FormShow, because the dataset and the flags that choose the table are read there.
TPatronForm::TPatronForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("PatronForm");
    setWindowTitle("Edit Borrower");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(900, 600);

    // Top band: the barcode tools and the two check boxes.
    TopTabs = new QTabWidget(this);
    TopTabs->setObjectName("TopTabs");
    auto *maintenance = new QWidget(TopTabs);
    BitBtn13 = Button("Verify Barcode", "BitBtn13", maintenance);
    BitBtn8 = Button("Set Default Barcode", "BitBtn8", maintenance);
    CheckBox2 = new QCheckBox("Print Marker", maintenance);
    CheckBox2->setObjectName("CheckBox2");
    CheckBox1 = new QCheckBox("Suspended", maintenance);
    CheckBox1->setObjectName("CheckBox1");
    DefaultBarcodeHint = Label("To create a default barcode leave it BLANK.", "DefaultBarcodeHint", maintenance);
    MoveHint = Label("It will be created  after you MOVE item(s) to main table.", "MoveHint", maintenance);
    auto *band = new QGridLayout(maintenance);
    band->addWidget(BitBtn13, 0, 0);
    band->addWidget(BitBtn8, 1, 0);
    band->addWidget(CheckBox2, 0, 1);
    band->addWidget(CheckBox1, 1, 1);
    band->addWidget(DefaultBarcodeHint, 0, 2);
    band->addWidget(MoveHint, 1, 2);
    band->setColumnStretch(3, 1);
    TopTabs->addTab(maintenance, "Maintenance");
    TopTabs->setFixedHeight(100);

    // The button column.
    BitBtn1 = Button("Save && Close", "BitBtn1", this);
    BitBtn2 = Button("Close", "BitBtn2", this);
    NextBtn = Button("Save && Next", "NextBtn", this);
    PrevBtn = Button("Save && Prev", "PrevBtn", this);
    ClearFormCB = new QCheckBox("Clear Form", this);
    ClearFormCB->setObjectName("ClearFormCB");
    ClearFormCB->hide();
    auto *buttons = new QVBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{BitBtn1, BitBtn2, NextBtn, PrevBtn, ClearFormCB})
        buttons->addWidget(w);
    buttons->addStretch();

    // The right pane: picture and fines.
    Image1 = Label(QString(), "Image1", this);
    Image1->setFixedSize(180, 200);
    Image1->setFrameShape(QFrame::Box);
    Image1->setAlignment(Qt::AlignCenter);
    BitBtn4 = Button("Select Picture", "BitBtn4", this);
    BitBtn3 = Button("Clear Picture", "BitBtn3", this);
    PayPanel = new QWidget(this);
    PayPanel->setObjectName("PayPanel");
    PastDueCaption = Label("Overdue Fines :", "PastDueCaption", PayPanel);
    PastDueLbl = Label(QString(), "PastDueLbl", PayPanel);
    NewFineCaption = Label("Future Fines :", "NewFineCaption", PayPanel);
    NewFineLbl = Label(QString(), "NewFineLbl", PayPanel);
    TotalCaption = Label("Total Amt. Due:", "TotalCaption", PayPanel);
    TotalLbl = Label(QString(), "TotalLbl", PayPanel);
    Pay1Btn = Button("Pay Fine", "Pay1Btn", PayPanel);
    auto *pay = new QGridLayout(PayPanel);
    pay->setContentsMargins(0, 0, 0, 0);
    pay->addWidget(PastDueCaption, 0, 0);
    pay->addWidget(PastDueLbl, 0, 1, Qt::AlignRight);
    pay->addWidget(NewFineCaption, 1, 0);
    pay->addWidget(NewFineLbl, 1, 1, Qt::AlignRight);
    pay->addWidget(TotalCaption, 2, 0);
    pay->addWidget(TotalLbl, 2, 1, Qt::AlignRight);
    pay->addWidget(Pay1Btn, 3, 0, 1, 2);
    TotalCaption->hide();
    TotalLbl->hide();
    auto *right = new QVBoxLayout;
    right->addWidget(Image1);
    right->addWidget(BitBtn4);
    right->addWidget(BitBtn3);
    right->addSpacing(12);
    right->addWidget(PayPanel);
    right->addStretch();

    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName("PageControl2");
    StatusBar = Label(QString(), "StatusBar", this);
    StatusBar->setFrameShape(QFrame::StyledPanel);

    auto *middle = new QHBoxLayout;
    middle->addLayout(buttons);
    middle->addWidget(PageControl2, 1);
    middle->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TopTabs);
    layout->addLayout(middle, 1);
    layout->addWidget(StatusBar);

    // QDialog sends accept and reject through the virtual done below, so saving and the question
    // about unsaved boxes sit there and these two buttons need no slots of their own.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(NextBtn, &QPushButton::clicked, this, &TPatronForm::NextBtnClick);
    connect(PrevBtn, &QPushButton::clicked, this, &TPatronForm::PrevBtnClick);
    connect(BitBtn13, &QPushButton::clicked, this, &TPatronForm::VerifyBarcode);
    connect(BitBtn8, &QPushButton::clicked, this, &TPatronForm::SetDefaultBarcode);
    connect(BitBtn4, &QPushButton::clicked, this, &TPatronForm::SelectPicture);
    connect(BitBtn3, &QPushButton::clicked, this, &TPatronForm::ClearPicture);
    connect(Pay1Btn, &QPushButton::clicked, this, &TPatronForm::PayFineClick);
}

// The widgets are children of the form, so Qt deletes them with it.
TPatronForm::~TPatronForm() = default;

// The answer depends on DbName, so it is meaningful only once FormShow has chosen the table.
QString TPatronForm::ColumnOf(const char *standardName) const { return DM->GetFldName(DbName, standardName); }

// The main table is keyed by BorIdno, the other two by Id. Row lookup, the INSERT and the log
// notes take the key column from here, so they agree on it.
QString TPatronForm::KeyColumn() const
{
    return DbName == QLatin1String(names::Borrowers) ? ColumnOf(names::BorIdno) : ColumnOf(names::Id);
}

// A row still being inserted does not count: it has no stored key yet. RowKey is therefore empty
// for it, and ShowPictureAndStatus disables the check boxes.
bool TPatronForm::HasCurrentRow() const
{
    return ADataset && ADataset->Active() && !ADataset->IsEmpty() &&
           ADataset->GetState() != ClientDataSet::State::Insert;
}

// Empty means "no stored borrower", or a dataset without the key column. SetDefaultBarcode and
// VerifyBarcode test for that before they rely on the key.
QString TPatronForm::RowKey() const
{
    if (!HasCurrentRow())
        return {};
    const Field f = ADataset->FindField(KeyColumn());
    return f.IsValid() ? f.AsString() : QString();
}

// One list rules both ends: MakeEditor gives such a column a label instead of a box, and
// WriteEditorsToRow passes over it.
bool TPatronForm::IsReadOnly(const QString &column) const
{
    return ReadOnlyFields.contains(column, Qt::CaseInsensitive);
}

// Spontaneous show events come from the window system, for instance on restoring a minimised
// window. Those, and a second show of the same form, must not build the boxes again.
void TPatronForm::showEvent(QShowEvent *e)
{
    if (!e->spontaneous() && !built_)
        FormShow();
    QDialog::showEvent(e);
}

bool TPatronForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(e);
}

// The order matters. The flags settle DbName first, then the read-only names are looked up for
// that table, then the layout is read and the boxes are made. The picture, the fines and the
// hiding of buttons come last, as they depend on those results.
void TPatronForm::FormShow()
{
    // Set before the work starts, so a show event arriving during it cannot begin a second build.
    built_ = true;
    NewFineCaption->setVisible(UseFutureFines);
    NewFineLbl->setVisible(UseFutureFines);
    if (!ADataset)
        ADataset = &DM->ClientDataSet1;
    // Append puts the dataset in insert state, which the rest of the form takes as the sign of a
    // new borrower. The two check boxes are hidden because the save of a new row returns before
    // StoreStatusAndMarker and would not use them.
    if (IsNewRecord) {
        ADataset->Append();
        PrevBtn->hide();
        ClearFormCB->show();
        ClearFormCB->setChecked(true);
        CheckBox1->hide();
        CheckBox2->hide();
    }
    DbName = names::Borrowers;
    // Looks the names up in DbName as it stands at the call, so DbName must be switched before the
    // call for each table.
    auto readOnly = [this](std::initializer_list<const char *> columns) {
        for (const char *c : columns)
            ReadOnlyFields << DM->GetFldName(DbName, c);
    };
    if (IsPatronDb)
        readOnly({"DATE_ADDED", names::BorIdno, names::Status, names::Print});
    else
        BitBtn8->hide();
    if (IsNewPatronDb) {
        DbName = names::BorrowersNew;
        readOnly({"DATE_ADDED", names::Id, names::Status, names::Print});
    } else {
        DefaultBarcodeHint->hide();
    }
    if (IsOldPatronDb) {
        DbName = names::BorrowersOld;
        readOnly({"DATE_ADDED", names::BorIdno, names::Id});
    }
    ReadOnlyFields.removeAll(QString());
    // The stored barcode of the row on show. IsBarcodeFree compares the box with it to tell a
    // changed code from an untouched one; for a new row it is empty.
    Barcode0 = HasCurrentRow() && ADataset->FindField(DM->PatronBarcodeField).IsValid()
                   ? ADataset->FieldByName(DM->PatronBarcodeField).AsString()
                   : QString();
    LoadFormLayout();
    // Without a usable layout the form shows the dataset's columns in their own order, and
    // BuildEditors breaks the pages by height.
    if (DataFields.isEmpty())
        DataFields = ADataset->FieldNames();
    BuildEditors();
    // Both buttons work on the barcode box. There is none when the layout leaves that column out
    // or when its editor is not a line edit.
    if (!BarcodeEd) {
        BitBtn8->hide();
        BitBtn13->hide();
    }
    SetFormFont(this, DM->FontLarge);
    ShowPictureAndStatus();
    PageControl2->setCurrentIndex(0);
    if (IsNewRecord) {
        setWindowTitle("Add Borrower");
        PayPanel->hide();
        if (DbName != QLatin1String(names::Borrowers))
            DefaultBarcodeHint->show();
    } else {
        PayPanel->setVisible(DM->UseFines);
    }
    // The panel is left for a stored row of the main table with UseFines on. ShowFines tests the
    // panel's visibility, so this has to be settled before it is called.
    if (!IsPatronDb)
        PayPanel->hide();
    PastDueCaption->setText("Past Due Fines:");
    TotalCaption->setText("Total Amt. Due:");
    for (QLabel *l : {PastDueLbl, NewFineLbl, TotalLbl})
        l->clear();
    ShowFines();
    // SaveAndMove steps through GridDS to reach another borrower, so without a grid the buttons
    // leading there are hidden.
    if (!GridDS) {
        PrevBtn->hide();
        NextBtn->hide();
        ClearFormCB->hide();
    }
    if (GridKeyField.isEmpty())
        GridKeyField = names::Id;
    const bool newTable = DbName == QLatin1String(names::BorrowersNew);
    MoveHint->setVisible(newTable);
    if (newTable)
        DefaultBarcodeHint->show();
}

// Takes away the text selection in the editable combo boxes when the window becomes active.
// EditLst may hold null entries, which qobject_cast passes on as null.
void TPatronForm::FormActivate()
{
    for (QWidget *w : EditLst) {
        if (auto *cb = qobject_cast<QComboBox *>(w); cb && cb->lineEdit())
            cb->lineEdit()->deselect();
    }
}

// With no file, or an empty one, the lists are left as they are, and FormShow falls back on the
// dataset's columns.
void TPatronForm::LoadFormLayout()
{
    const QString file = FindLayoutFile(DbDir, DbName);
    if (file.isEmpty())
        return;
    const QStringList lines = ReadTextLines(file);
    if (lines.isEmpty())
        return;
    // The numbers in the file count the dataset's fields in their present order, so ADataset must
    // be open by now, and a changed column order changes what the file means.
    const TPatronLayout layout = ReadPatronLayout(lines, ADataset->FieldNames());
    DataFields = layout.DataFields;
    Tabs = layout.Tabs;
    TabLimits = layout.TabLimits;
}

// The first matching kind wins, so the order of the tests is a rule: read-only beats everything, a
// memo never becomes a drop-down, and a date column with a drop-down list gets the combo box. The
// caller places the next row by height, which is 68 for a memo and 28 otherwise.
QWidget *TPatronForm::MakeEditor(int column, QWidget *page, int top, int width, int &height)
{
    const FieldDef &def = ADataset->Def(column);
    const QString name = def.name;
    height = kRowHeight;
    const int left = 8 + kEditorOffset;
    // With a width of 600 the box is 408 wide and ends at 158 + 408 = 566, 10 pixels inside a page
    // of 600 - 24 = 576. The floor of 120 keeps boxes usable on a narrow form.
    const int wide = std::max(120, width - 192);
    if (IsReadOnly(name)) {
        auto *l = new QLabel(page);
        l->setGeometry(left, top + 4, wide, 21);
        return l;
    }
    if (def.kind == FieldKind::Memo) {
        auto *m = new QPlainTextEdit(page);
        m->setGeometry(left, top, wide, 60);
        height = kMemoRowHeight;
        return m;
    }
    if (DropDownLists && DropDownLists->IsDropdown(column)) {
        auto *cb = new QComboBox(page);
        // Mode 0 limits the user to the listed items; any other mode also allows typing.
        cb->setEditable(DropDownLists->DropdownMode(column) != 0);
        // Keeps Enter from adding typed text to the box itself. New texts go to the list through
        // AddListItem when the row is written.
        cb->setInsertPolicy(QComboBox::NoInsert);
        QStringList items;
        DropDownLists->GetListItems(column, items);
        FillSortedCombo(cb, items);
        cb->setGeometry(left, top, wide, 21);
        return cb;
    }
    if (def.kind == FieldKind::Date) {
        auto *dp = new TDatePicker(page);
        // The picker must be able to stand for "no date": EditorText reads a blank one as empty
        // text, and the save then clears the field.
        dp->SetStartBlank(true);
        dp->setGeometry(left, top, 100, 21);
        return dp;
    }
    auto *e = new QLineEdit(page);
    if (IsNumericKind(def.kind)) {
        MakeNumericEdit(e);
        e->setGeometry(left, top, 100, 21);
    } else {
        // A size of 0 is taken as no limit. Passed on as a maximum length, it would block all
        // typing.
        if (def.size > 0)
            e->setMaxLength(def.size);
        e->setGeometry(left, top, wide, 21);
    }
    return e;
}

// Places the columns from top to bottom and opens a new page where the layout or the space calls
// for it. Each turn of the loop must add exactly one entry to EditLst, null for a column the
// dataset lacks, or the later loops would pair texts with the wrong columns.
void TPatronForm::BuildEditors()
{
    // The pages' size is known only once the form's layout has run.
    layout()->activate();
    const int tabWidth = PageControl2->width();
    // Page numbers start at 1, Tabs at 0. With two captions, pages 1 and 2 take them and a third
    // is called "Page 3". The scroll area does not resize its content, so the loop below has to
    // set the page's size.
    auto newPage = [this](int number) {
        auto *scroll = new QScrollArea(PageControl2);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget(scroll);
        scroll->setWidget(content);
        scroll->setWidgetResizable(false);
        const QString caption = number - 1 < Tabs.size() ? Tabs.at(number - 1) : "Page " + QString::number(number);
        PageControl2->addTab(scroll, caption);
        return content;
    };
    int pageNumber = 1;
    QWidget *page = newPage(pageNumber);
    // The room left under the tab bar. Even at the floor of 120, three plain rows fit on a page
    // before the height test breaks it.
    const int pageHeight = std::max(120, PageControl2->height() - PageControl2->tabBar()->sizeHint().height() - 8);
    int top = 8;
    int pageBottom = 0;
    const QString barcodeColumn = DM->PatronBarcodeField;
    const QString nameColumn = DM->PatronNameField;
    for (int i = 0; i < DataFields.size(); ++i) {
        const int column = ADataset->FieldIndex(DataFields.at(i));
        if (column < 0) {
            EditLst << nullptr;
            continue;
        }
        auto *label = new QLabel(DataFields.at(i), page);
        label->setGeometry(8, top + 4, kEditorOffset - 8, 21);
        int height = kRowHeight;
        QWidget *editor = MakeEditor(column, page, top, tabWidth, height);
        editor->setObjectName(DataFields.at(i));
        EditLst << editor;
        // A read-only column is a QLabel here, so its pointer stays null. The barcode and name
        // code tests for that.
        if (auto *e = qobject_cast<QLineEdit *>(editor)) {
            if (DataFields.at(i).compare(barcodeColumn, Qt::CaseInsensitive) == 0)
                BarcodeEd = e;
            if (DataFields.at(i).compare(nameColumn, Qt::CaseInsensitive) == 0)
                PatronNameEd = e;
        }
        top += height;
        pageBottom = top;
        // The page grows with every row; without this, rows beyond its old size would be cut off
        // and could not be scrolled to.
        page->resize(std::max(tabWidth - 24, 400), pageBottom + 8);

        // Stops before a break could open an empty page at the end, and keeps the look at column i
        // + 1 below within the list.
        if (i == DataFields.size() - 1)
            break;
        // A page ends after its layout line's last column; on the last line of a layout, and
        // without one, when the next row would not fit.
        const int tab = pageNumber - 1;
        bool breakHere = false;
        // With tabs of 3 and 5 columns the limits are 2 and 7. Page 1 breaks after i = 2; the
        // second tab is the last, so from there on height decides. A limit of -1 matches no i.
        // With no tabs the height rule applies from the first page.
        if (tab < Tabs.size() - 1) {
            breakHere = TabLimits.value(tab, -1) == i;
        } else {
            const int nextColumn = ADataset->FieldIndex(DataFields.at(i + 1));
            const int nextHeight =
                nextColumn >= 0 && ADataset->Def(nextColumn).kind == FieldKind::Memo ? kMemoRowHeight : kRowHeight;
            // With a page height of 400 and plain rows, top is 344 after 12 rows and 344 + 28 + 16
            // = 388 still fits. After 13 rows top is 372, the sum is 416, and a new page begins.
            breakHere = top + nextHeight + 16 >= pageHeight;
        }
        if (breakHere) {
            page = newPage(++pageNumber);
            top = 8;
        }
    }
    // Made while the form is being shown: children made now are not shown with it.
    for (int i = 0; i < PageControl2->count(); ++i) {
        auto *scroll = static_cast<QScrollArea *>(PageControl2->widget(i));
        // Direct children only: the inner parts of a combo box or picker are left for that widget
        // to show or hide.
        for (QWidget *w : scroll->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->show();
        scroll->widget()->show();
    }
    FillEditors();
}

QString TPatronForm::EditorText(int i) const
{
    const QWidget *w = EditLst.value(i);
    if (auto *dp = qobject_cast<const TDatePicker *>(w); dp && dp->IsBlank())
        return {};
    return FieldControlText(w);
}

// Unlike HasCurrentRow, the test here does not shut out a row being inserted. Without a row each
// text is empty, which wipes what the boxes held for the borrower before.
void TPatronForm::FillEditors()
{
    const bool hasRow = ADataset && ADataset->Active() && !ADataset->IsEmpty();
    for (int i = 0; i < DataFields.size(); ++i) {
        const Field f = hasRow ? ADataset->FindField(DataFields.at(i)) : Field();
        QString text;
        // Dates are shown in the short form because WriteEditorsToRow reads them back with
        // ShortStrToDate; the two must stay a pair.
        if (f.IsValid())
            text = f.Kind() == FieldKind::Date ? (f.IsNull() ? QString() : DateToShortStr(f.AsDate())) : f.AsString();
        SetFieldControlText(EditLst.value(i), text);
    }
    // The new baseline for done: right after filling, the form counts as unchanged.
    FilledTexts = FieldControlTexts(EditLst);
}

// Keeps PictureName in step with the picture on show, since SaveBorrower writes PictureName to the
// row. It takes a path only once that file has loaded as a JPEG.
void TPatronForm::ShowPictureAndStatus()
{
    if (!HasCurrentRow()) {
        Image1->clear();
        PictureName.clear();
        for (QCheckBox *c : {CheckBox1, CheckBox2}) {
            c->setChecked(false);
            c->setEnabled(false);
        }
        return;
    }
    const Field picture = ADataset->FindField(DM->PatronPictureField);
    const QString path = PicturePath(picture.IsValid() ? picture.AsString() : QString());
    QImage image;
    if (!path.isEmpty() && QFileInfo::exists(path) && image.load(path, "JPEG")) {
        PictureName = path;
        Image1->setPixmap(QPixmap::fromImage(image).scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        PictureName.clear();
        Image1->clear();
    }
    for (QCheckBox *c : {CheckBox1, CheckBox2})
        c->setEnabled(true);
    const Field status = ADataset->FindField(ColumnOf(names::Status));
    const QString statusText = status.IsValid() ? status.AsString() : QString();
    // An empty status counts as active; any other value than StatusActive ticks "Suspended".
    CheckBox1->setChecked(!statusText.isEmpty() && statusText != QLatin1String(names::StatusActive));
    const Field print = ADataset->FindField(ColumnOf(names::Print));
    CheckBox2->setChecked(print.IsValid() && print.AsString() == QLatin1String("Y"));
}

// Amounts are signed: below zero is owed, above zero is overpaid. The labels show the size alone,
// and caption and colour tell which it is. Past -5.00 and future -1.50 give a total of 6.50 in
// red; past 5.00 with future -1.50 gives 3.50 in black as an overpayment.
void TPatronForm::ShowFines()
{
    // FormShow calls this before the form itself is visible, when isVisible would still be false.
    // isVisibleTo asks whether the panel would appear along with the form.
    if (!PayPanel->isVisibleTo(this) || !IsPatronDb)
        return;
    const QString key = RowKey();
    const double past = DM->GetFineTotal(key);
    const double future = ComputeFutureFines(key, futureLoans_);
    NewFineLbl->setText(CurrencyText(std::fabs(future)));
    PastDueLbl->setText(CurrencyText(std::fabs(past)));
    TotalLbl->setText(CurrencyText(std::fabs(past + future)));
    PastDueCaption->setText(past > 0 ? "Past Overpaid: " : "Past Due Fines: ");
    // Compared in whole cents, so a floating-point remainder such as 0.000001 does not count as an
    // overpayment.
    const bool overpaid = qRound64((past + future) * 100) > 0;
    TotalCaption->setText(overpaid ? "  Overpayment:" : "Total Amt. Due:");
    const QString color = overpaid ? "black" : "red";
    TotalLbl->setStyleSheet("color: " + color);
    TotalCaption->setStyleSheet("color: " + color);
}

// An empty box counts as free, since a save to the main table fills in a default code. If the box
// still holds the stored "1001", one match is allowed, being the row itself, and two are refused.
// Changed to "1002", or on a new record, a single match is enough to refuse.
bool TPatronForm::IsBarcodeFree()
{
    if (!BarcodeEd || BarcodeEd->text().isEmpty())
        return true;
    const QString text = BarcodeEd->text();
    const auto rows = DM->SQLConnection1.QueryRows(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
            .arg(names::BorIdno, names::Borrowers, BarcodeKeyOfColumn(DM->PatronBarcodeField), BarcodeKeyOf("?")),
        {text});
    if (IsNewRecord || text != Barcode0)
        return rows.isEmpty();
    return rows.size() <= 1;
}

// Only informs the user; the check that blocks a save is IsBarcodeFree. A single match is accepted
// when it is the very row being edited in the main table. In the other tables the keys are of
// another kind, so there any match means the code is taken.
void TPatronForm::VerifyBarcode()
{
    if (!BarcodeEd || BarcodeEd->text().isEmpty())
        return;
    const QString text = BarcodeEd->text();
    QString message;
    if (text.startsWith("!!")) {
        message = "This barcode is marked with !! characters as a duplicate barcode. Try to use a different one.";
    } else {
        const auto rows = DM->SQLConnection1.QueryRows(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
            .arg(names::BorIdno, names::Borrowers, BarcodeKeyOfColumn(DM->PatronBarcodeField), BarcodeKeyOf("?")),
            {text});
        const bool ours = DbName == QLatin1String(names::Borrowers);
        const QString taken = "WARNING! This barcode cannot be used. It already exists.";
        if (rows.size() > 1 || (rows.size() == 1 && !ours))
            message = taken;
        else if (rows.size() == 1)
            message = rows.at(0).value(0).toString() == RowKey() && !RowKey().isEmpty() ? "This barcode can be used." : taken;
        else
            message = "This barcode can be used.";
    }
    ShowMessage(MsgKind::Information, message);
    BarcodeEd->setFocus();
}

// Changes the box alone; the row follows on saving. The code is made from the main table's key, so
// a new row, which has none yet, gets a blank box and InsertNewBorrower makes the code once the
// key is known.
void TPatronForm::SetDefaultBarcode()
{
    if (!BarcodeEd || !IsPatronDb)
        return;
    const QString key = RowKey();
    BarcodeEd->setText(key.isEmpty() ? QString() : DM->CreatePatronBarcode(key.toInt()));
}

void TPatronForm::SelectPicture()
{
    const QString file = GetOpenFileName(this, "Select Picture", DM->GraphicDir, "JPEG Files|*.jpg");
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    QImage image;
    // Loading comes first, so a file that is no readable JPEG leaves the present picture and
    // PictureName as they were.
    if (!image.load(file, "JPEG"))
        return;
    Image1->setPixmap(QPixmap::fromImage(image).scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    PictureName = file;
}

// The row is not touched yet: an empty PictureName makes the next save clear the picture column.
void TPatronForm::ClearPicture()
{
    PictureName.clear();
    Image1->clear();
}

void TPatronForm::PayFineClick()
{
    // PayFine gets a function instead of a ready sum, so the future fines can be worked out for
    // the key it passes. The function uses this form and is valid only while the form exists.
    PayFine(this, RowKey(), [this](const QString &key) { return ComputeFutureFines(key, futureLoans_); });
    ShowFines();
}

// Called between Edit and Post for a stored row. A column the table lacks is skipped.
void TPatronForm::StoreStatusAndMarker()
{
    const Field status = ADataset->FindField(ColumnOf(names::Status));
    if (status.IsValid())
        ADataset->FindField(status.FieldName()).SetAsString(CheckBox1->isChecked() ? names::StatusSuspended : names::StatusActive);
    const Field print = ADataset->FindField(ColumnOf(names::Print));
    if (print.IsValid())
        ADataset->FindField(print.FieldName()).SetAsString(CheckBox2->isChecked() ? QStringLiteral("Y") : QString());
}

// The row must already be in edit or insert state. Empty text clears the field to null instead of
// storing an empty string or a zero; other text is converted by the column's kind.
void TPatronForm::WriteEditorsToRow()
{
    for (int i = 0; i < DataFields.size(); ++i) {
        QWidget *w = EditLst.value(i);
        if (!w || IsReadOnly(DataFields.at(i)))
            continue;
        Field f = ADataset->FindField(DataFields.at(i));
        if (!f.IsValid())
            continue;
        const QString text = EditorText(i);
        if (qobject_cast<QComboBox *>(w) && DropDownLists)
            DropDownLists->AddListItem(f.Index(), text);
        if (text.isEmpty())
            f.Clear();
        else if (f.Kind() == FieldKind::Date)
            f.SetAsDate(ShortStrToDate(text));
        else if (IsNumericKind(f.Kind()))
            f.SetAsFloat(SafeStrToFloat(text));
        else
            f.SetAsString(text);
    }
}

// Stores the pending row with its own INSERT because the database assigns the key, which RETURNING
// hands back. Two filled columns give "(a, b) VALUES (?, ?)", with the values passed apart from
// the SQL text.
bool TPatronForm::InsertNewBorrower()
{
    const QString key = KeyColumn();
    QStringList columns, marks;
    QVariantList values;
    for (int c = 0; c < ADataset->FieldCount(); ++c) {
        const Field f = ADataset->Fields(c);
        // The key is left to the database, and null fields are left out so that the table's own
        // defaults can apply.
        if (f.FieldName().compare(key, Qt::CaseInsensitive) == 0 || f.IsNull())
            continue;
        columns << QuoteIdentifier(f.FieldName());
        marks << "?";
        values << f.Value();
    }
    QString newKey;
    try {
        // The barcode needs the new key, so it takes a second statement. Both share one
        // transaction, committed only after the two have run.
        TransactionScope scope(DM->SQLQueryConnection1);
        // With no filled column the lists would be empty, and "() VALUES ()" is not standard SQL.
        const QString sql = columns.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2").arg(DbName, QuoteIdentifier(key))
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                      .arg(DbName, columns.join(", "), marks.join(", "), QuoteIdentifier(key));
        newKey = DM->SQLQueryConnection1.ExecuteReturning(sql, values).value(0).toString();
        // A BORROWERS row saved without a barcode gets the default one made from its key.
        if (IsPatronDb && BarcodeEd && BarcodeEd->text().isEmpty()) {
            const QString code = DM->CreatePatronBarcode(newKey.toInt());
            DM->SQLQueryConnection1.Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                                                .arg(DbName, QuoteIdentifier(DM->PatronBarcodeField), QuoteIdentifier(key)),
                                            {code, newKey});
        }
        scope.Commit();
    } catch (const DbError &e) {
        // Returning here leaves the pending row and the boxes in place, so the user can correct
        // them and save again.
        ShowError(e.Message());
        return false;
    }
    // The row is already in the table, so the pending copy is dropped; otherwise it could be
    // stored a second time. The dataset is then reopened on the stored row alone, which brings in
    // its key and defaults and ends the insert state.
    ADataset->Cancel();
    ADataset->SetIndexName(QString());
    ADataset->Open(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(DbName, QuoteIdentifier(key)), {newKey});
    ADataset->First();
    AddedKey = newKey;
    EditedKeys << newKey;
    if (BarcodeEd)
        BarcodeEd->setText(ADataset->FindField(DM->PatronBarcodeField).AsString());
    return true;
}

// Used by both done and SaveAndMove; false means nothing was stored and the form should stay. An
// edited row ends up posted in ADataset: SaveAndMove applies it itself, while done hands the
// dataset on in TChildResult.
bool TPatronForm::SaveBorrower()
{
    // AddedKey tells of this save alone, while EditedKeys gathers the keys of all saves made while
    // the form is open.
    AddedKey.clear();
    // Every check runs before anything is written, so a refused save leaves no trace.
    if (!IsBarcodeFree()) {
        MessageBeep();
        // The engine names the borrower that holds the code (also one that differs only by letter case).
        const bool ownRow = DbName == QLatin1String(names::Borrowers) &&
                            ADataset->GetState() != ClientDataSet::State::Insert;
        const QString refusal = BarcodeRefusalOf(DM->SQLQueryConnection1, names::Borrowers, DM->PatronBarcodeField,
                                                 BarcodeEd->text(), ownRow ? RowKey() : QString());
        ShowMessage(MsgKind::Warning, refusal.isEmpty() ? "WARNING! The barcode \"" + BarcodeEd->text() +
                                                              "\" cannot be used. It already exists."
                                                        : refusal);
        return false;
    }
    // Read now because InsertNewBorrower ends the insert state.
    const bool isNew = ADataset->GetState() == ClientDataSet::State::Insert;
    if (isNew) {
        if (!ADataset->FindField(DM->PatronNameField).IsValid())
            return false;
        // A new row needs a name box with text in it. For a stored row the layout may leave the
        // name out, and the check below is then skipped.
        if (!PatronNameEd || PatronNameEd->text().isEmpty()) {
            MessageBeep();
            ShowMessage(MsgKind::Warning, "WARNING! Borrower NAME field cannot be empty.");
            return false;
        }
    }
    QString name;
    if (PatronNameEd) {
        name = PatronNameEd->text();
        // Strips leading white space only: "  Ann " becomes "Ann ", and a name of nothing but
        // blanks becomes empty and is refused.
        qsizetype first = 0;
        while (first < name.size() && name.at(first).isSpace())
            ++first;
        name = name.mid(first);
        if (name.isEmpty()) {
            MessageBeep();
            ShowMessage(MsgKind::Warning, "WARNING! The Patron Name cannot be blank.");
            return false;
        }
    }

    // A new row is in insert state already; only a stored one has to be opened for editing.
    if (!isNew)
        ADataset->Edit();
    WriteEditorsToRow();
    // Must follow WriteEditorsToRow, which has just written the name with its leading blanks.
    if (PatronNameEd)
        ADataset->FieldByName(DM->PatronNameField).SetAsString(name);
    if (Field picture = ADataset->FindField(DM->PatronPictureField); picture.IsValid()) {
        if (PictureName.isEmpty())
            picture.Clear();
        else
            picture.SetAsString(PictureName);
    }
    if (isNew)
        return InsertNewBorrower();
    // The key of a stored row is known, so the default code can be made before posting.
    // WriteEditorsToRow has already run, so the new text is put in the row here as well.
    if (IsPatronDb && BarcodeEd && BarcodeEd->text().isEmpty()) {
        SetDefaultBarcode();
        ADataset->FieldByName(DM->PatronBarcodeField).SetAsString(BarcodeEd->text());
    }
    StoreStatusAndMarker();
    ADataset->Post();
    // Stepping back to the same borrower and saving again must not list the key twice.
    if (!EditedKeys.contains(RowKey()))
        EditedKeys << RowKey();
    return true;
}

// For a new record the direction plays no part: the row is stored and another is appended. For a
// stored one the edit is applied, GridDS moves one row, and that borrower is loaded. If the save
// is refused, nothing moves.
void TPatronForm::SaveAndMove(bool forward)
{
    const bool isNew = ADataset->GetState() == ClientDataSet::State::Insert;
    if (SaveBorrower()) {
        const QString operation = isNew ? QStringLiteral("Add Record") : QStringLiteral("Edit Record");
        // A result above 0 means rows failed, so the form stays on this borrower.
        if (ADataset->ChangeCount() > 0 && ADataset->ApplyUpdates(0) > 0) {
            ShowError("ERROR! Could not save changes.");
            Log(operation, "errors");
            return;
        }
        StatusBar->setText("Record saved.");
        // Logged before any move, because RowKey reads the current row.
        Log(operation, KeyColumn() + ": " + RowKey());
        // What was just saved becomes the baseline, so boxes left filled for the next new borrower
        // do not raise the question on closing.
        FilledTexts = FieldControlTexts(EditLst);
        if (isNew) {
            ADataset->Append();
            PictureName.clear();
            Image1->clear();
        } else {
            if (forward) {
                GridDS->Next();
                // At either end the form only beeps and says so; the code below then loads the row
                // GridDS stands on.
                if (GridDS->Eof()) {
                    MessageBeep();
                    StatusBar->setText("Last record reached.");
                }
            } else {
                GridDS->Prior();
                if (GridDS->Bof()) {
                    MessageBeep();
                    StatusBar->setText("First record reached.");
                }
            }
            // The grid supplies only the key; the full row is read from DbName. GridKeyField must
            // therefore name a column in both.
            const Field keyField = GridDS->FindField(GridKeyField);
            const QString value = keyField.IsValid() ? keyField.AsString() : QString();
            // The name goes into the SQL text unquoted, so it must be a plain identifier. If it is
            // not, no query runs, and the next test stops before looking at ClientDataSet3, which
            // would hold an older result.
            if (IsPlainIdentifier(GridKeyField))
                DM->ExecQuery3(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(DbName, GridKeyField), {value});
            if (!IsPlainIdentifier(GridKeyField) || DM->ClientDataSet3.IsEmpty()) {
                ShowError("ERROR! Could not find next record.");
                // The record is already saved, so the base class closes the form directly, without
                // the question about changes.
                QDialog::done(QDialog::Rejected);
                return;
            }
            // From here on the form edits ClientDataSet3. Barcode0 has to change with it, or the
            // next check would compare against the previous borrower's code.
            ADataset = &DM->ClientDataSet3;
            const Field barcode = ADataset->FindField(DM->PatronBarcodeField);
            Barcode0 = barcode.IsValid() ? barcode.AsString() : QString();
            FillEditors();
            ShowPictureAndStatus();
            ShowFines();
        }
        // A refused save keeps what was typed, so the user can mend it.
        if (isNew && ClearFormCB->isChecked())
            FillEditors();
    }
}

void TPatronForm::Log(const QString &operation, const QString &notes)
{
    try {
        DM->AddToLog(operation, DbName, notes);
    } catch (const DbError &) {
        // The log records work done; failing to write it does not undo the work.
    }
}

void TPatronForm::done(int result)
{
    // "Close", Escape and the close box: boxes changed since the row was shown are asked about;
    // saving them is "Save && Close", and a save refused keeps the form open.
    if (result != QDialog::Accepted && isVisible() && FieldControlTexts(EditLst) != FilledTexts &&
        !MaySaveAndClose(QStringLiteral("The borrower has changes that are not saved."), result))
        return;
    // A separate test and not an else, so that a result changed by the question above gets its
    // save too.
    if (result == QDialog::Accepted) {
        // Must be read before SaveBorrower, which ends the insert state of a new row.
        const bool isNew = ADataset && ADataset->GetState() == ClientDataSet::State::Insert;
        if (!SaveBorrower())
            return; // the form stays open
        if (!isNew)
            Log("Edit Record", KeyColumn() + ": " + RowKey());
    }
    // Filled in on rejection too, since "Save && Next" may have stored rows before the form was
    // closed. It comes before the base done, which emits finished, so that whoever handles that
    // signal finds the result ready.
    TChildResult &r = ChildResultOf(this);
    r.AddedKey = AddedKey;
    r.EditedKeys = EditedKeys;
    r.ADataset = ADataset;
    QDialog::done(result);
}
