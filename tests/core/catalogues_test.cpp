#include <QFile>
#include <gtest/gtest.h>

#include "core/files/catalogues.h"
#include "core/files/folders.h"
#include "core/files/viewsetting.h"
#include "support/temp_dir.h"

namespace {

class CataloguesTest : public testsupport::TempDirTest {
protected:
    TCatalogues Cat() const { return TCatalogues(Path()); }
};

TEST_F(CataloguesTest, ValuesWithCommasQuotesAndEqualSignsComeBackByteForByte)
{
    const QString sql = "SELECT ITEM_NAME, \"VALUE\" FROM INVENTORY WHERE CATEGORY = 'Drills, cordless' "
                        "AND NOTES LIKE '%50%'";
    const QString cond = "UPPER(ITEM_NAME) LIKE '%SAW%' AND TYPE='A=B'";
    Cat().SaveCustomView(sql, "Cordless", "INVENTORY+ITEMS");
    Cat().SaveFilter(cond, "INVENTORY", "Saws");
    Cat().AddReport("LOAN", "Loans.rpt", "Loans, \"overdue\" = late");
    Cat().AddLabel("ITEMS", "Small.lab", "Avery 5160");

    QString back;
    Cat().LoadCustomView(back, "Cordless", "INVENTORY+ITEMS");
    EXPECT_EQ(back, sql);
    Cat().LoadFilter(back, "inventory", "saws");
    EXPECT_EQ(back, cond);
    EXPECT_EQ(Cat().GetReportDesc("LOAN", "Loans.rpt"), "Loans, \"overdue\" = late");
    EXPECT_EQ(Cat().GetLabelDesc("ITEMS", "Small.lab"), "Avery 5160");
    EXPECT_EQ(Cat().GetLabelDesc("ITEMS", "Missing.lab"), "");

    QStringList lst;
    Cat().GetCustomViewSQL(&lst, "INVENTORY+ITEMS");
    EXPECT_EQ(lst, QStringList{"Cordless=" + sql});
    EXPECT_TRUE(ReadFile("custview.ini").contains(("Cordless=" + sql).toUtf8()));
}

TEST_F(CataloguesTest, ANewKeyGoesToTheEndAndAnExistingKeyKeepsItsPlace)
{
    Cat().SaveFilter("A", "BORROWERS", "Active");
    Cat().SaveFilter("B", "BORROWERS", "Suspended");
    Cat().SaveFilter("C", "INVENTORY", "Tools");
    Cat().SaveFilter("A2", "BORROWERS", "Active");
    Cat().SaveFilter("D", "BORROWERS", "Expired");

    QStringList lst{"left over"};
    Cat().GetFilterNames(&lst, "BORROWERS");
    EXPECT_EQ(lst, QStringList({"Active", "Suspended", "Expired"}));
    Cat().GetFilters(&lst, "BORROWERS");
    EXPECT_EQ(lst, QStringList({"Active=A2", "Suspended=B", "Expired=D"}));
    Cat().GetFilterCategories(&lst);
    EXPECT_EQ(lst, QStringList({"BORROWERS", "INVENTORY"}));
    Cat().GetFilterNames(&lst, "LOAN");
    EXPECT_TRUE(lst.isEmpty());
    Cat().GetFilterNames(nullptr, "BORROWERS"); // no list: nothing happens

    Cat().DeleteFilter("BORROWERS", "Suspended");
    Cat().GetFilterNames(&lst, "BORROWERS");
    EXPECT_EQ(lst, QStringList({"Active", "Expired"}));
    Cat().DeleteAllFilters("BORROWERS");
    Cat().GetFilterCategories(&lst);
    EXPECT_EQ(lst, QStringList({"INVENTORY"}));
}

TEST_F(CataloguesTest, DeletingAReportOrLabelRemovesItsKeyAndItsTemplate)
{
    WriteFile("Loans.rpt", "report");
    WriteFile("Overdue.rpt", "report");
    WriteFile("Kit.lab", "label");
    WriteFile("Other.rpt", "report");
    Cat().AddReport("LOAN", "Loans.rpt", "All loans");
    Cat().AddReport("LOAN", "Overdue", "Overdue loans");
    Cat().AddReport("LOAN", "Other.rpt", "Other");
    Cat().AddLabel("KITS", "Kit.lab", "Kit label");

    Cat().DeleteReport("LOAN", "Loans.rpt");
    Cat().DeleteReport("LOAN", "Overdue");
    Cat().DeleteLabel("KITS", "Kit.lab");
    QStringList lst;
    Cat().GetReportNames(&lst, "LOAN");
    EXPECT_EQ(lst, QStringList{"Other.rpt"});
    Cat().GetLabelNames(&lst, "KITS");
    EXPECT_TRUE(lst.isEmpty());
    EXPECT_FALSE(QFile::exists(Path() + "Loans.rpt"));
    EXPECT_FALSE(QFile::exists(Path() + "Overdue.rpt"));
    EXPECT_FALSE(QFile::exists(Path() + "Kit.lab"));

    Cat().DeleteAllReports("LOAN");
    Cat().GetReportCategories(&lst);
    EXPECT_TRUE(lst.isEmpty());
    EXPECT_TRUE(QFile::exists(Path() + "Other.rpt"));
}

TEST_F(CataloguesTest, ANameWithAFolderPartLosesItsKeyButNoFile)
{
    const QString outside = WriteFile("elsewhere/Loans.rpt", "report");
    const QString settings = Path() + "db/";
    QDir().mkpath(settings);
    TCatalogues cat(settings);
    cat.AddReport("LOAN", "../elsewhere/Loans.rpt", "sneaky");
    cat.AddReport("LOAN", "/tmp/x.rpt", "absolute");
    cat.DeleteReport("LOAN", "../elsewhere/Loans.rpt");
    cat.DeleteReport("LOAN", "/tmp/x.rpt");
    QStringList lst;
    cat.GetReportNames(&lst, "LOAN");
    EXPECT_TRUE(lst.isEmpty());
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(CataloguesTest, CustomViewsAreListedAndDeletedByCategory)
{
    Cat().SaveCustomView("SELECT * FROM LOAN", "All", "LOAN");
    Cat().SaveCustomView("SELECT * FROM FINES", "Fines", "LOAN");
    Cat().SaveCustomView("SELECT * FROM KITS", "Kits", "KITS");
    QStringList lst;
    Cat().GetCustomViewNames(&lst, "LOAN");
    EXPECT_EQ(lst, QStringList({"All", "Fines"}));
    Cat().DeleteCustomView("All", "LOAN");
    Cat().GetCustomViewNames(&lst, "LOAN");
    EXPECT_EQ(lst, QStringList({"Fines"}));
    Cat().DeleteAllCustomViews("LOAN");
    Cat().GetCustomViewNames(&lst, "LOAN");
    EXPECT_TRUE(lst.isEmpty());
    QString sql;
    Cat().LoadCustomView(sql, "Kits", "KITS");
    EXPECT_EQ(sql, "SELECT * FROM KITS");
}

} // namespace

namespace {

class ProcessFoldersTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        saved_ = gFolders;
        DbDir = Path() + "db/";
        UserDir = Path() + "user/";
        QDir().mkpath(DbDir);
        QDir().mkpath(UserDir);
    }
    void TearDown() override { gFolders = saved_; }
    Folders saved_;
};

TEST_F(ProcessFoldersTest, CataloguesAndViewSettingsFollowTheSelectedFolders)
{
    Catalogues().SaveFilter("A", "INVENTORY", "Tools");
    EXPECT_TRUE(QFile::exists(Path() + "db/filters.ini"));
    SaveViewSetting("INVENTORY", "detail.htm");
    EXPECT_EQ(ReadFile("user/INVENTORY.view"), "detail.htm\n");
    EXPECT_EQ(LoadViewSetting("INVENTORY"), "detail.htm");

    DbDir = Path() + "db1/";
    QStringList names{"x"};
    Catalogues().GetFilterNames(&names, "INVENTORY");
    EXPECT_TRUE(names.isEmpty());
}

} // namespace

namespace {

TEST_F(CataloguesTest, ReplacingACategoryGivesItsEntriesInTheNewOrderWhereTheSectionStood)
{
    Cat().SaveCustomView("SELECT 1 FROM A", "First", "VIEWS");
    Cat().SaveCustomView("SELECT 2 FROM B", "Second", "VIEWS");
    Cat().SaveCustomView("SELECT * FROM LOAN", "Loans", "Reports");
    Cat().SaveCustomView("SELECT 3 FROM C", "Third", "VIEWS");

    TCatalogueEntries views = Cat().ReadCategory(TCatalogueFile::CustomViews, "views");
    ASSERT_EQ(views.size(), 3);
    EXPECT_EQ(views[0], std::make_pair(QString("First"), QString("SELECT 1 FROM A")));
    views.move(2, 0);
    Cat().ReplaceCategory(TCatalogueFile::CustomViews, "VIEWS", views);

    QStringList names;
    Cat().GetCustomViewNames(&names, "VIEWS");
    EXPECT_EQ(names, (QStringList{"Third", "First", "Second"}));
    QString sql;
    Cat().LoadCustomView(sql, "Third", "VIEWS");
    EXPECT_EQ(sql, "SELECT 3 FROM C");
    Cat().GetCustomViewNames(&names, "Reports");
    EXPECT_EQ(names, QStringList{"Loans"});
    const QByteArray file = ReadFile("custview.ini");
    EXPECT_LT(file.indexOf("[VIEWS]"), file.indexOf("[Reports]")) << "the section keeps its place";

    Cat().ReplaceCategory(TCatalogueFile::Reports, "LOAN", {{"Loans.rpt", "Overdue"}});
    EXPECT_EQ(Cat().GetReportDesc("LOAN", "Loans.rpt"), "Overdue");
}

TEST(CatalogueKeyName, DropsWhatWouldChangeOrHideTheLine)
{
    const struct {
        const char *typed;
        const char *alsoDrop;
        const char *name;
    } cases[] = {
        {"a=b", "", "ab"},      {"  Loans  ", "", "Loans"}, {";hidden", "", "hidden"}, {"# ;x", "", "x"},
        {"a;b#c", "", "a;b#c"}, {"=", "", ""},              {"a.b=c", ".", "abc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CatalogueKeyName(c.typed, c.alsoDrop), QString(c.name)) << c.typed;
}

} // namespace
