// The lookup window's MARC mode and "Add Checked Items": a MARC text file converted and listed,
// the checked rows written into INVENTORY_NEW through the mapping and the rules, row by row.
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "core/db/dbconnection.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/radiogroup.h"
#include "htmlsearch_fixture.h"
#include "items/registerwindows.h"
#include "support/read_only_file.h"
#include "support/schema_db.h"
#include "support/screenshot.h"

namespace {

class HtmlSearchImport : public testsupport::HtmlSearchTest {
protected:
    void Sql(const QString &sql)
    {
        auto c = testsupport::ConnectTo(db);
        c->Execute(sql);
        c->Close();
    }
    // Chooses the MARC file and processes it with the MARC site checked.
    void ProcessMarc(THtmlSearchForm &w, const QString &file)
    {
        dialogs.QueueAnswer(file);
        w.SelectFileBtn->click();
        Check("Marc Site");
        w.ProcessFileBtn->click();
    }
};

TEST_F(HtmlSearchImport, AMarcFileIsCheckedConvertedAndListed)
{
    THtmlSearchForm &w = Open(true);
    EXPECT_EQ(w.windowTitle(), "Add Records From Marc File");
    EXPECT_EQ(w.PageControl1->tabText(0), "Search MARC Text File");
    EXPECT_TRUE(w.SourcePanel->isVisible());
    EXPECT_FALSE(w.NumbersPanel->isVisible());
    EXPECT_FALSE(w.WebSearchBtn->isVisible());
    EXPECT_FALSE(w.ResultTabs->isTabVisible(1));
    EXPECT_EQ(w.AbortBtn->text(), "Abort");
    EXPECT_FALSE(w.ProcessFileBtn->isEnabled());

    // Processing without a checked site only warns (the only site was checked for its type).
    EXPECT_EQ(Site("Marc Site")->checkState(), Qt::Checked);
    Check("Marc Site", false);
    w.SourceFileEd->setText("x");
    w.ProcessFileBtn->click();
    EXPECT_EQ(messages.texts,
              QStringList({"Warning! You have to select a Search Site so that a corresponding script can be used."}));
    messages.texts.clear();

    // A file without a leader is named invalid but stays chosen.
    const QString page = testsupport::TempDirTest::WriteFile("page.htm", "<html></html>");
    dialogs.QueueAnswer(page);
    w.SelectFileBtn->click();
    EXPECT_EQ(dialogs.requests.value(0).Caption, "Select Marc File for import");
    EXPECT_EQ(messages.texts,
              QStringList({"Invalid MARC TEXT FILE. Click HELP button to read about the format of the file."}));
    EXPECT_EQ(w.SourceFileEd->text(), "page.htm");
    EXPECT_TRUE(w.ProcessFileBtn->isEnabled());
    messages.texts.clear();

    WriteScript("marc_temp.txt", "<i>left over</i><t>An earlier conversion</t>\r\n");
    const QString marc = testsupport::TempDirTest::WriteFile("records.mrk", testsupport::kMarcFile);
    ProcessMarc(w, marc);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    EXPECT_EQ(FoundTitles(), QStringList({"First Title", "Caf\u00e9 Second", "Third Title"}));
    EXPECT_EQ(FoundTitles(2), QStringList({"0201889544", "9783161484100", "0306406152"}));
    EXPECT_EQ(FoundTitles(0).value(0), marc);
    EXPECT_EQ(w.StatusPanel0->text(), "Processing completed - 3 items found.");
    EXPECT_TRUE(w.AddCheckedBtn->isEnabled());
    // The file was padded in place with two empty lines.
    EXPECT_TRUE(testsupport::TempDirTest::ReadFile("records.mrk").endsWith("$aThird Title$cC.\n\n\n"));

    w.FoundList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "htmlsearch-marc.png"));
}

TEST_F(HtmlSearchImport, AReadOnlyMarcFileStillImports)
{
    const QString marc = testsupport::TempDirTest::WriteFile("locked.mrk", testsupport::kMarcFile);
    testsupport::ReadOnlyFile readOnly(marc);
    if (readOnly.Writable())
        GTEST_SKIP() << "no way to make a file read-only here";
    THtmlSearchForm &w = Open(true);
    ProcessMarc(w, marc);
    EXPECT_EQ(FoundTitles(), QStringList({"First Title", "Caf\u00e9 Second", "Third Title"}));
    EXPECT_EQ(testsupport::TempDirTest::ReadFile("locked.mrk"), testsupport::kMarcFile);
    EXPECT_FALSE(QFile::exists(scripts + "marc_source.tmp"));
}

TEST_F(HtmlSearchImport, CheckedRowsLandInTheNewItemsWithProvisionalKeysAndOneLogLine)
{
    // The second row's title is refused by the table: it fails, its key -2 is used up all the same.
    Sql("CREATE EXCEPTION NO_CAFE 'not this one'");
    Sql("CREATE TRIGGER REFUSE_CAFE FOR INVENTORY_NEW BEFORE INSERT POSITION 5 AS BEGIN "
        "IF (NEW.ITEM_NAME STARTING WITH 'Caf') THEN EXCEPTION NO_CAFE; END");
    // The keys the rows arrive with, before the table's own trigger replaces them.
    Sql("CREATE TABLE SENT_KEYS (K INTEGER)");
    Sql("CREATE TRIGGER A_SENT_KEY FOR INVENTORY_NEW BEFORE INSERT POSITION 0 AS BEGIN "
        "INSERT INTO SENT_KEYS VALUES (NEW.ID); END");
    WriteScript("marc.map", "[title245]=>{ITEM_NAME}\r\n[isbn020]=> {ISBN}\r\n[^]=>{NOTES}\r\n[isbn020]=>{NOSUCH}\r\n");
    THtmlSearchForm &w = Open(true);
    ProcessMarc(w, testsupport::TempDirTest::WriteFile("records.mrk", testsupport::kMarcFile));
    ASSERT_EQ(w.FoundList->topLevelItemCount(), 3);
    w.AddCheckedBtn->click();
    ASSERT_EQ(messages.kinds.size(), 1); // the question; a refused row is only counted
    EXPECT_EQ(messages.kinds[0], MsgKind::Confirmation);
    EXPECT_TRUE(messages.texts[0].contains("To verfiy your field mapping"));
    const QList<QVariantList> rows = Rows("SELECT ID, ITEM_NAME, ISBN, NOTES FROM INVENTORY_NEW ORDER BY ID");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_GT(rows[0][0].toInt(), 0); // the trigger's keys
    EXPECT_EQ(rows[0][1].toString(), "First Title");
    EXPECT_EQ(rows[0][2].toString(), "0201889544");
    EXPECT_TRUE(rows[0][3].toString().endsWith("records.mrk"));
    EXPECT_EQ(rows[1][1].toString(), "Third Title");
    // The refused row's statement took its -2 back with it.
    EXPECT_EQ(Rows("SELECT K FROM SENT_KEYS ORDER BY K DESC"), QList<QVariantList>({{-1}, {-3}}));
    EXPECT_EQ(w.StatusPanel0->text(), "Import completed.");
    EXPECT_EQ(w.StatusPanel1->text(), "Imported 2 records.");
    const QList<QVariantList> log = Rows("SELECT OPERATION, TABLE_NAME, NOTES FROM LOG");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0][0].toString(), "Auto Catalog Import");
    EXPECT_EQ(log[0][1].toString(), "");
    EXPECT_EQ(log[0][2].toString(), "2 records imported.");
}

TEST_F(HtmlSearchImport, RulesAndTheColumnLengthDecideWhatIsWritten)
{
    WriteScript("marc.map", "[title245] ([isbn020])=>{ITEM_NAME}\r\n[title245]=>{BARCODE}\r\n");
    WriteScript("marc.rul", "0\r\n[isbn020]<5000000000\r\n{ITEM_NAME}<>First Title (0201889544)\r\n");
    THtmlSearchForm &w = Open(true);
    EXPECT_EQ(w.RulesMemo->toPlainText(), "[isbn020]<5000000000\n{ITEM_NAME}<>First Title (0201889544)");
    EXPECT_EQ(w.ImportIfRG->ItemIndex(), 0);
    ProcessMarc(w, testsupport::TempDirTest::WriteFile("records.mrk", testsupport::kMarcFile));
    w.FoundList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    // Unchecked: the first row stays out; the second's ISBN is too large; the third goes in.
    w.AddCheckedBtn->click();
    QList<QVariantList> rows = Rows("SELECT ITEM_NAME FROM INVENTORY_NEW ORDER BY ID");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), "Third Title (0306406152)");

    // "One of the rules is TRUE" with empty rule lines only imports nothing.
    w.RulesMemo->setPlainText("\n");
    w.ImportIfRG->SetItemIndex(1);
    w.FoundList->topLevelItem(0)->setCheckState(0, Qt::Checked);
    w.AddCheckedBtn->click();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM INVENTORY_NEW").value(0).value(0).toInt(), 1);

    // No rules: every checked row; a title longer than BARCODE's 40 characters is cut to them.
    w.RulesMemo->clear();
    w.FoundList->topLevelItem(0)->setText(1, QString(60, 'L'));
    w.AddCheckedBtn->click();
    rows = Rows("SELECT BARCODE FROM INVENTORY_NEW WHERE BARCODE STARTING WITH 'LLL'");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), QString(40, 'L'));

    // Closing writes the mapping into the script folder and the rules with their choice.
    form.reset();
    EXPECT_EQ(ReadTextLines(scripts + "marc.rul"), QStringList({"1"}));
    EXPECT_EQ(ReadTextLines(scripts + "marc.map").value(1), "[title245]=>{BARCODE}");
}

TEST_F(HtmlSearchImport, AMappingWithoutAColumnStopsTheImport)
{
    WriteScript("marc.map", "[title245]=>ITEM_NAME\r\n");
    THtmlSearchForm &w = Open(true);
    ProcessMarc(w, testsupport::TempDirTest::WriteFile("records.mrk", testsupport::kMarcFile));
    w.AddCheckedBtn->click();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("ERROR! Field Mapping is missing. Aborting the import function.\r\r"));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM INVENTORY_NEW").value(0).value(0).toInt(), 0);
    EXPECT_TRUE(Rows("SELECT * FROM LOG").isEmpty());
}

TEST_F(HtmlSearchImport, MappingAndRulesFilesAndMenus)
{
    THtmlSearchForm &w = Open(true);
    ProcessMarc(w, testsupport::TempDirTest::WriteFile("records.mrk", testsupport::kMarcFile));
    w.MappingMemo->setPlainText("[title245]=>{ITEM_NAME}");
    dialogs.QueueAnswer(Path() + "mine.txt");
    w.SaveMappingBtn->click();
    EXPECT_EQ(dialogs.requests.last().Caption, "Save Field Mapping to a File");
    EXPECT_EQ(dialogs.requests.last().Filter, "Field Mapping|*.map");
    EXPECT_EQ(dialogs.requests.last().Dir, DbDir);
    EXPECT_EQ(ReadTextLines(Path() + "mine.map"), QStringList({"[title245]=>{ITEM_NAME}"}));
    w.MappingMemo->clear();
    dialogs.QueueAnswer(Path() + "mine.map");
    w.LoadMappingBtn->click();
    EXPECT_EQ(w.MappingMemo->toPlainText(), "[title245]=>{ITEM_NAME}");

    w.RulesMemo->setPlainText("[isbn020]@0201");
    dialogs.QueueAnswer(Path() + "mine");
    w.SaveRulesBtn->click();
    EXPECT_EQ(dialogs.requests.last().Caption, "Save Rules to a File");
    EXPECT_EQ(ReadTextLines(Path() + "mine.rul"), QStringList({"[isbn020]@0201"}));

    // The menus paste names at the caret.
    w.MappingMemo->clear();
    QMenu *menu = w.MemoMenu(w.MappingMemo, true);
    const QList<QAction *> top = menu->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), "Scrypt Fields");
    top[0]->menu()->actions().at(1)->trigger(); // title245
    top[2]->menu()->actions().at(0)->trigger(); // Assign To: =>
    top[1]->menu()->actions().at(1)->trigger(); // the table's second column
    EXPECT_EQ(w.MappingMemo->toPlainText(), "[title245]=>{" + w.FieldLabels.value(1) + "}");
    delete menu;
}

TEST_F(HtmlSearchImport, TheWebModeScreenshotListsFixtureRecords)
{
    THtmlSearchForm &w = Open();
    Check("Loopback");
    w.NumbersMemo->setPlainText("0-201-88954-4\n9783161484100");
    w.MappingMemo->setPlainText("[title245]=>{ITEM_NAME}\n[isbn020]=>{ISBN}");
    w.WebSearchBtn->click();
    w.FoundListClick(w.FoundList->topLevelItem(0));
    EXPECT_EQ(w.FoundList->topLevelItemCount(), 6);
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "htmlsearch-web.png"));
}

TEST_F(HtmlSearchImport, TheRegistryOpensTheWindowInItsMode)
{
    RegisterItemsWindows();
    bool marc = false;
    QTimer::singleShot(0, [&] {
        marc = HtmlSearchForm && HtmlSearchForm->IsMarc && HtmlSearchForm->ProcessFileBtn->isVisible();
        if (HtmlSearchForm)
            HtmlSearchForm->CloseBtn->click();
    });
    TChildModes modes;
    modes.IsMarc = true;
    ExecChildWindow(ChildWindow::THtmlSearchForm, nullptr, modes);
    EXPECT_TRUE(marc);
    EXPECT_EQ(HtmlSearchForm, nullptr);
}

} // namespace
