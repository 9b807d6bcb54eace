// The DDL itself: the column positions other code relies on, the key triggers and the indexes
// behind the barcode look-ups.
#include <gtest/gtest.h>

#include <QDate>
#include <QSet>

#include "core/db/dbconnection.h"
#include "core/values/names.h"
#include "support/schema_db.h"

namespace {

using testsupport::SchemaDbTest;

class SchemaTest : public SchemaDbTest {
protected:
    void SetUp() override
    {
        // The tests below expect empty tables and generators that have not yet been used, so they
        // need a database nothing has written to.
        conn_ = testsupport::ConnectTo(MakeTemplate());
    }
    QStringList Columns(const char *table) { return conn_->TableColumns(table); }
    std::unique_ptr<DbConnection> conn_;
};

TEST_F(SchemaTest, HoldsEveryTableTheProgramUses)
{
    const QStringList tables = conn_->TableNames();
    for (const char *t : {names::Inventory, names::Items, names::InventoryNew, names::InventoryLost, names::Borrowers,
                          names::BorrowersNew, names::BorrowersOld, names::Loan, names::OldLoans, names::Reserve,
                          names::Dbs, names::Options, names::Fines, names::Log, names::MainCal, names::Kits})
        EXPECT_TRUE(tables.contains(t)) << t;
    // A new database already holds its single OPTIONS row; neither an empty table nor a second row
    // passes.
    EXPECT_EQ(conn_->QueryRows("SELECT * FROM OPTIONS").size(), 1);
}

TEST_F(SchemaTest, ColumnsWrittenByPositionStandWhereTheyAreRead)
{
    // mid(0, 6) pins the leading columns only, so a new column may be added to FINES after NOTE
    // but not before it.
    EXPECT_EQ(Columns("FINES").mid(0, 6), QStringList({"ID", "BOR_IDNO", "FINEDATE", "AMOUNT", "WHAT", "NOTE"}));
    EXPECT_EQ(Columns("RESERVE").mid(0, 8), QStringList({"ID", "IDNO", "BOR_IDNO", "RESERVEDON", "AVAILABLEFROM",
                                                         "RESERVEDUNTIL", "DAYS", "NOTES"}));
    // List equality covers names and order, so a column added to one loan table must be added to
    // the other at the same position.
    EXPECT_EQ(Columns("LOAN"), Columns("OLD_LOANS"));
    // The borrower tables: one order after the key; the quick editors start at position 2 (the name).
    const QStringList bor = Columns("BORROWERS");
    EXPECT_EQ(bor.at(2), "NAME");
    EXPECT_EQ(Columns("BORROWERS_NEW").mid(1), bor.mid(1));
    // BORROWERS_OLD may have further columns, but only behind the shared ones; the length
    // bor.size() - 1 cuts them off before the comparison.
    EXPECT_EQ(Columns("BORROWERS_OLD").mid(1, bor.size() - 1), bor.mid(1));
    EXPECT_TRUE(Columns("BORROWERS_OLD").contains("BOR_IDNO"));
}

TEST_F(SchemaTest, StagingTablesHoldRecordColumnsThenBarcodeThenCopyColumns)
{
    const QStringList inv = Columns("INVENTORY");
    const QStringList items = Columns("ITEMS");
    const QStringList recordCols = inv.mid(1); // without IDNO
    // CUSTOM9 closes the record columns. A column added to INVENTORY after it fails here, a
    // reminder that the staging tables must follow.
    EXPECT_EQ(recordCols.last(), "CUSTOM9");
    // Copy columns are those behind BARCODE in ITEMS. DATE_ADDED is taken out because
    // INVENTORY_NEW has it at position 1 already, and the two kit columns because that table does
    // not carry them.
    QStringList copyCols = items.mid(items.indexOf("BARCODE") + 1);
    copyCols.removeAll("DATE_ADDED");
    copyCols.removeAll("KIT_ID");
    copyCols.removeAll("KIT_ID_LOAN");

    EXPECT_EQ(Columns("INVENTORY_NEW"), QStringList({"ID", "DATE_ADDED"}) + recordCols + QStringList{"BARCODE"} + copyCols);
    // Two leading columns shift the record columns by one against INVENTORY: ITEM_NAME is at 1
    // there and at 2 here.
    EXPECT_EQ(Columns("INVENTORY_NEW").at(2), "ITEM_NAME");
    const QStringList lost = Columns("INVENTORY_LOST");
    EXPECT_EQ(lost.mid(0, 3), QStringList({"ID", "DATE_LOST", "IDNO"}));
    EXPECT_EQ(lost.mid(3, recordCols.size()), recordCols);
    // Three leading columns put the first record column at 3, so BARCODE follows at 3 plus their
    // number. ITEM_ID and DATE_ADDED are only checked for presence, not for position.
    EXPECT_EQ(lost.at(3 + recordCols.size()), "BARCODE");
    EXPECT_TRUE(lost.contains("ITEM_ID"));
    EXPECT_TRUE(lost.contains("DATE_ADDED"));

    // The copy-level queries join both tables and name columns without a prefix.
    const QSet<QString> shared = QSet<QString>(inv.begin(), inv.end()) & QSet<QString>(items.begin(), items.end());
    // Any other name found in both tables would be ambiguous in such a join, so a new column needs
    // a name the other table does not use.
    EXPECT_EQ(shared, QSet<QString>{"IDNO"});
}

TEST_F(SchemaTest, KeysComeFromTheGeneratorWhenNullZeroOrNegative)
{
    // KITS is not in this list because its first key is 101, while the loop expects keys 1 to 3.
    const struct { const char *table; const char *key; const char *firstPlaceHolder; } cases[] = {
        {"INVENTORY", "IDNO", "0"}, {"ITEMS", "ID", "0"}, {"INVENTORY_NEW", "ID", "-1"},
        {"INVENTORY_LOST", "ID", "-1"}, {"BORROWERS", "BOR_IDNO", "0"}, {"BORROWERS_NEW", "ID", "-2"},
        {"BORROWERS_OLD", "ID", "0"}, {"LOAN", "ID", "0"}, {"OLD_LOANS", "ID", "0"},
        {"RESERVE", "ID", "0"}, {"FINES", "ID", "0"}, {"MAIN_CAL", "MAIN_CAL_ID", "-1"}, {"LOG", "ID", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        // INVENTORY_NEW, for example, is given -1, NULL and -5 and must end up with 1, 2 and 3.
        // Only the key is named, so the insert also fails if another column is mandatory and has
        // no default.
        for (const QString &value : {QString(c.firstPlaceHolder), QString("NULL"), QString("-5")})
            conn_->Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(c.table, c.key, value));
        // Sorting by the key puts a placeholder that was stored as given in front: a kept -5 would
        // be read in the first row instead of 1.
        const auto rows = conn_->QueryRows(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(c.key, c.table));
        // The rows are read by index next, so a wrong count has to end the test here.
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows.at(0).at(0).toInt(), 1);
        EXPECT_EQ(rows.at(2).at(0).toInt(), 3);
    }
    conn_->Execute("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'Drill set')");
    EXPECT_EQ(conn_->QueryValue("SELECT KIT_ID FROM KITS").toInt(), 101);
}

TEST_F(SchemaTest, DatabaseFillsTheDatesItOwns)
{
    conn_->Execute("INSERT INTO LOG (TIME_ADDED, OPERATION) VALUES ('07:05', 'Backup')");
    EXPECT_EQ(conn_->QueryValue("SELECT DATE_ADDED FROM LOG").toDate(), QDate::currentDate());
    // The time comes back as the text that was written, with no seconds added.
    EXPECT_EQ(conn_->QueryValue("SELECT TIME_ADDED FROM LOG").toString(), "07:05");
    conn_->Execute("INSERT INTO INVENTORY_LOST (ID) VALUES (-1)");
    EXPECT_EQ(conn_->QueryValue("SELECT DATE_LOST FROM INVENTORY_LOST").toDate(), QDate::currentDate());
    // A date that is given is kept and not replaced by today's. Firebird reads slashes as
    // month/day/year, so this is 1 March, not 3 January.
    conn_->Execute("INSERT INTO ITEMS (ID, DATE_ADDED) VALUES (0, '3/01/2021')");
    EXPECT_EQ(conn_->QueryValue("SELECT DATE_ADDED FROM ITEMS").toDate(), QDate(2021, 3, 1));
}

TEST_F(SchemaTest, BarcodesMayRepeatAndStayEmpty)
{
    // The second round repeats the same barcodes, so a unique index on either column would make
    // its insert fail.
    for (int i = 0; i < 2; ++i) {
        conn_->Execute("INSERT INTO ITEMS (ID, BARCODE) VALUES (0, 'T000001')");
        conn_->Execute("INSERT INTO ITEMS (ID, BARCODE) VALUES (0, NULL)");
        conn_->Execute("INSERT INTO BORROWERS (BOR_IDNO, BARCODE) VALUES (0, 'P00001')");
    }
    EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM ITEMS WHERE BARCODE = 'T000001'").toInt(), 2);
    EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM BORROWERS WHERE BARCODE = 'P00001'").toInt(), 2);
}

TEST_F(SchemaTest, BarcodeLookUpsUseAnIndex)
{
    // The index is matched as a part of the plan's text; "IDX_LOAN_" therefore accepts any loan
    // index whose name starts that way.
    const struct { const char *sql; const char *index; } cases[] = {
        {"SELECT * FROM ITEMS WHERE BARCODE = 'T000001'", "IDX_ITEMS_BARCODE"},
        {"SELECT * FROM BORROWERS WHERE BARCODE = 'P00001'", "IDX_BORROWERS_BARCODE"},
        {"SELECT * FROM LOAN WHERE BOR_IDNO = '5' AND RETURNDATE IS NULL", "IDX_LOAN_"},
        {"SELECT * FROM KITS WHERE KIT_BARCODE = 'K00123'", "IDX_KITS_KIT_BARCODE"},
    };
    for (const auto &c : cases) {
        const QString plan = testsupport::QueryPlan(*conn_, c.sql);
        EXPECT_TRUE(plan.contains(c.index)) << c.sql << " -> " << plan.toStdString();
        // NATURAL is Firebird's word for reading a table from end to end, which the look-up must
        // not do.
        EXPECT_FALSE(plan.contains("NATURAL")) << c.sql << " -> " << plan.toStdString();
    }
}

TEST_F(SchemaTest, OlderAndMainCalFreeVariantsLackTheirParts)
{
    auto older = testsupport::ConnectTo(MakeOlder("older.fdb"));
    EXPECT_FALSE(older->TableNames().contains("KITS"));
    EXPECT_FALSE(older->TableColumns("ITEMS").contains("KIT_ID"));
    EXPECT_FALSE(older->TableColumns("OPTIONS").contains("IS_CONVERTED"));
    auto noCal = testsupport::ConnectTo(MakeWithoutMainCal("nocal.fdb"));
    EXPECT_FALSE(noCal->TableNames().contains("MAIN_CAL"));
    // KITS is still present, which tells this variant from the older one.
    EXPECT_TRUE(noCal->TableNames().contains("KITS"));
}

} // namespace
