// "Print Labels" over the sample library: "NEW LABELS" in design mode, a template saved and
// reopened with its same-line entries, attributes and barcode type, overwriting refused, the
// Database tab of a beginner, a damaged template, and the window reached through the registry.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "core/datamodule/datamod.h"
#include "reports/model/labelrec.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/radiogroup.h"
#include "labelform_fixture.h"
#include "reports/labelform.h"
#include "reports/repsave.h"
#include "support/screenshot.h"

using namespace printformtest;

namespace {

TEST_F(LabelFormTest, NewLabelsOpenInDesignModeWithThreeFieldsAndCode39)
{
    EXPECT_TRUE(HasChildWindow(ChildWindow::TLabelForm));
    auto form = OpenLabels("NEW LABELS");
    EXPECT_EQ(form->windowTitle(), "Print Labels");
    EXPECT_TRUE(form->InDesignMode());
    EXPECT_EQ(form->PageControl1->currentWidget(), form->FieldsTab);
    EXPECT_FALSE(form->PageControl1->isTabVisible(1)) << "the Database tab only for Custom View";
    // An assertion rather than an expectation, since last() on an empty list is invalid. Four
    // entries are the least that hold three real fields and the closing $SPACE.
    ASSERT_GE(form->AllFields.size(), 4);
    EXPECT_EQ(form->AllFields.last(), "$SPACE");
    EXPECT_EQ(Items(form->IncludedLB), form->AllFields.mid(0, 3));
    EXPECT_EQ(form->BarTypeCB->currentText(), "CODE39");
    EXPECT_TRUE(form->SaveBtn->isVisible());
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), ScreenshotDir() + "labelform-design.png"));
}

TEST_F(LabelFormTest, ASavedTemplateReopensWithItsLinesAttributesAndBarcodeType)
{
    auto form = OpenLabels("NEW LABELS");
    // TITLE-like field 2 joins the line of field 1; field 1 bold and centred.
    form->IncludedLB->setCurrentRow(0);
    // Row 3 is the first field after the three that NEW LABELS includes by itself. Including it on
    // the line of row 0 puts it at row 1 with the prefix "+ ", so the list grows to four entries.
    form->AllFieldsLB->setCurrentRow(3);
    ASSERT_TRUE(form->IncludeLineBtn->isEnabled());
    form->IncludeLineBtn->click();
    // Row 0 is selected anew so that the attribute clicks act on the first field, wherever the
    // include button left the selection.
    form->IncludedLB->setCurrentRow(0);
    // click() acts as a user does and emits clicked, which setChecked() would not.
    form->BoldCB->click();
    form->JustRG->SetItemIndex(1);
    form->BarTypeCB->setCurrentText("Code EAN-13");
    form->HFMemo->setPlainText("Our library\n\nPage");
    SaveAs(*form, "spine", "Spine labels");
    ASSERT_TRUE(QFile::exists(DbDir + "spine.lab"));
    EXPECT_EQ(Catalogues().GetLabelDesc("INVENTORY", "spine"), "Spine labels");
    // The list is copied before the window goes, because the reopened one is compared with it
    // entry by entry. After the reset the second window has only the stored template to go by.
    const QStringList saved = Items(form->IncludedLB);
    EXPECT_EQ(saved[1], "+ " + form->AllFields[3]);
    form.reset();

    auto again = OpenLabels("spine");
    EXPECT_FALSE(again->InDesignMode());
    EXPECT_FALSE(again->PageControl1->isTabVisible(2)) << "print mode shows the Main tab only";
    EXPECT_EQ(again->TemplateCB->currentText(), "spine");
    EXPECT_EQ(again->DescLbl->text(), "Spine labels");
    EXPECT_EQ(Items(again->IncludedLB), saved);
    EXPECT_EQ(again->LabelRec->GetFieldBold(0), 'B');
    EXPECT_EQ(again->LabelRec->GetFieldJust(0), 'C');
    EXPECT_EQ(again->BarTypeCB->currentText(), "Code EAN-13");
    EXPECT_EQ(again->LabelRec->HFText, QStringList({"Our library", " ", "Page"}));
    // The template opened in print mode, so design mode is entered before the attribute controls
    // are looked at.
    again->DesignBtn->click();
    again->IncludedLB->setCurrentRow(0);
    EXPECT_TRUE(again->BoldCB->isChecked());
    EXPECT_FALSE(again->BoldCB->isHidden());
    again->IncludedLB->setCurrentRow(1);
    EXPECT_TRUE(again->BoldCB->isHidden()) << "a same-line entry has no attributes of its own";

    // Overwriting asked, No keeps the file.
    const QByteArray old = ReadAll(DbDir + "spine.lab");
    // The field list is changed first, so that an overwrite would alter the bytes of the file.
    // With the same fields, equal bytes would prove nothing.
    again->ExcludeAllBtn->click();
    again->AllFieldsLB->setCurrentRow(0);
    again->IncludeBtn->click();
    // The answer has to be queued before saving, because the question comes up while SaveAs runs.
    messages.QueueAnswer(MbNo);
    SaveAs(*again, "spine", "changed");
    EXPECT_EQ(messages.texts.last(), "Label Template: spine exists. Do you want to overwrite it?");
    EXPECT_EQ(ReadAll(DbDir + "spine.lab"), old);
    EXPECT_EQ(Catalogues().GetLabelDesc("INVENTORY", "spine"), "Spine labels");
}

// Lines that no longer find room on the label are left out of it, as the run lays labels out; the
// designer names them beside the fields and the body font, and says nothing while all fit.
TEST_F(LabelFormTest, FieldsThatNoLongerFitOnTheLabelAreNamedInTheDesigner)
{
    auto form = OpenLabels("NEW LABELS");
    // Each change of the fields is followed by a quick preview before the fit labels are read.
    // Three fields fit, so the label must stay hidden here.
    form->QuickPreviewBtn->click();
    EXPECT_TRUE(form->FieldsFitLbl->isHidden()) << form->FieldsFitLbl->text().toStdString();
    form->IncludeAllBtn->click();
    form->QuickPreviewBtn->click();
    EXPECT_FALSE(form->FieldsFitLbl->isHidden());
    const QString text = form->FieldsFitLbl->text();
    EXPECT_TRUE(text.startsWith("The fields no longer fit on the label: ")) << text.toStdString();
    // The entry before the closing $SPACE is the last real field. It is the furthest down the
    // label once all are included, so it is the one certain to be named.
    EXPECT_TRUE(text.contains(form->AllFields[form->AllFields.size() - 2])) << text.toStdString();
    EXPECT_EQ(form->BodyFitLbl->text(), text);
    // Pending layout and paint events run first, so that the screenshot shows the message in its
    // final place.
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), ScreenshotDir() + "labelform-fields-do-not-fit.png"));
    form->PageControl1->setCurrentWidget(form->BodyTab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), ScreenshotDir() + "labelform-body-fields-do-not-fit.png"));

    // With a single field left everything fits again, and the message has to go from both tabs,
    // not just from the one in front.
    form->ExcludeAllBtn->click();
    form->AllFieldsLB->setCurrentRow(0);
    form->IncludeBtn->click();
    form->QuickPreviewBtn->click();
    EXPECT_TRUE(form->FieldsFitLbl->isHidden());
    EXPECT_TRUE(form->BodyFitLbl->isHidden());
}

TEST_F(LabelFormTest, ABeginnerDesigningOnACustomViewGetsNoDatabaseTab)
{
    // The level is set before each window is opened, since the same arguments must give two
    // different windows: no Database tab for the beginner, and that tab in front for the advanced
    // user.
    DM->UserLevel = ulEasy;
    auto form = OpenLabels("NEW LABELS", "Custom View", "");
    EXPECT_TRUE(form->InDesignMode());
    // The tab's position is looked up from its page, so the check holds if the tabs are reordered.
    EXPECT_FALSE(form->PageControl1->isTabVisible(form->PageControl1->indexOf(form->DatabaseTab)));
    EXPECT_EQ(form->SQLQueryMemo->toPlainText(), "SELECT * FROM INVENTORY");
    DM->UserLevel = ulAdvanced;
    auto advanced = OpenLabels("NEW LABELS", "Custom View", "");
    EXPECT_EQ(advanced->PageControl1->currentWidget(), advanced->DatabaseTab);
    // Saving before a view is chosen is refused in the window's own word.
    advanced->SaveBtn->click();
    EXPECT_EQ(messages.texts.last(), "Labels cannot be saved! Custom View is not selected.");
    EXPECT_EQ(messages.kinds.last(), MsgKind::Warning);
}

TEST_F(LabelFormTest, ADamagedTemplateGivesBothMessages)
{
    // Seven bytes: a length byte of 5, the five letters of the name, and a 7 where the field list
    // should open with a 1. The name can be read and the rest cannot.
    WriteAll(DbDir + "broken.lab", QByteArray("\x05spine\x07", 7));
    auto form = OpenLabels("broken");
    // Both texts are read by index below, so the test stops here if fewer came. The record reports
    // the unreadable data first, then the window names the file.
    ASSERT_GE(messages.texts.size(), 2);
    EXPECT_EQ(messages.texts[0], "Error reading label template file!");
    EXPECT_EQ(messages.texts[1], "ERROR! Could not load Labels from " + DbDir + "broken.lab file.");
    EXPECT_TRUE(form->isVisible());
}

} // namespace
