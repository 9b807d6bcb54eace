// Closing the designers over a design that is not saved: a new report or labels changed since they
// were opened ask, by Escape as by "Close"; Cancel keeps the window and the design, No closes
// without a file, Yes saves through "Save" (cancelling its dialog keeps the window). Nothing
// changed, or only a run's choices on the Main tab, closes as ever.
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "core/widgets/radiogroup.h"
#include "labelform_fixture.h"
#include "reports/model/labelrec.h"
#include "reports/model/labelstock.h"
#include "reports/reportsettingstabs.h"
#include "reports/repsave.h"

using namespace printformtest;

namespace {

const QString kReportQuestion =
    "The report has changes that are not saved.\rDo you want to save the changes before closing?";
const QString kLabelsQuestion =
    "The labels have changes that are not saved.\rDo you want to save the changes before closing?";

class DesignerCloseTest : public LabelFormTest {
protected:
    static void TypeInto(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void Escape(QWidget *focus)
    {
        QTest::keyClick(focus, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    void SaveLabelTemplate(const QString &name)
    {
        auto form = OpenLabels("NEW LABELS");
        SaveAs(*form, name);
        ASSERT_TRUE(QFile::exists(DbDir + name + ".lab"));
    }
    static void SaveReport(TPrintForm &form, const QString &name)
    {
        AnswerSaveDialog(name);
        form.SaveBtn->click();
        ASSERT_TRUE(QFile::exists(DbDir + name + ".rpt"));
    }
    // The save dialog answered with a name, or cancelled for an empty one.
    static void AnswerSaveDialog(const QString &name)
    {
        testsupport::OnNextDialog<TRepSaveForm>([name](TRepSaveForm *d) {
            if (name.isEmpty()) {
                d->reject();
                return;
            }
            d->Edit1->setText(name);
            d->SaveBtn->click();
        });
    }
};

TEST_F(DesignerCloseTest, NothingChangedClosesWithoutAQuestion)
{
    auto report = Open("NEW REPORT");
    Escape(report->Tabs->TitleEd);
    EXPECT_FALSE(report->isVisible());

    auto labels = OpenLabels("NEW LABELS");
    labels->PageControl1->setCurrentWidget(labels->LabelTypeTab);
    Escape(labels->LabelHEd);
    EXPECT_FALSE(labels->isVisible());
    EXPECT_EQ(messages.texts, QStringList());

    // A saved template in print mode: the start label and the copies are choices of the run.
    SaveLabelTemplate("shelf");
    labels = OpenLabels("shelf");
    ASSERT_FALSE(labels->InDesignMode());
    TypeInto(labels->FromLabelEd, "5");
    TypeInto(labels->CopiesEd, "3");
    labels->RecPerLabelEd->setValue(2);
    labels->QuickPreviewBtn->click();
    labels->PreviewBtn->click();
    labels->CloseBtn->click();
    EXPECT_FALSE(labels->isVisible());
    EXPECT_EQ(messages.texts, QStringList());

    // Nor do previews of a saved report, whatever they read.
    report = Open("NEW REPORT");
    SaveReport(*report, "tools");
    report = Open("tools");
    report->RecordRG->SetItemIndex(0);
    report->QuickPreviewBtn->click();
    report->PreviewBtn->click();
    Escape(report->RepTitleEd);
    EXPECT_FALSE(report->isVisible());
    EXPECT_EQ(messages.texts, QStringList());
    EXPECT_EQ(reports.previews.size(), 2u);
}

TEST_F(DesignerCloseTest, ANewReportChangedAsksAndTheAnswerDecides)
{
    auto form = Open("NEW REPORT");
    form->PageControl1->setCurrentWidget(form->Tabs->TitleTab);
    TypeInto(form->Tabs->TitleEd, "Tools on loan");

    messages.QueueAnswer(MbCancel);
    Escape(form->Tabs->TitleEd);
    EXPECT_EQ(messages.texts, QStringList{kReportQuestion});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Tabs->TitleEd->text(), "Tools on loan");
    EXPECT_EQ(form->Settings.Title, "Tools on loan");

    // Yes with the save dialog cancelled: nothing saved, the window stays.
    messages.QueueAnswer(MbYes);
    AnswerSaveDialog(QString());
    Escape(form->Tabs->TitleEd);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Catalogues().GetReportDesc("INVENTORY", "tools"), "");

    // Yes and a name: the report is saved, then the window closes.
    messages.QueueAnswer(MbYes);
    AnswerSaveDialog("tools");
    form->CloseBtn->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    ASSERT_TRUE(QFile::exists(DbDir + "tools.rpt"));
    EXPECT_TRUE(ReadAll(DbDir + "tools.rpt").contains("Title=Tools on loan"));
    EXPECT_EQ(messages.texts, (QStringList{kReportQuestion, kReportQuestion, kReportQuestion}));

    // No: closed, and no file written.
    messages.texts.clear();
    form = Open("NEW REPORT");
    form->Tabs->IncAllBtn->click();
    messages.QueueAnswer(MbNo);
    Escape(form->Tabs->ListBox1);
    EXPECT_EQ(messages.texts, QStringList{kReportQuestion});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(QDir(DbDir).entryList({"*.rpt"}), QStringList{"tools.rpt"});
}

TEST_F(DesignerCloseTest, ASavedReportChangedInDesignModeAsksToo)
{
    auto form = Open("NEW REPORT");
    SaveReport(*form, "tools");
    form.reset();
    form = Open("tools");
    ASSERT_FALSE(form->InDesignMode());
    TypeInto(form->RepTitleEd, "Just for today");
    Escape(form->RepTitleEd);
    EXPECT_FALSE(form->isVisible()) << "the title override is a choice of the run";
    EXPECT_EQ(messages.texts, QStringList());

    form = Open("tools");
    form->DesignBtn->click();
    form->Tabs->ExAllBtn->click();
    form->Tabs->IncAllBtn->click();
    form->Tabs->LandscapeRB->click();
    const QByteArray saved = ReadAll(DbDir + "tools.rpt");
    messages.QueueAnswer(MbNo);
    Escape(form->Tabs->ListBox1);
    EXPECT_EQ(messages.texts, QStringList{kReportQuestion});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ReadAll(DbDir + "tools.rpt"), saved);
}

TEST_F(DesignerCloseTest, NewLabelsChangedAskAndTheAnswerDecides)
{
    auto form = OpenLabels("NEW LABELS");
    const QStringList opened = Items(form->IncludedLB);
    form->AllFieldsLB->setCurrentRow(4);
    form->IncludeBtn->click();
    const QStringList designed = Items(form->IncludedLB);
    ASSERT_EQ(designed.size(), opened.size() + 1);

    messages.QueueAnswer(MbCancel);
    Escape(form->IncludedLB);
    EXPECT_EQ(messages.texts, QStringList{kLabelsQuestion});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Items(form->IncludedLB), designed);

    messages.QueueAnswer(MbYes);
    AnswerSaveDialog("shelf");
    Escape(form->IncludedLB);
    EXPECT_FALSE(form->isVisible());
    TLabelRec saved;
    ASSERT_TRUE(saved.LoadLabel(DbDir + "shelf.lab"));
    EXPECT_EQ(saved.fields, designed);

    // Saved, then changed again on the Label Type tab: "Close" asks, No leaves the file alone.
    messages.texts.clear();
    form = OpenLabels("shelf");
    form->DesignBtn->click();
    EXPECT_FALSE(form->DesignUnsaved()) << "design mode alone changes nothing";
    form->PageControl1->setCurrentWidget(form->LabelTypeTab);
    QCoreApplication::processEvents();
    form->LabelTypeRG->Item(lfCustom)->click();
    ASSERT_FALSE(form->LabelHEd->isReadOnly());
    TypeInto(form->LabelHEd, "1.5");
    const QByteArray file = ReadAll(DbDir + "shelf.lab");
    messages.QueueAnswer(MbNo);
    form->CloseBtn->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.texts, QStringList{kLabelsQuestion});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ReadAll(DbDir + "shelf.lab"), file);
}

TEST_F(DesignerCloseTest, AfterASaveTheDesignCountsAsSaved)
{
    auto form = OpenLabels("NEW LABELS");
    form->ExcludeAllBtn->click();
    form->IncludeAllBtn->click();
    SaveAs(*form, "all");
    Escape(form->IncludedLB);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(messages.texts, QStringList());
}

} // namespace
