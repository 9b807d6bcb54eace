// The borrowers window's settings, controls, query and side pane.
#include "borrowers/patronsform.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "borrowers/activity/activitytabs.h"
#include "core/clientdataset.h"
#include "core/datamod.h"
#include "core/dberror.h"
#include "core/dropdownlist.h"
#include "core/names.h"
#include "core/pictures.h"
#include "core/recordview.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/patronpicture.h"
#include "inventory/tablewindow/defaultsort.h"
#include "inventory/tablewindow/gridcontroller.h"
#include "inventory/tablewindow/gridfieldlists.h"
#include "inventory/tablewindow/printmarkers.h"
#include "inventory/tablewindow/quickpanes.h"
#include "inventory/tablewindow/recordbuttons.h"
#include "inventory/tablewindow/recordtools.h"
#include "inventory/tablewindow/recordviewpane.h"
#include "inventory/tablewindow/searchpanel.h"

namespace {

QString Bor(const char *standard) { return DM->GetFldName(QLatin1String(names::Borrowers), QLatin1String(standard)); }

bool Holds(const QStringList &list, const QString &name) { return list.contains(name, Qt::CaseInsensitive); }

void AddOnce(QStringList &list, const QString &name)
{
    if (!name.isEmpty() && !Holds(list, name))
        list << name;
}

// An entry of the action list running a handler of this window.
TTableAction Action(const QString &caption, void (TPatronsForm::*run)())
{
    return {caption, [run](TTableWindow &w) { (static_cast<TPatronsForm &>(w).*run)(); }};
}

QPushButton *Button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TPatronsForm::TPatronsForm(QWidget *parent) : TTableWindow(PatronsSettings(), parent)
{
    setObjectName(QStringLiteral("PatronsForm"));
    if (TGridFieldLists *lists = GridFields()) {
        const QString name = DM->PatronNameField, barcode = DM->PatronBarcodeField;
        lists->Levels[0] = {QLatin1String(names::Borrowers), DM->BorFieldList, QStringLiteral("BOR_GRIDFIELDS.txt"),
                            QStringLiteral("BOR_GRIDEXTRAFIELDS.txt"),
                            {name, barcode, Bor("TYPE"), Bor("STATUS")},
                            false};
    }
    if (auto *sort = Module<TDefaultSort>())
        sort->ShowGridFieldsBox = true;
    if (auto *view = Module<TRecordViewPane>()) {
        view->Page = [](ClientDataSet &row, const QString &templateFile) {
            QString page;
            if (!templateFile.isEmpty()) {
                GetViewStrFromTemplate(page, row, templateFile);
            } else {
                const auto text = [&row](const QString &field) {
                    const Field f = field.isEmpty() ? Field() : row.FindField(field);
                    return f.IsValid() ? f.AsString() : QString();
                };
                const QString link = GetPatronPictureLink(text(DM->PatronPictureField), text(DM->PatronBarcodeField));
                GetDefaultViewStrPatron(page, row, link);
            }
            return page;
        };
    }
    BuildSidePane();
    BuildMiscTab();
    BuildActivityTabs();
    ConnectRecordButtons();
    connect(Grid, &TGridController::MenuPopup, this, [this](QMenu *menu) { GridMenuPopup(menu); });
}

TPatronsForm::~TPatronsForm() = default;

TTableSettings TPatronsForm::PatronsSettings()
{
    TTableSettings s;
    const QString table = QLatin1String(names::Borrowers);
    s.TableName = table;
    s.KeyField = QLatin1String(names::BorIdno);
    s.TitleField = DM->PatronNameField;
    s.FieldList = DM->BorFieldList;
    s.DropDownLists = DropdownFieldLists().BorDropdownFieldList.get();
    s.Caption = QStringLiteral("BORROWERS Table");
    s.HelpPage = QStringLiteral("borrowers.htm");
    s.ToolTabs = {{tabkeys::Search, QStringLiteral("Search")},
                  {tabkeys::AdvancedSearch, QStringLiteral("Advanced Search")},
                  {tabkeys::Replace, QStringLiteral("Replace")},
                  {tabkeys::Miscellaneous, QStringLiteral("Miscellaneous")}};
    s.SideTabs = {{tabkeys::View, QStringLiteral("View")},
                  {tabkeys::QuickEdit, QStringLiteral("Quick Edit")},
                  {tabkeys::SideMiscellaneous, QStringLiteral("Miscellaneous")},
                  {tabkeys::QuickAdd, QStringLiteral("Quick Add")}};
    s.Actions = {Action(QStringLiteral("Select Picture"), &TPatronsForm::SelectPictureClick),
                 Action(QStringLiteral("Clear Picture"), &TPatronsForm::ClearPictureClick),
                 Action(QStringLiteral("Pay Fine"), &TPatronsForm::PayFineClick),
                 Action(QStringLiteral("Print Borrower Info"), &TPatronsForm::PrintBorrowerInfoClick),
                 {QStringLiteral("Barcode Verify"), [](TTableWindow &w) { static_cast<TPatronsForm &>(w).VerifyBarcode(); }},
                 Action(QStringLiteral("Barcode Set Default"), &TPatronsForm::BarcodeSetDefaultClick),
                 Action(QStringLiteral("Move Borrower"), &TPatronsForm::MoveBorrowerClick)};
    // The grid field lists add their columns when the window is shown (ShowInstance).
    for (const QString &f : {DM->PatronNameField, DM->PatronBarcodeField, Bor("CITY"), Bor("STATE"), Bor("ZIP"), Bor("PHONE1")})
        AddOnce(s.QuickSearchFields, f);
    s.MarkerWord = QStringLiteral("borrowers");
    s.DeleteAllWord = QStringLiteral("Borrowers");
    s.MarkerMenuWord = QStringLiteral("Patrons");
    s.Modules = TModule::SearchPanel | TModule::AdvancedSearch | TModule::SavedSearches | TModule::DefaultSort |
                TModule::RecordView | TModule::QuickEdit | TModule::QuickAdd | TModule::RecordButtons |
                TModule::RecordTools | TModule::PrintMarkers | TModule::DeleteAll | TModule::Replace |
                TModule::Export | TModule::ReportLists | TModule::GridFieldLists;
    s.DeleteAllAsksLogin = true;
    s.PrintMarkerMenu = true;
    s.MultiSelect = true;
    s.SortFileActiveDecides = true;
    s.NavigationKeepsSelection = true;
    s.AdvancedSearchKeepsQuickField = true;
    return s;
}

TGridFieldLists *TPatronsForm::GridFields() const { return Module<TGridFieldLists>(); }

const QStringList &TPatronsForm::ExtraGridFields() const
{
    static const QStringList none;
    const TGridFieldLists *lists = GridFields();
    return lists ? lists->ExtraGridFields : none;
}

// ---- controls ------------------------------------------------------------------------------------

void TPatronsForm::BuildSidePane()
{
    auto *tools = Module<TRecordTools>();
    auto *quick = Module<TQuickPanes>();
    Edit1 = tools->Edit1;
    BitBtn6 = tools->BitBtn7;
    BitBtn6->setObjectName(QStringLiteral("BitBtn6"));
    NameLabel = tools->TitleLbl;
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    BarcodeLabel = tools->BarcodeLbl;
    BarcodeLabel->setObjectName(QStringLiteral("BarcodeLabel"));
    ActionLB = tools->ActionLB;
    BitBtn29 = tools->BitBtn29;
    // The notes speak of items moving into the main table: no borrower moves from here.
    tools->Note1->hide();
    tools->Note2->hide();
    disconnect(BitBtn6, &QPushButton::clicked, nullptr, nullptr);
    connect(BitBtn6, &QPushButton::clicked, this, &TPatronsForm::BitBtn6Click);

    PrintMarkerCB = quick->PrintMarkerCB;
    SuspendedCB = new QCheckBox(QStringLiteral("Suspended"), this);
    SuspendedCB->setObjectName(QStringLiteral("SuspendedCB"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(140, 140);
    Image1->setFrameShape(QFrame::Box);
    Image1->setAlignment(Qt::AlignCenter);
    if (QBoxLayout *info = Place(TPlace::SideMiscInfo))
        info->addWidget(SuspendedCB);
    if (QBoxLayout *picture = Place(TPlace::SideMiscPicture))
        picture->addWidget(Image1);

    const TFinesPanel fines = CreateFinesPanel(this);
    PayPanel = fines.Panel;
    Label39 = fines.Label39;
    PastDueLabel = fines.PastDueLabel;
    Label40 = fines.Label40;
    NewFineLabel = fines.NewFineLabel;
    if (QBoxLayout *misc = Place(TPlace::SideMiscTools))
        misc->insertWidget(0, PayPanel);

    // Only the user's click stores: the side pane sets the boxes without the clicked signal.
    disconnect(PrintMarkerCB, &QCheckBox::clicked, nullptr, nullptr);
    connect(PrintMarkerCB, &QCheckBox::clicked, this, &TPatronsForm::PrintMarkerCBClick);
    connect(SuspendedCB, &QCheckBox::clicked, this, &TPatronsForm::SuspendedCBClick);

    disconnect(quick->BitBtn20, &QPushButton::clicked, nullptr, nullptr);
    connect(quick->BitBtn20, &QPushButton::clicked, this, &TPatronsForm::BitBtn20Click);
    disconnect(quick->BitBtn22, &QPushButton::clicked, nullptr, nullptr);
    connect(quick->BitBtn22, &QPushButton::clicked, this, &TPatronsForm::BitBtn22Click);
    quick->AddCopyButton = false;
    quick->ReadOnlyColumns = {QLatin1String(names::Print), QLatin1String(names::Status), Bor("SENDTXTMSG"),
                              Bor("SENDEMAILS"), Bor("LASTEMAIL"), Bor("LASTTXTMSG")};
    quick->ReadOnlyColumns.removeAll(QString());
}

void TPatronsForm::BuildMiscTab()
{
    QVBoxLayout *tab = ToolTabLayout(QLatin1String(tabkeys::Miscellaneous));
    SuspendGroup = new QGroupBox(QStringLiteral("SUSPENDED status for All Borrowers"), this);
    SuspendGroup->setObjectName(QStringLiteral("SuspendGroup"));
    auto *box = new QHBoxLayout(SuspendGroup);
    BitBtn13 = Button(QStringLiteral("BitBtn13"), QStringLiteral("Set"), SuspendGroup);
    BitBtn14 = Button(QStringLiteral("BitBtn14"), QStringLiteral("Clear"), SuspendGroup);
    box->addWidget(BitBtn13);
    box->addWidget(BitBtn14);
    if (tab)
        tab->addWidget(SuspendGroup, 0, Qt::AlignLeft);
    connect(BitBtn13, &QPushButton::clicked, this, [this] { SetSuspendedForAll(true); });
    connect(BitBtn14, &QPushButton::clicked, this, [this] { SetSuspendedForAll(false); });

    auto action = [this](const char *name, const QString &caption) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    SetSuspended1 = action("SetSuspended1", QStringLiteral("Set Suspended"));
    ClearSuspended1 = action("ClearSuspended1", QStringLiteral("Clear Suspended"));
    SetSuspendedforAllPatrons1 = action("SetSuspendedforAllPatrons1", QStringLiteral("Set Suspended for All Patrons"));
    ClearSuspendedforAllPatrons1 =
        action("ClearSuspendedforAllPatrons1", QStringLiteral("Clear Suspended for All Patrons"));
    connect(SetSuspended1, &QAction::triggered, this, [this] { SetSuspended(true); });
    connect(ClearSuspended1, &QAction::triggered, this, [this] { SetSuspended(false); });
    connect(SetSuspendedforAllPatrons1, &QAction::triggered, this, [this] { SetSuspendedForAll(true); });
    connect(ClearSuspendedforAllPatrons1, &QAction::triggered, this, [this] { SetSuspendedForAll(false); });
}

void TPatronsForm::BuildActivityTabs()
{
    ActivityTabs = new TBorrowerActivityTabs;
    ActivityTabs->setObjectName(QStringLiteral("ActivityTabs"));
    ActivityTabs->CurrentKey = [this] { return CurrentKey(); };
    ActivityTabs->Label39 = Label39;
    ActivityTabs->PastDueLabel = PastDueLabel;
    ActivityTabs->Label40 = Label40;
    ActivityTabs->NewFineLabel = NewFineLabel;
    ActivityTabs->DueCaption = QStringLiteral("Overdue Fines :");
    // The side tabs and the activity tabs share the right pane, one above the other.
    auto *right = new QSplitter(Qt::Vertical);
    right->setObjectName(QStringLiteral("RightPane"));
    Splitter1->replaceWidget(1, right);
    right->addWidget(PageControl3);
    right->addWidget(ActivityTabs);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 2);
}

void TPatronsForm::ConnectRecordButtons()
{
    auto *buttons = Module<TRecordButtons>();
    buttons->Editor = ChildWindow::TPatronForm;
    buttons->BitBtn21->setObjectName(QStringLiteral("BitBtn23"));
    const std::pair<QPushButton *, void (TPatronsForm::*)()> clicks[] = {
        {buttons->BitBtn4, &TPatronsForm::BitBtn4Click},
        {buttons->BitBtn21, &TPatronsForm::BitBtn23Click},
        {buttons->BitBtn5, &TPatronsForm::BitBtn5Click}};
    for (const auto &[button, click] : clicks) {
        disconnect(button, &QPushButton::clicked, nullptr, nullptr);
        connect(button, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
    }
}

void TPatronsForm::GridMenuPopup(QMenu *menu)
{
    // After the base's sort commands, the field lists and the print markers.
    menu->addSeparator();
    const bool hasRow = GridData().Active() && !GridData().IsEmpty();
    for (QAction *a : {SetSuspended1, ClearSuspended1, SetSuspendedforAllPatrons1, ClearSuspendedforAllPatrons1}) {
        a->setEnabled(hasRow);
        menu->addAction(a);
    }
}

// ---- showing and the query -------------------------------------------------------------------------

void TPatronsForm::ShowInstance()
{
    // "Field to Search:" ends with the grid's own columns, which the grid field lists have read.
    for (const QString &f : ExtraGridFields())
        AddOnce(Settings.QuickSearchFields, f);
    if (auto *search = Module<TSearchPanel>())
        search->Show();
    ActivityTabs->ApplyFineOptions();
    PayPanel->setVisible(DM->UseFines);
    Label40->setVisible(UseFutureFines);
    NewFineLabel->setVisible(UseFutureFines);
    ActivityTabs->setCurrentIndex(TBorrowerActivityTabs::ActiveLoansTab);
    ClearSidePane();
}

QString TPatronsForm::SelectList() const
{
    // The key, then the chosen columns; the names were checked against the table's columns.
    QString list = SqlColumn(Settings.KeyField);
    if (list.isEmpty())
        list = Settings.KeyField;
    for (const QString &field : ExtraGridFields()) {
        const QString column = SqlColumn(field);
        if (!column.isEmpty())
            list += QStringLiteral(", ") + column;
    }
    return list;
}

void TPatronsForm::SetColumnWidths()
{
    TTableWindow::SetColumnWidths();
    const int key = Grid->ColumnOfField(Settings.KeyField);
    if (key >= 0)
        Grid->SetColumnWidth(key, 60);
    // The print marker, once it stands third or further right, is shown first.
    const int print = Grid->ColumnOfField(QLatin1String(names::Print));
    if (print >= 0 && DBGrid1->horizontalHeader()->visualIndex(print) >= 2)
        Grid->MoveColumn(print, 0);
}

void TPatronsForm::FirstLoadDone() { DBGrid1->setFocus(); }

void TPatronsForm::done(int result)
{
    TTableWindow::done(result);
    ActivityTabs->CloseDataSets();
}

// ---- the side pane ---------------------------------------------------------------------------------

QString TPatronsForm::BorrowerText(const QString &field) const
{
    ClientDataSet &row = DM->ClientDataSet3;
    if (field.isEmpty() || !row.Active() || row.IsEmpty())
        return {};
    const Field f = row.FindField(field);
    return f.IsValid() ? f.AsString() : QString();
}

bool TPatronsForm::ReadCurrentBorrower()
{
    const QString key = CurrentKey();
    ClientDataSet &row = DM->ClientDataSet3;
    if (key.isEmpty()) {
        row.Close();
        return false;
    }
    try {
        DM->ExecQuery3(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(names::Borrowers, names::BorIdno), {key});
    } catch (const DbError &) {
        row.Close();
        return false;
    }
    return row.Active() && !row.IsEmpty();
}

void TPatronsForm::ClearSidePane()
{
    filling_ = true;
    SuspendedCB->setChecked(false);
    PrintMarkerCB->setChecked(false);
    SuspendedCB->setEnabled(false);
    Edit1->clear();
    NameLabel->clear();
    BarcodeLabel->clear();
    Image1->clear();
    filling_ = false;
}

void TPatronsForm::SidePanes(bool hasRow)
{
    if (!hasRow) {
        ClearSidePane();
        ActivityTabs->RowChanged(false);
        return;
    }
    filling_ = true;
    SuspendedCB->setEnabled(true);
    // The record view has read the borrower into ClientDataSet3 (and Quick Edit set the marker).
    if (!DM->ClientDataSet3.Active() || DM->ClientDataSet3.IsEmpty())
        ReadCurrentBorrower();
    const QString barcode = BorrowerText(DM->PatronBarcodeField);
    Edit1->setText(barcode);
    NameLabel->setText(BorrowerText(DM->PatronNameField));
    BarcodeLabel->setText(barcode);
    const QString status = BorrowerText(QLatin1String(names::Status));
    SuspendedCB->setChecked(!status.isEmpty() && status != QLatin1String(names::StatusActive));
    PrintMarkerCB->setChecked(BorrowerText(QLatin1String(names::Print)) == QLatin1String("Y"));
    try {
        SetPatronPicture(BorrowerText(DM->PatronPictureField), barcode, Image1);
    } catch (const std::exception &) {
        Image1->clear(); // a picture that is no JPEG shows nothing
    }
    filling_ = false;
    ActivityTabs->RowChanged(true);
}

void TPatronsForm::RefreshBarcodeAndPicture()
{
    const QString barcode = BorrowerText(DM->PatronBarcodeField);
    Edit1->setText(barcode);
    try {
        SetPatronPicture(BorrowerText(DM->PatronPictureField), barcode, Image1);
    } catch (const std::exception &) {
        Image1->clear();
    }
}

void TPatronsForm::RefreshFines()
{
    if (DM->UseFines)
        ActivityTabs->ShowFinesAndPayments();
}

// ---- the opener --------------------------------------------------------------------------------------

void RegisterPatronsForm()
{
    RegisterChildWindow(ChildWindow::TPatronsForm, [](QWidget *owner, const TChildModes &) -> QDialog * {
        return new TPatronsForm(owner);
    });
}
