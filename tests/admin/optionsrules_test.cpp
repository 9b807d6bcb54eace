// The options window's rule tabs and users tab: rules edited through the editors' registry
// entries (answered here by stand-ins), the rule columns, and the module users after the
// administrator login.
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "core/values/clock.h"
#include "core/values/scrambler.h"
#include "core/widgets/loginform.h"
#include "optionsform_fixture.h"
#include "support/message_recorder.h"
#include "support/screenshot.h"

namespace {

using testsupport::OptionsFormTest;

// A rule editor that answers at once with the texts it was given, and keeps the modes it got.
class StandinEditor : public QDialog {
public:
    // The modes are noted when the editor is created, before it runs. The answer is copied, so a
    // later change to the test's map affects the next editor and not this one.
    StandinEditor(QWidget *owner, const TChildModes &modes, QList<TChildModes> &opened, const QVariantMap &answer,
                  int code)
        : QDialog(owner), answer_(answer), code_(code)
    {
        opened << modes;
    }
    // Returns at once without showing a window. The values are filled in for each return code, so
    // a test that answers Rejected also shows that the options window ignores the values of a
    // cancelled editor.
    int exec() override
    {
        ChildResultOf(this).Values = answer_;
        return code_;
    }

private:
    QVariantMap answer_;
    int code_;
};

// Replaces the three rule editors for the length of one test. A test sets the answer and the
// return code, clicks a button of the options window, and then reads from the opened list what the
// window passed to the editor.
class OptionsRulesTest : public OptionsFormTest {
protected:
    void SetUp() override
    {
        OptionsFormTest::SetUp();
        DM->RuleItemField = "TYPE";
        DM->RulePatronField = "TYPE";
        DM->FineItemField = "TYPE";
        // The fine rules use a different patron column from the loan rules, so a mix-up between
        // the two sets of columns becomes visible.
        DM->FinePatronField = "STATUS";
        // The replaced openers are kept in the order of this list, and TearDown pairs them with
        // its own array by index; both lists must be changed together.
        for (ChildWindow w : {ChildWindow::TLoanRuleForm, ChildWindow::TFineRuleForm, ChildWindow::TLoanRuleFieldsForm})
            previous_ << RegisterChildWindow(w, [this](QWidget *owner, const TChildModes &modes) -> QDialog * {
                // The opener reaches the fixture through this, so answer and code are read at each
                // click. A test can change them between two clicks without registering again.
                return new StandinEditor(owner, modes, opened, answer, code);
            });
    }
    void TearDown() override
    {
        const ChildWindow windows[] = {ChildWindow::TLoanRuleForm, ChildWindow::TFineRuleForm,
                                       ChildWindow::TLoanRuleFieldsForm};
        // The loop counts the saved openers and not the windows, so it restores just as many
        // entries as SetUp replaced.
        for (int i = 0; i < previous_.size(); ++i)
            RegisterChildWindow(windows[i], previous_[i]);
        // The minute is shared by the whole process. Without this reset, the 30 ms set by the
        // users test would carry over into later tests.
        Clock::SetMinuteMs(60000);
        OptionsFormTest::TearDown();
    }
    // Makes the row both current and selected, the state a user's click leaves. The row must
    // exist, since topLevelItem returns null for an index out of range.
    void Select(QTreeWidget *lv, int row)
    {
        lv->setCurrentItem(lv->topLevelItem(row));
        lv->topLevelItem(row)->setSelected(true);
    }
    static QByteArray Bytes(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    QList<TChildModes> opened;
    QVariantMap answer;
    int code = QDialog::Accepted;
    // As a member it exists before SetUp runs, so messages are recorded from the very start of the
    // test.
    testsupport::MessageRecorder messages;

private:
    QList<ChildOpener> previous_;
};

TEST_F(OptionsRulesTest, ALoanRuleAddedWithUntouchedNumbersHasRealLimitsOfZero)
{
    TOptionsForm &f = Form();
    ASSERT_TRUE(f.AddLoanRuleBtn->isEnabled());
    // The number fields return "0", not empty text. The distinction matters: "0" becomes a real
    // limit of zero, while empty text means no limit and is kept as -1.
    answer = {{"ItemValueCB", "A"}, {"PatronValueCB", ""}, {"LoanPeriodEd", "0"}, {"QtyLimitEd", "0"}};
    f.AddLoanRuleBtn->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].ItemField, "TYPE");
    ASSERT_EQ(DM->LoanRulesList.Count(), 1);
    EXPECT_EQ(DM->LoanRulesList.Rules(0)->MaxPeriod(), 0);
    EXPECT_EQ(DM->LoanRulesList.Rules(0)->MaxQty(), 0);
    // The condition joins the column and the chosen value with an equals sign: TYPE and A give
    // "TYPE=A". The empty patron value gives "TYPE=", as the row below shows.
    EXPECT_EQ(DM->LoanRulesList.Rules(0)->ItemCondition(), "TYPE=A");
    ASSERT_EQ(f.LoanRulesLV->topLevelItemCount(), 1);
    const QTreeWidgetItem *row = f.LoanRulesLV->topLevelItem(0);
    // The row shows the item condition before the patron condition, the reverse of the argument
    // order of AddRule.
    EXPECT_EQ(QStringList({row->text(0), row->text(1), row->text(2), row->text(3)}),
              QStringList({"TYPE=A", "TYPE=", "0", "0"}));

    code = QDialog::Rejected;
    f.AddLoanRuleBtn->click();
    EXPECT_EQ(DM->LoanRulesList.Count(), 1) << "Cancel adds nothing";
}

TEST_F(OptionsRulesTest, EditingShowsTheRuleAndWritesTheTextsBack)
{
    // The empty third argument leaves the loan period unset, so the editor must be given empty
    // text for it and not 0 or -1.
    DM->LoanRulesList.AddRule("TYPE=STAFF", "TYPE=A", "", "4");
    DM->FineRulesList.AddRule("STATUS=Active", "TYPE=B", "");
    TOptionsForm &f = Form();

    f.EditLoanRuleBtn->click();
    f.EditFineRuleBtn->click();
    EXPECT_TRUE(opened.isEmpty()) << "Edit without a selection does nothing";

    Select(f.LoanRulesLV, 0);
    answer = {{"ItemValueCB", "B"}, {"PatronValueCB", "STAFF"}, {"LoanPeriodEd", "14"}, {"QtyLimitEd", ""}};
    f.EditLoanRuleBtn->click();
    ASSERT_EQ(opened.size(), 1);
    // The editor receives the bare value, so the condition "TYPE=A" has been split at the equals
    // sign and only "A" is passed on.
    EXPECT_EQ(opened[0].ItemValue, "A");
    EXPECT_EQ(opened[0].PatronValue, "STAFF");
    EXPECT_EQ(opened[0].Values.value("LoanPeriodEd").toString(), "") << "not set shows empty";
    EXPECT_EQ(opened[0].Values.value("QtyLimitEd").toString(), "4");
    const TLoanRuleObject *loan = DM->LoanRulesList.Rules(0);
    EXPECT_EQ(loan->ItemValue(), "B");
    EXPECT_EQ(loan->MaxPeriod(), 14);
    // Clearing the quantity in the editor removes the limit: the rule goes from 4 to -1, and the
    // list shows an empty cell for it.
    EXPECT_EQ(loan->MaxQty(), -1);
    EXPECT_EQ(f.LoanRulesLV->topLevelItem(0)->text(2), "14");
    EXPECT_EQ(f.LoanRulesLV->topLevelItem(0)->text(3), "");

    Select(f.FineRulesLV, 0);
    answer = {{"ItemValueCB", "B"}, {"PatronValueCB", "Active"}, {"FineEd", ""}};
    f.EditFineRuleBtn->click();
    ASSERT_EQ(opened.size(), 2);
    // Fines differ from loan limits here: an unset fine is offered as "0.00", while an unset loan
    // period is offered as empty text.
    EXPECT_EQ(opened[1].Values.value("FineEd").toString(), "0.00") << "a fine never set";
    EXPECT_EQ(opened[1].Values.value("ItemValueCB").toString(), "B");
    EXPECT_EQ(opened[1].Values.value("PatronValueCB").toString(), "Active");
    EXPECT_EQ(opened[1].PatronField, "STATUS");
    EXPECT_EQ(DM->FineRulesList.Rules(0)->Fine(), 0.0);
}

TEST_F(OptionsRulesTest, DeleteAsksFirstAndNeedsASelection)
{
    DM->LoanRulesList.AddRule("TYPE=STAFF", "TYPE=A", "7", "1");
    DM->LoanRulesList.AddRule("TYPE=STUDENT", "TYPE=B", "3", "1");
    TOptionsForm &f = Form();
    f.DeleteLoanRuleBtn->click();
    // With no row selected the button does not even ask, so no answer is queued for this click.
    EXPECT_TRUE(messages.texts.isEmpty());

    Select(f.LoanRulesLV, 0);
    messages.QueueAnswer(MbNo);
    f.DeleteLoanRuleBtn->click();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], "Are you sure you  want to delete the Selected Rule?");
    EXPECT_EQ(DM->LoanRulesList.Count(), 2);

    messages.QueueAnswer(MbYes);
    // The row is not selected again, so answering No must have left the selection in place for
    // this second click.
    f.DeleteLoanRuleBtn->click();
    ASSERT_EQ(DM->LoanRulesList.Count(), 1);
    EXPECT_EQ(DM->LoanRulesList.Rules(0)->PatronValue(), "STUDENT");
    ASSERT_EQ(f.LoanRulesLV->topLevelItemCount(), 1);
    EXPECT_EQ(f.LoanRulesLV->topLevelItem(0)->text(1), "TYPE=STUDENT");
}

TEST_F(OptionsRulesTest, ChangingTheRuleColumns)
{
    struct Case {
        const char *name;
        bool fine;
        QString item, patron;
        int answer;
        int rulesLeft;
        QString warning;
    };
    // The first case picks the columns already in use, so no question is expected. In the fine
    // case just the patron column changes, from STATUS to TYPE, and that alone is enough to ask
    // and to delete the rules.
    const Case cases[] = {
        {"the same loan columns delete nothing", false, "TYPE", "TYPE", 0, 1, ""},
        {"other loan columns, No", false, "MODEL", "TYPE", MbNo, 1,
         "Warrning: All current circulation rules will be deleted.\nDo you want to change the field selection?"},
        {"other loan columns, Yes", false, "MODEL", "TYPE", MbYes, 0,
         "Warrning: All current circulation rules will be deleted.\nDo you want to change the field selection?"},
        {"other fine columns, Yes", true, "TYPE", "TYPE", MbYes, 0,
         "Warrning: All current fine rules will be deleted.\nDo you want to change the field selection?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same columns and one rule of each kind, because the data
        // module is shared and an earlier case may have changed them.
        DM->RuleItemField = "TYPE";
        DM->RulePatronField = "TYPE";
        DM->FineItemField = "TYPE";
        DM->FinePatronField = "STATUS";
        DM->LoanRulesList.DeleteAll();
        DM->FineRulesList.DeleteAll();
        DM->LoanRulesList.AddRule("TYPE=STAFF", "TYPE=A", "7", "1");
        DM->FineRulesList.AddRule("STATUS=Active", "TYPE=A", "1");
        ReopenForm();
        TOptionsForm &f = Form();
        messages.texts.clear();
        opened.clear();
        // An answer is queued only where a question is expected. One left unused would be given to
        // the question of a later case.
        if (!c.warning.isEmpty())
            messages.QueueAnswer(c.answer);
        answer = {{"ItemFieldCB", c.item}, {"PatronFieldCB", c.patron}};
        (c.fine ? f.FineRuleFieldsBtn : f.LoanRuleFieldsBtn)->click();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0].Caption, c.fine ? "Change Fine Rule Fields" : "");
        EXPECT_EQ(opened[0].PatronField, c.fine ? "STATUS" : "TYPE");
        // value(0) returns empty text if no message was shown, so this one comparison covers the
        // case without a question too.
        EXPECT_EQ(messages.texts.value(0), c.warning);
        QTreeWidget *lv = c.fine ? f.FineRulesLV : f.LoanRulesLV;
        EXPECT_EQ(lv->topLevelItemCount(), c.rulesLeft);
        EXPECT_EQ(c.fine ? DM->FineRulesList.Count() : DM->LoanRulesList.Count(), c.rulesLeft);
        // The new columns are checked only where the rules were deleted, since that is when the
        // choice takes effect.
        if (c.rulesLeft == 0) {
            EXPECT_EQ(c.fine ? DM->FineItemField : DM->RuleItemField, c.item);
            EXPECT_EQ((c.fine ? f.RuleFinePFieldEd : f.RulePatronFieldEd)->text(), c.patron);
        }
    }
}

TEST_F(OptionsRulesTest, CancelLeavesTheRuleFilesAndSaveWritesThem)
{
    DM->LoanRulesList.AddRule("TYPE=STAFF", "TYPE=A", "7", "1");
    ASSERT_TRUE(DM->LoanRulesList.SaveRules());
    const QByteArray loanBefore = Bytes(DM->LoanRulesList.FileName());
    const QByteArray fineBefore = Bytes(DM->FineRulesList.FileName());
    // One map holds the keys of both editors, so the same answer serves the loan button and the
    // fine button below.
    answer = {{"ItemValueCB", "B"}, {"PatronValueCB", "Active"}, {"FineEd", "2.5"},
              {"LoanPeriodEd", "3"}, {"QtyLimitEd", "2"}};
    Form().AddLoanRuleBtn->click();
    Form().AddFineRuleBtn->click();
    Form().BitBtn1->click();
    EXPECT_EQ(Bytes(DM->LoanRulesList.FileName()), loanBefore);
    EXPECT_EQ(Bytes(DM->FineRulesList.FileName()), fineBefore);
    // The rule added in the window is gone from memory as well: the loan list is back to the one
    // rule in its file, and the fine list is empty.
    EXPECT_EQ(DM->LoanRulesList.Count(), 1);
    EXPECT_EQ(DM->FineRulesList.Count(), 0);

    ReopenForm();
    Form().AddLoanRuleBtn->click();
    Form().AddFineRuleBtn->click();
    Form().BitBtn5->click();
    // Reloading replaces what is in memory with the contents of the files, so the counts below
    // show what Save really wrote.
    DM->LoanRulesList.LoadRules();
    DM->FineRulesList.LoadRules();
    ASSERT_EQ(DM->LoanRulesList.Count(), 2);
    EXPECT_EQ(DM->LoanRulesList.Rules(1)->MaxQty(), 2);
    ASSERT_EQ(DM->FineRulesList.Count(), 1);
    EXPECT_EQ(DM->FineRulesList.Rules(0)->Fine(), 2.5);
}

// Answers the administrator login by cancelling it.
class CancelLogins : public QObject {
public:
    // The filter sits on the application because the login dialog is created inside the button's
    // click, where the test has no pointer to it.
    CancelLogins() { qApp->installEventFilter(this); }
    ~CancelLogins() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    // Rejects each login dialog shortly after it is shown. The zero timer lets the show event
    // finish first and runs once the dialog's own event loop does, and the guarded pointer covers
    // a dialog that has been destroyed by then.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *form = qobject_cast<TLoginForm *>(watched);
        if (event->type() == QEvent::Show && form) {
            ++shown;
            QPointer<TLoginForm> dialog(form);
            QTimer::singleShot(0, this, [dialog] {
                if (dialog)
                    dialog->reject();
            });
        }
        // Returning false passes the event on, so the filter watches without holding anything
        // back.
        return false;
    }
};

TEST_F(OptionsRulesTest, UsersUnlockAfterTheLoginAndLockAgainAfterTheMinute)
{
    DM->Adminid = "boss";
    DM->AdminPass = "pw";
    TOptionsForm &f = Form();
    ASSERT_TRUE(f.BitBtn18->isEnabled());
    EXPECT_FALSE(f.BitBtn19->isEnabled());
    {
        // The block limits the filter to this one click; its destructor removes it before the rest
        // of the test.
        CancelLogins logins;
        f.BitBtn18->click();
        EXPECT_EQ(logins.shown, 1);
    }
    EXPECT_TRUE(f.AdminPassEd->isReadOnly()) << "a cancelled login keeps the tab locked";
    EXPECT_TRUE(messages.texts.isEmpty());

    // Without an administrator id the tab unlocks at once; the stored password comes back after
    // the (shortened) minute.
    Sql("UPDATE OPTIONS SET ADMIN_ID = ?, ADMIN_PASS = ?", {ScrambleText(""), ScrambleText("stored")});
    DM->Adminid.clear();
    // Shortened before the click, because unlocking the tab is what starts the wait.
    Clock::SetMinuteMs(30);
    f.BitBtn18->click();
    EXPECT_FALSE(f.AdminPassEd->isReadOnly());
    EXPECT_TRUE(f.BitBtn19->isEnabled());
    EXPECT_EQ(messages.texts.value(0), "You can change the User Ids and Passwords now.");
    f.AdminPassEd->setText("typed");
    // Keeps the event loop running so that the timer can fire, and returns as soon as the tab is
    // locked. The 10 seconds are just an upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.AdminPassEd->isReadOnly(); }, 10000));
    // The typed password was not saved, so locking the tab discards it and reads the stored one
    // back from the row.
    EXPECT_EQ(f.AdminPassEd->text(), "stored");
    EXPECT_TRUE(f.BitBtn18->isEnabled());
}

TEST_F(OptionsRulesTest, SavingUsersCreatesTheRowAndRefusesTextsTheStoredFormCannotHold)
{
    Sql("DELETE FROM OPTIONS");
    TOptionsForm &f = Form();
    f.BitBtn18->click();
    // The letter Ł lies outside Latin-1, whereas the ü and ä used in the second attempt lie inside
    // it; the first text is refused and the others are accepted.
    f.AdminidEd->setText("Łukasz");
    f.AdminPassEd->setText("pw-1");
    f.BitBtn19->click();
    EXPECT_TRUE(messages.texts.last().startsWith("ERROR! ")) << messages.texts.last().toStdString();
    EXPECT_FALSE(f.AdminidEd->isReadOnly()) << "the tab stays open for the correction";
    // The refusal comes before anything is written: no row has been created, and the data module
    // keeps its empty id.
    EXPECT_EQ(DM->SQLQueryConnection1.QueryValue("SELECT COUNT(*) FROM OPTIONS").toInt(), 0);
    EXPECT_EQ(DM->Adminid, "");

    f.AdminidEd->setText("Jürgen");
    f.IOidEd->setText("desk");
    f.IOPassEd->setText("pässwort");
    f.BitBtn19->click();
    EXPECT_TRUE(f.AdminidEd->isReadOnly());
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_EQ(DM->Adminid, "Jürgen");
    // The table was empty until now, so a successful save has to insert the row and not just
    // update one.
    EXPECT_EQ(DM->SQLQueryConnection1.QueryValue("SELECT COUNT(*) FROM OPTIONS").toInt(), 1);
    EXPECT_NE(Column("ADMIN_PASS").toString(), "pw-1") << "stored scrambled";

    // The fields are emptied so that the texts checked below must come from the row, unscrambled
    // by the load with their umlauts intact.
    DM->Adminid.clear();
    DM->IOPass.clear();
    DM->LoadDbOptions();
    EXPECT_EQ(DM->Adminid, "Jürgen");
    EXPECT_EQ(DM->AdminPass, "pw-1");
    EXPECT_EQ(DM->IOid, "desk");
    EXPECT_EQ(DM->IOPass, "pässwort");
}

TEST_F(OptionsRulesTest, ScreenshotOfTheLoanTabWithRules)
{
    // The three rules differ so that the picture shows both limits set, a missing quantity, a
    // missing period, and an empty value on either side.
    DM->LoanRulesList.AddRule("TYPE=STAFF", "TYPE=LAPTOP", "14", "2");
    DM->LoanRulesList.AddRule("TYPE=STUDENT", "TYPE=", "7", "");
    DM->LoanRulesList.AddRule("TYPE=", "TYPE=CAMERA", "", "1");
    TOptionsForm &f = Form();
    f.PageControl1->setCurrentWidget(f.LoanTab);
    f.resize(820, 600);
    QCoreApplication::processEvents();
    const QString dir = testsupport::BinDir() + "/../screenshots/";
    QDir().mkpath(dir);
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), dir + "options-loan-rules.png"));
}

} // namespace
