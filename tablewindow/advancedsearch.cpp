/*
 * Turns a chosen column, condition and value into text in the memo, and passes that text on as a
 * condition of the window's query. "Include =>" only extends the memo; the rows change when
 * "Search" or "Clear" lets the other searches go, returns to the first page and refreshes the
 * window. Create() must come first, because the other methods use its widgets without checking
 * them. The visible value box also decides where the value is read from, so it has to follow the
 * chosen column.
 */
#include "tablewindow/advancedsearch.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/db/clientdataset.h"
#include "core/values/sqlutil.h"
#include "core/widgets/datepicker.h"
#include "tablewindow/savedsearches.h"
#include "tablewindow/searchcondition.h"
#include "tablewindow/searchpanel.h"
#include "tablewindow/model/tablequery.h"
#include "tablewindow/tablewindow.h"

void TAdvancedSearch::Create()
{
    QVBoxLayout *tab = W.ToolTabLayout(QLatin1String(tabkeys::AdvancedSearch));
    // Without the tab the window itself owns the controls, so they exist in either case.
    QWidget *owner = tab ? tab->parentWidget() : &W;

    SearchFld1CB = new QComboBox(owner);
    SearchFld1CB->setObjectName(QStringLiteral("SearchFld1CB"));
    SearchFld1CB->setMaxVisibleItems(16);
    SearchFld1CB->setMinimumWidth(150);
    OpCB = new QComboBox(owner);
    OpCB->setObjectName(QStringLiteral("OpCB"));
    OpCB->addItems(SearchOpCaptions());
    SearchText1Ed = new QLineEdit(owner);
    SearchText1Ed->setObjectName(QStringLiteral("SearchText1Ed"));
    FilterDateDP = new TDatePicker(owner);
    FilterDateDP->setObjectName(QStringLiteral("FilterDateDP"));
    FilterDateDP->SetStartBlank(true);
    FilterDateDP->hide();
    AndRG = new QRadioButton(QStringLiteral("AND"), owner);
    AndRG->setObjectName(QStringLiteral("AndRG"));
    AndRG->setChecked(true);
    OrRG = new QRadioButton(QStringLiteral("OR"), owner);
    OrRG->setObjectName(QStringLiteral("OrRG"));
    IncludeBtn = new QPushButton(QStringLiteral("Include =>"), owner);
    IncludeBtn->setObjectName(QStringLiteral("IncludeBtn"));
    // Keeps Enter in a field from pressing this button when the window is a dialog.
    IncludeBtn->setAutoDefault(false);
    FilterSQLMemo = new QPlainTextEdit(owner);
    FilterSQLMemo->setObjectName(QStringLiteral("FilterSQLMemo"));
    FilterSQLMemo->setMaximumHeight(70);
    ApplyBtn = new QPushButton(QStringLiteral("Search"), owner);
    ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    ApplyBtn->setAutoDefault(false);
    FClearBtn = new QPushButton(QStringLiteral("Clear"), owner);
    FClearBtn->setObjectName(QStringLiteral("FClearBtn"));
    FClearBtn->setAutoDefault(false);
    SavedSearchRow = new QHBoxLayout;
    if (!tab)
        SavedSearchRow->setParent(&W); // no tab to lay it out in: the window frees it

    if (tab) {
        auto *grid = new QGridLayout;
        grid->addWidget(new QLabel(QStringLiteral("Field :"), owner), 0, 0);
        grid->addWidget(SearchFld1CB, 1, 0);
        grid->addWidget(new QLabel(QStringLiteral("Condition :"), owner), 0, 1);
        grid->addWidget(OpCB, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("Value :"), owner), 0, 2);
        auto *value = new QHBoxLayout;
        value->addWidget(SearchText1Ed);
        value->addWidget(FilterDateDP);
        grid->addLayout(value, 1, 2);
        auto *join = new QHBoxLayout;
        join->addWidget(AndRG);
        join->addWidget(OrRG);
        join->addWidget(IncludeBtn);
        grid->addLayout(join, 2, 0, 1, 3);
        grid->addLayout(SavedSearchRow, 3, 0, 1, 3);
        auto *memo = new QVBoxLayout;
        memo->addWidget(new QLabel(QStringLiteral("Search Conditions :"), owner));
        memo->addWidget(FilterSQLMemo);
        grid->addLayout(memo, 0, 3, 4, 1);
        auto *buttons = new QVBoxLayout;
        buttons->addWidget(ApplyBtn);
        buttons->addWidget(FClearBtn);
        buttons->addStretch();
        grid->addLayout(buttons, 0, 4, 4, 1);
        grid->setColumnStretch(3, 1);
        tab->addLayout(grid);
    } else {
        // Nothing lays these controls out, so they are hidden rather than left lying over the
        // window. The other methods can still read and set them.
        for (QWidget *w : std::initializer_list<QWidget *>{SearchFld1CB, OpCB, SearchText1Ed, FilterDateDP, AndRG,
                                                           OrRG, IncludeBtn, FilterSQLMemo, ApplyBtn, FClearBtn})
            w->hide();
    }

    // activated is sent for the user's choice only, not for setCurrentIndex(). Code that changes
    // the column has to call SearchFld1CBClick() itself.
    connect(SearchFld1CB, &QComboBox::activated, this, &TAdvancedSearch::SearchFld1CBClick);
    connect(IncludeBtn, &QPushButton::clicked, this, &TAdvancedSearch::IncludeBtnClick);
    connect(ApplyBtn, &QPushButton::clicked, this, &TAdvancedSearch::ApplyBtnClick);
    connect(FClearBtn, &QPushButton::clicked, this, &TAdvancedSearch::FClearBtnClick);
    // The value box follows the column also when the tab is opened: the grid's columns may have
    // come since the column was chosen.
    if (tab)
        connect(W.PageControl1, &QTabWidget::currentChanged, this, [this, tab](int) {
            // currentChanged reports every page, so the page in front is compared with the one
            // that holds this tab's layout.
            if (W.PageControl1->currentWidget() == tab->parentWidget())
                SearchFld1CBClick();
        });
}

void TAdvancedSearch::Show()
{
    SearchFld1CB->clear();
    SearchFld1CB->addItems(W.Settings.FieldList);
    // An empty field list leaves no column chosen (-1), which IsDateColumn() and IncludeBtnClick()
    // test for. The value box is not switched here; FirstLoad() does that.
    SearchFld1CB->setCurrentIndex(SearchFld1CB->count() > 0 ? 0 : -1);
    OpCB->setCurrentIndex(0);
    AndRG->setChecked(true);
}

void TAdvancedSearch::FirstLoad() { SearchFld1CBClick(); }

bool TAdvancedSearch::IsDateColumn() const
{
    if (SearchFld1CB->currentIndex() < 0)
        return false;
    try {
        return W.ColumnKind(SearchFld1CB->currentText()) == FieldKind::Date;
    } catch (...) {
        return false; // a column that cannot be looked up is taken as text
    }
}

void TAdvancedSearch::SearchFld1CBClick()
{
    const bool date = IsDateColumn();
    const bool shown = W.ToolTab(QLatin1String(tabkeys::AdvancedSearch)) != nullptr;
    // Exactly one of the two boxes shows while the tab exists. Without the tab both stay hidden,
    // since showing one would put it on the window outside any layout.
    FilterDateDP->setVisible(shown && date);
    SearchText1Ed->setVisible(shown && !date);
}

void TAdvancedSearch::IncludeBtnClick()
{
    if (SearchFld1CB->currentIndex() < 0)
        return;
    const QString field = SearchFld1CB->currentText();
    TConditionInput in;
    in.Memo = FilterSQLMemo->toPlainText();
    in.Column = W.SqlColumn(field);
    const FieldKind kind = W.ColumnKind(field);
    in.TextColumn = kind == FieldKind::Text || kind == FieldKind::Memo;
    // The index is cast straight to TSearchOp, so the captions in OpCB must keep the order of that
    // enum. No selection (-1) becomes 0, the first condition.
    in.Op = TSearchOp(std::max(0, OpCB->currentIndex()));
    // isHidden() tells whether the box itself was hidden, whereas isVisible() would also be false
    // while another tab is in front. Without the tab the date box is hidden, so the text box is
    // read.
    if (!FilterDateDP->isHidden())
        in.Value = FilterDateDP->IsBlank() ? QString() : DateToSQLStr(FilterDateDP->TheDate());
    else
        in.Value = SearchText1Ed->text();
    in.OrJoin = OrRG->isChecked();
    // The old text went in as in.Memo, including what the user typed by hand, and the result
    // replaces the whole memo.
    FilterSQLMemo->setPlainText(IncludeCondition(in));
}

void TAdvancedSearch::ResetOtherSearches()
{
    // A window may have no search panel; then there is nothing to reset.
    auto *panel = W.Module<TSearchPanel>();
    if (!panel)
        return;
    if (ClearsFindText)
        panel->FindCB->setEditText(QString());
    else
        panel->ResetForAdvancedSearch();
}

void TAdvancedSearch::ApplyBtnClick()
{
    // The other searches and the page number are reset before the refresh, so the new query
    // already runs without them. The load choice and MemoTag stay, unlike in FClearBtnClick(),
    // because the memo keeps its text.
    ResetOtherSearches();
    W.GoToFirstPage();
    if (auto *saved = W.Module<TSavedSearches>())
        saved->ClearViewChoice();
    W.RefreshWithNewQuery();
}

void TAdvancedSearch::FClearBtnClick()
{
    FilterSQLMemo->clear();
    // MemoTag describes where the memo's text came from, so it is reset whenever the text is
    // dropped.
    MemoTag = 0;
    ResetOtherSearches();
    if (auto *saved = W.Module<TSavedSearches>()) {
        saved->ClearLoadChoice();
        saved->ClearViewChoice();
    }
    W.GoToFirstPage();
    W.RefreshWithNewQuery();
}

void TAdvancedSearch::AddConditions(TSearchConditions &c)
{
    // Blanks and line breaks alone are no condition (they would leave a bare WHERE).
    const QString memo = FilterSQLMemo->toPlainText();
    // Trimming serves only the test: a memo of two blanks and a line break gives an empty
    // condition, while any other text goes on with its blanks and line breaks.
    c.Memo = memo.trimmed().isEmpty() ? QString() : memo;
}

void TAdvancedSearch::QueryFailed()
{
    // Drops the conditions, so that the next query does not fail on the same text again. No
    // refresh is started from here.
    FilterSQLMemo->clear();
    MemoTag = 0;
}
