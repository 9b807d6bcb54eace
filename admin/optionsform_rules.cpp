// The options window's rule tabs and users tab: the rule lists edited through circulation's rule
// editors, and the module users changed after the administrator login.
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "admin/optionsform.h"
#include "core/values/clock.h"
#include "core/values/cp1252.h"
#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "core/datamodule/rulelists.h"
#include "core/values/scrambler.h"
#include "core/values/sqlutil.h"
#include "core/widgets/loginform.h"

namespace {

// Negative numbers stand for "not set" and show as an empty cell, while 0 stays a real limit: -1
// gives "", 0 gives "0", 14 gives "14". RowLimit reverses this when a row is edited, so the two
// must change together.
QString LimitText(int n) { return n < 0 ? QString() : QString::number(n); }

// The order of the texts is the column order that RowConditions and EditLoanRuleClick read back by
// index: 0 item, 1 borrower, 2 period, 3 quantity. Moving one here means moving it there too.
QStringList LoanRuleRow(const TLoanRuleObject &r)
{
    return {r.ItemCondition(), r.PatronCondition(), LimitText(r.MaxPeriod()), LimitText(r.MaxQty())};
}

// The fine is formatted for the user's locale, so 0.5 shows as "0.50" or "0,50"; a negative fine
// is "not set" and shows empty. EditFineRuleClick parses this cell again.
QStringList FineRuleRow(const TFineRuleObject &r)
{
    return {r.ItemCondition(), r.PatronCondition(), r.Fine() < 0 ? QString() : QLocale().toString(r.Fine(), 'f', 2)};
}

// The texts are replaced in the existing item, so the row keeps its position and with it its link
// to the rule of the same index.
void SetRow(QTreeWidgetItem *row, const QStringList &texts)
{
    for (int i = 0; i < texts.size(); ++i)
        row->setText(i, texts[i]);
}

// A number of a rule row: empty is not set (-1), any other text that is not a number 0.
int RowLimit(const QString &text) { return text.isEmpty() ? -1 : SafeStrToInt(text); }

// Dialog results are looked up by the name of the dialog's control. A name that is absent comes
// out as empty text, which RowLimit then takes as "not set".
QString Result(const TChildResult &r, const char *name) { return r.Values.value(QLatin1String(name)).toString(); }

// The item and borrower values of a selected rule row, split from its two condition texts.
void RowConditions(const QTreeWidgetItem *row, QString &itemValue, QString &patronValue)
{
    // The column names split off the two conditions are dropped, because the editors take them
    // from the data module's fields; only the values are handed back.
    QString field;
    SplitRuleCondition(row->text(0), field, itemValue);
    SplitRuleCondition(row->text(1), field, patronValue);
}

// The conditions an editor gave back, taken into the rule.
void TakeConditions(TRuleCondition &rule, const TChildModes &modes, const TChildResult &r)
{
    // The column names come from the modes the dialog was opened with, not from its result: an
    // editor chooses values only, and all rules of a list test the same two columns.
    rule.SetItemField(modes.ItemField);
    rule.SetItemValue(Result(r, "ItemValueCB"));
    rule.SetPatronField(modes.PatronField);
    rule.SetPatronValue(Result(r, "PatronValueCB"));
}

// The users' edits, their OPTIONS columns and their data-module fields.
struct UserColumn {
    // Pointers to members let one table drive the locking, reloading, checking, storing and
    // publishing of the logins. Each loop applies them to this window or to DM.
    QLineEdit *TOptionsForm::*edit;
    const char *column;
    QString TDM::*field;
};
// A login added here is picked up by SetUsersReadOnly, Timer1Timer and SaveUsers without further
// changes there. The column must exist in OPTIONS, since those methods use FieldByName and not the
// tolerant Set of the save code.
const UserColumn kUserColumns[] = {
    {&TOptionsForm::AdminidEd, "ADMIN_ID", &TDM::Adminid},     {&TOptionsForm::AdminPassEd, "ADMIN_PASS", &TDM::AdminPass},
    {&TOptionsForm::SearchidEd, "SEARCH_ID", &TDM::Searchid},  {&TOptionsForm::SearchPassEd, "SEARCH_PASS", &TDM::SearchPass},
    {&TOptionsForm::AddidEd, "ADD_ID", &TDM::Addid},           {&TOptionsForm::AddPassEd, "ADD_PASS", &TDM::AddPass},
    {&TOptionsForm::IOidEd, "IO_ID", &TDM::IOid},              {&TOptionsForm::IOPassEd, "IO_PASS", &TDM::IOPass},
};

} // namespace

// Call it once, after the tabs have built their controls; a second call would run each handler
// twice per click. The handlers shared by both lists go through lambdas because clicked carries a
// bool of its own, the checked state, which would otherwise arrive as the "fine" argument.
void TOptionsForm::ConnectRulesAndUsers()
{
    connect(AddLoanRuleBtn, &QPushButton::clicked, this, &TOptionsForm::AddLoanRuleClick);
    connect(EditLoanRuleBtn, &QPushButton::clicked, this, &TOptionsForm::EditLoanRuleClick);
    connect(DeleteLoanRuleBtn, &QPushButton::clicked, this, [this] { DeleteRuleClick(false); });
    connect(LoanRuleFieldsBtn, &QPushButton::clicked, this, [this] { ChangeRuleFieldsClick(false); });
    connect(AddFineRuleBtn, &QPushButton::clicked, this, &TOptionsForm::AddFineRuleClick);
    connect(EditFineRuleBtn, &QPushButton::clicked, this, &TOptionsForm::EditFineRuleClick);
    connect(DeleteFineRuleBtn, &QPushButton::clicked, this, [this] { DeleteRuleClick(true); });
    connect(FineRuleFieldsBtn, &QPushButton::clicked, this, [this] { ChangeRuleFieldsClick(true); });
    connect(BitBtn18, &QPushButton::clicked, this, &TOptionsForm::BitBtn18Click);
    connect(BitBtn19, &QPushButton::clicked, this, &TOptionsForm::BitBtn19Click);
    connect(Timer1, &QTimer::timeout, this, &TOptionsForm::Timer1Timer);
}

// Row i of a tree has to show rule i of its list, because editing and deleting find the rule
// through the row's index. The trees therefore must not be sorted or filtered on their own.
void TOptionsForm::FillRuleLists()
{
    LoanRulesLV->clear();
    for (int i = 0; i < DM->LoanRulesList.Count(); ++i)
        new QTreeWidgetItem(LoanRulesLV, LoanRuleRow(*DM->LoanRulesList.Rules(i)));
    FineRulesLV->clear();
    for (int i = 0; i < DM->FineRulesList.Count(); ++i)
        new QTreeWidgetItem(FineRulesLV, FineRuleRow(*DM->FineRulesList.Rules(i)));
}

// ---- loan rules ---------------------------------------------------------------------------------

void TOptionsForm::AddLoanRuleClick()
{
    TChildModes modes;
    modes.ItemField = DM->RuleItemField;
    modes.PatronField = DM->RulePatronField;
    TChildResult r;
    if (ExecChildWindow(ChildWindow::TLoanRuleForm, this, modes, &r) != QDialog::Accepted)
        return;
    // AddRule takes whole conditions, borrower first, as "column=value": a borrower column "Type"
    // with the value "Staff" is passed as "Type=Staff". The numbers go in as the dialog's text.
    DM->LoanRulesList.AddRule(modes.PatronField + '=' + Result(r, "PatronValueCB"),
                              modes.ItemField + '=' + Result(r, "ItemValueCB"), Result(r, "LoanPeriodEd"),
                              Result(r, "QtyLimitEd"));
    // The new row is built from the list's last rule and not from the dialog's texts, so it shows
    // what the list really holds. This relies on AddRule appending at the end.
    new QTreeWidgetItem(LoanRulesLV, LoanRuleRow(*DM->LoanRulesList.Rules(DM->LoanRulesList.Count() - 1)));
}

void TOptionsForm::EditLoanRuleClick()
{
    QTreeWidgetItem *row = LoanRulesLV->currentItem();
    // Without a current row the rule stays null, and the test below returns before the row is
    // used. An item can be current without being selected, hence the extra isSelected test.
    TLoanRuleObject *rule = row ? DM->LoanRulesList.Rules(LoanRulesLV->indexOfTopLevelItem(row)) : nullptr;
    if (!rule || !row->isSelected())
        return;
    QString itemValue, patronValue;
    RowConditions(row, itemValue, patronValue);
    TChildModes modes;
    modes.ItemField = DM->RuleItemField;
    modes.PatronField = DM->RulePatronField;
    modes.ItemValue = itemValue;
    modes.PatronValue = patronValue;
    // Going through RowLimit and back evens out the cell's text: an empty cell stays empty and
    // "14" stays "14", while text that is not a number becomes "0".
    modes.Values[QStringLiteral("LoanPeriodEd")] = LimitText(RowLimit(row->text(2)));
    modes.Values[QStringLiteral("QtyLimitEd")] = LimitText(RowLimit(row->text(3)));
    TChildResult r;
    if (ExecChildWindow(ChildWindow::TLoanRuleForm, this, modes, &r) != QDialog::Accepted)
        return;
    // The rule object in the data module's list is changed in place, so neither the list's order
    // nor the row index moves. The row is then redrawn from the rule.
    TakeConditions(*rule, modes, r);
    rule->SetMaxPeriod(RowLimit(Result(r, "LoanPeriodEd")));
    rule->SetMaxQty(RowLimit(Result(r, "QtyLimitEd")));
    SetRow(row, LoanRuleRow(*rule));
}

// ---- fine rules ---------------------------------------------------------------------------------

void TOptionsForm::AddFineRuleClick()
{
    TChildModes modes;
    modes.ItemField = DM->FineItemField;
    modes.PatronField = DM->FinePatronField;
    TChildResult r;
    if (ExecChildWindow(ChildWindow::TFineRuleForm, this, modes, &r) != QDialog::Accepted)
        return;
    // A fine rule has one amount where a loan rule has two limits; the conditions are passed in
    // the same borrower-first "column=value" form.
    DM->FineRulesList.AddRule(modes.PatronField + '=' + Result(r, "PatronValueCB"),
                              modes.ItemField + '=' + Result(r, "ItemValueCB"), Result(r, "FineEd"));
    new QTreeWidgetItem(FineRulesLV, FineRuleRow(*DM->FineRulesList.Rules(DM->FineRulesList.Count() - 1)));
}

void TOptionsForm::EditFineRuleClick()
{
    QTreeWidgetItem *row = FineRulesLV->currentItem();
    TFineRuleObject *rule = row ? DM->FineRulesList.Rules(FineRulesLV->indexOfTopLevelItem(row)) : nullptr;
    if (!rule || !row->isSelected())
        return;
    QString itemValue, patronValue;
    RowConditions(row, itemValue, patronValue);
    TChildModes modes;
    modes.ItemField = DM->FineItemField;
    modes.PatronField = DM->FinePatronField;
    // Unlike the loan rule editor, which gets the old values in ItemValue and PatronValue, this
    // one is filled through Values under the names of its combos.
    modes.Values[QStringLiteral("ItemValueCB")] = itemValue;
    modes.Values[QStringLiteral("PatronValueCB")] = patronValue;
    // The dialog takes "." only, whatever the locale shows in the list.
    modes.Values[QStringLiteral("FineEd")] = QString::number(SafeStrToFloat(row->text(2)), 'f', 2);
    TChildResult r;
    if (ExecChildWindow(ChildWindow::TFineRuleForm, this, modes, &r) != QDialog::Accepted)
        return;
    TakeConditions(*rule, modes, r);
    rule->SetFine(SafeStrToFloat(Result(r, "FineEd")));
    SetRow(row, FineRuleRow(*rule));
}

// ---- both lists ---------------------------------------------------------------------------------

void TOptionsForm::DeleteRuleClick(bool fine)
{
    QTreeWidget *lv = fine ? FineRulesLV : LoanRulesLV;
    QTreeWidgetItem *row = lv->currentItem();
    if (lv->topLevelItemCount() == 0 || !row || !row->isSelected())
        return;
    if (ShowMessage(MsgKind::Confirmation, QStringLiteral("Are you sure you  want to delete the Selected Rule?"),
                    MbYes | MbNo) != MbYes)
        return;
    // The index has to be taken while the row is still in the tree. The rule goes first, then the
    // row; deleting a QTreeWidgetItem also takes it out of its tree, so the later rows and rules
    // move up together.
    const int index = lv->indexOfTopLevelItem(row);
    if (fine)
        DM->FineRulesList.DeleteItem(index);
    else
        DM->LoanRulesList.DeleteItem(index);
    delete row;
}

void TOptionsForm::ChangeRuleFieldsClick(bool fine)
{
    // Both are references to the data module's own fields, so the assignments after the
    // confirmation take effect at once, not on Save.
    QString &itemField = fine ? DM->FineItemField : DM->RuleItemField;
    QString &patronField = fine ? DM->FinePatronField : DM->RulePatronField;
    TChildModes modes;
    modes.ItemField = itemField;
    modes.PatronField = patronField;
    if (fine)
        modes.Caption = QStringLiteral("Change Fine Rule Fields");
    TChildResult r;
    if (ExecChildWindow(ChildWindow::TLoanRuleFieldsForm, this, modes, &r) != QDialog::Accepted)
        return;
    const QString item = Result(r, "ItemFieldCB"), patron = Result(r, "PatronFieldCB");
    // Confirming the dialog with the same two columns returns before the warning and keeps the
    // rules.
    if (item == itemField && patron == patronField)
        return;
    const QString warning = fine ? QStringLiteral("Warrning: All current fine rules will be deleted.")
                                 : QStringLiteral("Warrning: All current circulation rules will be deleted.");
    if (ShowMessage(MsgKind::Warning, warning + QStringLiteral("\nDo you want to change the field selection?"),
                    MbYes | MbNo) != MbYes)
        return;
    // Assigned only after Yes. Until then a refused warning leaves the columns, the edits and the
    // rules untouched.
    itemField = item;
    patronField = patron;
    (fine ? RuleFineIFieldEd : RuleItemFieldEd)->setText(item);
    (fine ? RuleFinePFieldEd : RulePatronFieldEd)->setText(patron);
    // The tree and the list are emptied together, as the old conditions name columns that are no
    // longer tested and the row indexes must go on matching.
    if (fine) {
        FineRulesLV->clear();
        DM->FineRulesList.DeleteAll();
    } else {
        LoanRulesLV->clear();
        DM->LoanRulesList.DeleteAll();
    }
}

// ---- users --------------------------------------------------------------------------------------

void TOptionsForm::SetUsersReadOnly(bool value)
{
    // The two buttons are opposites: while the edits are locked only "Change" can be pressed,
    // while they are open only "Save".
    for (const UserColumn &u : kUserColumns)
        (this->*u.edit)->setReadOnly(value);
    BitBtn18->setEnabled(value);
    BitBtn19->setEnabled(!value);
}

void TOptionsForm::BitBtn18Click()
{
    if (!CheckAdminLogin())
        return;
    SetUsersReadOnly(false);
    ShowMessage(MsgKind::Information, QStringLiteral("You can change the User Ids and Passwords now."));
    // Started after the message box has been closed, so the time spent reading it does not count
    // against the minute.
    Timer1->setInterval(Clock::MinuteMs());
    Timer1->start();
    AdminidEd->setFocus();
}

void TOptionsForm::Timer1Timer()
{
    // A QTimer repeats by default; stopping it makes this run once for each "Change".
    Timer1->stop();
    DM->ExecQuery3(QStringLiteral("SELECT * FROM OPTIONS"));
    ClientDataSet &row = DM->ClientDataSet3;
    // Reading the stored row throws away whatever was typed but not saved. When the table has no
    // row, the edits keep their text and are only locked.
    if (!row.IsEmpty()) {
        row.First();
        for (const UserColumn &u : kUserColumns)
            (this->*u.edit)->setText(UnscrambleText(row.FieldByName(QLatin1String(u.column)).AsString()));
    }
    SetUsersReadOnly(true);
}

void TOptionsForm::BitBtn19Click()
{
    // A refused text keeps the tab open for the correction.
    if (!SaveUsers())
        return;
    // Reached only after a successful write. After a refusal Timer1 goes on running, so the
    // correction has to be made within the same minute.
    SetUsersReadOnly(true);
    Timer1->stop();
}

bool TOptionsForm::SaveUsers()
{
    // The stored format holds Windows-1252 only: a text squeezed into it would no longer match
    // what the administrator types after the next start.
    for (const UserColumn &u : kUserColumns) {
        bool lossless = true;
        // Only the flag matters, the converted bytes are dropped. All edits are checked before the
        // query, so one refused text means that no column is touched.
        ToCp1252((this->*u.edit)->text(), &lossless);
        if (!lossless) {
            ShowError(QStringLiteral("ERROR! User ids and passwords can only hold characters of the Windows-1252 "
                                     "code page. Nothing was saved."));
            return false;
        }
    }
    // ClientDataSet3 is shared with SaveAll, Timer1Timer and AfterChangeFields, so the row is
    // queried afresh instead of relying on what the last user left in it.
    DM->ExecQuery3(QStringLiteral("SELECT * FROM OPTIONS"));
    ClientDataSet &row = DM->ClientDataSet3;
    if (row.IsEmpty())
        row.Append();
    else {
        row.First();
        row.Edit();
    }
    for (const UserColumn &u : kUserColumns)
        row.FieldByName(QLatin1String(u.column)).SetAsString(ScrambleText((this->*u.edit)->text().left(255)));
    // Post only completes the edit in the data set; ApplyUpdates sends it to the database and
    // returns the number of errors.
    row.Post();
    if (row.ApplyUpdates(0) > 0) {
        // The database's own text would carry the scrambled passwords.
        row.CancelUpdates();
        ShowError(QStringLiteral("ERROR! The users could not be saved."));
        return false;
    }
    // The running program gets the plain texts, the table the scrambled ones, and only once the
    // write has succeeded.
    for (const UserColumn &u : kUserColumns)
        DM->*u.field = (this->*u.edit)->text();
    return true;
}
