// Column-name translation and the upgrades of an older database, against real databases built
// from the program's DDL.
#include <gtest/gtest.h>

#include "core/datamodule/datamod.h"
#include "core/db/dbprobe.h"
#include "core/values/names.h"
#include "support/schema_db.h"

namespace {

// Each test gets its own data module, attached to two files: the open database and the blank
// template that supplies the expected column names. The tests change either file through separate
// connections and then look at what the module makes of it.
class FieldsTest : public testsupport::SchemaDbTest {
protected:
    void Attach(const QString &db, const QString &blank) { testsupport::AttachDataModule(dm_, db, blank); }
    // The caller owns the connection. In a line such as Open(db)->Execute(...) it is destroyed at
    // the end of the statement, so it does not stay attached while the module works.
    std::unique_ptr<DbConnection> Open(const QString &path) { return testsupport::ConnectTo(path); }
    TDM dm_;
};

// LoadBlankDbFields reads the column names of the template and LoadFields those of the open
// database. A template name is then translated by its position: ITEM_NAME stands at index 1 in the
// template, and index 1 of the open database is now DESCRIPTION.
TEST_F(FieldsTest, RenamedColumnIsFoundByItsPosition)
{
    const QString db = MakeTemplate("db.fdb");
    Attach(db, MakeTemplate());
    Open(db)->Execute("ALTER TABLE INVENTORY ALTER ITEM_NAME TO DESCRIPTION");
    dm_.LoadBlankDbFields();
    dm_.LoadFields();

    EXPECT_EQ(dm_.GetFldName("INVENTORY", "ITEM_NAME"), "DESCRIPTION");
    // Upper and lower case do not matter in the column name, but they do in the table name, as the
    // list of untranslated pairs below shows.
    EXPECT_EQ(dm_.GetFldName("INVENTORY", "item_name"), "DESCRIPTION");
    EXPECT_EQ(dm_.LibTitleField, "DESCRIPTION");
    // GetFldNdx takes the template's name, while GetFieldNdx takes the name the open database
    // uses. After the rename, ITEM_NAME is therefore known to the first and gives -1 from the
    // second.
    EXPECT_EQ(dm_.GetFldNdx("INVENTORY", "ITEM_NAME"), 1);
    EXPECT_EQ(dm_.GetFieldNdx("INVENTORY", "DESCRIPTION"), 1);
    EXPECT_EQ(dm_.GetFieldNdx("INVENTORY", "ITEM_NAME"), -1);
    EXPECT_EQ(dm_.GetFldName("ITEMS", "BARCODE"), "BARCODE");
    EXPECT_EQ(dm_.LoanReturnDateField, "RETURNDATE");
    EXPECT_TRUE(dm_.IsMainCaliSystem);
    EXPECT_TRUE(dm_.UseItemLinks());

    // Pairs without a translation: a table that has no translated column list, two table names in
    // the wrong case and a column that does not exist. Callers get an empty name and the index -1,
    // not an exception.
    const struct { const char *table, *column; } untranslated[] = {
        {"KITS", "KIT_NAME"}, {"inventory", "ITEM_NAME"}, {"Items", "BARCODE"}, {"INVENTORY", "NO_SUCH"},
    };
    for (const auto &c : untranslated) {
        EXPECT_EQ(dm_.GetFldName(c.table, c.column), "") << c.table << "." << c.column;
        EXPECT_EQ(dm_.GetFldNdx(c.table, c.column), -1) << c.table << "." << c.column;
    }
}

TEST_F(FieldsTest, ColumnMissingFromTheOpenDatabaseTranslatesToEmpty)
{
    const QString db = MakeTemplate("db.fdb");
    Attach(db, MakeTemplate());
    auto conn = Open(db);
    // Firebird refuses to drop a column that an index still uses, so the index goes first.
    conn->Execute("DROP INDEX IDX_LOAN_KIT_ID");
    conn->Execute("ALTER TABLE LOAN DROP KIT_ID");
    conn->Close();
    dm_.LoadBlankDbFields();
    dm_.LoadFields();
    EXPECT_EQ(dm_.GetFldName("LOAN", "EXTRA2"), "EXTRA2");
    // The template still has the column but the open database has none in its place. The result
    // must be empty and not the name of a neighbouring column.
    EXPECT_EQ(dm_.GetFldName("LOAN", "KIT_ID"), "");
}

// Service history is optional. When the table is missing from both files, loading succeeds with
// empty lists and the system flag stays off.
TEST_F(FieldsTest, TemplateWithoutServiceHistoryLeavesItsListEmpty)
{
    const QString db = MakeWithoutMainCal("db.fdb");
    Attach(db, MakeWithoutMainCal("blank.fdb"));
    dm_.LoadBlankDbFields();
    dm_.LoadFields();
    EXPECT_TRUE(dm_.MainCaliFldLst.isEmpty());
    EXPECT_TRUE(dm_.MainCaliFieldList.isEmpty());
    EXPECT_FALSE(dm_.IsMainCaliSystem);
    EXPECT_EQ(dm_.GetFldName("MAIN_CAL", "MAINT_TYPE"), "");
}

// The template's columns are read without its rows: a template that holds a library (a server's
// installation may name the library itself) costs every start no more than an empty one.
TEST_F(FieldsTest, TheTemplatesColumnsAreReadWithoutItsRows)
{
    const QString blank = MakeTemplate();
    {
        auto conn = Open(blank);
        // One block inserts 50 titles and 50 copies, enough for a read of the template's rows to
        // show up in the fetch count.
        conn->Execute("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 50) DO BEGIN "
                      "INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (:I, 'T' || :I); "
                      "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (:I, :I, 'C' || :I); I = I + 1; END END");
    }
    Attach(MakeTemplate("db.fdb"), blank);
    // The counters keep running for the whole thread, so the difference from this snapshot is what
    // covers LoadBlankDbFields alone.
    const dbprobe::Counts before = dbprobe::ThisThread();
    dm_.LoadBlankDbFields();
    const dbprobe::Counts read = dbprobe::ThisThread() - before;
    // At most one fetch per executed statement is allowed. Reading the rows filled in above would
    // add a fetch for each of them.
    EXPECT_LE(read.fetches, read.runs) << "rows of the template were fetched";
    EXPECT_TRUE(dm_.LibFldLst.contains("ITEM_NAME"));
    EXPECT_TRUE(dm_.LibCopiesFldLst.contains("BARCODE"));
}

// Unlike the optional service history, a missing main table is an error: LoadFields throws and
// does not go on with an empty column list.
TEST_F(FieldsTest, MissingMainTableMakesLoadFieldsRaise)
{
    const QString db = MakeTemplate("db.fdb");
    Attach(db, MakeTemplate());
    Open(db)->Execute("DROP TABLE RESERVE");
    EXPECT_THROW(dm_.LoadFields(), DbError);
}

// CreateBasketsDB upgrades the open database and the template alike, and returns true only when it
// had something to add.
TEST_F(FieldsTest, OlderDatabaseGetsTheKitSchemaOnce)
{
    const QString db = MakeOlder("db.fdb");
    const QString blank = MakeOlder("blank.fdb");
    Attach(db, blank);

    EXPECT_TRUE(dm_.CreateBasketsDB());
    for (const QString &path : {db, blank}) {
        auto conn = Open(path);
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(conn->TableNames().contains("KITS"));
        for (const char *table : {"ITEMS", "LOAN", "OLD_LOANS", "RESERVE"})
            EXPECT_TRUE(conn->TableColumns(table).contains("KIT_ID")) << table;
        EXPECT_EQ(conn->TableColumns("ITEMS").last(), "KIT_ID_LOAN");
        EXPECT_TRUE(conn->TableColumns("OPTIONS").contains("USE_KITS"));
        // A KIT_ID of 0 asks for a generated key. The first one handed out in a new KITS table is
        // 101.
        conn->Execute("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'Surveying kit')");
        EXPECT_EQ(conn->QueryValue("SELECT KIT_ID FROM KITS").toInt(), 101);
    }
    // An upgraded database has the columns where a new one has them.
    auto fresh = Open(MakeTemplate("fresh.fdb"));
    // The order of the columns is compared as well as their names, because translation goes by
    // position. A column added in another place would shift the ones after it.
    for (const char *table : {"ITEMS", "LOAN", "OLD_LOANS", "RESERVE", "KITS"})
        EXPECT_EQ(Open(db)->TableColumns(table), fresh->TableColumns(table)) << table;

    const QStringList before = Open(db)->TableColumns("ITEMS");
    // The second call finds the kit schema in place, reports false and leaves the columns as they
    // were.
    EXPECT_FALSE(dm_.CreateBasketsDB());
    EXPECT_EQ(Open(db)->TableColumns("ITEMS"), before);
}

TEST_F(FieldsTest, OlderDatabaseGetsTheKitIndexesWithItsKitColumns)
{
    const QString db = MakeOlder("db.fdb");
    Attach(db, MakeOlder("blank.fdb"));
    // The system table stores index names padded with blanks, hence the TRIM. Sorting makes the
    // result comparable with a fixed list.
    const QString kitIndexes = "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$INDEX_NAME IN "
                               "('IDX_KITS_KIT_BARCODE', 'IDX_ITEMS_KIT_ID', 'IDX_ITEMS_KIT_ID_LOAN', "
                               "'IDX_LOAN_KIT_ID', 'IDX_RESERVE_KIT_ID') ORDER BY 1";
    dm_.UpgradeIndexes(); // no kit columns yet: nothing to index, nothing fails
    EXPECT_TRUE(Open(db)->QueryRows(kitIndexes).isEmpty());

    // The kit indexes need the kit columns, so this must come before UpgradeIndexes.
    ASSERT_TRUE(dm_.CreateBasketsDB());
    dm_.UpgradeIndexes();
    dm_.UpgradeIndexes(); // made once
    // The upgraded database and a newly made one must end up with the same five indexes.
    for (const QString &path : {db, MakeTemplate("fresh.fdb")}) {
        QStringList names;
        for (const QVariantList &row : Open(path)->QueryRows(kitIndexes))
            names << row.value(0).toString();
        EXPECT_EQ(names, QStringList({"IDX_ITEMS_KIT_ID", "IDX_ITEMS_KIT_ID_LOAN", "IDX_KITS_KIT_BARCODE",
                                      "IDX_LOAN_KIT_ID", "IDX_RESERVE_KIT_ID"}))
            << path.toStdString();
    }
}

// A KITS table that is already there is kept with its own columns and rows, while the other tables
// still get their kit columns.
TEST_F(FieldsTest, ExistingKitsTableIsKeptAndItsKeysContinue)
{
    const QString db = MakeOlder("db.fdb");
    Attach(db, MakeOlder("blank.fdb"));
    {
        auto conn = Open(db);
        conn->Execute("CREATE TABLE KITS (KIT_ID INTEGER NOT NULL PRIMARY KEY, KIT_NAME VARCHAR(100), OWN_NOTE VARCHAR(10))");
        conn->Execute("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (150, 'Old kit')");
    }
    EXPECT_TRUE(dm_.CreateBasketsDB());
    auto conn = Open(db);
    EXPECT_TRUE(conn->TableColumns("KITS").contains("OWN_NOTE")); // no CREATE TABLE ran
    EXPECT_TRUE(conn->TableColumns("ITEMS").contains("KIT_ID"));
    // GEN_ID adds 1 and returns the result. The highest existing key is 150, so 151 shows that the
    // generator was moved up to it and a new kit cannot collide with an old one.
    EXPECT_EQ(conn->QueryValue("SELECT GEN_ID(KITS_GEN, 1) FROM RDB$DATABASE").toInt(), 151);
}

// With the main database selected, loading the options also adds missing flag columns, to the open
// database and to the template. A second load must find them and change nothing.
TEST_F(FieldsTest, FlagUpgradeRunsOnceOnTheOpenDatabaseAndTheTemplate)
{
    const QString db = MakeOlder("db.fdb");
    const QString blank = MakeOlder("blank.fdb");
    Attach(db, blank);
    dm_.LoadBlankDbFields();
    dm_.LoadFields();

    dm_.LoadDbOptions();
    const QStringList options = Open(db)->TableColumns("OPTIONS");
    EXPECT_TRUE(options.contains("IS_CONVERTED"));
    EXPECT_TRUE(Open(blank)->TableColumns("OPTIONS").contains("IS_CONVERTED"));
    // The existing OPTIONS row gets no value for the new flag, so null still means that nobody has
    // decided it.
    EXPECT_EQ(Open(db)->QueryValue("SELECT IS_CONVERTED FROM OPTIONS").isNull(), true);

    dm_.LoadDbOptions();
    EXPECT_EQ(Open(db)->TableColumns("OPTIONS"), options);
}

// Index 1 stands for a database other than the main one. Its own OPTIONS table is upgraded, but
// the template is left for the main database to bring up to date.
TEST_F(FieldsTest, FlagUpgradeOfAnotherDatabaseLeavesTheTemplateAlone)
{
    const QString db = MakeOlder("lib2.fdb");
    const QString blank = MakeOlder("blank.fdb");
    Attach(db, blank);
    dm_.LoadBlankDbFields();
    dm_.LoadFields();
    dm_.SelectedLibNdx = 1;
    dm_.UpgradeOptionsAndFlags();
    EXPECT_TRUE(Open(db)->TableColumns("OPTIONS").contains("IS_CONVERTED"));
    EXPECT_FALSE(Open(blank)->TableColumns("OPTIONS").contains("IS_CONVERTED"));
}

TEST_F(FieldsTest, ATitleOf300CharactersIsStoredWholeOnANewAndOnAnUpgradedDatabase)
{
    const QString title = QString(299, QChar(0x00FC)) + "!"; // 300 characters, 600 bytes
    // Stores the long title in the four tables that hold one and reads it back unchanged. The
    // title column of INVENTORY is a parameter because users may have renamed it; the other three
    // tables keep their names.
    auto store = [&](const QString &path, const QString &inventoryTitle) {
        SCOPED_TRACE(path.toStdString());
        auto conn = Open(path);
        conn->Execute("INSERT INTO INVENTORY (IDNO, " + inventoryTitle + ") VALUES (1, ?)", {title});
        conn->Execute("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (1, ?)", {title});
        conn->Execute("INSERT INTO INVENTORY_LOST (ID, ITEM_NAME) VALUES (1, ?)", {title});
        conn->Execute("INSERT INTO MAIN_CAL (MAIN_CAL_ID, INVENTORY_NAME) VALUES (1, ?)", {title});
        EXPECT_EQ(conn->QueryValue("SELECT " + inventoryTitle + " FROM INVENTORY").toString(), title);
        EXPECT_EQ(conn->QueryValue("SELECT ITEM_NAME FROM INVENTORY_NEW").toString(), title);
        EXPECT_EQ(conn->QueryValue("SELECT ITEM_NAME FROM INVENTORY_LOST").toString(), title);
        EXPECT_EQ(conn->QueryValue("SELECT INVENTORY_NAME FROM MAIN_CAL").toString(), title);
        // The title index still builds and serves look-ups.
        const QString plan =
            testsupport::QueryPlan(*conn, "SELECT IDNO FROM INVENTORY WHERE " + inventoryTitle + " = 'x'");
        // The plan names the index only if the engine uses it, so this covers both its existence
        // after the widening and its use.
        EXPECT_TRUE(plan.contains("IDX_INVENTORY_ITEM_NAME")) << plan.toStdString();
    };
    store(MakeTemplate("new.fdb"), "ITEM_NAME");

    // An older database (its title column renamed by its users) and its template are widened
    // when the database is opened.
    const QString db = MakeOlder("db.fdb");
    const QString blank = MakeOlder("blank.fdb");
    Open(db)->Execute("ALTER TABLE INVENTORY ALTER ITEM_NAME TO DESCRIPTION");
    // Shows that the older database really starts out too narrow; otherwise the checks after the
    // upgrade would prove nothing.
    EXPECT_THROW(Open(db)->Execute("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (9, ?)", {title}), DbError);
    Attach(db, blank);
    dm_.LoadBlankDbFields();
    dm_.LoadFields();
    dm_.LoadDbOptions();
    dm_.LoadDbOptions(); // once widened, nothing more happens
    // The widening must find the title column under its new name in the open database and under
    // the original name in the template.
    store(db, "DESCRIPTION");
    store(blank, "ITEM_NAME");
}

// An index key may take about a quarter of a page. At four bytes a character, 300 characters need
// 1200 bytes, more than a page of 4096 allows, while 200 characters need 800 and fit. The indexed
// title therefore stays at 200, and only the two columns without such an index are widened.
TEST_F(FieldsTest, AnIndexedTitleStaysNarrowWhereThePageSizeCouldNotHoldItsIndex)
{
    const QString db = Path() + "small.fdb";
    DbConnection::CreateDatabase(db, "SYSDBA", QString(), false, 4096);
    // Makes sure that the engine really used the small page size, since the widths expected below
    // depend on it.
    ASSERT_EQ(Open(db)->QueryValue("SELECT MON$PAGE_SIZE FROM MON$DATABASE").toInt(), 4096);
    Open(db)->ExecuteScript(testsupport::SchemaText({SchemaPart::Base, SchemaPart::MainCal}, true));
    Attach(db, MakeTemplate());
    dm_.LoadBlankDbFields();
    dm_.LoadFields();
    dm_.WidenTitleColumns();
    auto conn = Open(db);
    // Reads the declared length in characters from the system tables. The length belongs to the
    // field definition behind the column, hence the join over RDB$FIELD_SOURCE.
    auto width = [&](const char *table, const char *column) {
        return conn->QueryValue("SELECT f.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS r JOIN RDB$FIELDS f "
                                "ON f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE WHERE r.RDB$RELATION_NAME = ? "
                                "AND r.RDB$FIELD_NAME = ?",
                                {QString(table), QString(column)})
            .toInt();
    };
    EXPECT_EQ(width("INVENTORY", "ITEM_NAME"), 200); // its index: 1200 key bytes > 1015
    EXPECT_EQ(width("INVENTORY_NEW", "ITEM_NAME"), 300);
    EXPECT_EQ(width("INVENTORY_LOST", "ITEM_NAME"), 300);
    // Leaving the title narrow has kept its index usable for look-ups.
    EXPECT_TRUE(testsupport::QueryPlan(*conn, "SELECT IDNO FROM INVENTORY WHERE ITEM_NAME = 'x'")
                    .contains("IDX_INVENTORY_ITEM_NAME"));
}

} // namespace

// The web search servers only read: the change log their memory follows is made by the opening of
// the database, on the database and on the template, once; a log its administrator switched off
// (its trigger made inactive) stays off.
TEST_F(FieldsTest, OpeningGivesTheDatabaseAndTheTemplateTheWebSearchsChangeLog)
{
    const QString db = MakeOlder("db.fdb"), blank = MakeOlder("blank.fdb");
    Attach(db, blank);
    dm_.UpgradeIndexes();
    dm_.UpgradeIndexes(); // made once
    // In RDB$TRIGGERS a value of 0 or null means that a trigger is active and 1 that it is
    // switched off, so null is turned into 0 here.
    const QString active = "SELECT COALESCE(RDB$TRIGGER_INACTIVE, 0) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = "
                           "'SEARCH_LOG_INVENTORY' AND RDB$RELATION_NAME = 'INVENTORY'";
    for (const QString &path : {db, blank}) {
        auto c = Open(path);
        EXPECT_EQ(c->QueryValue(active).toInt(), 0) << path.toStdString();
        // Two upgrades have run by now, so a count of 1 means that the second did not add another
        // row of marks.
        EXPECT_EQ(c->QueryValue("SELECT COUNT(*) FROM SEARCH_LOG_MARKS").toInt(), 1) << path.toStdString();
    }
    auto c = Open(db);
    c->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (7, 'Drill')");
    // The insert was recorded by the trigger under its IDNO. LIST joins values with commas, so a
    // plain 7 also means that it was logged just once.
    EXPECT_EQ(c->QueryValue("SELECT LIST(IDNO) FROM SEARCH_LOG").toString(), "7");
    c->Execute("ALTER TRIGGER SEARCH_LOG_INVENTORY INACTIVE");
    // The connection is closed before the module works on the same trigger and tables again.
    c->Close();
    dm_.UpgradeIndexes();
    // The upgrade saw the existing trigger and left it inactive; creating or altering it again
    // would have switched the log back on.
    EXPECT_EQ(Open(db)->QueryValue(active).toInt(), 1);
}
