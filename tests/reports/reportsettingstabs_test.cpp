// The five design tabs over the settings model: clicks and keys reach the model's rules and the
// controls show what the model holds. Each tab leaves a screenshot over a sample query.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "core/datamodule/datamod.h"
#include "reports/model/reportfields.h"
#include "reports/reportrun.h"
#include "reports/reportsettingstabs.h"
#include "support/sample_library.h"
#include "support/screenshot.h"

namespace {

// Both directions of the binding are tested here: a control is clicked, typed into or made to
// emit, then either the model is read or the other controls are compared with it. The fixture
// loads the fields of one INVENTORY query into the model and builds the tabs over that model.
class ReportSettingsTabsTest : public testsupport::SampleLibraryTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the field list below is read with a query on the
        // sample library.
        SampleLibraryTest::SetUp();
        model.LoadFields(LoadReportFieldList("SELECT * FROM INVENTORY ORDER BY IDNO", false));
        // Columns is set before the tabs are built, so the controls start from that layout; the
        // second test leaves it and comes back.
        model.SetLayout(TReportLayout::Columns);
        tabs = std::make_unique<QTabWidget>();
        tabs->resize(820, 420);
        ui = new TReportSettingsTabs(model, tabs.get());
    }

    // The page is made current, shown and given a round of events first, so that its layout is
    // settled when the picture is grabbed.
    void Shot(QWidget *page, const QString &name)
    {
        tabs->setCurrentWidget(page);
        tabs->show();
        QCoreApplication::processEvents();
        QDir().mkpath(ScreenshotDir());
        EXPECT_TRUE(testsupport::SaveScreenshot(tabs->grab(), ScreenshotDir() + name));
    }

    // Declared before the tabs and so destroyed after them; the tabs were built over this object.
    TReportSettings model;
    std::unique_ptr<QTabWidget> tabs;
    TReportSettingsTabs *ui = nullptr;
};

TEST_F(ReportSettingsTabsTest, DataFieldsButtonsReachTheModel)
{
    EXPECT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabText(0), "Data Fields");
    EXPECT_EQ(tabs->tabText(4), "Title");
    ASSERT_GT(ui->ListBox1->count(), 5);
    EXPECT_FALSE(ui->ExcludeBtn->isEnabled());
    // Made before the first click, so the list also holds the earliest emissions; the checks read
    // the newest one, whose first argument is the bool.
    QSignalSpy buttons(ui, &TReportSettingsTabs::ButtonsChanged);

    ui->ListBox1->setCurrentRow(model.FieldIndex("ITEM_NAME"));
    // Including a field moves the list on to the next one, which is why InLineBtn takes TYPE
    // without a new selection.
    ui->IncludeBtn->click();
    ui->InLineBtn->click(); // the next field (TYPE) on the same line
    ui->ListBox1->setCurrentRow(model.FieldIndex("IDNO"));
    ui->IncludeBtn->click();
    // The "+ " prefix marks an entry printed on the same line as the entry before it.
    EXPECT_EQ(model.Included, QStringList({"ITEM_NAME", "+ TYPE", "IDNO"}));
    ASSERT_EQ(ui->ListBox2a->topLevelItemCount(), 3);
    EXPECT_EQ(ui->ListBox2a->topLevelItem(0)->text(1), "2");
    EXPECT_TRUE(ui->ExcludeBtn->isEnabled());
    ASSERT_FALSE(buttons.isEmpty());
    EXPECT_TRUE(buttons.last().at(0).toBool());

    // The selected numeric entry: its width and Total.
    EXPECT_EQ(ui->WidthLbl->text(), "IDNO Width :");
    EXPECT_EQ(ui->FieldWidthEd->text(), "1.5");
    EXPECT_TRUE(ui->TotalCB->isEnabled());
    EXPECT_EQ(ui->TotalCB->text(), "Total IDNO");
    // A total is kept as the sign of the width: the model turns "1.5" into "-1.5", while the list
    // goes on showing "1.5".
    ui->TotalCB->click();
    EXPECT_EQ(model.EntryWidth(2), "-1.5");
    EXPECT_EQ(ui->ListBox2a->topLevelItem(2)->text(1), "1.5");
    ui->FieldWidthEd->clear();
    // The field drops the comma and the letter, so "0,1x" leaves "01". SetWidthBtn stores that as
    // 1, and the minus sign stays because the entry is still totalled: "-1".
    QTest::keyClicks(ui->FieldWidthEd, "0,1x");
    EXPECT_EQ(ui->FieldWidthEd->text(), "01");
    ui->SetWidthBtn->click();
    EXPECT_EQ(model.EntryWidth(2), "-1");

    ui->ListBox2a->setCurrentItem(ui->ListBox2a->topLevelItem(1));
    EXPECT_FALSE(ui->SetWidthBtn->isVisible() && ui->SetWidthBtn->isVisibleTo(ui->DataFieldsTab));
    ui->MoveUpBtn->click(); // a "+ " entry alone in its block stays
    ui->ListBox2a->setCurrentItem(ui->ListBox2a->topLevelItem(2));
    // IDNO passes the whole block of ITEM_NAME and "+ TYPE" in one step; landing between the two
    // would tie TYPE to the wrong line.
    ui->MoveUpBtn->click();
    EXPECT_EQ(model.Included, QStringList({"IDNO", "ITEM_NAME", "+ TYPE"}));

    // Grouping.
    EXPECT_FALSE(ui->IncGroupByBtn->isEnabled());
    ui->SortByCB->setCurrentText("TYPE");
    // Setting the text from code does not emit textActivated, which Qt keeps for a user's choice,
    // so the test emits it.
    emit ui->SortByCB->textActivated("TYPE");
    EXPECT_TRUE(model.Grouped);
    EXPECT_TRUE(ui->IncGroupByBtn->isEnabled());
    ui->ListBox1->setCurrentRow(model.FieldIndex("CATEGORY"));
    ui->IncGroupByBtn->click();
    EXPECT_EQ(ui->GroupByHEd->text(), "CATEGORY, ");
    Shot(ui->DataFieldsTab, "report-tab-datafields.png");
    ui->BitBtn6z->click();
    EXPECT_TRUE(ui->GroupByHEd->text().isEmpty());

    // With no entry left the width label loses its field name and the last ButtonsChanged carries
    // false.
    ui->ExAllBtn->click();
    EXPECT_TRUE(model.Included.isEmpty());
    EXPECT_EQ(ui->WidthLbl->text(), "Width :");
    EXPECT_FALSE(buttons.last().at(0).toBool());
}

TEST_F(ReportSettingsTabsTest, OptionsPageFontsAndTitle)
{
    // Rows has no grid and no column widths: the grid choice falls back to none and is locked, the
    // width column is hidden, and the width box now holds the picture width.
    ui->RowsRB->click();
    EXPECT_EQ(model.Layout, TReportLayout::Rows);
    EXPECT_TRUE(ui->NoGridRB->isChecked());
    EXPECT_FALSE(ui->PrintGridRB->isEnabled());
    EXPECT_EQ(ui->WidthLbl->text(), "Picture Width :");
    EXPECT_EQ(ui->FieldWidthEd->text(), "4");
    EXPECT_TRUE(ui->ListBox2a->isColumnHidden(1));
    Shot(ui->OptionsTab, "report-tab-options.png");
    ui->ColumnsRB->click();
    EXPECT_TRUE(ui->PrintGridRB->isEnabled());
    EXPECT_FALSE(ui->ListBox2a->isColumnHidden(1));

    // Page: sizes, unit change, number keys.
    EXPECT_EQ(ui->PageWidthEd->text(), "8.5");
    EXPECT_TRUE(ui->PageWidthEd->isReadOnly());
    // Changing the unit converts the values: 8.5 inches * 2.54 = 21.59, and a margin of 0.5
    // becomes 1.27.
    ui->CentimetersRB->click();
    EXPECT_EQ(ui->PageWidthEd->text(), "21.59");
    EXPECT_EQ(ui->LMarginEd->text(), "1.27");
    ui->PageSizeCB->setCurrentIndex(2);
    // As with the sort box, activated has to be emitted by hand. Index 2 fills in 21 by 29.7;
    // index 4 below opens the size boxes for typing.
    emit ui->PageSizeCB->activated(2);
    EXPECT_EQ(ui->PageWidthEd->text(), "21");
    EXPECT_EQ(ui->PageHeightEd->text(), "29.7");
    ui->PageSizeCB->setCurrentIndex(4);
    emit ui->PageSizeCB->activated(4);
    EXPECT_FALSE(ui->PageWidthEd->isReadOnly());
    ui->LMarginEd->clear();
    // The letter and the comma are dropped and the point passes, so "1a,2.5" becomes "12.5". The
    // margin reaches the model while typing, without a button.
    QTest::keyClicks(ui->LMarginEd, "1a,2.5");
    EXPECT_EQ(ui->LMarginEd->text(), "12.5");
    EXPECT_EQ(model.LMargin, "12.5");
    ui->LandscapeRB->click();
    EXPECT_FALSE(model.IsPortrait);
    // Busy: the unit stays.
    ui->Busy = true;
    // While Busy is set the click is undone: the model keeps centimetres and the checked button
    // goes back to agree with it.
    ui->InchesRB->click();
    EXPECT_FALSE(model.UseInches);
    EXPECT_TRUE(ui->CentimetersRB->isChecked());
    ui->Busy = false;
    Shot(ui->PageTab, "report-tab-page.png");

    // Fonts through the seams.
    QFont asked;
    // The chooser stands in for the font dialog and notes the font it was offered, which shows
    // what the dialog would start from.
    SetFontChooser([&](const QFont &initial, QWidget *) -> std::optional<QFont> {
        asked = initial;
        QFont font("DejaVu Serif");
        font.setPointSize(12);
        font.setBold(true);
        font.setItalic(true);
        return font;
    });
    SetColorChooser([](const QColor &, QWidget *) -> std::optional<QColor> { return QColor(Qt::darkBlue); });
    EXPECT_EQ(ui->FontNameEd->text(), "Tahoma");
    ui->ChangeFontBtn->click();
    EXPECT_EQ(asked.family(), "Tahoma");
    EXPECT_EQ(ui->FontNameEd->text(), "DejaVu Serif");
    EXPECT_EQ(ui->FontStyleEd->text(), "Bold Italic ");
    EXPECT_EQ(ui->FontSizeEd->text(), "12");
    ui->FontColorBtn->click();
    EXPECT_EQ(model.FontColor, QColor(Qt::darkBlue));
    ui->ChangeFontBtn->click();
    EXPECT_EQ(asked.family(), "DejaVu Serif"); // the font last chosen
    // The choosers are set through free functions and outlive this test unless cleared, while the
    // font chooser holds a reference to the local "asked".
    SetFontChooser({});
    SetColorChooser({});
    const TReportOptions o = model.TakeOver();
    EXPECT_TRUE(o.Bold && o.Italic);
    EXPECT_EQ(o.FontColor, QColor(Qt::darkBlue));
    Shot(ui->FontsTab, "report-tab-fonts.png");

    // Title: copied into the override.
    QSignalSpy title(ui, &TReportSettingsTabs::TitleChanged);
    QTest::keyClicks(ui->TitleEd, "Tools");
    EXPECT_EQ(model.TitleOverride, "Tools");
    ASSERT_FALSE(title.isEmpty());
    EXPECT_EQ(title.last().at(0).toString(), "Tools");
    ui->AllPagesRB->click();
    ui->PageNoBottomRB->click();
    EXPECT_TRUE(model.TitleOnAllPages);
    EXPECT_EQ(model.PageNoAndDate, TPageNoAndDate::Bottom);
    Shot(ui->TitleTab, "report-tab-title.png");
}

} // namespace
