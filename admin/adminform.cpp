/*
 * Runs the administrator's main window. The constructor builds the tabs, panes, counters and
 * timers and fills a table that says which child window a button opens; the first show then fills
 * in what depends on the options in DM, so DM must exist by then. A click on most buttons goes
 * through RunButton, which opens a desk window, a window from the table or an action held in
 * AdminHooks. OpenChild runs the child window and does the follow-up work its entry names. A
 * closed child can leave a window code in Timer1's tag, from which Timer1Timer opens the next
 * window.
 */
#include "admin/adminform.h"

#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "admin/aboutbox.h"
#include "admin/dmadapter.h"
#include "admin/idlelockout.h"
#include "admin/model/mainfigures.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/files/inifile.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/files/textfile.h"
#include "core/widgets/application.h"
#include "core/widgets/formsettings.h"
#include "core/widgets/designercall.h"
#include "core/widgets/shell.h"
#include "core/widgets/unicodewebbrowser.h"
#include "core/widgets/webhelp.h"

// The constructor does not set this pointer; whoever creates the form has to. The destructor
// clears it only when it points to the form being destroyed.
TAdminForm *AdminForm = nullptr;

// One shared set of hooks for the whole program. As a local static it is built at the first call,
// so it can be filled at any time, even during static initialisation in another source file. The
// callers here test a hook before they call it, so an empty one simply does nothing.
TAdminHooks &AdminHooks()
{
    static TAdminHooks hooks;
    return hooks;
}

namespace {
constexpr int kButtonWidth = 130;
constexpr int kButtonHeight = 34;
// Buttons of one tab sit in two rows, filled column by column; hidden ones leave no gap, so a
// button takes the place of a hidden one before it.
constexpr int kButtonRows = 2;
} // namespace

// The order of the calls fixes the order of the buttons on a tab, because LayoutButtons walks
// tabButtons_ from front to back. The object name is more than a label: RunButton and
// UpdateButtonStates look up AdminHooks().ButtonActions by it, so renaming a button cuts it off
// from its action. The button has no place on the tab until the tab is laid out.
QPushButton *TAdminForm::AddButton(QWidget *tab, const QString &objectName, const QString &caption)
{
    auto *button = new QPushButton(caption, tab);
    button->setObjectName(objectName);
    // The design's size is the least a button takes; a longer caption widens it.
    button->setMinimumSize(kButtonWidth, kButtonHeight);
    // With a fixed policy the button keeps to its size hint, or to the minimum where that is
    // larger, and does not stretch with its grid cell.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    tabButtons_[tab].append(button);
    return button;
}

// Rebuilds the tab's grid from scratch out of the buttons that are not hidden. It has to run after
// each change of a button's visibility, since nothing here watches for one. A tab without a grid
// is left alone.
void TAdminForm::LayoutButtons(QWidget *tab)
{
    QGridLayout *grid = tabGrids_.value(tab);
    if (!grid)
        return;
    // Deleting a layout item frees only the grid's record of the place; the button itself belongs
    // to the tab and lives on. Emptying the grid first keeps a button from being entered twice.
    while (QLayoutItem *item = grid->takeAt(0))
        delete item;
    int n = 0;
    for (QWidget *w : tabButtons_.value(tab)) {
        // isHidden tells whether the button itself was hidden. isVisible would not do, because it
        // is also false for a button on a tab that is not in front and for all of them before the
        // window is shown.
        if (w->isHidden())
            continue;
        // The remainder gives the row and the quotient the column. The first button (n = 0) goes
        // to row 0, column 0, the second to row 1, column 0, and the third (n = 2) to row 0,
        // column 1.
        grid->addWidget(w, n % kButtonRows, n / kButtonRows);
        ++n;
    }
    // The stretch goes to an empty column to the right of the last button, which pushes the
    // buttons to the left. With five buttons n is 5, columns 0 to 2 are filled and column 3
    // stretches.
    grid->setColumnStretch(n / kButtonRows + 1, 1);
    grid->activate(); // the buttons take their sizes now, not at the next event
}

void TAdminForm::LayoutAllButtons()
{
    for (auto it = tabGrids_.cbegin(); it != tabGrids_.cend(); ++it)
        LayoutButtons(it.key());
}

// The order of the steps matters: the buttons must exist before the button table names them, the
// table must be full before the clicks are connected and the button states set, and the panes must
// be built before their pointers are copied into reportPane_ and labelPane_. No timer is started
// by these steps; the first show does that.
TAdminForm::TAdminForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AdminForm"));
    setWindowTitle(QStringLiteral("Administrator"));
    resize(900, 698);
    auto *outer = new QVBoxLayout(this);

    // 1. Top bar.
    auto *top = new QHBoxLayout();
    LibLabel = new QLabel(QStringLiteral("Selected Database :"), this);
    LibLabel->setObjectName(QStringLiteral("LibLabel"));
    LibraryCombo = new QComboBox(this);
    LibraryCombo->setObjectName(QStringLiteral("LibraryCombo"));
    LibraryCombo->setMinimumWidth(250);
    ExitBtn = new QPushButton(QStringLiteral("E&xit"), this);
    ExitBtn->setObjectName(QStringLiteral("ExitBtn"));
    top->addWidget(LibLabel);
    top->addWidget(LibraryCombo);
    top->addStretch(1);
    top->addWidget(ExitBtn);
    outer->addLayout(top);
    connect(ExitBtn, &QPushButton::clicked, this, &QWidget::close);
    // The activated signal comes only from a choice the user makes. FormShow also sets the current
    // index, but that does not arrive here, which is why it switches the database itself.
    connect(LibraryCombo, &QComboBox::activated, this, [this](int index) {
        if (AdminHooks().LibraryChange)
            AdminHooks().LibraryChange(*this, index);
    });

    // 2. Button tabs.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Two rows of 34 pixels, 3 pixels between them and margins of 4 above and below take 79
    // pixels, which leaves 36 for the tab bar and the frame. A third row or a higher button needs
    // a new height here.
    PageControl1->setFixedHeight(115);
    // The page is created without a parent; addTab makes the tab control its owner. Its grid is
    // stored under the page, and that entry is what makes LayoutButtons and LayoutAllButtons work
    // on the tab.
    auto makeTab = [this](const QString &name, const QString &caption) {
        auto *tab = new QWidget();
        tab->setObjectName(name);
        auto *grid = new QGridLayout(tab);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setSpacing(3);
        tabGrids_.insert(tab, grid);
        PageControl1->addTab(tab, caption);
        return tab;
    };
    MainTab = makeTab(QStringLiteral("MainTab"), QStringLiteral("Main"));
    MaintenanceTab = makeTab(QStringLiteral("MaintenanceTab"), QStringLiteral("Maintenance"));
    CalibrationTab = makeTab(QStringLiteral("CalibrationTab"), QStringLiteral("Calibration"));
    AddTab = makeTab(QStringLiteral("AddTab"), QStringLiteral("Add Items/Borrowers"));
    EditTab = makeTab(QStringLiteral("EditTab"), QStringLiteral("Edit/View Table"));
    BackupTab = makeTab(QStringLiteral("BackupTab"), QStringLiteral("Backup"));
    // Its design caption; the first show names it "Miscellaneous".
    MiscTab = makeTab(QStringLiteral("MiscTab"), QStringLiteral("Maintenance"));
    HelpTab = makeTab(QStringLiteral("HelpTab"), QStringLiteral("Help"));
    UpdateTab = makeTab(QStringLiteral("UpdateTab"), QStringLiteral("Support"));

    CheckOutBtn = AddButton(MainTab, "CheckOutBtn", "Check Out");
    CheckInBtn = AddButton(MainTab, "CheckInBtn", "Check In");
    RenewBtn = AddButton(MainTab, "RenewBtn", "Renew");
    ReserveBtn = AddButton(MainTab, "ReserveBtn", "Reserve");
    InventoryBtn = AddButton(MainTab, "InventoryBtn", "Inventory");
    KitsBtn = AddButton(MainTab, "KitsBtn", "Kits");
    BorrowersBtn = AddButton(MainTab, "BorrowersBtn", "Borrowers");
    ManageLoansBtn = AddButton(MainTab, "ManageLoansBtn", "Manage Loans");
    ManageFinesBtn = AddButton(MainTab, "ManageFinesBtn", "Manage Fines");
    ManageReservationsBtn = AddButton(MainTab, "ManageReservationsBtn", "Manage Reservations");
    OptionsBtn = AddButton(MainTab, "OptionsBtn", "Options");
    StatisticsBtn = AddButton(MainTab, "StatisticsBtn", "Statistics");
    CustomViewsBtn = AddButton(MainTab, "CustomViewsBtn", "Custom Views");
    CustomViewsBtn->hide();

    MaintCheckOutBtn = AddButton(MaintenanceTab, "MaintCheckOutBtn", "Maintenance Check Out");
    MaintCheckInBtn = AddButton(MaintenanceTab, "MaintCheckInBtn", "Maintenance Check In");
    MaintInOutBtn = AddButton(MaintenanceTab, "MaintInOutBtn", "1-Step Maintenance Check Out/In");
    MaintHistoryBtn = AddButton(MaintenanceTab, "MaintHistoryBtn", "Maintenance History");
    CalCheckOutBtn = AddButton(CalibrationTab, "CalCheckOutBtn", "Calibration Check Out");
    CalCheckInBtn = AddButton(CalibrationTab, "CalCheckInBtn", "Calibration Check In");
    CalInOutBtn = AddButton(CalibrationTab, "CalInOutBtn", "1-Step Calibration Check Out/In");
    CalHistoryBtn = AddButton(CalibrationTab, "CalHistoryBtn", "Calibration History");
    for (QPushButton *b : {MaintCheckOutBtn, MaintCheckInBtn, MaintInOutBtn, MaintHistoryBtn, CalCheckOutBtn,
                           CalCheckInBtn, CalInOutBtn, CalHistoryBtn})
        b->setMinimumWidth(230);

    AddItemsBtn = AddButton(AddTab, "AddItemsBtn", "Add Inventory Items");
    AddBorrowersBtn = AddButton(AddTab, "AddBorrowersBtn", "Add Borrowers");
    AllowNewItemsCB = new QCheckBox(QStringLiteral("Allow New Items"), AddTab);
    AllowNewItemsCB->setObjectName(QStringLiteral("AllowNewItemsCB"));
    AllowNewBorrowersCB = new QCheckBox(QStringLiteral("Allow New Borrowers"), AddTab);
    AllowNewBorrowersCB->setObjectName(QStringLiteral("AllowNewBorrowersCB"));
    // The check boxes join the tab's button list although they start hidden. Once shown and laid
    // out, they take the next places after the two Add buttons: third and fourth, so the second
    // column.
    for (QCheckBox *box : {AllowNewItemsCB, AllowNewBorrowersCB}) {
        box->setToolTip(QStringLiteral("This option is for Data Entry Module"));
        box->hide();
        tabButtons_[AddTab].append(box);
    }
    connect(AllowNewItemsCB, &QCheckBox::toggled, this, [this](bool checked) {
        AllowCheckBoxChanged("ALLOW_NEW_IT", DM->AllowNewItems, checked);
    });
    connect(AllowNewBorrowersCB, &QCheckBox::toggled, this, [this](bool checked) {
        AllowCheckBoxChanged("ALLOW_NEW_B", DM->AllowNewPatrons, checked);
    });

    InventoryBtn2 = AddButton(EditTab, "InventoryBtn2", "Inventory");
    LostItemsBtn = AddButton(EditTab, "LostItemsBtn", "Inventory - Lost Items");
    NewItemsBtn = AddButton(EditTab, "NewItemsBtn", "Inventory - New Items");
    BorrowersBtn2 = AddButton(EditTab, "BorrowersBtn2", "Borrowers");
    OldBorrowersBtn = AddButton(EditTab, "OldBorrowersBtn", "Old Borrowers");
    NewBorrowersBtn = AddButton(EditTab, "NewBorrowersBtn", "New Borrowers");
    LoansBtn = AddButton(EditTab, "LoansBtn", "Loans");
    OldLoansBtn = AddButton(EditTab, "OldLoansBtn", "Old Loans");
    FinesBtn = AddButton(EditTab, "FinesBtn", "Fines");
    ReservationsBtn = AddButton(EditTab, "ReservationsBtn", "Reservations");
    LogBtn = AddButton(EditTab, "LogBtn", "Log");

    BackupDatabaseBtn = AddButton(BackupTab, "BackupDatabaseBtn", "Backup Database");
    ViewBackupLogBtn = AddButton(BackupTab, "ViewBackupLogBtn", "View Last Backup Log");
    RestoreDatabaseBtn = AddButton(BackupTab, "RestoreDatabaseBtn", "Restore Database");
    RestoreDataFolderBtn = AddButton(BackupTab, "RestoreDataFolderBtn", "Restore Data Folder");
    ViewRestoreLogBtn = AddButton(BackupTab, "ViewRestoreLogBtn", "View Last Restore Log");

    CreateDatabaseBtn = AddButton(MiscTab, "CreateDatabaseBtn", "Create New Database");
    ChangeDatabaseNameBtn = AddButton(MiscTab, "ChangeDatabaseNameBtn", "Change Database Name");
    DeleteDatabaseBtn = AddButton(MiscTab, "DeleteDatabaseBtn", "Delete Database");
    EmptyDatabaseBtn = AddButton(MiscTab, "EmptyDatabaseBtn", "Empty Database");
    InventoryAuditBtn = AddButton(MiscTab, "InventoryAuditBtn", "Inventory Audit");
    ResetIdsBtn = AddButton(MiscTab, "ResetIdsBtn", "Reset IDs");
    SynchronizeLoansBtn = AddButton(MiscTab, "SynchronizeLoansBtn", "Synchronize Loans");
    InstallTemplateBtn = AddButton(MiscTab, "InstallTemplateBtn", "Install Template");

    HelpBtn = AddButton(HelpTab, "HelpBtn", "&Help");
    AboutBtn = AddButton(HelpTab, "AboutBtn", "&About");
    EulaBtn = AddButton(HelpTab, "EulaBtn", "EULA");
    TutorialBtn = AddButton(HelpTab, "TutorialBtn", "&Online Tutorial");
    FaqBtn = AddButton(HelpTab, "FaqBtn", "Online &FAQs");
    TutorialBtn->hide();
    FaqBtn->hide();

    UpdatesBtn = AddButton(UpdateTab, "UpdatesBtn", "Check for &Updates");
    BuySupportBtn = AddButton(UpdateTab, "BuySupportBtn", "&Buy Support Online");
    outer->addWidget(PageControl1);

    // 3. The hidden one-line panel.
    HiddenPanel = new QWidget(this);
    HiddenPanel->setObjectName(QStringLiteral("HiddenPanel"));
    HiddenPanel->hide();
    outer->addWidget(HiddenPanel);

    // 4. Lower page control.
    LowerPages = new QTabWidget(this);
    LowerPages->setObjectName(QStringLiteral("LowerPages"));
    HomeTab = new QWidget();
    HomeTab->setObjectName(QStringLiteral("HomeTab"));
    HomeView = new QTextBrowser(HomeTab);
    HomeView->setObjectName(QStringLiteral("HomeView"));
    (new QVBoxLayout(HomeTab))->addWidget(HomeView);
    HomeBrowser = std::make_unique<TUnicodeWebBrowser>(HomeView);
    LowerPages->addTab(HomeTab, QStringLiteral("Home Page"));

    // Builds one category, list and preview page and hands the widgets back through the reference
    // parameters, so that reports and labels can share the code. The prefix goes into the object
    // names: "Report" gives ReportCategoryList, ReportList and PreviewReportBtn.
    auto makeListPane = [this](const QString &prefix, const QString &tabCaption, const QString &categoryCaption,
                               const QString &listCaption, const QString &buttonCaption, QListWidget *&categories,
                               QListWidget *&items, QLabel *&desc, QPushButton *&button, QScrollArea *&box,
                               QLabel *&preview) {
        auto *tab = new QWidget();
        tab->setObjectName(prefix + QStringLiteral("Tab"));
        auto *row = new QHBoxLayout(tab);
        auto *left = new QVBoxLayout();
        left->addWidget(new QLabel(categoryCaption, tab));
        categories = new QListWidget(tab);
        categories->setObjectName(prefix + QStringLiteral("CategoryList"));
        left->addWidget(categories);
        row->addLayout(left, 1);
        auto *middle = new QVBoxLayout();
        middle->addWidget(new QLabel(listCaption, tab));
        items = new QListWidget(tab);
        items->setObjectName(prefix + QStringLiteral("List"));
        middle->addWidget(items);
        desc = new QLabel(tab);
        desc->setObjectName(prefix + QStringLiteral("DescLabel"));
        desc->setWordWrap(true);
        desc->setFrameShape(QFrame::Box);
        desc->setMinimumHeight(40);
        middle->addWidget(desc);
        button = new QPushButton(buttonCaption, tab);
        button->setObjectName(QStringLiteral("Preview") + prefix + QStringLiteral("Btn"));
        middle->addWidget(button);
        row->addLayout(middle, 1);
        box = new QScrollArea(tab);
        box->setObjectName(prefix + QStringLiteral("PreviewBox"));
        preview = new QLabel();
        preview->setObjectName(prefix + QStringLiteral("Preview"));
        box->setWidget(preview);
        row->addWidget(box, 2);
        LowerPages->addTab(tab, tabCaption);
        return tab;
    };
    ReportsTab = makeListPane(QStringLiteral("Report"), QStringLiteral("Reports"), QStringLiteral("Report Category :"),
                              QStringLiteral("Report :"), QStringLiteral("Preview/Print Report"), ReportCategoryList,
                              ReportList, ReportDescLabel, PreviewReportBtn, ReportPreviewBox, ReportPreview);
    LabelsTab = makeListPane(QStringLiteral("Label"), QStringLiteral("Labels"), QStringLiteral("Labels Category :"),
                             QStringLiteral("Labels :"), QStringLiteral("Preview/Print Labels"), LabelCategoryList,
                             LabelList, LabelDescLabel, PreviewLabelBtn, LabelPreviewBox, LabelPreview);
    // The panes hold copies of the pointers that makeListPane has just filled in, so these lines
    // cannot move above its calls. The last value tells the label pane from the report pane.
    reportPane_ = {ReportCategoryList, ReportList, ReportDescLabel, ReportPreview, PreviewReportBtn, false};
    labelPane_ = {LabelCategoryList, LabelList, LabelDescLabel, LabelPreview, PreviewLabelBtn, true};
    ConnectTemplatePane(reportPane_);
    ConnectTemplatePane(labelPane_);

    StatisticsTab = new QWidget();
    StatisticsTab->setObjectName(QStringLiteral("StatisticsTab"));
    auto *statRow = new QHBoxLayout(StatisticsTab);
    auto *statLeft = new QVBoxLayout();
    statLeft->addWidget(new QLabel(QStringLiteral("Statistics:"), StatisticsTab));
    StatList = new QListWidget(StatisticsTab);
    StatList->setObjectName(QStringLiteral("StatList"));
    statLeft->addWidget(StatList);
    statRow->addLayout(statLeft, 1);
    StatPages = new QTabWidget(StatisticsTab);
    StatPages->setObjectName(QStringLiteral("StatPages"));
    StatGrid = new QTableView();
    StatGrid->setObjectName(QStringLiteral("StatGrid"));
    StatGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    StatPages->addTab(StatGrid, QStringLiteral("Table"));
    StatGrid->horizontalHeader()->setSectionsClickable(true);
    connect(StatGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TAdminForm::StatGridTitleClick);
    auto *chartTab = new QWidget();
    ChartPanel = new QWidget(chartTab);
    ChartPanel->setObjectName(QStringLiteral("ChartPanel"));
    (new QVBoxLayout(chartTab))->addWidget(ChartPanel);
    StatChart = new QChartView(ChartPanel);
    StatChart->setObjectName(QStringLiteral("StatChart"));
    StatChart->setRenderHint(QPainter::Antialiasing);
    (new QVBoxLayout(ChartPanel))->addWidget(StatChart);
    StatPages->addTab(chartTab, QStringLiteral("Chart"));
    connect(StatList, &QListWidget::currentRowChanged, this, [this] { RefreshStatistics(); });
    statRow->addWidget(StatPages, 3);
    LowerPages->addTab(StatisticsTab, QStringLiteral("Statistics"));
    outer->addWidget(LowerPages, 1);

    // Bottom panel: counters and messages.
    auto *bottom = new QHBoxLayout();
    auto *counters = new QGridLayout();
    // Puts one caption and its number into the given row of the counter grid. The number reads 0
    // until a figure is written into it.
    auto addCounter = [this, counters](int row, const QString &name, const QString &caption, QLabel *&captionLabel,
                                       QLabel *&value) {
        captionLabel = new QLabel(caption, this);
        captionLabel->setObjectName(name + QStringLiteral("Caption"));
        captionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value = new QLabel(QStringLiteral("0"), this);
        value->setObjectName(name + QStringLiteral("Label"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(60);
        counters->addWidget(captionLabel, row, 0);
        counters->addWidget(value, row, 1);
    };
    addCounter(0, QStringLiteral("TotalItems"), QStringLiteral("Total Tools :"), TotalItemsCaption, TotalItemsLabel);
    addCounter(1, QStringLiteral("TotalCopies"), QStringLiteral("Total Items :"), TotalCopiesCaption, TotalCopiesLabel);
    addCounter(2, QStringLiteral("LoanedOut"), QStringLiteral("Loaned Out :"), LoanedOutCaption, LoanedOutLabel);
    addCounter(3, QStringLiteral("Overdue"), QStringLiteral("Overdue :"), OverdueCaption, OverdueLabel);
    addCounter(4, QStringLiteral("TotalPatrons"), QStringLiteral("Total Borrowers :"), TotalPatronsCaption,
               TotalPatronsLabel);
    bottom->addLayout(counters);
    auto *messages = new QVBoxLayout();
    MessagesCaption = new QLabel(QStringLiteral("Messages :"), this);
    MessagesCaption->setObjectName(QStringLiteral("MessagesCaption"));
    MessagesMemo = new QPlainTextEdit(this);
    MessagesMemo->setObjectName(QStringLiteral("MessagesMemo"));
    MessagesMemo->setReadOnly(true);
    MessagesMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MessagesMemo->setMaximumHeight(110);
    messages->addWidget(MessagesCaption);
    messages->addWidget(MessagesMemo);
    bottom->addLayout(messages, 1);
    outer->addLayout(bottom);

    // Timers.
    auto makeTimer = [this](const QString &name, int interval) {
        auto *timer = new QTimer(this);
        timer->setObjectName(name);
        timer->setInterval(interval);
        SetWindowTag(timer, 0);
        return timer;
    };
    Timer1 = makeTimer(QStringLiteral("Timer1"), 400);
    Timer2 = makeTimer(QStringLiteral("Timer2"), 100);
    Timer3 = makeTimer(QStringLiteral("Timer3"), 60000);
    Timer4 = makeTimer(QStringLiteral("Timer4"), 100);
    connect(Timer1, &QTimer::timeout, this, &TAdminForm::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TAdminForm::Timer2Timer);
    connect(Timer4, &QTimer::timeout, this, &TAdminForm::Timer4Timer);
    // Timer3 is not connected here like the others; it is handed to the idle lockout, which
    // FormShow arms.
    IdleLockout = std::make_unique<TIdleLockout>(Timer3, this);

    // The button table: which window each button opens, with what, and what follows its closing.
    using M = TChildModes;
    // The defaults describe the common case: the statistics grid is detached before the window
    // opens, a code the window leaves is followed, and this form is the owner. An entry spells out
    // only what differs.
    auto entry = [this](QPushButton *b, ChildWindow w, std::function<void(M &)> modes = {}, bool detach = true,
                        AfterClose after = AfterClose::Code, bool owned = true) {
        buttonTable_.insert(b, ButtonEntry{w, std::move(modes), detach, after, owned});
    };
    deskButtons_ = {CheckOutBtn,    CheckInBtn,      RenewBtn,         ReserveBtn,    MaintCheckOutBtn,
                    MaintCheckInBtn, CalCheckOutBtn, CalCheckInBtn,    MaintInOutBtn, CalInOutBtn};
    // Runs parallel to deskButtons_, so a button added to one needs a value at the same position
    // in the other. The two 1-step buttons repeat the tags of the matching check-out buttons, 4
    // and 6; CheckIOBtnClick tells them apart with the IsInOut flag.
    const int deskTags[] = {0, 1, 2, 3, 4, 5, 6, 7, 4, 6};
    for (int i = 0; i < deskButtons_.size(); ++i) {
        SetWindowTag(deskButtons_[i], deskTags[i]);
        entry(deskButtons_[i], ChildWindow::TCheckIOForm);
    }
    for (QPushButton *b : {InventoryBtn, InventoryBtn2})
        entry(b, ChildWindow::TLibForm);
    for (QPushButton *b : {BorrowersBtn, BorrowersBtn2})
        entry(b, ChildWindow::TPatronsForm);
    // Seven buttons share TLoansForm and differ only in the mode flag they set; Loans sets none.
    // These windows are opened without an owner.
    entry(LoansBtn, ChildWindow::TLoansForm, {}, true, AfterClose::Code, false);
    entry(OldLoansBtn, ChildWindow::TLoansForm, [](M &m) { m.IsOldLoans = true; }, true, AfterClose::Code, false);
    entry(FinesBtn, ChildWindow::TLoansForm, [](M &m) { m.IsFines = true; }, true, AfterClose::Code, false);
    entry(ReservationsBtn, ChildWindow::TLoansForm, [](M &m) { m.IsReservations = true; }, true, AfterClose::Code, false);
    entry(ManageLoansBtn, ChildWindow::TLoansForm, [](M &m) { m.IsManageLoans = true; }, true, AfterClose::Code, false);
    entry(ManageReservationsBtn, ChildWindow::TLoansForm, [](M &m) { m.IsManageReservations = true; }, true,
          AfterClose::Code, false);
    entry(ManageFinesBtn, ChildWindow::TLoansForm, [](M &m) { m.IsManageFines = true; }, true, AfterClose::Code, false);
    entry(StatisticsBtn, ChildWindow::TStatForm);
    entry(CustomViewsBtn, ChildWindow::TCustomViewForm);
    entry(AddItemsBtn, ChildWindow::TLibNewForm, [](M &m) { m.IsAddItems = true; });
    entry(AddBorrowersBtn, ChildWindow::TPatronsNewForm, [](M &m) { m.IsAddPatrons = true; });
    entry(NewItemsBtn, ChildWindow::TLibNewForm);
    entry(LostItemsBtn, ChildWindow::TLibLostForm);
    entry(NewBorrowersBtn, ChildWindow::TPatronsNewForm);
    entry(OldBorrowersBtn, ChildWindow::TPatronsOldForm);
    entry(LogBtn, ChildWindow::TLogForm);
    entry(InventoryAuditBtn, ChildWindow::TAuditDlg);
    entry(ResetIdsBtn, ChildWindow::TResetIdForm, {}, true, AfterClose::RefreshStatistics);
    entry(KitsBtn, ChildWindow::TEditBasketsForm, {}, false, AfterClose::KitsRefresh);
    entry(MaintHistoryBtn, ChildWindow::TMainCaliForm, {}, false, AfterClose::Nothing);
    entry(CalHistoryBtn, ChildWindow::TMainCaliForm, [](M &m) { m.IsCalibration = true; }, false, AfterClose::Nothing);
    // The modes are worked out when the button is pressed, not when the table is built. Here that
    // matters, because the selected database can change while the window is open.
    entry(OptionsBtn, ChildWindow::TOptionsForm, [](M &m) { m.IsMainDatabase = DM->SelectedLibNdx <= 0; },
          false, AfterClose::OptionsOk);
    entry(ViewBackupLogBtn, ChildWindow::TBackupLogForm,
          [](M &m) { m.LogFile = DbDir + QStringLiteral("last_backup.log"); }, true, AfterClose::RefreshStatistics);
    entry(ViewRestoreLogBtn, ChildWindow::TBackupLogForm,
          [](M &m) {
              m.LogFile = DbDir + QStringLiteral("last_restore.log");
              m.Caption = QStringLiteral("Restore Log");
          },
          true, AfterClose::RefreshStatistics);
    entry(AboutBtn, ChildWindow::TAboutBox, {}, false, AfterClose::Nothing, false);

    // The desk buttons are in the table too and get their click connection here, although
    // RunButton deals with them before it looks at the table.
    for (auto it = buttonTable_.cbegin(); it != buttonTable_.cend(); ++it) {
        QPushButton *b = it.key();
        connect(b, &QPushButton::clicked, this, [this, b] { RunButton(b); });
    }
    // These buttons open no window of the table; RunButton finds their action in AdminHooks by
    // object name. A button must not stand both here and in the table, or one click would run it
    // twice. The same list stands in UpdateButtonStates and has to change with this one.
    for (QPushButton *b : {BackupDatabaseBtn, RestoreDatabaseBtn, RestoreDataFolderBtn, CreateDatabaseBtn,
                           ChangeDatabaseNameBtn, DeleteDatabaseBtn, EmptyDatabaseBtn, SynchronizeLoansBtn,
                           InstallTemplateBtn})
        connect(b, &QPushButton::clicked, this, [this, b] { RunButton(b); });

    // These pages are shown directly, without RunButton and the button table, so
    // UpdateButtonStates never disables their buttons.
    const std::pair<QPushButton *, const char *> pages[] = {
        {HelpBtn, "help.htm"}, {TutorialBtn, "tutorial.htm"}, {FaqBtn, "faq.htm"},
        {EulaBtn, "eula.htm"}, {BuySupportBtn, "buysupport.htm"},
    };
    for (const auto &[button, page] : pages) {
        const QString name = QString::fromLatin1(page);
        connect(button, &QPushButton::clicked, this, [name] { ShowWebHelp(name); });
    }
    connect(UpdatesBtn, &QPushButton::clicked, this, &TAdminForm::UpdatesBtnClick);

    LayoutAllButtons();
    UpdateButtonStates();

    // The creation handler.
    WasInShowForm = false;
    StatsErrCount = 0;
    ApplyAdminSkin();
    StatIni = std::make_unique<TIniFile>(DbDir + QLatin1String(names::StatIni));
    ConnectFigures();
}

TAdminForm::~TAdminForm()
{
    if (AdminForm == this)
        AdminForm = nullptr;
}

// ---- the child-window protocol ------------------------------------------------------------------

int TAdminForm::OpenChild(const ChildCall &call)
{
    // A window the program does not have counts as cancelled. The test comes before any other
    // step, so the statistics grid stays attached and no timer starts. It is needed although
    // UpdateButtonStates greys out such buttons, because timers and window codes get here without
    // a click.
    if (!HasChildWindow(call.Window))
        return QDialog::Rejected;
    if (call.Detach)
        DetachStatGrid();

    TChildResult closed;
    // Passes on the code the closed window left: it goes into Timer1's tag, and Timer1Timer acts
    // on it 400 ms later. A closed code of 14, for example, opens the borrowers window. Only
    // entries with AfterClose::Code do this, and only when the window really opened.
    auto finish = [&] {
        if (call.After == AfterClose::Code && closed.Opened) {
            SetWindowTag(Timer1, closed.WindowCode);
            Timer1->start();
        }
    };
    int result = QDialog::Rejected;
    try {
        result = ExecChildWindow(call.Window, call.Owned ? this : nullptr, call.Modes, &closed);
    } catch (...) {
        // An exception from the child window does not break the chain: the code it left is still
        // passed on, and after the kits window the figures and lists are still reloaded. Then the
        // exception goes on to the caller. The other kinds of follow-up are skipped.
        finish();
        if (call.After == AfterClose::KitsRefresh) {
            RefreshStatistics();
            LoadReportLists();
            LoadLabelLists();
        }
        throw;
    }
    finish();
    // A window that never opened changed nothing, so none of the follow-up work below is done.
    if (!closed.Opened)
        return result;

    switch (call.After) {
    case AfterClose::Code:
    case AfterClose::Nothing:
        break;
    case AfterClose::RefreshStatistics:
        RefreshStatistics();
        break;
    case AfterClose::KitsRefresh:
        RefreshStatistics();
        LoadReportLists();
        LoadLabelLists();
        break;
    case AfterClose::OptionsOk:
        // Only OK brings the new options into this window; after Cancel nothing is redrawn or
        // saved. The steps repeat those parts of the first show that depend on options: captions,
        // tabs, style, the kits and fines buttons and both template lists.
        if (result == QDialog::Accepted) {
            SetCaptionsAndTabs();
            ApplyAdminSkin();
            DM->SaveOptions();
            ShowKitsButton();
            ShowFinesButtons();
            LoadReportLists();
            LoadLabelLists();
        }
        break;
    }
    return result;
}

// Opens the check-in/out window for a desk button. The button's tag chooses the operation: the
// 1-step calibration button gives InitOp 6 with IsInOut set, the plain calibration check-out
// button gives 6 without it. A null sender, as used for the start screen and for code 10, means
// operation 0.
void TAdminForm::CheckIOBtnClick(QObject *sender)
{
    auto *button = qobject_cast<QPushButton *>(sender);
    ChildCall call{ChildWindow::TCheckIOForm};
    call.Modes.InitOp = button ? WindowTag(button) : 0;
    call.Modes.IsInOut = button && (button == MaintInOutBtn || button == CalInOutBtn);
    OpenChild(call);
}

// The single way in for a click, the start screen and a window code. It looks first at the desk
// buttons, then at the button table, then at the hooks. It does not ask whether the button is
// visible or enabled, so a code can open a window whose button is hidden. A null button, or one
// that is found nowhere, does nothing.
void TAdminForm::RunButton(QPushButton *button)
{
    if (!button)
        return;
    if (deskButtons_.contains(button)) {
        CheckIOBtnClick(button);
        return;
    }
    if (button == ViewBackupLogBtn) {
        raise();
        activateWindow();
    }
    const auto it = buttonTable_.constFind(button);
    if (it != buttonTable_.cend()) {
        ChildCall call{it->Window};
        // The modes are set on a fresh call each time, so a flag from an earlier opening cannot
        // carry over into this one.
        if (it->SetModes)
            it->SetModes(call.Modes);
        call.Detach = it->Detach;
        call.After = it->After;
        call.Owned = it->Owned;
        OpenChild(call);
        return;
    }
    // value gives an empty function for a name that is not registered, and the test below then
    // skips the call.
    const auto action = AdminHooks().ButtonActions.value(button->objectName());
    if (action)
        action(*this);
}

// Greys out each button that would do nothing: table buttons whose window the program lacks,
// action buttons without a hook, and the two preview buttons. It runs in the constructor and again
// at the end of the first show, so hooks filled in between the two are noticed. Hooks set after
// that need another call.
void TAdminForm::UpdateButtonStates()
{
    for (auto it = buttonTable_.cbegin(); it != buttonTable_.cend(); ++it)
        it.key()->setEnabled(HasChildWindow(it->Window));
    for (QPushButton *b : {BackupDatabaseBtn, RestoreDatabaseBtn, RestoreDataFolderBtn, CreateDatabaseBtn,
                           ChangeDatabaseNameBtn, DeleteDatabaseBtn, EmptyDatabaseBtn, SynchronizeLoansBtn,
                           InstallTemplateBtn})
        b->setEnabled(bool(AdminHooks().ButtonActions.value(b->objectName())));
    PreviewReportBtn->setEnabled(HasChildWindow(ChildWindow::TPrintForm));
    PreviewLabelBtn->setEnabled(HasChildWindow(ChildWindow::TLabelForm));
}

// Turns the code a closed window left into the next step. Code 17 opens the label designer, 10 the
// check-in/out window, and the others act like a press of the button in the table below, so 47
// opens Loans and 61 runs the action of Create New Database. An unknown code, 0 included, opens
// nothing.
void TAdminForm::OpenWindowByCode(int code)
{
    if (code == 17) {
        // Borrower barcode labels: every borrower in barcode order, template "bcode_p". The column
        // name comes from the options; it is checked before it is spliced.
        QString barcodeColumn = DM->PatronBarcodeField;
        if (barcodeColumn.isEmpty())
            barcodeColumn = QString::fromLatin1(names::BorBarcode);
        // A column name cannot be bound as a parameter of the statement, so it has to be put into
        // the text. If it is not a plain identifier, no labels are opened.
        if (!IsPlainIdentifier(barcodeColumn))
            return;
        TDesignerCall call;
        call.Labels = true;
        call.Chosen = QStringLiteral("bcode_p");
        call.Query = QStringLiteral("SELECT * FROM ") + names::Borrowers + QStringLiteral(" ORDER BY ") + barcodeColumn;
        call.KeepQuery = true;
        call.Sort = TDesignerSort::None;
        call.Modes.ShowBarcodeScopeTab = true;
        call.Modes.ShowTempTab = false;
        call.Modes.ForceTemplateSave = false;
        OpenDesigner(DM->ClientDataSet1, call);
        return;
    }
    const QHash<int, QPushButton *> byCode = {
        {11, ManageLoansBtn},       {12, ManageReservationsBtn}, {13, InventoryBtn},       {14, BorrowersBtn},
        {15, StatisticsBtn},        {16, CustomViewsBtn},        {18, OptionsBtn},         {19, ManageFinesBtn},
        {21, AddItemsBtn},          {31, AddBorrowersBtn},       {41, InventoryBtn2},      {42, NewItemsBtn},
        {43, LostItemsBtn},         {44, BorrowersBtn2},         {45, NewBorrowersBtn},    {46, OldBorrowersBtn},
        {47, LoansBtn},             {48, OldLoansBtn},           {49, FinesBtn},           {50, ReservationsBtn},
        {51, LogBtn},               {61, CreateDatabaseBtn},     {62, ChangeDatabaseNameBtn}, {63, DeleteDatabaseBtn},
        {64, EmptyDatabaseBtn},     {65, InventoryAuditBtn},     {71, BackupDatabaseBtn},  {72, ViewBackupLogBtn},
        {73, RestoreDatabaseBtn},   {74, RestoreDataFolderBtn},  {75, ViewRestoreLogBtn},
    };
    if (code == 10)
        CheckIOBtnClick(nullptr);
    else if (QPushButton *button = byCode.value(code))
        RunButton(button);
}

// ---- timers ---------------------------------------------------------------------------------------

void TAdminForm::Timer1Timer()
{
    Timer1->stop();
    const int code = WindowTag(Timer1);
    // The tag is cleared before the next window opens. That window can leave a code of its own,
    // which OpenChild stores in the same tag; clearing it afterwards would lose that code and end
    // the chain.
    SetWindowTag(Timer1, 0);
    // A program that is ending opens nothing more.
    if (ProgramEnding())
        return;
    OpenWindowByCode(code);
    RefreshStatistics();
    LoadReportLists();
    LoadLabelLists();
}

// Opens the start screen once, shortly after the first show when no administrator id is set. Start
// messages appear only when the main window itself is the start screen. startRun_ is set only
// after the start window has been run, and SayIfSettled must come after it.
void TAdminForm::Timer4Timer()
{
    Timer4->stop();
    if (ProgramEnding())
        return;
    const TStartScreen screen = DM->StartScreen;
    if (screen == ssMain)
        ShowStartMessages();
    switch (screen) {
    case ssMain:
        break;
    case ssCatalog:
        RunButton(InventoryBtn);
        break;
    case ssPatrons:
        RunButton(BorrowersBtn);
        break;
    case ssCheckInOut:
        CheckIOBtnClick(nullptr);
        break;
    case ssManageLoans:
        RunButton(ManageLoansBtn);
        break;
    }
    startRun_ = true;
    SayIfSettled();
}

// ---- captions, tabs, style -------------------------------------------------------------------------

void TAdminForm::SetCaptionsAndTabs()
{
    const TDM &o = *DM;
    PageControl1->setTabVisible(PageControl1->indexOf(MaintenanceTab), false);
    PageControl1->setTabVisible(PageControl1->indexOf(CalibrationTab), false);

    const QString inventory = QString::fromLatin1(names::InventoryWordCap);
    const QString borrowers = QString::fromLatin1(names::BorrowersWordCap);
    LibLabel->setText(QStringLiteral("Selected Database :"));
    InventoryBtn->setText(inventory);
    InventoryBtn2->setText(inventory);
    LostItemsBtn->setText(inventory + QStringLiteral(" - Lost Items"));
    NewItemsBtn->setText(inventory + QStringLiteral(" - New Items"));
    TotalItemsCaption->setText(QStringLiteral("Total Tools :"));
    TotalCopiesCaption->setText(QStringLiteral("Total Items :"));
    CreateDatabaseBtn->setText(QStringLiteral("Create New Database"));
    ChangeDatabaseNameBtn->setText(QStringLiteral("Change Database Name"));
    DeleteDatabaseBtn->setText(QStringLiteral("Delete Database"));
    EmptyDatabaseBtn->setText(QStringLiteral("Empty Database"));
    InventoryAuditBtn->setText(QStringLiteral("Inventory Audit"));
    AddItemsBtn->setText(QStringLiteral("Add ") + inventory + QStringLiteral(" Items"));
    AddBorrowersBtn->setText(QStringLiteral("Add ") + borrowers);

    if (o.UseMaintenance) {
        PageControl1->setTabVisible(PageControl1->indexOf(MaintenanceTab), true);
        for (QPushButton *b : {MaintCheckOutBtn, MaintCheckInBtn, MaintHistoryBtn})
            b->show();
    }
    if (o.UseCalibration) {
        PageControl1->setTabVisible(PageControl1->indexOf(CalibrationTab), true);
        for (QPushButton *b : {CalCheckOutBtn, CalCheckInBtn, CalHistoryBtn})
            b->show();
    }
    // The new captions can change the width of a button and the lines above can show hidden ones,
    // so the places are worked out again after both.
    LayoutAllButtons();

    PageControl1->setCurrentIndex(0);
    // StartMainTab 1 means the Maintenance tab and 2 the Calibration tab. If the tab asked for is
    // hidden, or with any other value, the first tab stays in front.
    if (DM->IsMainCaliSystem) {
        if (DM->StartMainTab == 1 && PageControl1->isTabVisible(PageControl1->indexOf(MaintenanceTab)))
            PageControl1->setCurrentWidget(MaintenanceTab);
        else if (DM->StartMainTab == 2 && PageControl1->isTabVisible(PageControl1->indexOf(CalibrationTab)))
            PageControl1->setCurrentWidget(CalibrationTab);
    }
}

// Visibility has to be set before LayoutButtons, which reads it. Beside a visible Kits button the
// minimum width of the inventory button drops from 130 to 106, so a short caption may make it
// narrower.
void TAdminForm::ShowKitsButton()
{
    if (DM->UseBaskets) {
        KitsBtn->show();
        InventoryBtn->setMinimumWidth(106);
    } else {
        KitsBtn->hide();
        InventoryBtn->setMinimumWidth(kButtonWidth);
    }
    LayoutButtons(MainTab);
}

void TAdminForm::ShowFinesButtons()
{
    // An example for the Main tab with Kits shown: Manage Reservations is button 9, so row 1 of
    // column 4. With Manage Fines hidden it becomes button 8 and moves up to row 0 of the same
    // column.
    ManageFinesBtn->setVisible(DM->UseFines);
    FinesBtn->setVisible(DM->UseFines);
    // Without them the reservation buttons move up into their places.
    LayoutButtons(MainTab);
    LayoutButtons(EditTab);
}

// An empty name leaves the present style as it is, while "Windows" removes the style sheet. Any
// other name is read from its file on each call, so a changed file takes effect the next time; a
// name such as Dark means styles/Dark.qss under DataDir. If there is neither a file nor an earlier
// copy, an error is shown and the present style stays.
void ApplyAdminSkinStyle()
{
    // Sheets loaded in this run, by name.
    static QHash<QString, QString> loadedStyles;
    const QString name = DM->AdminSkin;
    if (name.isEmpty())
        return;
    if (name == QLatin1String("Windows")) {
        qApp->setStyleSheet(QString());
        return;
    }
    const QString path = DataDir + QStringLiteral("styles/") + name + QStringLiteral(".qss");
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QString sheet = DecodeTextFile(file.readAll());
        loadedStyles.insert(name, sheet);
        qApp->setStyleSheet(sheet);
        return;
    }
    // The file is gone: a style of that name loaded earlier still serves.
    const auto loaded = loadedStyles.constFind(name);
    if (loaded != loadedStyles.cend()) {
        qApp->setStyleSheet(*loaded);
        return;
    }
    ShowError(QStringLiteral("Style '") + name + QStringLiteral("' not found: ") + path);
}

// ---- first show and closing ------------------------------------------------------------------------

void TAdminForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the window appears, also when it comes back from being
    // minimised. The flag lets the start-up work run only the first time.
    if (!WasInShowForm)
        FormShow();
}

// The numbered steps depend on their order. The flag is set at once because processEvents below
// can deliver further events while this is still running. The database is chosen before the
// options, statistics and lists are read, and the splash stays up until the slow loading is done.
void TAdminForm::FormShow()
{
    TDM &o = *DM;
    // 1.
    WasInShowForm = true;
    setWindowTitle(QStringLiteral("Administrator"));
    PageControl1->setTabText(PageControl1->indexOf(MiscTab), QStringLiteral("Miscellaneous"));
    // 2.
    if (AboutBox) {
        AboutBox->StatLabel->setText(QStringLiteral("Obtaining Statistics..."));
        // Lets the splash paint its new text now; the loading that follows keeps the event loop
        // busy.
        QApplication::processEvents();
    }
    // 3.
    LowerPages->setCurrentIndex(0);
    const QString home = DbDir + QStringLiteral("home.htm");
    if (QFileInfo::exists(home)) {
        HomeBrowser->LoadFromFile(home);
    } else {
        LowerPages->setTabVisible(LowerPages->indexOf(HomeTab), false);
    }
    // 4.
    SetFormFont(this, DM->FontLarge);
    StatChart->chart()->setBackgroundBrush(palette().color(QPalette::Button));
    // 5.
    PageControl1->setCurrentIndex(0);
    // 6.
    if (DM->LibNameList.size() > 1) {
        LoadLibraryCombo();
        // IndexOfName gives a negative index for a default name that is not in the list. That case
        // and an empty default both fall back to the first database.
        int index = DM->DefaultLib.isEmpty() ? -1 : IndexOfName(DM->LibNameList, DM->DefaultLib);
        if (index < 0)
            index = 0;
        LibraryCombo->setCurrentIndex(index);
        DMSetLibraryDB(index);
    } else {
        LibraryCombo->hide();
        LibLabel->hide();
    }
    // 7.
    {
        // Without the blockers, setting a box would fire toggled, and AllowCheckBoxChanged would
        // write the value just read straight back to the database.
        const QSignalBlocker b1(AllowNewItemsCB), b2(AllowNewBorrowersCB);
        AllowNewItemsCB->setChecked(o.AllowNewItems);
        AllowNewBorrowersCB->setChecked(o.AllowNewPatrons);
    }
    // 8.
    LoadStatList();
    // 9.
    if (o.UserLevel == ulEasy) {
        // The simplest user level loses the tab for adding items and borrowers and the statistics
        // button. The Main tab is laid out again later, by ShowFinesButtons and ShowKitsButton,
        // which closes the gaps.
        PageControl1->setTabVisible(PageControl1->indexOf(AddTab), false);
        StatisticsBtn->hide();
        CustomViewsBtn->hide();
    }
    // 10.
    if (o.Adminid.isEmpty()) {
        DM->IsAdminLoggedIn = true;
        Timer4->start();
    } else {
        Timer2->start();
    }
    // The idle time counts from the first show.
    IdleLockout->Arm();
    // 11.
    ShowFinesButtons();
    // 12.
    LoadReportLists();
    LoadLabelLists();
    // The pointer is set to null right after the deletion because other code tests it to learn
    // whether there is a splash to write to.
    delete AboutBox;
    AboutBox = nullptr;
    // 13.
    SetCaptionsAndTabs();
    // 14.
    ShowKitsButton();
    // 15.
    LoadFormPlacement(DbDir + QStringLiteral("admin.wnd"), this);
    UpdateButtonStates();
}

// The hook is asked first: if it says the window must wait, the close is refused and nothing has
// been stopped, saved or backed up. Otherwise the counting stops, the placement goes to admin.wnd,
// where the next first show reads it, and the automatic backup runs last, before the window is let
// go.
void TAdminForm::closeEvent(QCloseEvent *event)
{
    if (AdminHooks().CloseMustWait && AdminHooks().CloseMustWait(*this)) {
        event->ignore();
        return;
    }
    // Counting a large library must not hold the program open: the statements are cancelled.
    figures_->Stop();
    pendingFigures_ = 0;
    SaveFormPlacement(DbDir + QStringLiteral("admin.wnd"), this);
    if (DM->AutoBackup && AdminHooks().BackupDatabase)
        AdminHooks().BackupDatabase(*this, true);
    event->accept();
}

// Stores one of the two "allow new" options as soon as its box changes. A ticked box is stored as
// Y, an unticked one as a null string.
void AllowCheckBoxChanged(const char *column, bool &flag, bool checked)
{
    if (!DM)
        return;
    // The column name becomes part of the statement, so callers must pass fixed names, as the
    // constructor does; the value is bound. There is no WHERE clause, so the change reaches every
    // row of the options table. The flag in memory follows only afterwards, so an exception from
    // the statement leaves it unchanged.
    DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE ") + names::Options + QStringLiteral(" SET ") +
                                QLatin1String(column) + QStringLiteral("=?"),
                            {checked ? QStringLiteral("Y") : QString()});
    flag = checked;
}

// ---- web pages and updates ---------------------------------------------------------------------

void TAdminForm::UpdatesBtnClick()
{
    const QString fresh = AppDir + QStringLiteral("update1");
    const QString program = AppDir + QStringLiteral("update");
    if (QFileInfo::exists(fresh)) {
        // QFile::rename does not overwrite an existing file, so the old program has to be removed
        // before the new one can take its name.
        if (QFileInfo::exists(program) && !QFile::remove(program)) {
            ShowError(QStringLiteral("ERROR! Could not replace the update program: ") + program);
            return;
        }
        if (!QFile::rename(fresh, program)) {
            ShowError(QStringLiteral("ERROR! Could not rename ") + fresh + QStringLiteral(" to ") + program);
            return;
        }
    }
    if (!QFileInfo::exists(program)) {
        ShowError(QStringLiteral("ERROR! The update program is missing: ") + program);
        return;
    }
    if (!ShellStartProgram(program)) {
        ShowError(QStringLiteral("ERROR! Could not start the update program: ") + program);
        return;
    }
    close();
}
