/*
 * Builds and runs the dialog that looks up items by number on web sites, or takes them from a
 * source file when IsMarc is set, and lists the results for checking and adding. The constructor
 * makes the widgets, the download object and the connections; config_ and sites_ are made by
 * FormShow on the first show, so handlers that can run earlier test for them. Choosing a search
 * type refills the site list, clicking a checked site loads its script, and the script's public
 * variables become the columns of the found list. Those column headings are then the keys by which
 * rows are filled and read back. The destructor writes the mapping, rules and last choices for the
 * next run.
 */
#include "items/htmlsearchform.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "core/net/coverimage.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/values/htmldecode.h"
#include "core/net/httpget.h"
#include "core/values/messages.h"
#include "items/model/lookupdownload.h"
#include "core/files/textfile.h"
#include "core/widgets/application.h"
#include "core/widgets/filedialogs.h"
#include "core/widgets/formsettings.h"
#include "core/widgets/radiogroup.h"
#include "core/widgets/shell.h"
#include "core/widgets/unicodewebbrowser.h"
#include "core/widgets/webhelp.h"
#include "items/model/fieldmapping.h"

// Points at the form constructed last, and is null again once that form is destroyed.
THtmlSearchForm *HtmlSearchForm = nullptr;

namespace {

// The web start page's bound: past it the local page is shown.
constexpr int kStartPageSeconds = 15;

// A found row sorts by the clicked column's text, letter case ignored.
class FoundItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Values are compared as text, so "10" sorts before "9". An item outside a tree has no sort
    // column and falls back to column 0.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

// Makes a button that can be found by its object name and doesn't react to Enter.
QPushButton *Button(const QString &caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // QDialog makes its push buttons auto-default, so Enter in a line edit such as SourceFileEd
    // would press one of them without this.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Nothing here needs the settings folder; what depends on it waits for FormShow, so a form that is
// built but not shown reads and writes no lookup files through config_.
THtmlSearchForm::THtmlSearchForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HtmlSearchForm"));
    setWindowTitle(QStringLiteral("Add Records from Internet"));
    Timings = DefaultLookupTimings();
    Settings = ReadLookupSettings();
    // BuildLayout takes its two timers from this object and the stall interval from Timings, so
    // both must be set before it is called.
    download_ = std::make_unique<TLookupDownload>();
    // A short reply counts twice, with an empty box.
    download_->ShortReplyBox = true;
    // The callback writes to StatusPanel1, which BuildLayout creates, so no download may be
    // started before the layout exists.
    download_->OnStatus = [this](const QString &text) { SetStatus(1, text); };
    BuildLayout();
    HtmlSearchForm = this;
}

// The child widgets are still alive in this body, because the QObject base deletes them
// afterwards; that is why the memos and lists can be read here.
THtmlSearchForm::~THtmlSearchForm()
{
    if (HtmlSearchForm == this)
        HtmlSearchForm = nullptr;
    // The download goes before the widgets that its OnStatus callback writes to.
    download_.reset();
    // A form that was never shown has no config_, and its memos were never filled. Writing them
    // would replace the stored mapping and rules with empty ones.
    if (config_) {
        const LookupKind kind = IsMarc ? LookupKind::Marc : LookupKind::Web;
        // Splitting an empty string gives a list with one empty line, so an empty memo is turned
        // into an empty list instead. "a\nb" gives two lines.
        const auto lines = [](const QPlainTextEdit *memo) {
            return memo->toPlainText().isEmpty() ? QStringList() : memo->toPlainText().split('\n');
        };
        config_->WriteFieldMapping(kind, lines(MappingMemo));
        ImportRules rules;
        // With no button chosen the index is -1, which is stored as 0, the first choice.
        rules.Choice = qMax(0, ImportIfRG->ItemIndex());
        rules.Rules = lines(RulesMemo);
        config_->WriteImportRules(kind, rules);
        config_->WriteLastChoices(kind, {SearchTypeCB->currentText(), CheckedSites()});
        QFile::remove(ResultFile);
    }
    // Releases the dataset that the field name query in FormShow opened.
    if (DM)
        DM->TmpClientDataSet.Close();
}

// Creates all widgets first and connects the signals last, so setting initial texts and states
// runs none of the handlers. Widgets made without a parent are taken over by the layout or tab
// they are added to.
void THtmlSearchForm::BuildLayout()
{
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addStretch();
    WebHelpBtn = Button(QStringLiteral("Web Help"), QStringLiteral("WebHelpBtn"), this);
    CloseBtn = Button(QStringLiteral("Close"), QStringLiteral("CloseBtn"), this);
    top->addWidget(WebHelpBtn);
    top->addWidget(CloseBtn);
    root->addLayout(top);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    root->addWidget(PageControl1, 1);
    auto *page = new QWidget;
    PageControl1->addTab(page, QStringLiteral("Search by ISBN, UPC, LCCN, ..."));
    auto *pageLayout = new QHBoxLayout(page);

    // The left column: steps 1 to 3.
    auto *left = new QVBoxLayout;
    pageLayout->addLayout(left, 0);
    auto *step1 = new QGroupBox(QStringLiteral("step 1: Select Search Type"));
    auto *step1Layout = new QVBoxLayout(step1);
    SearchTypeCB = new QComboBox;
    SearchTypeCB->setObjectName(QStringLiteral("SearchTypeCB"));
    // The box takes free text, so currentTextChanged also fires while the user types and the site
    // list is rebuilt at each changed character.
    SearchTypeCB->setEditable(true);
    SiteList = new QListWidget;
    SiteList->setObjectName(QStringLiteral("SiteList"));
    step1Layout->addWidget(SearchTypeCB);
    step1Layout->addWidget(new QLabel(QStringLiteral("Search Site:")));
    step1Layout->addWidget(SiteList);
    left->addWidget(step1, 1);

    NumbersPanel = new QGroupBox(QStringLiteral("step 2: Enter, Scan, Load numbers (one per line)"));
    auto *numbers = new QVBoxLayout(NumbersPanel);
    NumbersMemo = new QPlainTextEdit;
    NumbersMemo->setObjectName(QStringLiteral("NumbersMemo"));
    auto *numberButtons = new QHBoxLayout;
    LoadNumbersBtn = Button(QStringLiteral("Load From File"), QStringLiteral("LoadNumbersBtn"), this);
    ClearNumbersBtn = Button(QStringLiteral("Clear"), QStringLiteral("ClearNumbersBtn"), this);
    numberButtons->addWidget(LoadNumbersBtn);
    numberButtons->addWidget(ClearNumbersBtn);
    numbers->addWidget(NumbersMemo);
    numbers->addLayout(numberButtons);
    left->addWidget(NumbersPanel, 1);

    SourcePanel = new QGroupBox(QStringLiteral("step 2: Select Source File"));
    auto *source = new QHBoxLayout(SourcePanel);
    SourceFileEd = new QLineEdit;
    SourceFileEd->setObjectName(QStringLiteral("SourceFileEd"));
    SourceFileEd->setToolTip(QStringLiteral("Search this web page instead of selected Search Site"));
    SelectFileBtn = Button(QStringLiteral("Select File"), QStringLiteral("SelectFileBtn"), this);
    SelectFileBtn->setToolTip(QStringLiteral("Select MARC File for Search"));
    source->addWidget(SourceFileEd);
    source->addWidget(SelectFileBtn);
    left->addWidget(SourcePanel);
    // Step 2 has two panels in the same column. The web search uses NumbersPanel; ApplyMode swaps
    // in this one for MARC files.
    SourcePanel->hide();

    auto *step3 = new QGroupBox(QStringLiteral("step 3: Start Search"));
    auto *step3Layout = new QHBoxLayout(step3);
    WebSearchBtn = Button(QStringLiteral("Web Search"), QStringLiteral("WebSearchBtn"), this);
    ProcessFileBtn = Button(QStringLiteral("Process File"), QStringLiteral("ProcessFileBtn"), this);
    ProcessFileBtn->setToolTip(QStringLiteral("Import from this web page"));
    ProcessFileBtn->hide();
    AbortBtn = Button(QStringLiteral("Abort Search"), QStringLiteral("AbortBtn"), this);
    // The search button waits for a checked site and the process button for a file name, so both
    // start disabled.
    WebSearchBtn->setEnabled(false);
    ProcessFileBtn->setEnabled(false);
    AbortBtn->setEnabled(false);
    step3Layout->addWidget(WebSearchBtn);
    step3Layout->addWidget(ProcessFileBtn);
    step3Layout->addWidget(AbortBtn);
    left->addWidget(step3);

    // The right part: details, mapping and rules above, the results below.
    auto *right = new QSplitter(Qt::Vertical);
    pageLayout->addWidget(right, 1);
    DetailTabs = new QTabWidget;
    DetailTabs->setObjectName(QStringLiteral("DetailTabs"));
    auto *details = new QWidget;
    auto *detailsLayout = new QVBoxLayout(details);
    detailsLayout->addWidget(new QLabel(QStringLiteral("Selected Item Details:")));
    auto *detailsRow = new QHBoxLayout;
    DetailsMemo = new QPlainTextEdit;
    DetailsMemo->setObjectName(QStringLiteral("DetailsMemo"));
    DetailsMemo->setReadOnly(true);
    CoverImage = new QLabel;
    CoverImage->setObjectName(QStringLiteral("CoverImage"));
    CoverImage->setFixedWidth(120);
    CoverImage->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    detailsRow->addWidget(DetailsMemo, 1);
    detailsRow->addWidget(CoverImage);
    detailsLayout->addLayout(detailsRow);
    DetailTabs->addTab(details, QStringLiteral("Details"));

    auto *mapping = new QWidget;
    auto *mappingLayout = new QVBoxLayout(mapping);
    mappingLayout->addWidget(new QLabel(QStringLiteral("Data Field Mapping (script variable=>database field):")));
    MappingMemo = new QPlainTextEdit;
    MappingMemo->setObjectName(QStringLiteral("MappingMemo"));
    MappingMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    mappingLayout->addWidget(MappingMemo);
    auto *mappingButtons = new QHBoxLayout;
    LoadMappingBtn = Button(QStringLiteral("Load"), QStringLiteral("LoadMappingBtn"), this);
    SaveMappingBtn = Button(QStringLiteral("Save"), QStringLiteral("SaveMappingBtn"), this);
    mappingButtons->addWidget(LoadMappingBtn);
    mappingButtons->addWidget(SaveMappingBtn);
    mappingButtons->addStretch();
    mappingLayout->addLayout(mappingButtons);
    DetailTabs->addTab(mapping, QStringLiteral("Field Mapping"));

    auto *rules = new QWidget;
    auto *rulesLayout = new QVBoxLayout(rules);
    // The index of the chosen button is what gets stored as ImportRules::Choice, so changing the
    // order of these captions would change the meaning of stored rules.
    ImportIfRG = new TRadioGroup(QStringLiteral("Import Item if :"),
                                 {QStringLiteral("All the rules are TRUE"), QStringLiteral("One of the rules is TRUE"),
                                  QStringLiteral("None of the rules is TRUE")},
                                 nullptr, 3);
    ImportIfRG->setObjectName(QStringLiteral("ImportIfRG"));
    ImportIfRG->SetItemIndex(0);
    RulesMemo = new QPlainTextEdit;
    RulesMemo->setObjectName(QStringLiteral("RulesMemo"));
    RulesMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    rulesLayout->addWidget(ImportIfRG);
    rulesLayout->addWidget(RulesMemo);
    auto *rulesButtons = new QHBoxLayout;
    LoadRulesBtn = Button(QStringLiteral("Load"), QStringLiteral("LoadRulesBtn"), this);
    SaveRulesBtn = Button(QStringLiteral("Save"), QStringLiteral("SaveRulesBtn"), this);
    rulesButtons->addWidget(LoadRulesBtn);
    rulesButtons->addWidget(SaveRulesBtn);
    rulesButtons->addStretch();
    rulesLayout->addLayout(rulesButtons);
    DetailTabs->addTab(rules, QStringLiteral("Import Rules"));
    right->addWidget(DetailTabs);

    auto *results = new QWidget;
    auto *resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    ResultTabs = new QTabWidget;
    ResultTabs->setObjectName(QStringLiteral("ResultTabs"));
    FoundList = new QTreeWidget;
    FoundList->setObjectName(QStringLiteral("FoundList"));
    FoundList->setRootIsDecorated(false);
    FoundList->setAllColumnsShowFocus(true);
    FoundList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FoundList->setToolTip(QStringLiteral("Click on item to display it above"));
    // This single column holds until SiteClick loads a script and RebuildColumns adds that
    // script's variables.
    FoundList->setHeaderLabels({QStringLiteral("Site")});
    // The tree's own sorting stays off, so new rows are appended at the end. Clickable sections
    // are needed for sectionClicked to reach FoundListColumnClick, which does the sorting.
    FoundList->header()->setSectionsClickable(true);
    FoundList->header()->setSortIndicatorShown(false);
    FoundList->setContextMenuPolicy(Qt::CustomContextMenu);
    FoundList->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"));
    NotFoundMemo = new QPlainTextEdit;
    NotFoundMemo->setObjectName(QStringLiteral("NotFoundMemo"));
    ResultTabs->addTab(FoundList, QStringLiteral("Found Items"));
    ResultTabs->addTab(NotFoundMemo, QStringLiteral("Not Found Items"));
    resultsLayout->addWidget(ResultTabs, 1);
    auto *step4 = new QGroupBox(QStringLiteral("step 4: Add Selected Results"));
    auto *step4Layout = new QHBoxLayout(step4);
    AddCheckedBtn = Button(QStringLiteral("Add Checked Items"), QStringLiteral("AddCheckedBtn"), this);
    AddCheckedBtn->setEnabled(false);
    ClearResultsBtn = Button(QStringLiteral("Clear"), QStringLiteral("ClearResultsBtn"), this);
    step4Layout->addWidget(AddCheckedBtn);
    step4Layout->addWidget(ClearResultsBtn);
    step4Layout->addStretch();
    resultsLayout->addWidget(step4);
    right->addWidget(results);

    // The title search page shows the settings folder's local start page.
    SearchPageView = new QTextBrowser;
    SearchPageView->setObjectName(QStringLiteral("SearchPageView"));
    searchPage_ = std::make_unique<TUnicodeWebBrowser>(SearchPageView);
    PageControl1->addTab(SearchPageView, QStringLiteral("Search by Title, Author, Keyword,  ..."));

    auto *status = new QStatusBar(this);
    StatusPanel0 = new QLabel;
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFixedWidth(500);
    StatusPanel1 = new QLabel;
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setMinimumWidth(50);
    status->addWidget(StatusPanel0);
    status->addWidget(StatusPanel1, 1);
    root->addWidget(status);

    // Timer1 and Timer2 are borrowed from download_ rather than made here; this form sets just the
    // stall interval.
    Timer1 = download_->StallTimer;
    Timer1->setInterval(Timings.StallMs);
    Timer2 = download_->WaitTimer;

    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(WebHelpBtn, &QPushButton::clicked, this, [this] { WebHelpClick(); });
    connect(SearchTypeCB, &QComboBox::currentTextChanged, this, [this] { SearchTypeChanged(); });
    // A click runs SiteClick, which may load a script. The itemChanged signal below refreshes just
    // the search button, so code that sets check marks itself has to call SiteClick for the script
    // to be loaded.
    connect(SiteList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { SiteClick(item); });
    connect(SiteList, &QListWidget::itemChanged, this, [this] { UpdateSearchEnabled(); });
    connect(LoadNumbersBtn, &QPushButton::clicked, this, [this] { LoadNumbersClick(); });
    connect(ClearNumbersBtn, &QPushButton::clicked, NumbersMemo, &QPlainTextEdit::clear);
    connect(SelectFileBtn, &QPushButton::clicked, this, [this] { SelectFileClick(); });
    // The state is worked out when the text changes, so a change of searching_ alone doesn't
    // update this button through here.
    connect(SourceFileEd, &QLineEdit::textChanged, this,
            [this](const QString &text) { ProcessFileBtn->setEnabled(!text.isEmpty() && !searching_); });
    connect(WebSearchBtn, &QPushButton::clicked, this, [this] { WebSearchClick(); });
    connect(ProcessFileBtn, &QPushButton::clicked, this, [this] { ProcessFileClick(); });
    connect(AbortBtn, &QPushButton::clicked, this, [this] { AbortClick(); });
    connect(FoundList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { FoundListClick(item); });
    connect(FoundList->header(), &QHeaderView::sectionClicked, this, [this](int column) { FoundListColumnClick(column); });
    connect(FoundList, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu;
        QAction *open = menu.addAction(QStringLiteral("Open This Link in a Web Browser"));
        open->setEnabled(FoundList->currentItem() != nullptr);
        // exec returns the chosen action, or null when the menu is dismissed, so dismissing it
        // opens nothing.
        if (menu.exec(FoundList->viewport()->mapToGlobal(at)) == open)
            OpenLinkClick();
    });
    connect(ClearResultsBtn, &QPushButton::clicked, this, [this] { ClearResultsClick(); });
    connect(AddCheckedBtn, &QPushButton::clicked, this, [this] { AddCheckedItemsClick(); });
    connect(LoadMappingBtn, &QPushButton::clicked, this, [this] { LoadMappingClick(); });
    connect(SaveMappingBtn, &QPushButton::clicked, this, [this] { SaveMappingClick(); });
    connect(LoadRulesBtn, &QPushButton::clicked, this, [this] { LoadRulesClick(); });
    connect(SaveRulesBtn, &QPushButton::clicked, this, [this] { SaveRulesClick(); });
    for (QPlainTextEdit *memo : {MappingMemo, RulesMemo}) {
        memo->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(memo, &QWidget::customContextMenuRequested, this, [this, memo](const QPoint &at) {
            // The second argument tells MemoMenu whether the menu is for the mapping memo or the
            // rules memo.
            QMenu *menu = MemoMenu(memo, memo == MappingMemo);
            menu->exec(memo->viewport()->mapToGlobal(at));
            menu->deleteLater();
        });
    }
}

// A dialog gets a show event each time it becomes visible, for example after being hidden. The
// shown_ flag lets FormShow load the settings once, so later shows don't overwrite what the user
// has edited.
void THtmlSearchForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// Loads the start page from Settings.StartPage when that is a valid http or https address, and
// otherwise the local file. If the local file doesn't exist either, the view is left as it is.
void THtmlSearchForm::ShowSearchPage()
{
    const QString local = config_->SearchPagePath();
    const auto showLocal = [this, local] {
        if (QFileInfo(local).isFile())
            searchPage_->NavigateToLocalFile(local);
    };
    // Strict parsing makes a malformed address invalid instead of repairing it, which leads to the
    // local page below.
    const QUrl start(Settings.StartPage, QUrl::StrictMode);
    const QString scheme = start.scheme().toLower();
    if (!start.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        showLocal();
        return;
    }
    // Fetched off the window thread: a slow site never holds the window.
    auto *watcher = new QFutureWatcher<HttpGetResult>(this);
    // The watcher is a child of the form and the form is the context of the connection, so when
    // the form goes first this handler doesn't run on a deleted object. The worker holds a copy of
    // the address and no pointer to the form.
    connect(watcher, &QFutureWatcher<HttpGetResult>::finished, this, [this, watcher, showLocal] {
        watcher->deleteLater();
        const HttpGetResult page = watcher->result();
        // An empty body counts as a failure, so the user gets the local page rather than a blank
        // one.
        if (page.ok && !page.body.isEmpty())
            searchPage_->LoadFromString(TUnicodeWebBrowser::DecodeWithSignature(page.body), TextEncoding::Utf8);
        else
            showLocal();
    });
    // The future is set after the connection is made; the other way round, a fetch that ended
    // quickly could finish before anyone listened.
    watcher->setFuture(
        QtConcurrent::run(BlockingWorkThreads(), [url = start.toString()] { return HttpGet(url, kStartPageSeconds); }));
}

// Loads the form's stored state, in an order that matters: config_ supplies the paths, the site
// file supplies the search types, the last search type decides which sites are listed, and only
// then can the last checked sites be marked. IsMarc must have its final value before the first
// show.
void THtmlSearchForm::FormShow()
{
    // Without a data module the script folder is passed as an empty string.
    config_ = std::make_unique<LookupConfig>(DM ? DM->GetScriptDir() : QString(), DbDir);
    LoadFormPlacement(config_->PlacementFilePath(), this);
    if (DM) {
        DM->CloseAllDbs();
        SetFormFont(this, DM->FontLarge);
    }
    ShowSearchPage();

    FieldLabels.clear();
    if (DM) {
        try {
            // Only the column names are wanted, so one row is enough; the names are also available
            // when the table is empty.
            DM->ExecQueryTmp(QStringLiteral("SELECT * FROM INVENTORY_NEW ROWS 1"));
            FieldLabels = DM->TmpClientDataSet.FieldNames();
        } catch (const std::exception &) {
            // Without the table nothing can be added; "Add Checked Items" then does nothing.
        }
    }
    FavoritesLst = config_->ReadFavourites();
    PageControl1->setCurrentIndex(0);
    DetailTabs->setCurrentIndex(0);

    ScriptDir = config_->ScriptDir();
    ResultFile = config_->ResultFilePath();
    // This picks which stored set of sites, mapping, rules and choices is used. The destructor
    // works out the same value again when saving, so changing IsMarc in between would write one
    // kind's settings over the other's.
    const LookupKind kind = IsMarc ? LookupKind::Marc : LookupKind::Web;
    sites_ = std::make_unique<LookupSites>(config_->SitesFilePath(kind));
    SearchSitesLst = sites_->Sites();

    // This blocker lasts to the end of the method. Neither filling the box nor restoring the last
    // type triggers SearchTypeChanged, and RebuildSites is called once by hand further down.
    const QSignalBlocker block(SearchTypeCB);
    SearchTypeCB->clear();
    SearchTypeCB->addItems(sites_->AllSearchTypes());
    // An index of -1 leaves the box without a selection when the site file gives no search types.
    SearchTypeCB->setCurrentIndex(SearchTypeCB->count() > 0 ? 0 : -1);
    {
        const QSignalBlocker blockSites(SiteList);
        SiteList->clear();
        for (const QString &site : SearchSitesLst) {
            auto *item = new QListWidgetItem(site, SiteList);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        SiteList->setCurrentRow(SiteList->count() > 0 ? 0 : -1);
    }

    MappingMemo->setPlainText(config_->ReadFieldMapping(kind).join('\n'));
    const ImportRules rules = config_->ReadImportRules(kind);
    ImportIfRG->SetItemIndex(rules.Choice);
    RulesMemo->setPlainText(rules.Rules.join('\n'));
    const LastChoices last = config_->ReadLastChoices(kind);
    // A stored type that is no longer offered gives -1, and the first type stays selected.
    const int lastType = SearchTypeCB->findText(last.SearchType);
    if (lastType >= 0)
        SearchTypeCB->setCurrentIndex(lastType);
    // This has to come before the stored check marks are set, because it clears the list and makes
    // new, unchecked items.
    RebuildSites();
    // Remembers the first match in the order of the stored names, not of the list: with "B" stored
    // before "A", B is kept even if A stands above it.
    QListWidgetItem *first = nullptr;
    {
        // Setting a check mark would emit itemChanged each time; the button is refreshed once at
        // the end instead.
        const QSignalBlocker blockSites(SiteList);
        for (const QString &name : last.CheckedSites) {
            for (int i = 0; i < SiteList->count(); ++i) {
                QListWidgetItem *item = SiteList->item(i);
                if (item->text() == name) {
                    item->setCheckState(Qt::Checked);
                    if (!first)
                        first = item;
                }
            }
        }
    }
    // Several sites may be checked, but AScript holds one script, so SiteClick is called for the
    // first of them to load variables and columns.
    if (first) {
        SiteList->setCurrentItem(first);
        SiteClick(first);
    }
    ApplyMode();
    UpdateSearchEnabled();
}

// Web mode is what BuildLayout leaves behind, so just the MARC branch changes the layout. Nothing
// here turns a form back from MARC to web.
void THtmlSearchForm::ApplyMode()
{
    if (IsMarc) {
        setWindowTitle(QStringLiteral("Add Records From Marc File"));
        PageControl1->setTabText(0, QStringLiteral("Search MARC Text File"));
        SourcePanel->show();
        NumbersPanel->hide();
        WebSearchBtn->hide();
        SelectFileBtn->show();
        ProcessFileBtn->show();
        // Hiding a tab keeps its index, so NotFoundMemo stays tab 1 and can still be written to.
        ResultTabs->setTabVisible(1, false);
        AbortBtn->setText(QStringLiteral("Abort"));
    } else {
        // With the focus here, numbers can be typed or scanned as soon as the window opens.
        NumbersMemo->setFocus();
    }
}

// The text can change before FormShow has made sites_, and RebuildSites uses that pointer without
// a test.
void THtmlSearchForm::SearchTypeChanged()
{
    if (sites_)
        RebuildSites();
}

// Lists the sites for the current search type. Earlier check marks are lost, as the items are made
// anew. A single remaining site is checked and treated as if clicked, so its script is loaded
// without further action.
void THtmlSearchForm::RebuildSites()
{
    const QString type = SearchTypeCB->currentText();
    QListWidgetItem *only = nullptr;
    {
        // Blocks itemChanged while items are made and checked. The block ends before SiteClick
        // runs, and UpdateSearchEnabled at the end makes up for the signals held back.
        const QSignalBlocker block(SiteList);
        SiteList->clear();
        for (const QString &site : sites_->SitesFor(type)) {
            auto *item = new QListWidgetItem(site, SiteList);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        if (SiteList->count() == 1) {
            only = SiteList->item(0);
            only->setCheckState(Qt::Checked);
        }
    }
    if (only) {
        SiteList->setCurrentItem(only);
        SiteClick(only);
    }
    UpdateSearchEnabled();
}

// Gives the names in list order, and an empty list when nothing is checked. The destructor stores
// this result and UpdateSearchEnabled tests it.
QStringList THtmlSearchForm::CheckedSites() const
{
    QStringList sites;
    for (int i = 0; i < SiteList->count(); ++i)
        if (SiteList->item(i)->checkState() == Qt::Checked)
            sites << SiteList->item(i)->text();
    return sites;
}

// A search can start when none is running and at least one site is checked. Callers that change
// check marks under a signal blocker must call this themselves.
void THtmlSearchForm::UpdateSearchEnabled()
{
    WebSearchBtn->setEnabled(!searching_ && !CheckedSites().isEmpty());
}

// Makes the site current and, if it is checked, loads its script for the current search type.
// Clicking an unchecked site leaves the previously loaded script in place. With several sites
// checked, the one clicked last decides what AScript holds.
void THtmlSearchForm::SiteClick(QListWidgetItem *item)
{
    if (!item || !sites_)
        return;
    if (SiteList->currentItem() != item)
        SiteList->setCurrentItem(item);
    const QString site = item->text();
    const QString type = SearchTypeCB->currentText();
    if (item->checkState() == Qt::Checked) {
        if (sites_->TakesPart(site, type)) {
            AScript.ScriptFile = config_->ScriptFilePath(sites_->ScriptName(site, type));
            // ScriptFile has to be set first, as the variables are read for that script.
            AScript.GetVariables();
            // The public variables stand at the front of VariableNames. With five names and a
            // PublicVarCount of 3, the first three become columns while DataFields keeps all five.
            ScriptVariables = AScript.VariableNames.mid(0, AScript.PublicVarCount);
            DataFields = AScript.VariableNames;
            // RebuildColumns clears the list, so with results present the old columns are kept
            // rather than losing the rows.
            if (FoundList->topLevelItemCount() == 0)
                RebuildColumns();
        } else {
            ShowMessage(MsgKind::Warning, QStringLiteral("Warning! Search By ") + type +
                                              QStringLiteral(" is not supported by ") + site +
                                              QStringLiteral(" script!"));
            // The check mark is taken back without a signal, since the button is refreshed right
            // after this block anyway.
            const QSignalBlocker block(SiteList);
            item->setCheckState(Qt::Unchecked);
        }
    }
    UpdateSearchEnabled();
}

// Replaces the columns with "Site" and the script variables, and drops the rows. For the variables
// title245 and isbn020 it makes three columns, 100, 300 and 100 pixels wide.
void THtmlSearchForm::RebuildColumns()
{
    QStringList headers = {QStringLiteral("Site")};
    headers << ScriptVariables;
    FoundList->clear();
    FoundList->setColumnCount(int(headers.size()));
    FoundList->setHeaderLabels(headers);
    FoundList->setColumnWidth(0, 100);
    for (int i = 1; i < headers.size(); ++i)
        FoundList->setColumnWidth(i, i == 1 ? 300 : 100);
    // No column has this number, so the next header click on any column starts with ascending
    // order.
    FoundListTag = -1;
}

// Reads the headings from the list itself rather than from ScriptVariables, because a later script
// may have been loaded while the rows, and so the older columns, were kept.
QStringList THtmlSearchForm::FoundColumns() const
{
    QStringList columns;
    const QTreeWidgetItem *header = FoundList->headerItem();
    for (int i = 0; i < FoundList->columnCount(); ++i)
        columns << header->text(i);
    return columns;
}

// Captions and Values run in parallel, one entry per column. The site name is therefore both the
// first value and SourceName.
lookup::FoundRecord THtmlSearchForm::FoundRecordOf(QTreeWidgetItem *item) const
{
    lookup::FoundRecord r;
    r.Captions = FoundColumns();
    for (int i = 0; i < r.Captions.size(); ++i)
        r.Values << item->text(i);
    r.SourceName = item->text(0);
    return r;
}

// Turns the script's result for one looked-up value into a checked row, or into a line in the not
// found memo. AScript must still hold the result for this page when it is called. A result without
// a title245 value counts as not found, even if the script reports an item.
void THtmlSearchForm::RecordOutcome(const QString &sourceName, const QString &value)
{
    const qsizetype title = AScript.VariableNames.indexOf(QStringLiteral("title245"));
    if (AScript.ItemFound() && title >= 0 && !AScript.VariableValues.value(title).isEmpty()) {
        auto *item = new FoundItem(FoundList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setText(0, sourceName);
        const QStringList columns = FoundColumns();
        for (int i = 1; i < columns.size(); ++i) {
            // A heading that the present script doesn't know gives -1 and an empty cell. That can
            // happen when the columns were set by another site's script.
            const qsizetype v = AScript.VariableNames.indexOf(columns[i]);
            // The script copied the page's bytes one character each: a UTF-8 page gives UTF-8.
            const QString text = v >= 0 ? DecodeHtmlText(DecodeTextFile(AScript.VariableValues.value(v))) : QString();
            item->setText(i, text);
        }
        // The page address travels with the row, out of sight, for OpenLinkClick to read later.
        item->setData(0, Qt::UserRole, aLink);
        // Rows start out checked, so the user unchecks what is not wanted.
        item->setCheckState(0, Qt::Checked);
    } else {
        RecordNotFound(sourceName, value);
    }
}

// Adds one line such as "SiteA, 12345", naming where the value was looked for and the value
// itself.
void THtmlSearchForm::RecordNotFound(const QString &sourceName, const QString &value)
{
    NotFoundMemo->appendPlainText(sourceName + QStringLiteral(", ") + value);
}

// Writes the row to the details box as one "heading: value" line per column, then asks for its
// cover. The isbn13 value is used when isbn020 is empty.
void THtmlSearchForm::FoundListClick(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QStringList columns = FoundColumns();
    QStringList lines;
    for (int i = 0; i < columns.size(); ++i)
        lines << columns[i] + QStringLiteral(": ") + item->text(i);
    DetailsMemo->setPlainText(lines.join('\n'));
    const lookup::FoundRecord record = FoundRecordOf(item);
    QString isbn = record.Value(QStringLiteral("isbn020"));
    if (isbn.isEmpty())
        isbn = record.Value(QStringLiteral("isbn13"));
    ShowCover(isbn);
}

void THtmlSearchForm::ShowCover(const QString &isbn)
{
    // The number goes up on every call, also when there is no ISBN, so a fetch still running for
    // the row before becomes outdated. If row A got 1 and row B gets 2, A's cover arrives with 1,
    // differs from 2 and isn't shown.
    const int request = ++coverRequest_;
    CoverImage->clear();
    // A value from a page names a file in the cover folder only when it has no folder parts.
    if (isbn.isEmpty() || !IsSafeIsbnText(isbn) || !DM || CoverImgDir.isEmpty())
        return;
    // The folder and the name are joined as they are, so CoverImgDir has to end with a separator.
    const QString cover = CoverImgDir + isbn + QStringLiteral(".jpg");
    const auto show = [this](const QString &file) {
        QImageReader reader(file);
        // A file that can't be decoded gives a null image and an empty picture. Otherwise the
        // picture is fitted to the label's fixed width of 120: 300 by 450 becomes 120 by 180.
        const QImage image = reader.read();
        if (image.isNull())
            CoverImage->clear();
        else
            CoverImage->setPixmap(QPixmap::fromImage(image.scaledToWidth(CoverImage->width(), Qt::SmoothTransformation)));
    };
    // A cover already on disk is shown at once and isn't deleted, whatever the mode; the removal
    // below applies to fetched files.
    if (QFileInfo(cover).isFile()) {
        show(cover);
        return;
    }
    // In this mode no cover is fetched, so just those already on disk appear.
    if (DM->CoverImgMode == 4)
        return;
    // Fetched as in mode 1 for the moment, off the window thread; kept only when the mode keeps
    // covers. A cover that arrives after another row was clicked is dropped.
    CoverImageSettings settings = CoverImageSettingsOf(*DM);
    // The mode must be read before the next line overwrites it with 1, or a fetched cover would
    // always be kept.
    const bool keep = settings.coverImgMode == 1;
    settings.coverImgMode = 1;
    auto *watcher = new QFutureWatcher<void>(this);
    // The picture is fully loaded into the label before the file may be removed, so deleting it
    // doesn't affect what is shown. Removal also happens for an outdated request, which would
    // otherwise leave its file behind.
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, request, cover, keep, show] {
        watcher->deleteLater();
        if (request == coverRequest_ && QFileInfo(cover).isFile())
            show(cover);
        if (!keep)
            QFile::remove(cover);
    });
    // The worker gets copies of the settings and the ISBN, so it touches neither the form nor DM.
    watcher->setFuture(QtConcurrent::run(BlockingWorkThreads(), [settings, isbn] {
        try {
            GetCoverPageImgLink(settings, isbn);
        } catch (...) {
            // A cover that cannot be kept leaves the picture empty.
        }
    }));
}

// The first click on a column sorts ascending and a further click on the same one reverses it.
// Clicking column 2 twice and then column 3 gives ascending, descending, ascending.
void THtmlSearchForm::FoundListColumnClick(int column)
{
    ListSortDesc = (FoundListTag == column) ? !ListSortDesc : false;
    FoundListTag = column;
    FoundList->sortItems(column, ListSortDesc ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void THtmlSearchForm::OpenLinkClick()
{
    QTreeWidgetItem *item = FoundList->currentItem();
    if (!item)
        return;
    // The link comes from a downloaded page: only web addresses are handed to the desktop.
    const QUrl url(item->data(0, Qt::UserRole).toString());
    // A row without a link gives an invalid address, so nothing is opened. QUrl lowers the
    // scheme's letters, so "HTTP" passes the comparison too.
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        ShellOpenUrl(url);
}

// The headings survive the clearing. With the list empty, the next click on a checked site may
// rebuild the columns.
void THtmlSearchForm::ClearResultsClick()
{
    FoundList->clear();
    NotFoundMemo->clear();
    AddCheckedBtn->setEnabled(false);
}

// The file's lines replace what is in the memo. An empty name means the file dialog was cancelled,
// and the memo is left alone.
void THtmlSearchForm::LoadNumbersClick()
{
    const QString file = GetOpenFileName(this, QStringLiteral("Load Items From File"), ScriptDir, {}, QStringLiteral("txt"));
    if (!file.isEmpty())
        NumbersMemo->setPlainText(ReadTextLines(file).join('\n'));
}

void THtmlSearchForm::WebHelpClick()
{
    ShowWebHelp(IsMarc ? QStringLiteral("marc_search.htm") : QStringLiteral("web_search.htm"));
}

// Panel 0 is the left field; any other number goes to the right one.
void THtmlSearchForm::SetStatus(int panel, const QString &text) { (panel == 0 ? StatusPanel0 : StatusPanel1)->setText(text); }

// Reached by Esc, the Close button and the window's own close box. When no search is running, the
// base class goes on to done, which saves the window placement.
void THtmlSearchForm::reject()
{
    // Closing during a search asks for the abort first; the search closes the window when its
    // loop has stopped.
    if (searching_) {
        closePending_ = true;
        AbortClick();
        return;
    }
    QDialog::reject();
}

// The test for a running search is repeated here because accept, or a direct call of done, doesn't
// pass through reject.
void THtmlSearchForm::done(int result)
{
    if (searching_) {
        closePending_ = true;
        AbortClick();
        return;
    }
    // A form that was never shown has no config_ and therefore no file to save its placement to.
    if (config_)
        SaveFormPlacement(config_->PlacementFilePath(), this);
    QDialog::done(result);
}
