// The loan and fine rule editors over a real database: the values they offer, what they preselect,
// the check on OK, the column chooser, and what they hand back through the registry.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "circulation/loanrulefieldsform.h"
#include "circulation/registerwindows.h"
#include "circulation/ruleforms.h"
#include "core/widgets/childwindows.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"

namespace {

// With record 10 as type A and the others as B, a value list over the inventory's TYPE has exactly
// two entries, so the expected preselection is known.
class RuleFormsTest : public testsupport::SampleLibraryTest {
protected:
    void SetUp() override
    {
        SampleLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        // Record 10 comes first in the table; every other record is of type "B".
        Sql("UPDATE INVENTORY SET TYPE = 'B'");
        Sql("UPDATE INVENTORY SET TYPE = 'A' WHERE IDNO = 10");
    }
    testsupport::MessageRecorder messages;
};

TEST_F(RuleFormsTest, ValuesAndPreselectionOfBothEditors)
{
    // One row per way of opening an editor. itemValue reaches the form by a different route for
    // each kind, which is why the fine flag decides how the loop builds it.
    struct Case {
        const char *name;
        bool fine;
        QString itemValue; // the loan rule's preselection, or the text the opener wrote (fine)
        QString expectedItem;
    };
    // The loan rule takes an empty value as a request for the first one, hence A, and drops a
    // value that is not in the list, so GONE ends as empty text; the fine rule leaves the opener's
    // text alone.
    const Case cases[] = {
        {"a new loan rule opens on the first value", false, "", "A"},
        {"a new fine rule opens empty", true, "", ""},
        {"an edited fine rule shows its stored value", true, "B", "B"},
        {"an edited loan rule shows its value", false, "B", "B"},
        {"an edited loan rule whose value vanished shows empty", false, "GONE", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TRuleValuesForm> form;
        if (c.fine) {
            auto *f = new TFineRuleForm;
            f->ItemValueCB->setEditText(c.itemValue);
            form.reset(f);
        } else {
            auto *f = new TLoanRuleForm;
            f->ItemValue = c.itemValue;
            form.reset(f);
        }
        // Both field names have to be in place before show(), which loads the value lists from
        // those columns.
        form->ItemField = "TYPE";
        form->PatronField = "TYPE";
        form->show();
        ASSERT_EQ(form->ItemValueCB->count(), 2);
        EXPECT_EQ(form->ItemValueCB->itemText(0), "A");
        EXPECT_EQ(form->ItemValueCB->itemText(1), "B");
        EXPECT_EQ(form->ItemValueCB->currentText(), c.expectedItem);
        EXPECT_EQ(form->RuleItemFieldEd->text(), "TYPE");
        EXPECT_FALSE(form->RuleItemFieldEd->isEnabled());
        EXPECT_TRUE(form->PatronValueCB->findText("STUDENT") >= 0);
        form->reject();
        // The two data sets are shared through DM, so a closed form must leave them inactive for
        // the next user.
        EXPECT_FALSE(DM->TmpClientDataSet.Active());
        EXPECT_FALSE(DM->TmpClientDataSet2.Active());
    }
}

TEST_F(RuleFormsTest, AColumnTheTableLacksListsNothingAndRunsNoQuery)
{
    // A marker: running a query through either data set would replace its command text.
    DM->TmpClientDataSet.CommandText = "untouched";
    DM->TmpClientDataSet2.CommandText = "untouched";
    TLoanRuleForm form;
    // The text starts with a real column name but matches no column as a whole, so no statement is
    // built from it and the list stays empty.
    form.ItemField = "TYPE\" FROM BORROWERS --";
    form.PatronField = "NONE";
    form.show();
    EXPECT_EQ(form.ItemValueCB->count(), 0);
    EXPECT_EQ(form.PatronValueCB->count(), 0);
    EXPECT_EQ(form.ItemValueCB->currentText(), "");
    EXPECT_EQ(DM->TmpClientDataSet.CommandText, "untouched");
    EXPECT_EQ(DM->TmpClientDataSet2.CommandText, "untouched");
}

TEST_F(RuleFormsTest, OkNeedsOneValueAndHandsTheTextsBack)
{
    TLoanRuleForm form;
    form.ItemField = "TYPE";
    form.PatronField = "TYPE";
    form.show();
    form.ItemValueCB->setEditText("");
    form.PatronValueCB->setEditText("");
    // Calling accept() directly runs the check for blank values; it refuses by leaving the dialog
    // open with one recorded message.
    form.accept();
    EXPECT_TRUE(form.isVisible()) << "both empty keeps the dialog open";
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], "Warning: You cannot leave both field values blank!");

    form.PatronValueCB->setEditText("STAFF");
    form.QtyLimitEd->setText("3");
    form.accept();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Results are keyed by widget name. The item value may be empty because the patron value is
    // filled, and the untouched loan period comes back as its initial 0.
    const TChildResult &r = ChildResultOf(&form);
    EXPECT_EQ(r.Values.value("ItemValueCB").toString(), "");
    EXPECT_EQ(r.Values.value("PatronValueCB").toString(), "STAFF");
    EXPECT_EQ(r.Values.value("LoanPeriodEd").toString(), "0");
    EXPECT_EQ(r.Values.value("QtyLimitEd").toString(), "3");
}

TEST_F(RuleFormsTest, TheFineTakesDigitsPointAndBackspaceOnly)
{
    TFineRuleForm form;
    form.show();
    // Sent as key presses, since the filter acts on typing: the letters, the minus and the comma
    // are dropped, leaving 12.5.
    QTest::keyClicks(form.FineEd, "1a2.-5,x");
    EXPECT_EQ(form.FineEd->text(), "12.5");
    QTest::keyClick(form.FineEd, Qt::Key_Backspace);
    EXPECT_EQ(form.FineEd->text(), "12.");
}

TEST_F(RuleFormsTest, TheFieldsDialogFallsBackToTypeThenToTheFirstColumn)
{
    TLoanRuleFieldsForm form;
    form.ItemField = "MODEL";
    form.PatronField = "NO_SUCH";
    form.show();
    EXPECT_EQ(form.ItemFieldCB->currentText(), "MODEL");
    // NO_SUCH is no column of BORROWERS, so the chooser goes to TYPE; once that column is dropped
    // below, it takes index 0.
    EXPECT_EQ(form.PatronFieldCB->currentText(), "TYPE");
    form.reject();

    Sql("ALTER TABLE BORROWERS DROP TYPE");
    TLoanRuleFieldsForm second;
    second.PatronField = "NO_SUCH";
    second.show();
    EXPECT_EQ(second.PatronFieldCB->currentIndex(), 0);
    EXPECT_EQ(second.PatronFieldCB->currentText(), second.PatronFieldCB->itemText(0));
    second.accept();
    EXPECT_EQ(ChildResultOf(&second).Values.value("PatronFieldCB").toString(), second.PatronFieldCB->itemText(0));
    EXPECT_FALSE(DM->TmpClientDataSet.Active());
}

TEST_F(RuleFormsTest, TheRegistryOpensTheEditorsWithTheirModes)
{
    RegisterCirculationWindows();
    TChildModes modes;
    modes.ItemField = "TYPE";
    modes.PatronField = "TYPE";
    // Values is keyed by widget name, and its entries arrive as the initial texts of the fine
    // form's widgets.
    modes.Values["ItemValueCB"] = "B";
    modes.Values["FineEd"] = "0.00";
    std::unique_ptr<QDialog> fine(CreateChildWindow(ChildWindow::TFineRuleForm, nullptr, modes));
    auto *f = qobject_cast<TFineRuleForm *>(fine.get());
    ASSERT_NE(f, nullptr);
    f->show();
    EXPECT_EQ(f->ItemValueCB->currentText(), "B");
    EXPECT_EQ(f->FineEd->text(), "0.00");

    modes.Caption = "Change Fine Rule Fields";
    std::unique_ptr<QDialog> fields(CreateChildWindow(ChildWindow::TLoanRuleFieldsForm, nullptr, modes));
    EXPECT_EQ(fields->windowTitle(), "Change Fine Rule Fields");

    // modes is reused, so the fine rule's entries are cleared first. An entry with an empty text
    // differs from none at all: LoanPeriodEd is given as blank and shows blank, QtyLimitEd is
    // absent and keeps its 0.
    modes.Values.clear();
    modes.Values["LoanPeriodEd"] = "";
    std::unique_ptr<QDialog> loan(CreateChildWindow(ChildWindow::TLoanRuleForm, nullptr, modes));
    EXPECT_EQ(qobject_cast<TLoanRuleForm *>(loan.get())->LoanPeriodEd->text(), "");
    EXPECT_EQ(qobject_cast<TLoanRuleForm *>(loan.get())->QtyLimitEd->text(), "0");
}

TEST_F(RuleFormsTest, ScreenshotsOfTheRuleEditors)
{
    const QString dir = ScreenshotDir();
    TLoanRuleForm loan;
    loan.ItemField = "TYPE";
    loan.PatronField = "TYPE";
    loan.PatronValue = "STAFF";
    loan.show();
    loan.LoanPeriodEd->setText("14");
    loan.QtyLimitEd->setText("2");
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(loan.grab(), dir + "loan-rule.png"));

    TFineRuleForm fine;
    fine.ItemField = "TYPE";
    fine.PatronField = "TYPE";
    // Works before show() because the fine rule keeps text already in the box; the loan rule above
    // gets its preselection through PatronValue instead.
    fine.ItemValueCB->setEditText("B");
    fine.FineEd->setText("0.50");
    fine.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(fine.grab(), dir + "fine-rule.png"));

    TLoanRuleFieldsForm fields;
    fields.ItemField = "TYPE";
    fields.PatronField = "TYPE";
    fields.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(fields.grab(), dir + "loan-rule-fields.png"));
}

} // namespace
