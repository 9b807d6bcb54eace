/*
 * Collects the user's choices on the tabs and turns them into the SQL text of a view. FormShow
 * lists the tables; checking one reads its columns through TmpClientDataSet2 and refills the
 * field, condition, order and join lists, where "A." marks the first table and "B." the second in
 * a join. Choices gathers the state of the controls, UpdateViewBtnClick passes it to BuildViewSQL,
 * and accept hands over whatever the text box then holds. Changes made to the lists by code also
 * send signals, so they are wrapped in quiet_, which keeps the handlers from running on
 * half-filled lists.
 */
#include "reports/sqlform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "core/widgets/application.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/formsettings.h"
#include "core/widgets/radiogroup.h"
#include "reports/formparts.h"

namespace {

QListWidget *List(const QString &name)
{
    auto *l = new QListWidget;
    l->setObjectName(name);
    return l;
}

// The item joins the list in its constructor, so setting its flags and check state afterwards
// already sends itemChanged. Callers hold quiet_ while they add entries to a list with a handler.
void AddCheckable(QListWidget *list, const QString &text)
{
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

QStringList Texts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The current item can remain after its selection has been taken away, so both are tested. An
// empty string means that nothing is chosen.
QString Selected(const QListWidget *list)
{
    const QListWidgetItem *item = list->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

// A column of captioned controls.
QVBoxLayout *Column(std::initializer_list<std::pair<const char *, QWidget *>> rows)
{
    auto *l = new QVBoxLayout;
    for (const auto &[caption, widget] : rows) {
        // A null caption adds the widget without a label, as for buttons and radio groups.
        if (caption)
            l->addWidget(new QLabel(QString::fromUtf8(caption)));
        l->addWidget(widget);
    }
    return l;
}

} // namespace

TSQLForm::TSQLForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SQLForm"));
    setWindowTitle(QStringLiteral("Custom View Assistant"));
    // The options' font, set before the controls measure their texts.
    SetFormFont(this, DM->FontLarge);
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setUsesScrollButtons(false);

    // 1) the tables.
    auto *tablesPage = new QWidget;
    JoinRG = new TRadioGroup(QString(), {QStringLiteral("Use 1 Table"), QStringLiteral("Join 2 Tables")});
    JoinRG->setObjectName(QStringLiteral("JoinRG"));
    JoinRG->SetItemIndex(0);
    Table1LB = List(QStringLiteral("Table1LB"));
    Table2LB = List(QStringLiteral("Table2LB"));
    JoinField1LB = List(QStringLiteral("JoinField1LB"));
    JoinField2LB = List(QStringLiteral("JoinField2LB"));
    JoinEd = new QLineEdit;
    JoinEd->setObjectName(QStringLiteral("JoinEd"));
    JoinEd->setReadOnly(true);
    JoinPanel = new QWidget;
    auto *joinGrid = new QGridLayout(JoinPanel);
    joinGrid->setContentsMargins(0, 0, 0, 0);
    joinGrid->addLayout(Column({{"Select 2nd Table :", Table2LB}}), 0, 0);
    joinGrid->addLayout(Column({{"Table 1 Join Field :", JoinField1LB}}), 0, 1);
    joinGrid->addLayout(Column({{"Table 2 Join Field :", JoinField2LB}}), 0, 2);
    joinGrid->addLayout(Column({{"Selected Join Fields :", JoinEd}}), 1, 1, 1, 2);
    auto *tl = new QHBoxLayout(tablesPage);
    auto *tableColumn = Column({{nullptr, JoinRG}, {"Select Table :", Table1LB}});
    tl->addLayout(tableColumn, 2);
    tl->addWidget(JoinPanel, 5);
    PageControl1->addTab(tablesPage, QStringLiteral("1) Select Tables"));

    // 2) the fields.
    auto *fieldsPage = new QWidget;
    FieldsLB = List(QStringLiteral("FieldsLB"));
    auto *fl = new QVBoxLayout(fieldsPage);
    fl->addWidget(FieldsLB);
    PageControl1->addTab(fieldsPage, QStringLiteral("2) Select Data Fields"));

    // 3) the conditions.
    auto *wherePage = new QWidget;
    WhereFieldsLB = List(QStringLiteral("WhereFieldsLB"));
    OperatorCB = new QComboBox;
    OperatorCB->setObjectName(QStringLiteral("OperatorCB"));
    OperatorCB->addItems({QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("="), QStringLiteral(">="),
                          QStringLiteral("LIKE")});
    OperatorCB->setCurrentIndex(0);
    ValueEd = new QLineEdit;
    ValueEd->setObjectName(QStringLiteral("ValueEd"));
    UpdateBtn = NamedButton(QStringLiteral("UpdateBtn"), QStringLiteral("Update"));
    AndOrRG = new TRadioGroup(QStringLiteral("When more than 1 condition :"), {QStringLiteral("AND"), QStringLiteral("OR")},
                              nullptr, 2);
    AndOrRG->setObjectName(QStringLiteral("AndOrRG"));
    AndOrRG->SetItemIndex(0);
    WhereMemo = new QPlainTextEdit;
    WhereMemo->setObjectName(QStringLiteral("WhereMemo"));
    WhereMemo->setReadOnly(true);
    ClearBtn = NamedButton(QStringLiteral("ClearBtn"), QStringLiteral("Clear"));
    auto *wl = new QHBoxLayout(wherePage);
    wl->addWidget(WhereFieldsLB, 1);
    auto *conditionColumn = Column({{"Operator :", OperatorCB}, {"Value :", ValueEd}, {nullptr, UpdateBtn},
                                    {nullptr, AndOrRG}});
    conditionColumn->addStretch();
    wl->addLayout(conditionColumn, 1);
    auto *memoColumn = Column({{"Select Records For Which :", WhereMemo}, {nullptr, ClearBtn}});
    wl->addLayout(memoColumn, 2);
    PageControl1->addTab(wherePage, QStringLiteral("3) Filter Conditions"));

    // 4) the order. (The page "4) GroupBy" of the older design took no part and is left out.)
    auto *orderPage = new QWidget;
    OrderLB = List(QStringLiteral("OrderLB"));
    OrderRG = new TRadioGroup(QString(), {QStringLiteral("Ascending"), QStringLiteral("Descending")});
    OrderRG->setObjectName(QStringLiteral("OrderRG"));
    OrderRG->SetItemIndex(0);
    auto *ol = new QHBoxLayout(orderPage);
    ol->addWidget(OrderLB, 1);
    auto *orderColumn = Column({{nullptr, OrderRG}});
    orderColumn->addStretch();
    ol->addLayout(orderColumn);
    PageControl1->addTab(orderPage, QStringLiteral("4) Order By"));

    // 5) the scope.
    auto *scopePage = new QWidget;
    ScopeRG = new TRadioGroup(QStringLiteral("Displayed Records :"),
                              {QStringLiteral("All Records"), QStringLiteral("Record Range")});
    ScopeRG->setObjectName(QStringLiteral("ScopeRG"));
    ScopeRG->SetItemIndex(0);
    // The pattern accepts digits of any length and also an empty box, so the code that uses the
    // record numbers must expect both. One validator serves the two boxes and belongs to the form.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    FirstEd = new QLineEdit;
    FirstEd->setObjectName(QStringLiteral("FirstEd"));
    FirstEd->setValidator(digits);
    LastEd = new QLineEdit;
    LastEd->setObjectName(QStringLiteral("LastEd"));
    LastEd->setValidator(digits);
    RangePanel = new QWidget;
    auto *rl = Column({{"First Record :", FirstEd}, {"Last Record :", LastEd}});
    rl->setContentsMargins(0, 0, 0, 0);
    RangePanel->setLayout(rl);
    auto *sl = new QVBoxLayout(scopePage);
    sl->addWidget(ScopeRG);
    sl->addWidget(RangePanel);
    sl->addStretch();
    PageControl1->addTab(scopePage, QStringLiteral("5) Scope"));

    OKBtn = NamedButton(QStringLiteral("OKBtn"), QStringLiteral("OK"));
    CancelBtn = NamedButton(QStringLiteral("CancelBtn"), QStringLiteral("Cancel"));
    UpdateViewBtn = NamedButton(QStringLiteral("UpdateViewBtn"), QStringLiteral("Update View"));
    ClearViewBtn = NamedButton(QStringLiteral("ClearViewBtn"), QStringLiteral("Clear View"));
    SQLExprMemo = new QPlainTextEdit;
    SQLExprMemo->setObjectName(QStringLiteral("SQLExprMemo"));

    auto *top = new QHBoxLayout;
    top->addWidget(PageControl1, 1);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {OKBtn, CancelBtn})
        buttons->addWidget(b);
    buttons->addSpacing(24);
    for (QPushButton *b : {UpdateViewBtn, ClearViewBtn})
        buttons->addWidget(b);
    buttons->addStretch();
    top->addLayout(buttons);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top, 3);
    main->addWidget(new QLabel(QStringLiteral("View Definition :")));
    main->addWidget(SQLExprMemo, 1);
    resize(940, 560);

    connect(OKBtn, &QPushButton::clicked, this, &TSQLForm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TSQLForm::reject);
    connect(UpdateViewBtn, &QPushButton::clicked, this, [this] { UpdateViewBtnClick(); });
    connect(ClearViewBtn, &QPushButton::clicked, this, [this] { ClearViewBtnClick(); });
    connect(UpdateBtn, &QPushButton::clicked, this, [this] { UpdateBtnClick(); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
    connect(JoinRG, &TRadioGroup::clicked, this, [this] { JoinRGClick(); });
    connect(ScopeRG, &TRadioGroup::clicked, this, [this] { ScopeRGClick(); });
    // quiet_ is tested when the signal arrives, not when it is connected. The inner function holds
    // its own copy of the handler, so it stays valid after the constructor and onCheck are gone.
    auto onCheck = [this](QListWidget *list, void (TSQLForm::*handler)(QListWidgetItem *)) {
        connect(list, &QListWidget::itemChanged, this, [this, handler](QListWidgetItem *item) {
            if (!quiet_)
                (this->*handler)(item);
        });
    };
    onCheck(Table1LB, &TSQLForm::Table1LBClickCheck);
    onCheck(Table2LB, &TSQLForm::Table2LBClickCheck);
    onCheck(FieldsLB, &TSQLForm::FieldsLBClickCheck);
    onCheck(OrderLB, &TSQLForm::OrderLBClickCheck);
    for (QListWidget *l : {JoinField1LB, JoinField2LB})
        connect(l, &QListWidget::itemSelectionChanged, this, [this] {
            if (!quiet_)
                JoinFieldLBClick();
        });
    JoinPanel->setVisible(false);
    RangePanel->setVisible(false);
}

void TSQLForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// The table names are first copied from the dataset into a plain list and the widgets filled
// afterwards. If reading fails, the error is shown and the lists get the names read up to then,
// perhaps none.
void TSQLForm::FormShow()
{
    DM->TmpClientDataSet2.Close();
    QStringList tables;
    try {
        DM->SetSchemaToTables2();
        DM->TmpClientDataSet2.Open();
        for (DM->TmpClientDataSet2.First(); !DM->TmpClientDataSet2.Eof(); DM->TmpClientDataSet2.Next())
            tables << DM->TmpClientDataSet2.FieldByName(QStringLiteral("TableName")).AsString();
    } catch (...) {
        HandleException(std::current_exception());
    }
    // This stands after the catch so that the dataset leaves the table-list mode after a failure
    // too; TableColumns uses the same dataset for ordinary queries.
    DM->ResetSchemaToNormal2();
    quiet_ = true;
    Table1LB->clear();
    Table2LB->clear();
    for (const QString &t : tables) {
        AddCheckable(Table1LB, t);
        AddCheckable(Table2LB, t);
    }
    quiet_ = false;
    PageControl1->setCurrentIndex(0);
}

bool TSQLForm::IsJoin() const { return JoinRG->ItemIndex() == 1; }

// Returns the first checked entry in list order, or an empty string. It suits the table and order
// lists, where UncheckOthers keeps at most one entry checked; FieldsLB may have several, so
// Choices walks through that one itself.
QString TSQLForm::Checked(const QListWidget *list)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            return list->item(i)->text();
    return {};
}

// The old value of quiet_ is put back at the end, so this may be called inside a quiet stretch.
// ClearTable2 and LoadTable1Columns instead set it to false when they finish, so a caller must
// raise quiet_ after them, not before.
void TSQLForm::UncheckOthers(QListWidget *list, QListWidgetItem *keep)
{
    const bool was = quiet_;
    quiet_ = true;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i) != keep && list->item(i)->checkState() != Qt::Unchecked)
            list->item(i)->setCheckState(Qt::Unchecked);
    quiet_ = was;
}

QStringList TSQLForm::TableColumns(const QString &table)
{
    try {
        // The query is run for its field names, so one row is enough: a table PARTS gives "SELECT
        // * FROM PARTS ROWS 1". It replaces whatever TmpClientDataSet2 held before.
        DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ROWS 1"));
        return DM->TmpClientDataSet2.FieldNames();
    } catch (...) {
        HandleException(std::current_exception());
        return {};
    }
}

void TSQLForm::JoinRGClick()
{
    const bool join = IsJoin();
    JoinPanel->setVisible(join);
    // The field entries carry the table's alias only in a join: they are made again for the new
    // choice, and a second table belongs to a join alone.
    ForgetTable2();
    if (!table1_.isEmpty()) {
        LoadTable1Columns();
        ProposeJoinFields();
    }
}

void TSQLForm::ForgetTable2()
{
    UncheckOthers(Table2LB, nullptr);
    ClearTable2();
}

// Leaves the "B." entries in the field, condition and order lists. They go when LoadTable1Columns
// next rebuilds those lists, and because columns2_ is emptied here first, it does not add them
// again.
void TSQLForm::ClearTable2()
{
    table2_.clear();
    columns2_.clear();
    quiet_ = true;
    JoinField2LB->clear();
    quiet_ = false;
    JoinEd->clear();
}

// Makes the check boxes act like a choice of one: a newly checked table replaces the old one, and
// unchecking the current table leaves none. Signals about any other unchecked entry are ignored.
void TSQLForm::Table1LBClickCheck(QListWidgetItem *item)
{
    if (!item)
        return;
    if (item->checkState() != Qt::Checked) {
        // The checked table unchecked: no first table any more.
        if (item->text() != table1_)
            return;
        // The second table's columns2_ and JoinField2LB are kept, so in a join LoadTable1Columns
        // can list its columns again as soon as another first table is checked.
        table1_.clear();
        columns1_.clear();
        quiet_ = true;
        for (QListWidget *l : {JoinField1LB, FieldsLB, OrderLB, WhereFieldsLB})
            l->clear();
        quiet_ = false;
        JoinEd->clear();
        return;
    }
    UncheckOthers(Table1LB, item);
    // The old table's entries go before the new one is queried, so an error message from
    // TableColumns does not appear over fields that no longer apply.
    if (!table1_.isEmpty()) {
        quiet_ = true;
        for (QListWidget *l : {JoinField1LB, FieldsLB, OrderLB, WhereFieldsLB})
            l->clear();
        quiet_ = false;
        JoinEd->clear();
    }
    table1_ = item->text();
    // The order matters: LoadTable1Columns reads table1_ and columns1_, and ProposeJoinFields
    // reads the JoinField1LB it has filled. If the query fails, columns1_ is empty and only the
    // "*" and "COUNT(*)" entries are offered.
    columns1_ = TableColumns(table1_);
    LoadTable1Columns();
    ProposeJoinFields();
}

// Rebuilds the lists from the stored column names without a query. For columns ID and NAME in a
// join, FieldsLB gets "A.*", "A.COUNT(*)", "A.ID" and "A.NAME", WhereFieldsLB gets "A.ID" and
// "A.NAME", and JoinField1LB gets the bare "ID" and "NAME". With one table the "A." is absent.
// Earlier checks and selections are lost.
void TSQLForm::LoadTable1Columns()
{
    quiet_ = true;
    for (QListWidget *l : {FieldsLB, OrderLB, WhereFieldsLB, JoinField1LB})
        l->clear();
    const QString prefix = IsJoin() ? QStringLiteral("A.") : QString();
    if (!table1_.isEmpty()) {
        AddCheckable(FieldsLB, prefix + QStringLiteral("*"));
        AddCheckable(FieldsLB, prefix + QStringLiteral("COUNT(*)"));
        for (const QString &c : columns1_) {
            AddCheckable(FieldsLB, prefix + c);
            JoinField1LB->addItem(c);
            WhereFieldsLB->addItem(prefix + c);
        }
    }
    if (IsJoin()) {
        for (const QString &c : columns2_) {
            AddCheckable(FieldsLB, QStringLiteral("B.") + c);
            WhereFieldsLB->addItem(QStringLiteral("B.") + c);
        }
    }
    SetOrderList();
    // With a first table set, row 0 is its "*" entry, so a new choice starts with all its columns.
    if (FieldsLB->count() > 0) {
        FieldsLB->setCurrentRow(0);
        FieldsLB->item(0)->setCheckState(Qt::Checked);
    }
    quiet_ = false;
}

// Copies WhereFieldsLB, so it must run after that list is complete. Making row 0 current also
// selects it, which lets UpdateBtnClick find a field before the user has clicked one.
void TSQLForm::SetOrderList()
{
    const bool was = quiet_;
    quiet_ = true;
    OrderLB->clear();
    for (const QString &t : Texts(WhereFieldsLB))
        AddCheckable(OrderLB, t);
    if (OrderLB->count() > 0)
        OrderLB->setCurrentRow(0);
    if (WhereFieldsLB->count() > 0)
        WhereFieldsLB->setCurrentRow(0);
    quiet_ = was;
}

void TSQLForm::Table2LBClickCheck(QListWidgetItem *item)
{
    if (!item)
        return;
    // An unchecked entry matters only if it was the chosen second table; then the code below
    // removes its columns and stops at the next test.
    if (item->checkState() != Qt::Checked && item->text() != table2_)
        return;
    // The second table chosen again: its join fields and the join box go, the first table's
    // entries come back without the old second table's.
    ClearTable2();
    LoadTable1Columns();
    UncheckOthers(Table2LB, item);
    if (!IsJoin() || item->checkState() != Qt::Checked)
        return;
    // A table is not joined with itself: the check is taken off again and the window stays without
    // a second table.
    if (item->text() == table1_) {
        UncheckOthers(Table2LB, nullptr);
        return;
    }
    // table2_ and columns2_ are set only now, after LoadTable1Columns has run, so the "B." entries
    // come once, from the loop below.
    table2_ = item->text();
    columns2_ = TableColumns(table2_);
    quiet_ = true;
    AddCheckable(FieldsLB, QStringLiteral("B.*"));
    AddCheckable(FieldsLB, QStringLiteral("B.COUNT(*)"));
    for (const QString &c : columns2_) {
        AddCheckable(FieldsLB, QStringLiteral("B.") + c);
        WhereFieldsLB->addItem(QStringLiteral("B.") + c);
    }
    JoinField2LB->addItems(columns2_);
    // Must follow the loop, since the order list is copied from WhereFieldsLB, which now holds the
    // columns of both tables.
    SetOrderList();
    // With both tables chosen, "A.*" and "B.*" end up checked, so a join starts with all columns
    // of each.
    if (FieldsLB->count() > 0)
        FieldsLB->item(0)->setCheckState(Qt::Checked);
    for (QListWidgetItem *all : FieldsLB->findItems(QStringLiteral("B.*"), Qt::MatchExactly))
        all->setCheckState(Qt::Checked);
    quiet_ = false;
    ProposeJoinFields();
}

// A pair already selected is left alone. If just one side is selected, a proposal may replace it.
// Reloading a table empties its join list and with it the selection, so a new table gets a new
// proposal.
void TSQLForm::ProposeJoinFields()
{
    if (!Selected(JoinField1LB).isEmpty() && !Selected(JoinField2LB).isEmpty())
        return;
    const QString field = ProposeJoinField(Texts(JoinField1LB), Texts(JoinField2LB));
    if (field.isEmpty())
        return;
    // Each setCurrentItem would otherwise run JoinFieldLBClick while one list still has its old
    // selection; a single ShowJoinFields afterwards shows the finished pair.
    quiet_ = true;
    for (QListWidget *l : {JoinField1LB, JoinField2LB}) {
        const QList<QListWidgetItem *> found = l->findItems(field, Qt::MatchExactly);
        if (!found.isEmpty())
            l->setCurrentItem(found.first());
    }
    quiet_ = false;
    ShowJoinFields();
}

void TSQLForm::JoinFieldLBClick() { ShowJoinFields(); }

// Selections CUST_ID and ID show as "CUST_ID=ID"; with one side missing the box is empty. The box
// is for display: Choices reads the two lists instead.
void TSQLForm::ShowJoinFields()
{
    const QString f1 = Selected(JoinField1LB), f2 = Selected(JoinField2LB);
    JoinEd->setText(!f1.isEmpty() && !f2.isEmpty() ? f1 + QLatin1Char('=') + f2 : QString());
}

// Checking NAME while "*" is checked leaves NAME alone. Row 0 is "*" itself and is passed over, so
// checking it again does not remove the columns. In a join nothing is unchecked for the user.
void TSQLForm::FieldsLBClickCheck(QListWidgetItem *item)
{
    // One table: a column chosen replaces "*".
    if (!item || IsJoin() || item->checkState() != Qt::Checked || FieldsLB->row(item) == 0)
        return;
    if (FieldsLB->count() > 0 && FieldsLB->item(0)->text() == QLatin1String("*")) {
        quiet_ = true;
        FieldsLB->item(0)->setCheckState(Qt::Unchecked);
        quiet_ = false;
    }
}

// Unchecking is left as it is, so the list may have no checked entry; Choices then passes an empty
// order field.
void TSQLForm::OrderLBClickCheck(QListWidgetItem *item)
{
    if (item && item->checkState() == Qt::Checked)
        UncheckOthers(OrderLB, item);
}

void TSQLForm::UpdateBtnClick()
{
    const QString field = Selected(WhereFieldsLB);
    if (field.isEmpty())
        return;
    if (ValueEd->text().isEmpty()) {
        ShowMessage(MsgKind::Warning, QStringLiteral("WARNING! Value edit box cannot be empty."));
        ValueEd->setFocus();
        return;
    }
    // The memo is written anew from conditions_ each time, not added to. The last argument is true
    // when OR is chosen for this condition.
    AddViewCondition(conditions_, field, ViewConditionText(field, OperatorCB->currentText(), ValueEd->text()),
                     AndOrRG->ItemIndex() == 1);
    WhereMemo->setPlainText(ViewConditionsText(conditions_));
}

// Both must go together: with conditions_ left filled, the next Update would bring the old
// conditions back into the memo.
void TSQLForm::ClearBtnClick()
{
    conditions_.clear();
    WhereMemo->clear();
}

void TSQLForm::ScopeRGClick() { RangePanel->setVisible(ScopeRG->ItemIndex() == 1); }

// Takes a copy of the controls without checking that the choices are complete: a missing table or
// field arrives as an empty string. The record numbers are passed as text, whatever RecordRange
// says.
TViewChoices TSQLForm::Choices() const
{
    TViewChoices c;
    c.Join = IsJoin();
    c.Table1 = Checked(Table1LB);
    c.Table2 = c.Join ? Checked(Table2LB) : QString();
    c.JoinField1 = Selected(JoinField1LB);
    c.JoinField2 = Selected(JoinField2LB);
    // The checked fields come in list order, not in the order in which the user checked them.
    for (int i = 0; i < FieldsLB->count(); ++i)
        if (FieldsLB->item(i)->checkState() == Qt::Checked)
            c.CheckedFields << FieldsLB->item(i)->text();
    c.WhereText = WhereMemo->toPlainText();
    c.OrderField = Checked(OrderLB);
    c.Descending = OrderRG->ItemIndex() == 1;
    c.RecordRange = ScopeRG->ItemIndex() == 1;
    c.FirstRecord = FirstEd->text();
    c.LastRecord = LastEd->text();
    return c;
}

// Replaces the whole text, including anything the user has typed into the box since the last
// build.
void TSQLForm::UpdateViewBtnClick() { SQLExprMemo->setPlainText(BuildViewSQL(Choices())); }

void TSQLForm::ClearViewBtnClick() { SQLExprMemo->clear(); }

// Passes on the text as it stands, without building it again, so choices changed after the last
// "Update View" are not in it. It is stored before QDialog::accept ends the dialog, so that it is
// there when the caller goes on.
void TSQLForm::accept()
{
    ChildResultOf(this).Values.insert(QStringLiteral("SQLExprMemo"), SQLExprMemo->toPlainText());
    QDialog::accept();
}
