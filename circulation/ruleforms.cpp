/*
 * Builds the two rule dialogs on a shared base that offers the current contents of an item column
 * and a borrower column. When the program shows a dialog, FormShow fills both lists through
 * RuleColumnValues, one temporary dataset each, and then lets the subclass choose what is
 * selected. OK and Cancel both end in done, which checks the values on OK, closes the datasets and
 * has the subclass put its texts in the result record. The opener therefore sets the fields and
 * any preselected values before showing the dialog.
 */
#include "circulation/ruleforms.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/datamodule/rulelists.h"
#include "core/widgets/childwindows.h"

namespace {

QLineEdit *FieldDisplay(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setEnabled(false);
    return e;
}

// NoInsert keeps a typed value out of the list: it lives only in the edit text, which is what the
// checks and HandBack read.
QComboBox *ValueBox(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(160);
    return c;
}

// The pattern also matches an empty text, so a cleared box is accepted and "" is handed back, not
// "0". Sign, point and blank cannot be typed, and the length is not limited.
QLineEdit *NumberEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(QStringLiteral("0"), parent);
    e->setObjectName(QLatin1String(name));
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    return e;
}

// An editable box keeps its index and its text separately; both are reset here.
void ShowNoValue(QComboBox *box)
{
    box->setCurrentIndex(-1);
    box->setEditText(QString());
}

} // namespace

// Leaves the chosen dataset open on return; TRuleValuesForm::done closes it. The table name goes
// into the SQL as given, so it has to be a fixed name, as the two in FormShow are.
QStringList RuleColumnValues(const QString &table, const QString &field, bool second)
{
    if (field.isEmpty() || field == QLatin1String("NONE"))
        return {};
    // The column comes from the options: only a column the table has now reaches the SQL.
    const QString column = QuotedTableColumn(DM->TmpSQLConnection, table, field);
    if (column.isEmpty())
        return {};
    const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(column, table);
    // The dataset read below and the query call must belong together: ExecQueryTmp fills the
    // first, ExecQueryTmp2 the second.
    ClientDataSet &ds = second ? DM->TmpClientDataSet2 : DM->TmpClientDataSet;
    if (second)
        DM->ExecQueryTmp2(sql);
    else
        DM->ExecQueryTmp(sql);
    QStringList values;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const QString v = ds.Fields(0).AsString();
        // Comparison is exact, so rows "A", "b", "A", "B" give "A", "b", "B". Each row searches
        // the whole list so far, which gets slower with many different values.
        if (!values.contains(v))
            values << v;
    }
    return values;
}

TRuleValuesForm::TRuleValuesForm(QWidget *parent) : QDialog(parent)
{
    RuleItemFieldEd = FieldDisplay(this, "RuleItemFieldEd");
    RulePatronFieldEd = FieldDisplay(this, "RulePatronFieldEd");
    ItemValueCB = ValueBox(this, "ItemValueCB");
    PatronValueCB = ValueBox(this, "PatronValueCB");
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons->button(QDialogButtonBox::Cancel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Item Field :"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Item Field Value:"), this), 0, 2);
    grid->addWidget(RuleItemFieldEd, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral(" = "), this), 1, 1);
    grid->addWidget(ItemValueCB, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Borrower Field :"), this), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Borrower Field Value:"), this), 2, 2);
    grid->addWidget(RulePatronFieldEd, 3, 0);
    grid->addWidget(new QLabel(QStringLiteral(" = "), this), 3, 1);
    grid->addWidget(PatronValueCB, 3, 2);
    // Subclasses insert their number grid at index 1 of this layout, between the value grid and
    // the two hints, so the grid has to stay first and the outer layout has to stay a QVBoxLayout.
    auto *v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addWidget(new QLabel(QStringLiteral("If Item Field Value is blank the rule applies to all items."), this));
    v->addWidget(new QLabel(QStringLiteral("If Borrower Field Value is blank the rule applies to all borrowers."), this));
    v->addStretch();
    v->addWidget(buttons);
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. Refilling then would let SelectValues replace what the user has already picked or
// typed.
void TRuleValuesForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TRuleValuesForm::FormShow()
{
    RuleItemFieldEd->setText(ItemField);
    RulePatronFieldEd->setText(PatronField);
    // The fine dialog keeps what its opener typed into the boxes while the lists fill.
    const QString itemText = ItemValueCB->currentText(), patronText = PatronValueCB->currentText();
    // Clearing an editable box empties its text, and adding items to an empty box selects the
    // first one. That is why both texts are saved above and put back only after both lists are
    // filled.
    ItemValueCB->clear();
    ItemValueCB->addItems(RuleColumnValues(QString(names::Inventory), ItemField, false));
    PatronValueCB->clear();
    PatronValueCB->addItems(RuleColumnValues(QString(names::Borrowers), PatronField, true));
    ItemValueCB->setEditText(itemText);
    PatronValueCB->setEditText(patronText);
    // Comes last so that the subclass has the final word: the loan dialog replaces the restored
    // texts, the fine dialog keeps them.
    SelectValues();
}

// Closing by OK, Cancel or Escape passes through here. The early return skips QDialog::done, so
// the dialog stays open with its texts and datasets untouched. Only an empty text counts as blank;
// a single space passes the check.
void TRuleValuesForm::done(int result)
{
    if (result == QDialog::Accepted && ItemValueCB->currentText().isEmpty() && PatronValueCB->currentText().isEmpty()) {
        ShowError(QStringLiteral("Warning: You cannot leave both field values blank!"));
        return;
    }
    DM->TmpClientDataSet.Close();
    DM->TmpClientDataSet2.Close();
    // Runs on Cancel too, so filled texts in the record do not mean that the rule was accepted;
    // only the dialog's result tells that.
    HandBack();
    QDialog::done(result);
}

TLoanRuleForm::TLoanRuleForm(QWidget *parent) : TRuleValuesForm(parent)
{
    setWindowTitle(QStringLiteral("Add / Edit Loan Period, Item Limits, Patron Limit Rule"));
    LoanPeriodEd = NumberEdit(this, "LoanPeriodEd");
    QtyLimitEd = NumberEdit(this, "QtyLimitEd");
    auto *numbers = new QGridLayout;
    numbers->addWidget(new QLabel(QStringLiteral("Loan Period (in days) :"), this), 0, 0);
    numbers->addWidget(LoanPeriodEd, 0, 1);
    numbers->addWidget(new QLabel(QStringLiteral("Quantity Limit :"), this), 1, 0);
    numbers->addWidget(QtyLimitEd, 1, 1);
    // The cast relies on the base constructor having installed its QVBoxLayout already.
    auto *v = static_cast<QVBoxLayout *>(layout());
    v->insertLayout(1, numbers);
}

// With the list "A", "B": value "B" selects index 1, value "b" finds no exact match and shows
// empty, and an empty value leaves "A" selected. A box without items shows empty whatever value
// was given.
void TLoanRuleForm::SelectValues()
{
    const std::pair<QComboBox *, QString> boxes[] = {{ItemValueCB, ItemValue}, {PatronValueCB, PatronValue}};
    for (const auto &[box, value] : boxes) {
        if (box->count() == 0) {
            ShowNoValue(box);
            continue;
        }
        box->setCurrentIndex(0);
        if (!value.isEmpty()) {
            const int i = box->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (i >= 0)
                box->setCurrentIndex(i);
            else
                ShowNoValue(box);
        }
    }
}

// The keys equal the controls' object names and are what the opener looks up, so they must change
// together with it. Numbers go back as text, unconverted.
void TLoanRuleForm::HandBack()
{
    TChildResult &r = ChildResultOf(this);
    r.Values[QStringLiteral("ItemValueCB")] = ItemValueCB->currentText();
    r.Values[QStringLiteral("PatronValueCB")] = PatronValueCB->currentText();
    r.Values[QStringLiteral("LoanPeriodEd")] = LoanPeriodEd->text();
    r.Values[QStringLiteral("QtyLimitEd")] = QtyLimitEd->text();
}

TFineRuleForm::TFineRuleForm(QWidget *parent) : TRuleValuesForm(parent)
{
    setWindowTitle(QStringLiteral("Add / Edit Fine Rule"));
    FineEd = new QLineEdit(this);
    FineEd->setObjectName(QStringLiteral("FineEd"));
    // This box has no validator; the filter below decides which keys reach it.
    FineEd->installEventFilter(this);
    auto *numbers = new QGridLayout;
    numbers->addWidget(new QLabel(QStringLiteral("Fine :"), this), 0, 0);
    numbers->addWidget(FineEd, 0, 1);
    auto *v = static_cast<QVBoxLayout *>(layout());
    v->insertLayout(1, numbers);
}

// Returning true swallows the key before the edit sees it: "7" and "." go through, "a" and "," do
// not. Each key is judged alone, without looking at the text already in the box. Keys that produce
// no text, such as the arrows, pass.
bool TFineRuleForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FineEd && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Only typed characters are filtered; moving keys and Backspace pass.
        if (!text.isEmpty() && key->key() != Qt::Key_Backspace &&
            !(text.size() == 1 && (text[0] == '.' || (text[0] >= '0' && text[0] <= '9'))))
            return true;
    }
    return TRuleValuesForm::eventFilter(watched, event);
}

// Nothing to choose: FormShow has already put back the texts the opener wrote into the boxes.
void TFineRuleForm::SelectValues() {}

void TFineRuleForm::HandBack()
{
    TChildResult &r = ChildResultOf(this);
    r.Values[QStringLiteral("ItemValueCB")] = ItemValueCB->currentText();
    r.Values[QStringLiteral("PatronValueCB")] = PatronValueCB->currentText();
    r.Values[QStringLiteral("FineEd")] = FineEd->text();
}
