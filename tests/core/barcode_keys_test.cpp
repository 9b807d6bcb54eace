// Copy and borrower barcodes unique regardless of letter case, held by the engine: every writer
// is refused with the row that holds the code, two processes racing cannot both pass, and a
// database that stored case twins before the rule still opens and works.
#include <gtest/gtest.h>

#include "core/datamodule/barcodekeys.h"
#include "core/datamodule/schema.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "library_db.h"
#include "support/schema_db.h"
#include "support/child_write.h"

namespace {

using testsupport::ConnectTo;

// Inserts a copy with the barcode args[0] in a transaction of its own, reporting before it.
VESTAREL_CHILD_WRITE(InsertCopyWithBarcode)
{
    auto conn = ConnectTo(ctx.database);
    TransactionScope tx(*conn);
    ctx.Report(1);
    conn->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (0, 1, ?)", {ctx.args.value(0)});
    tx.Commit();
}

class BarcodeKeysTest : public testsupport::LibraryDbTest {
protected:
    void SetUp() override
    {
        LibraryDbTest::SetUp();
        dm_->LoadBlankDbFields();
        dm_->LoadFields();
    }
    // The text of the refusal of a statement, empty when it went through.
    QString Refusal(const QString &sql, const QVariantList &params = {})
    {
        try {
            Sql(sql, params);
        } catch (const DbError &e) {
            return e.Message();
        }
        return {};
    }
    int Count(const QString &sql, const QVariantList &params = {}) { return own_->QueryValue(sql, params).toInt(); }
    void GiveRule() { dm_->UpgradeIndexes(); }
};

TEST_F(BarcodeKeysTest, EveryWriteOfATwinIsRefusedNamingTheHolder)
{
    GiveRule();
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (12, 1, 'TW-0001-X')");
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (13, 1, 'TW-0002')");
    Sql("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (7, 'Ann', 'P-ann')");
    struct Case {
        const char *name;
        const char *sql;
        const char *holder; // empty: the write goes through
    } cases[] = {
        {"a new copy with the code in lower case", "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (20, 1, 'tw-0001-x')",
         "copy 12 holds \"TW-0001-X\""},
        {"the same code exactly", "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (21, 1, 'TW-0001-X')", "copy 12"},
        {"another copy changed to it", "UPDATE ITEMS SET BARCODE = 'Tw-0001-x' WHERE ID = 13", "copy 12"},
        {"a borrower's twin", "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (8, 'Bob', 'p-ANN')",
         "borrower 7 holds \"P-ann\""},
        {"the holder changing the case of its own code", "UPDATE ITEMS SET BARCODE = 'tw-0001-x' WHERE ID = 12", ""},
        {"blank codes, as many as wanted", "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (22, 1, '')", ""},
        {"", "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (23, 1, '')", ""},
        {"", "INSERT INTO ITEMS (ID, IDNO) VALUES (24, 1)", ""},
        {"a copy and a borrower may share a code", "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (9, 'C', 'TW-0002')", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString refusal = Refusal(QString::fromUtf8(c.sql));
        if (*c.holder == 0) {
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        } else {
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.holder))) << refusal.toStdString();
        }
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE UPPER(BARCODE) = 'TW-0001-X'"), 1);
}

TEST_F(BarcodeKeysTest, TwoProcessesRacingWithTwinsLeaveOneCopy)
{
    GiveRule();
    // This process holds its copy uncommitted while the other one writes the twin: the other's
    // check cannot see it, the engine's index can.
    TransactionScope tx(*own_);
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (0, 1, 'RACE-1')");
    testsupport::ChildWrite child("InsertCopyWithBarcode", db_, {"race-1"});
    child.Start();
    ASSERT_TRUE(child.WaitForProgress(1)) << child.Errors().toStdString();
    tx.Commit();
    EXPECT_FALSE(child.WaitForEnd());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE UPPER(BARCODE) = 'RACE-1'"), 1);
    EXPECT_EQ(own_->QueryValue("SELECT BARCODE FROM ITEMS WHERE UPPER(BARCODE) = 'RACE-1'").toString(), "RACE-1");
}

TEST_F(BarcodeKeysTest, ADatabaseWithTwinsOpensWorksAndTellsThemOnce)
{
    for (const auto &[id, code] : std::initializer_list<std::pair<int, const char *>>{
             {5, "AB-1"}, {6, "ab-1"}, {7, "Ab-1"}, {8, "XY"}, {9, "xy"}, {10, "solo"}})
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (?, 1, ?)", {id, QString::fromUtf8(code)});
    GiveRule();
    GiveRule();
    const QList<QVariantList> log = own_->QueryRows(
        "SELECT TABLE_NAME, NOTES FROM LOG WHERE OPERATION = 'Barcodes differing only in letter case'");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0][0].toString(), "ITEMS");
    EXPECT_EQ(log[0][1].toString(), "5:AB-1, 6:ab-1, 7:Ab-1; 8:XY, 9:xy");

    // The twins keep working in their other columns and may be mended; no new twin comes in.
    EXPECT_EQ(Refusal("UPDATE ITEMS SET SERIAL = 'S' WHERE ID IN (5, 6, 7, 9)"), "");
    EXPECT_EQ(Refusal("UPDATE ITEMS SET BARCODE = 'AB-2' WHERE ID = 6"), "");
    EXPECT_TRUE(Refusal("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (11, 1, 'aB-1')").contains("copy 5"));
    EXPECT_TRUE(Refusal("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (11, 1, 'SOLO')").contains("copy 10"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IDX_ITEMS_BARCODE_KEY' AND RDB$UNIQUE_FLAG = 1"), 1);
}

// An older database with 1,600 pairs of twins (more keys to leave out than the engine takes in one
// list) still gets its unique key over every other row, and the log, which cannot name them all,
// counts the groups it leaves out.
TEST_F(BarcodeKeysTest, ManyTwinsStillGetTheKeyAndTheLogCountsWhatItLeavesOut)
{
    Sql("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 1600) DO BEGIN "
        "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (:i * 2, 1, 'TW-' || :i); "
        "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (:i * 2 + 1, 1, 'tw-' || :i); i = i + 1; END END");
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (5000, 1, 'SOLO-1')");
    GiveRule();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IDX_ITEMS_BARCODE_KEY' AND "
                    "RDB$UNIQUE_FLAG = 1 AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0"),
              1);
    // The index itself holds, also without the trigger that names the holder first: over the
    // other rows and over the one kept of each group of twins.
    Sql("ALTER TRIGGER ITEMS_BARCODE_KEY INACTIVE");
    EXPECT_TRUE(
        Refusal("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (6000, 1, 'solo-1')").contains("IDX_ITEMS_BARCODE_KEY"));
    EXPECT_TRUE(
        Refusal("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (6001, 1, 'Tw-1600')").contains("IDX_ITEMS_BARCODE_KEY"));
    Sql("ALTER TRIGGER ITEMS_BARCODE_KEY ACTIVE");
    // The twins keep working in their other columns.
    EXPECT_EQ(Refusal("UPDATE ITEMS SET SERIAL = 'S' WHERE ID IN (3, 3201)"), "");

    const QList<QVariantList> log = own_->QueryRows(
        "SELECT NOTES FROM LOG WHERE OPERATION = 'Barcodes differing only in letter case'");
    ASSERT_EQ(log.size(), 1);
    const QString notes = log[0][0].toString();
    EXPECT_LE(notes.size(), own_->ColumnLength("LOG", "NOTES"));
    EXPECT_TRUE(notes.startsWith("2:TW-1, 3:tw-1; ")) << notes.toStdString();
    const QStringList parts = notes.split("; ");
    const QString more = parts.last();
    ASSERT_TRUE(more.startsWith("and ") && more.endsWith(" more")) << notes.toStdString();
    EXPECT_EQ(more.mid(4, more.size() - 9).toInt() + parts.size() - 1, 1600) << notes.toStdString();
}

// The note of the twins fits its room and counts what stays out, never cut in a group.
TEST(TwinGroupsNoteTest, FillsTheRoomAndCountsTheRest)
{
    const QStringList groups = {"1:A, 2:a", "3:B, 4:b", "5:C, 6:c"};
    EXPECT_EQ(TwinGroupsNote(groups, 0), "1:A, 2:a; 3:B, 4:b; 5:C, 6:c");
    EXPECT_EQ(TwinGroupsNote(groups, 28), "1:A, 2:a; 3:B, 4:b; 5:C, 6:c");
    EXPECT_EQ(TwinGroupsNote(groups, 27), "1:A, 2:a; and 2 more");
    EXPECT_EQ(TwinGroupsNote(groups, 12), "and 3 more");
}

TEST_F(BarcodeKeysTest, ARenamedBarcodeColumnGetsTheRuleUnderItsName)
{
    Sql("ALTER TABLE ITEMS ALTER COLUMN BARCODE TO COPY_CODE");
    own_->Close();
    own_ = ConnectTo(db_);
    dm_->LoadFields();
    GiveRule();
    Sql("INSERT INTO ITEMS (ID, IDNO, COPY_CODE) VALUES (1, 1, 'K-9')");
    EXPECT_TRUE(Refusal("INSERT INTO ITEMS (ID, IDNO, COPY_CODE) VALUES (2, 1, 'k-9')").contains("copy 1"));
}

TEST_F(BarcodeKeysTest, TheTemplateCarriesTheRuleAndLookUpsUseItsIndex)
{
    const QString made = testsupport::CreateDatabaseFromDdl(Path() + "new.fdb", TemplateDdl());
    auto conn = ConnectTo(made);
    conn->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (1, 1, 'Q-1')");
    EXPECT_THROW(conn->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (2, 1, 'q-1')"), DbError);
    conn->Execute("INSERT INTO BORROWERS (BOR_IDNO, BARCODE) VALUES (0, 'Z')");
    EXPECT_THROW(conn->Execute("INSERT INTO BORROWERS (BOR_IDNO, BARCODE) VALUES (0, 'z')"), DbError);
    const QString plan = testsupport::QueryPlan(
        *conn, QStringLiteral("SELECT ID FROM ITEMS WHERE %1 = %2").arg(BarcodeKeyOfColumn("BARCODE"), BarcodeKeyOf("'q-1'")));
    EXPECT_TRUE(plan.contains("IDX_ITEMS_BARCODE_KEY")) << plan.toStdString();
    EXPECT_EQ(conn->QueryValue(QStringLiteral("SELECT ID FROM ITEMS WHERE %1 = %2")
                                   .arg(BarcodeKeyOfColumn("BARCODE"), BarcodeKeyOf("?")),
                               {QString("q-1")})
                  .toInt(),
              1);
}

} // namespace
