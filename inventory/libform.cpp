/*
 * Runs the inventory window, whose grid shows either one row per record or, through a join, one
 * row per copy. The constructor builds the controls around the table-window base, and the check
 * box handler moves between the levels: it saves what belongs to the old level, rewrites Settings,
 * then reloads. Queries come from a fresh snapshot of Settings, the field lists and the service
 * tabs, and the last WHERE is kept so that other statements can be limited to the rows found.
 * Closing first asks about unsaved row edits, then lets go of the shared datasets.
 */
#include "inventory/libform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "core/datamodule/datamod.h"
#include "core/datamodule/dropdownlist.h"
#include "core/files/folders.h"
#include "core/values/names.h"
#include "core/widgets/closequestion.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/formsettings.h"
#include "core/widgets/radiogroup.h"
#include "tablewindow/advancedsearch.h"
#include "tablewindow/defaultsort.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/gridfieldlists.h"
#include "tablewindow/replacemodule.h"
#include "tablewindow/reportlists.h"
#include "tablewindow/savedsearches.h"
#include "tablewindow/searchpanel.h"
#include "tablewindow/sortfile.h"

namespace {

// Auto-default is turned off because a push button in a dialog otherwise reacts to Enter, which
// here would press a button while the user types in a field.
QPushButton *Button(const QString &name, const QString &caption, QWidget *parent = nullptr)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Field names are compared without regard to case, so "Notes" and "NOTES" count as one column.
bool Holds(const QStringList &list, const QString &name) { return list.contains(name, Qt::CaseInsensitive); }

// Appends at the end and keeps the order of what is there; an empty name, which stands for a
// column the table lacks, is dropped.
void AddOnce(QStringList &list, const QString &name)
{
    if (!name.isEmpty() && !Holds(list, name))
        list << name;
}

// Looks the name up in the items table. The same standard column may be named differently in the
// record table, so do not use this for record fields.
QString ItemsColumn(const char *standard) { return DM->GetFldName(QLatin1String(names::Items), QLatin1String(standard)); }

} // namespace

// The base gets the each-copy settings because ShowInstance opens the window at that level.
// BuildInventoryControls creates the check box that EachCopy reads without a null test, so nothing
// may ask for EachCopy before it has run.
TLibForm::TLibForm(QWidget *parent) : TTableWindow(InventorySettings(true), parent)
{
    setObjectName(QStringLiteral("LibForm"));
    if (TGridFieldLists *lists = GridFields()) {
        const QString lib = QLatin1String(names::Inventory), items = QLatin1String(names::Items);
        // Level 0 takes its columns from the record table and level 1 from the items table.
        // SecondLevelShown starts true to match the settings given to the base, and ApplyLevel
        // changes it with the check box.
        lists->LevelCount = 2;
        lists->Levels[0] = {lib, DM->LibFieldList, QStringLiteral("LIB_GRIDFIELDS.txt"),
                            QStringLiteral("LIB_GRIDEXTRAFIELDS.txt"),
                            {DM->LibTitleField, DM->GetFldName(lib, QStringLiteral("AUTHOR")),
                             DM->GetFldName(lib, QStringLiteral("TYPE"))},
                            false};
        lists->Levels[1] = {items, DM->LibCopiesFieldList, QStringLiteral("LIB_GRIDFIELDS2.txt"),
                            QStringLiteral("LIB_GRIDEXTRAFIELDS2.txt"),
                            {DM->ItemBarcodeField, ItemsColumn("CALL")}, true};
        lists->SecondLevelShown = true;
    }
    ConnectLevelModules();
    BuildInventoryControls();
    BuildCopiesPane();
    BuildRecordButtons();
    BuildSidePanes();
    AddQuickPanes();
    BuildServicePanes();
}

// Describes one level without touching the window, so it can be called before the window is built
// and again at each switch. Only KeyField, FieldList, Category, LayoutKey and SortFileKey depend
// on eachCopy; a further setting that does must also be copied in ApplyLevel.
TTableSettings TLibForm::InventorySettings(bool eachCopy)
{
    TTableSettings s;
    const QString lib = QLatin1String(names::Inventory);
    s.TableName = lib;
    // A row is identified by its copy at the each-copy level and by its record otherwise.
    // RecordKeyField stays IDNO at both, since several copy rows can share one record.
    s.KeyField = QLatin1String(eachCopy ? names::Id : names::Idno);
    s.RecordKeyField = QLatin1String(names::Idno);
    s.TitleField = DM->LibTitleField;
    s.FieldList = DM->LibFieldList;
    // The copy fields follow the record fields, and a name found in both tables is listed once, in
    // its record position.
    if (eachCopy)
        for (const QString &f : DM->LibCopiesFieldList)
            AddOnce(s.FieldList, f);
    s.DropDownLists = DropdownFieldLists().LibDropdownFieldList.get();
    s.Category = eachCopy ? QLatin1String(names::InventoryItems) : lib;
    // The suffix gives each level its own layout and sort file, so that widths or sort columns
    // saved for copies are not applied to the record grid, which lacks the copy columns.
    s.LayoutKey = eachCopy ? lib + QLatin1Char('2') : lib;
    s.SortFileKey = s.LayoutKey;
    s.ViewKey = lib;
    s.HelpPage = QStringLiteral("inventory.htm");
    s.ToolTabs = {{tabkeys::Search, QStringLiteral("Search")},
                  {tabkeys::AdvancedSearch, QStringLiteral("Advanced Search")},
                  {libtabkeys::MaintSearch, QStringLiteral("Maint. Search")},
                  {libtabkeys::CalSearch, QStringLiteral("Cal. Search")},
                  {tabkeys::Replace, QStringLiteral("Replace")},
                  {tabkeys::Miscellaneous, QStringLiteral("Miscellaneous")}};
    s.SideTabs = {{tabkeys::View, QStringLiteral("View")},
                  {tabkeys::QuickEdit, QStringLiteral("Quick Edit")},
                  {tabkeys::SideMiscellaneous, QStringLiteral("Miscellaneous")},
                  {libtabkeys::Maintenance, QStringLiteral("Maintenance")},
                  {libtabkeys::Calibration, QStringLiteral("Calibration")},
                  {tabkeys::QuickAdd, QStringLiteral("Quick Add")}};
    // The base list of "Field to Search:"; the level adds its columns (QuickSearchList).
    if (!s.TitleField.isEmpty())
        s.QuickSearchFields << s.TitleField;
    // AddOnce also covers the case where the title field is itself one of these columns: it then
    // stays at the top and is not repeated.
    for (const char *column : {"CATEGORY", "TYPE", "MANUFACTURER", "MODEL", "STORAGE", "SUPPLIER", "NOTES"})
        AddOnce(s.QuickSearchFields, DM->GetFldName(lib, QLatin1String(column)));
    s.DividerText = QStringLiteral("Copy Information");
    s.FirstFieldNdx = 1;
    // The record buttons and the barcode box are the base's controls with this window's clicks
    // (a record goes with its copies, a barcode belongs to the copy). The record view and the
    // quick panes show and write both levels (libform_panes.cpp, libform_quick.cpp); the print
    // markers of all shown rows are written to the records by IDNO at both levels.
    s.Modules = TModule::SearchPanel | TModule::AdvancedSearch | TModule::SavedSearches | TModule::DefaultSort |
                TModule::PicturePane | TModule::RecordButtons | TModule::RecordTools |
                TModule::Replace | TModule::Export | TModule::ReportLists | TModule::GridFieldLists |
                TModule::PrintMarkers | TModule::DeleteAll;
    s.PrintMarkerMenu = true;
    s.DeleteAllAsksLogin = true;
    s.Actions = LibFormActions();
    s.MarkerWord = QStringLiteral("items");
    return s;
}

void TLibForm::BuildInventoryControls()
{
    // ---- above the grid: the level, and "Kits" beside the report lists ----
    ItemsWithCopiesCB = new QCheckBox(QStringLiteral("Display Each Item"));
    ItemsWithCopiesCB->setObjectName(QStringLiteral("ItemsWithCopiesCB"));
    KitsBtn = Button(QStringLiteral("KitsBtn"), QStringLiteral("Kits"));
    connect(KitsBtn, &QPushButton::clicked, this, [this] { KitsBtnClick(); });
    if (QBoxLayout *strip = Place(TPlace::ReportStrip)) {
        strip->insertWidget(0, ItemsWithCopiesCB);
        strip->insertStretch(1);
        strip->addWidget(KitsBtn);
    }
    // The toggled signal also fires when code changes the box. ShowInstance and ServiceSearchClick
    // rely on this to start the level switch with setChecked.
    connect(ItemsWithCopiesCB, &QCheckBox::toggled, this, [this] { ItemsWithCopiesCBClick(); });

    // ---- the service searches ----
    MaintTab = BuildServiceTab(QLatin1String(libtabkeys::MaintSearch), QStringLiteral("Find Items with Maintenance :"),
                               QStringLiteral("Maint"));
    CalTab = BuildServiceTab(QLatin1String(libtabkeys::CalSearch), QStringLiteral("Find Items with Calibration :"),
                             QStringLiteral("Cal"));
    if (MaintTab.Search) {
        MaintTab.Search->setObjectName(QStringLiteral("BitBtn34"));
        MaintTab.Clear->setObjectName(QStringLiteral("BitBtn33"));
        CalTab.Search->setObjectName(QStringLiteral("BitBtn46"));
        CalTab.Clear->setObjectName(QStringLiteral("BitBtn45"));
    }
    // Both tabs share the same three handlers, and the captured flag tells them which tab was
    // used. A tab that was not built has no Choices and is passed over.
    for (bool cal : {false, true}) {
        TServiceTab &t = cal ? CalTab : MaintTab;
        if (!t.Choices)
            continue;
        connect(t.Choices, &TRadioGroup::clicked, this, [this, cal] { ServiceChoiceClick(cal); });
        connect(t.Search, &QPushButton::clicked, this, [this, cal] { ServiceSearchClick(cal); });
        connect(t.Clear, &QPushButton::clicked, this, [this, cal] { ServiceClearClick(cal); });
    }

    // ---- under the grid: the copy buttons and the copies and loans of the current record ----
    auto *copies = new QWidget;
    copies->setObjectName(QStringLiteral("CopiesPanel"));
    auto *box = new QVBoxLayout(copies);
    box->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout;
    CopyAddBtn = Button(QStringLiteral("CopyAddBtn"), QStringLiteral("Add"));
    CopyEditBtn = Button(QStringLiteral("CopyEditBtn"), QStringLiteral("Edit"));
    CopyDeleteBtn = Button(QStringLiteral("CopyDeleteBtn"), QStringLiteral("Delete"));
    LostBtn = Button(QStringLiteral("LostBtn"), QStringLiteral("Lost"));
    for (QPushButton *b : {CopyAddBtn, CopyEditBtn, CopyDeleteBtn, LostBtn}) {
        // The copy buttons start disabled, as no current record is known while the window is being
        // built.
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    box->addLayout(buttons);
    CopiesPageControl = new QTabWidget;
    CopiesPageControl->setObjectName(QStringLiteral("CopiesPageControl"));
    DBGrid2 = new QTableView;
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid3 = new QTableView;
    DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
    CopiesPageControl->addTab(DBGrid2, QStringLiteral("Items"));
    CopiesPageControl->addTab(DBGrid3, QStringLiteral("Loans"));
    CopiesPageControl->setMaximumHeight(170);
    box->addWidget(CopiesPageControl);
    if (QBoxLayout *below = Place(TPlace::BelowGrid))
        below->addWidget(copies);

    // Choosing the Search tab puts the typing in "Text to Find".
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == ToolTab(QLatin1String(tabkeys::Search)))
            if (auto *search = Module<TSearchPanel>())
                search->FindCB->setFocus();
    });
}

// Builds one service search tab for either maintenance or calibration; the prefix keeps the object
// names of the two apart. If the window has no tab for the key, the result has null members, which
// is why users of a TServiceTab test Choices first.
TLibForm::TServiceTab TLibForm::BuildServiceTab(const QString &key, const QString &title, const QString &prefix)
{
    TServiceTab t;
    QVBoxLayout *tab = ToolTabLayout(key);
    if (!tab)
        return t;
    QWidget *owner = tab->parentWidget();
    auto *row = new QHBoxLayout;
    t.Choices = new TRadioGroup(title, ServiceChoiceCaptions(), owner, 4);
    t.Choices->setObjectName(prefix + QStringLiteral("ChoiceRG"));
    t.Choices->SetItemIndex(0);
    row->addWidget(t.Choices);
    auto *side = new QVBoxLayout;
    auto *days = new QHBoxLayout;
    t.Days = new QSpinBox(owner);
    t.Days->setObjectName(prefix + QStringLiteral("DaysEd"));
    // Zero is allowed and a year is the most that can be entered; the spin box itself keeps the
    // value within this range.
    t.Days->setRange(0, 365);
    t.DaysLabel = new QLabel(QStringLiteral("days"), owner);
    days->addWidget(t.Days);
    days->addWidget(t.DaysLabel);
    side->addLayout(days);
    t.Search = Button(QString(), QStringLiteral("Search"), owner);
    t.Clear = Button(QString(), QStringLiteral("Clear"), owner);
    side->addWidget(t.Search);
    side->addWidget(t.Clear);
    side->addStretch();
    row->addLayout(side);
    row->addStretch();
    tab->addLayout(row);
    // The number of days stays hidden until ServiceChoiceClick sees a choice that uses it.
    t.Days->hide();
    t.DaysLabel->hide();
    return t;
}

// Tells the level the user asks for. During a switch it is ahead of Settings, which describe the
// old level until ApplyLevel has run.
bool TLibForm::EachCopy() const { return ItemsWithCopiesCB->isChecked(); }

TGridFieldLists *TLibForm::GridFields() const { return Module<TGridFieldLists>(); }

// Collects everything the query functions need into one value, read anew at each call, so a
// changed field list or service choice takes effect with the next query and there is no cached
// copy to refresh.
TInventoryQuery TLibForm::QueryState() const
{
    TInventoryQuery q;
    // The level comes from the key field in Settings and not from the check box, so that while the
    // old level is being saved the query state still matches the rows in the grid.
    q.EachCopy = Settings.KeyField.compare(QLatin1String(names::Id), Qt::CaseInsensitive) == 0;
    q.LibFields = DM->LibFieldList;
    q.CopyFields = DM->LibCopiesFieldList;
    q.TitleField = DM->LibTitleField;
    if (const TGridFieldLists *lists = GridFields()) {
        q.ExtraGridFields = lists->ExtraGridFields;
        q.ExtraGridFields2 = lists->ExtraGridFields2;
    }
    // The service date columns are left empty unless the system flag and the service's own flag
    // are both set. The service searches below depend on the service's own flag only.
    if (DM->IsMainCaliSystem && DM->UseMaintenance)
        q.MaintenanceColumns = {ItemsColumn("MAINT_LAST"), ItemsColumn("MAINT_NEXT"), ItemsColumn("MAINT_DATE")};
    if (DM->IsMainCaliSystem && DM->UseCalibration)
        q.CalibrationColumns = {ItemsColumn("CAL_LAST"), ItemsColumn("CAL_NEXT"), ItemsColumn("CAL_DATE")};
    // Turns one tab into search conditions. A tab that was not built, or a service not in use,
    // gives a search with Shown false, whatever its other values are.
    auto search = [](const TServiceTab &t, bool inUse, const char *next) {
        TServiceSearch s;
        s.Shown = inUse && t.Choices;
        s.Column = ItemsColumn(next);
        if (t.Choices) {
            // A negative index, meaning that no button is chosen, is taken as the first choice.
            s.Choice = TServiceChoice(qMax(0, t.Choices->ItemIndex()));
            s.Days = t.Days->value();
        }
        return s;
    };
    q.Maintenance = search(MaintTab, DM->UseMaintenance, "MAINT_NEXT");
    q.Calibration = search(CalTab, DM->UseCalibration, "CAL_NEXT");
    return q;
}

QString TLibForm::SelectList() const { return InventorySelectList(QueryState()); }

QString TLibForm::FromClause() const { return InventoryFrom(QueryState()); }

QString TLibForm::SqlColumn(const QString &field) const { return InventoryColumn(QueryState(), field); }

// The grid lists are translated first because QueryState copies them. The WHERE and ORDER BY parts
// are stored for later statements, so TableWhere describes the rows of the latest call, not search
// fields edited since.
QString TLibForm::BuildQuery()
{
    TranslateGridLists();
    // Works on a copy, so that the clicked column is resolved for this query without changing the
    // window's own sort state. With SortColumnIndex at -1 the field is empty.
    TSortState sort = Sort;
    sort.SortColumnField = SortColumnIndex >= 0 ? Grid->FieldOf(SortColumnIndex) : QString();
    const TBuiltQuery q = BuildInventoryQuery(QueryState(), SearchConditions(), sort);
    LastWhere = q.Where;
    LastOrderBy = q.OrderBy;
    return q.Text;
}

// Rewrites the extra grid columns in place to the names now in use. Each list is resolved against
// its own table, since a column may have been renamed in one and not in the other.
void TLibForm::TranslateGridLists()
{
    TGridFieldLists *lists = GridFields();
    if (!lists)
        return;
    TranslateGridEntries(lists->ExtraGridFields, DM->LibFieldList, [](const QString &name) {
        return DM->GetFldName(QLatin1String(names::Inventory), name);
    });
    TranslateGridEntries(lists->ExtraGridFields2, DM->LibCopiesFieldList, [](const QString &name) {
        return DM->GetFldName(QLatin1String(names::Items), name);
    });
}

// Gives a condition that limits a statement on one table to the rows last found. For the items
// table at the each-copy level it reads " WHERE ID IN (SELECT A.ID", the join, the last WHERE and
// ")". The join is built from the current settings but the WHERE from the last BuildQuery, so both
// must belong to the same level.
QString TLibForm::TableWhere(const QString &table) const
{
    const TInventoryQuery q = QueryState();
    if (!q.EachCopy)
        return LastWhere;
    // One table's rows among the joined rows of the search: its keys through the same join.
    if (table.compare(QLatin1String(names::Items), Qt::CaseInsensitive) == 0)
        return QStringLiteral(" WHERE ID IN (SELECT A.ID") + InventoryFrom(q) + LastWhere + QLatin1Char(')');
    if (table.compare(QLatin1String(names::Inventory), Qt::CaseInsensitive) == 0)
        return QStringLiteral(" WHERE IDNO IN (SELECT B.IDNO") + InventoryFrom(q) + LastWhere + QLatin1Char(')');
    return LastWhere;
}

// The aliases match those TableWhere uses: B is the record table and A the items table, so the
// record columns come first.
QString TLibForm::AllColumnsSelect() const
{
    return QueryState().EachCopy ? QStringLiteral("B.*, A.*") : QStringLiteral("*");
}

void TLibForm::SetColumnWidths()
{
    // The general cap comes before the fixed widths; in the other order it would cut the title's
    // 200 back to 100.
    Grid->CapColumnWidths(100);
    for (int column = 0; column < Grid->ColumnCount(); ++column) {
        const QString field = Grid->FieldOf(column);
        if (Holds({QLatin1String(names::Idno), QLatin1String(names::Id), QStringLiteral("PRINT"),
                   QStringLiteral("PRINT_ITEM")},
                  field))
            Grid->SetColumnWidth(column, 60);
        else if (!DM->LibTitleField.isEmpty() && field.compare(DM->LibTitleField, Qt::CaseInsensitive) == 0)
            Grid->SetColumnWidth(column, 200);
    }
}

// Starts from a newly made base list rather than from Settings.QuickSearchFields, which ApplyLevel
// overwrites; otherwise the columns of earlier switches would pile up.
QStringList TLibForm::QuickSearchList(bool eachCopy) const
{
    QStringList list = InventorySettings(true).QuickSearchFields;
    const TGridFieldLists *lists = GridFields();
    // The record columns of the grid follow the notes column (at the top without one).
    const QString notes = DM->GetFldName(QLatin1String(names::Inventory), QStringLiteral("NOTES"));
    // The insert position is one past the notes column. With TITLE, TYPE, NOTES it is 3, so extra
    // columns X and Y give TITLE, TYPE, NOTES, X, Y; without a notes column it is 0 and they give
    // X, Y, TITLE, TYPE. Advancing the position after each insert keeps X before Y.
    int at = notes.isEmpty() ? -1 : int(list.indexOf(notes));
    at = at < 0 ? 0 : at + 1;
    if (lists)
        for (const QString &f : lists->ExtraGridFields)
            if (!Holds(list, f))
                list.insert(at++, f);
    if (eachCopy) {
        AddOnce(list, DM->ItemBarcodeField);
        AddOnce(list, ItemsColumn("CALL"));
        if (lists)
            for (const QString &f : lists->ExtraGridFields2)
                AddOnce(list, f);
    }
    return list;
}

// Changes Settings to the given level and refills the lists that depend on it, but loads no rows.
// Anything to be saved under the old level's keys must be saved before this call.
void TLibForm::ApplyLevel(bool eachCopy)
{
    const TTableSettings level = InventorySettings(eachCopy);
    Settings.KeyField = level.KeyField;
    Settings.FieldList = level.FieldList;
    Settings.Category = level.Category;
    Settings.LayoutKey = level.LayoutKey;
    Settings.SortFileKey = level.SortFileKey;
    Settings.QuickSearchFields = QuickSearchList(eachCopy);
    ForgetGridLayout();
    if (TGridFieldLists *lists = GridFields())
        lists->SecondLevelShown = eachCopy;

    // The lists of the level: field lists, saved searches, reports and labels, replace fields.
    if (auto *m = Module<TAdvancedSearch>())
        m->Show();
    if (auto *m = Module<TSavedSearches>())
        m->Show();
    if (auto *m = Module<TReportListsModule>())
        m->Show();
    if (auto *m = Module<TReplaceModule>())
        m->Show();
    if (auto *search = Module<TSearchPanel>()) {
        // Clearing the box loses the selection, so its text is remembered and looked up again,
        // ignoring case. If the new level lacks that column the first entry is taken, or none when
        // the list is empty.
        const QString chosen = search->FieldFindCB->currentText();
        search->FieldFindCB->clear();
        search->FieldFindCB->addItems(Settings.QuickSearchFields);
        const int keep = search->FieldFindCB->findText(chosen, Qt::MatchFixedString);
        search->FieldFindCB->setCurrentIndex(keep >= 0 ? keep : (search->FieldFindCB->count() > 0 ? 0 : -1));
    }
    // The index counted columns of the old level's grid and could point at another field in the
    // new one; -1 makes BuildQuery pass no clicked column.
    SortColumnIndex = -1;
}

// Runs after the box has changed, so EachCopy is already the new level while Settings are still
// the old. The order matters: save under the old keys, apply the new level, load its sort, then
// query. In a quiet switch the saving, sort loading and query are left out.
void TLibForm::ItemsWithCopiesCBClick()
{
    const bool eachCopy = EachCopy();
    const bool quiet = quietSwitch_;
    // 1. The date filter belongs to the copies; every switch starts on page 1.
    Sort.MenuSortFieldsLst.clear();
    if (auto *search = Module<TSearchPanel>()) {
        for (QWidget *w : std::initializer_list<QWidget *>{search->DateLabel, search->RadioGroup3, search->DatePicker1})
            w->setVisible(eachCopy);
        search->RadioGroup3->setCurrentIndex(0);
    }
    GoToFirstPage();
    // 2. The level left keeps its layout and default sort.
    if (!quiet) {
        // Must stay ahead of ApplyLevel, which replaces the layout and sort file keys; afterwards
        // the old level's state would be written under the new level's names.
        SaveGridLayoutNow();
        SaveSortList(DbDir + Settings.SortFileName(), Sort.SortFieldsLst, Sort.SortFLstActive); // errors ignored
    }
    // 3 and 5. The level's settings and lists.
    ApplyLevel(eachCopy);
    if (quiet)
        return;
    // 4. The level's own default sort, then its rows.
    const TSortFile sortFile = LoadSortList(DbDir + Settings.SortFileName(), Settings.FieldList);
    Sort.SortFieldsLst = sortFile.Entries;
    // A sort file that could not be read counts as inactive, which leads to the title sort below.
    Sort.SortFLstActive = sortFile.Read && sortFile.Active;
    if (auto *m = Module<TDefaultSort>())
        m->Show();
    RefreshWithNewQuery();
    // 6. Without a default sort in force the rows are sorted by the title, as a title click does.
    if (!Sort.SortFLstActive || Sort.SortFieldsLst.isEmpty()) {
        Grid->SetBoldFields({});
        // The column is looked up only after the refresh, when the grid holds the new level's
        // columns. If the title is not among them the rows keep the order they were loaded in.
        const int title = Grid->ColumnOfField(DM->LibTitleField);
        if (title >= 0)
            DBGrid1TitleClick(title);
    }
}

// Prepares the window for a new showing: parts that are not in use are hidden, the service choices
// are reset and the each-copy level is set.
void TLibForm::ShowInstance()
{
    KitsBtn->setVisible(DM->UseBaskets);
    KitsBtn->setEnabled(HasChildWindow(ChildWindow::TEditBasketsForm));
    auto showTab = [](QTabWidget *tabs, QWidget *tab, bool shown) {
        if (tab)
            tabs->setTabVisible(tabs->indexOf(tab), shown);
    };
    showTab(PageControl1, ToolTab(QLatin1String(libtabkeys::MaintSearch)), DM->UseMaintenance);
    showTab(PageControl1, ToolTab(QLatin1String(libtabkeys::CalSearch)), DM->UseCalibration);
    showTab(PageControl3, SideTab(QLatin1String(libtabkeys::Maintenance)), DM->UseMaintenance);
    showTab(PageControl3, SideTab(QLatin1String(libtabkeys::Calibration)), DM->UseCalibration);
    CaliCertPanel->setVisible(CertificateInUse());
    for (TServiceTab *t : {&MaintTab, &CalTab})
        if (t->Choices)
            t->Choices->SetItemIndex(0);

    // The window always opens at each copy: the box is ticked quietly, so that only the level's
    // settings and lists follow (its sort file was read with them, its page loads on Timer1).
    quietSwitch_ = true;
    // setChecked sends its signal only when the state changes, so when the box is already ticked
    // the handler is called directly. The flag must be cleared afterwards, or the user's own
    // switches would load no rows.
    if (ItemsWithCopiesCB->isChecked())
        ItemsWithCopiesCBClick();
    else
        ItemsWithCopiesCB->setChecked(true);
    quietSwitch_ = false;
    // The switch above keeps the column chosen earlier, so going back to the first one has to come
    // after it.
    if (auto *search = Module<TSearchPanel>())
        search->FieldFindCB->setCurrentIndex(search->FieldFindCB->count() > 0 ? 0 : -1);
}

void TLibForm::done(int result)
{
    // "Close", Escape and the close box all end here: unsaved Quick Edit changes are asked about
    // before anything of the closing happens, so that staying finds the window as it was.
    if (isVisible() && RowEditsUnsaved() && !MayCloseUnsaved(RowEditsText(), [this] { return SaveRowEdits(); }))
        return;
    // The window object can be shown again, so it is left with the View tab in front.
    if (QWidget *view = SideTab(QLatin1String(tabkeys::View)))
        PageControl3->setCurrentWidget(view);
    TTableWindow::done(result);
    // The copies grid keeps its layout; the shared datasets lose this window's handlers.
    if (DM->ClientDataSet4.Active())
        SaveGridLayout(DBGrid2, QStringLiteral("INVENTORY3"));
    // The handlers are removed before the datasets close, so that closing them does not call back
    // into this window. The layout is saved earlier still, while the dataset is open and the grid
    // has its columns.
    disconnect(&DM->ClientDataSet4, nullptr, this, nullptr);
    DM->ClientDataSet4.Close();
    DM->ClientDataSet5.Close();
}

// Shows the days box only for the two choices that compare with a number of days. Hiding it keeps
// its value, so a number entered before is there again when such a choice returns.
void TLibForm::ServiceChoiceClick(bool calibration)
{
    TServiceTab &t = calibration ? CalTab : MaintTab;
    const int choice = t.Choices->ItemIndex();
    const bool days = choice == int(TServiceChoice::InLessThan) || choice == int(TServiceChoice::InMoreThan);
    t.Days->setVisible(days);
    t.DaysLabel->setVisible(days);
}

// Setting the other tab back to its first choice leaves one service search in force at a time.
void TLibForm::ServiceSearchClick(bool calibration)
{
    TServiceTab &other = calibration ? MaintTab : CalTab;
    if (other.Choices)
        other.Choices->SetItemIndex(0);
    GoToFirstPage();
    // The service dates are columns of the copies, so the search runs at the each-copy level. From
    // the record level, ticking the box starts the switch, which runs the query itself; a refresh
    // here would load the rows twice.
    if (EachCopy())
        RefreshWithNewQuery();
    else
        ItemsWithCopiesCB->setChecked(true); // the switch loads
}

// Unlike the search, clearing stays at the level shown and loads its rows again.
void TLibForm::ServiceClearClick(bool calibration)
{
    TServiceTab &t = calibration ? CalTab : MaintTab;
    t.Choices->SetItemIndex(0);
    // Called directly so that the days box follows the reset choice without depending on a click
    // signal from the radio group.
    ServiceChoiceClick(calibration);
    GoToFirstPage();
    RefreshWithNewQuery();
}
