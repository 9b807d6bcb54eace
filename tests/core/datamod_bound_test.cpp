// The data module with outside values bound and related writes kept together, against a library
// database of the program's schema.
#include <gtest/gtest.h>

#include "core/values/clock.h"
#include "core/db/transaction.h"
#include "library_db.h"
#include "support/message_recorder.h"

namespace {

// Pasted between quotes into SQL text, this would end the literal after O, and its later quote,
// condition and comment marker would be read as SQL. As a bound value it is ordinary text that can
// equal a barcode.
const QString kInjection = "O'Neil' OR 1=1 --";

// Starts each test with one title and four copies, none on loan. Two of the barcodes contain
// quotes, and one of these begins with the whole text of the other, so a wrong match would show in
// the counts.
class BoundQueryTest : public testsupport::LibraryDbTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the inserts below need its database.
        LibraryDbTest::SetUp();
        Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (10, 'Drill')");
        // Copies get their numbers in list order: A1 is 100, kInjection 101, A2 102 and O'Neil
        // 103. The tests refer to these numbers.
        int id = 100;
        for (const QString &barcode : {QString("A1"), kInjection, QString("A2"), QString("O'Neil")})
            Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (?, 10, ?, 'N')", {id++, barcode});
    }
};

// Sends the same bound value through the module's different ways of querying, each of which must
// hand its parameters on to the engine.
TEST_F(BoundQueryTest, ABoundBarcodeFindsOnlyItsOwnRow)
{
    const QString sql = "SELECT * FROM ITEMS WHERE BARCODE = ?";
    dm_->ExecQuery(sql, {kInjection});
    ASSERT_EQ(dm_->ClientDataSet1.RecordCount(), 1);
    EXPECT_EQ(dm_->ClientDataSet1.FieldByName("BARCODE").AsString(), kInjection);
    dm_->ExecQueryTmp2(sql, {QString("O'Neil")});
    EXPECT_EQ(dm_->TmpClientDataSet2.FieldByName("ID").AsInteger(), 103);
    EXPECT_EQ(dm_->GetRecordCount(sql, {kInjection}), 1);
    EXPECT_EQ(dm_->SQLConnection1.QueryRows(sql, {kInjection}).size(), 1);
    EXPECT_EQ(dm_->SQLConnection1.QueryValue("SELECT ID FROM ITEMS WHERE BARCODE = ?", {kInjection}).toInt(), 101);
    EXPECT_EQ(dm_->DeleteOrUpdateQuery("UPDATE ITEMS SET LOANED = 'Y' WHERE BARCODE = ?", {kInjection}), 1);
    // All four copies started with N and exactly one was updated, which leaves three.
    EXPECT_EQ(dm_->GetRecordCount("SELECT * FROM ITEMS WHERE LOANED = ?", {QString("N")}), 3);
}

// Comparing with a value too long for its column is a normal question whose answer is no rows.
// Writing such a value is an error, because the alternative would be to store part of it.
TEST_F(BoundQueryTest, AValueLongerThanItsColumnMissesCleanly)
{
    const QString tooLong = QString(41, 'X');          // BARCODE holds 40 characters
    // The limit counts characters, not bytes: each of these takes two bytes in UTF-8 and the value
    // still fits and is found again below.
    const QString wide = QString(40, QChar(0x00FC));   // 40 characters, 80 bytes: fits
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (200, 10, ?)", {wide});
    const QString sql = "SELECT * FROM ITEMS WHERE BARCODE = ?";
    dm_->ExecQuery(sql, {tooLong});
    EXPECT_TRUE(dm_->ClientDataSet1.IsEmpty());
    EXPECT_EQ(dm_->GetRecordCount(sql, {tooLong}), 0);
    EXPECT_FALSE(dm_->SQLConnection1.QueryValue(sql, {tooLong}).isValid());
    EXPECT_EQ(dm_->DeleteOrUpdateQuery("DELETE FROM ITEMS WHERE BARCODE = ?", {tooLong}), 0);
    EXPECT_EQ(dm_->GetRecordCount(sql, {wide}), 1);
    EXPECT_EQ(dm_->GetNumCopiesByTitle(QString(301, 'T')), 0); // longer than any title
    // A value that would be stored cut is refused.
    EXPECT_THROW(dm_->DeleteOrUpdateQuery("UPDATE ITEMS SET BARCODE = ? WHERE ID = 100", {tooLong}), DbError);
    // This is longer than any Firebird VARCHAR can be, so it is too long even for a parameter and
    // not just for this column. The caller still gets the same DbError.
    EXPECT_THROW(dm_->DeleteOrUpdateQuery("UPDATE ITEMS SET BARCODE = ? WHERE ID = 100", {QString(40000, 'x')}),
                 DbError);
    EXPECT_EQ(own_->QueryValue("SELECT BARCODE FROM ITEMS WHERE ID = 100").toString(), "A1");
}

// The insert, the dataset and the count have to run in the one transaction of the scope. If either
// read used another, it would miss the uncommitted row and give 0 instead of 1, or 4 instead of 5.
TEST_F(BoundQueryTest, AnInsertAndADatasetReadInOneScopeAndARollbackLeavesNothing)
{
    {
        TransactionScope tx(dm_->SQLQueryConnection1);
        dm_->DeleteOrUpdateQuery("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (0, 10, ?)", {QString("NEW")});
        dm_->ExecQuery3("SELECT * FROM ITEMS WHERE BARCODE = ?", {QString("NEW")});
        EXPECT_EQ(dm_->ClientDataSet3.RecordCount(), 1);
        EXPECT_EQ(dm_->GetRecordCount("SELECT * FROM ITEMS"), 5);
        tx.Rollback();
    }
    // Back to the four copies of the fixture: the rollback removed the new row.
    EXPECT_EQ(own_->QueryValue("SELECT COUNT(*) FROM ITEMS").toInt(), 4);
    dm_->ExecQuery3("SELECT * FROM ITEMS WHERE BARCODE = ?", {QString("NEW")});
    EXPECT_TRUE(dm_->ClientDataSet3.IsEmpty());
}

TEST_F(BoundQueryTest, AFailingSaveFineMakesTheCallerRollBack)
{
    // The trigger refuses only a fine whose note is 'refuse', so one test can run both the failing
    // and the successful check-in. SET TERM changes the statement terminator because the trigger
    // body contains semicolons itself.
    own_->ExecuteScript("CREATE EXCEPTION FINE_REFUSED 'refused';\n"
                        "SET TERM ^ ;\n"
                        "CREATE TRIGGER FINES_REFUSE FOR FINES ACTIVE BEFORE INSERT POSITION 5 AS\n"
                        "begin if (new.NOTE = 'refuse') then exception FINE_REFUSED; end^\n"
                        "SET TERM ; ^\n");
    // A fixed clock makes the return date written by the check-in predictable.
    Clock::SetFixedNow(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
    dm_->LoadBlankDbFields();
    dm_->LoadFields();
    dm_->UseFines = true;
    testsupport::MessageRecorder boxes;
    Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE) VALUES (1, 1, 100, 10, 'A1')");

    // A check-in: the loan's return date and its fine belong together.
    auto checkIn = [&](const QString &note) {
        TransactionScope tx(dm_->SQLQueryConnection1);
        dm_->DeleteOrUpdateQuery("UPDATE LOAN SET RETURNDATE = ? WHERE ID = 1", {Clock::Today()});
        QString due;
        // SaveFine reports a failure by returning false and showing a message, not by throwing.
        // The caller must therefore check the result and leave without Commit, or the loan would
        // be returned without its fine.
        if (!dm_->SaveFine(due, "1", 2, note, true, ""))
            return false; // leaving the scope rolls the return back
        tx.Commit();
        return true;
    };
    EXPECT_FALSE(checkIn("refuse"));
    // The database's own words beside the message.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith("ERROR! Fine could not be saved in FINES table.\n"))
        << boxes.texts[0].toStdString();
    EXPECT_TRUE(boxes.texts[0].contains("FINE_REFUSED")) << boxes.texts[0].toStdString();
    // The update of the loan had succeeded before the fine failed, so a null date here shows that
    // it was undone.
    EXPECT_TRUE(own_->QueryValue("SELECT RETURNDATE FROM LOAN WHERE ID = 1").isNull());
    EXPECT_EQ(own_->QueryValue("SELECT COUNT(*) FROM FINES").toInt(), 0);

    EXPECT_TRUE(checkIn("late"));
    EXPECT_EQ(own_->QueryValue("SELECT RETURNDATE FROM LOAN WHERE ID = 1").toDate(), QDate(2024, 3, 20));
    // The amount of 2 passed to SaveFine is stored as -2, so a charge is kept as a negative
    // number.
    EXPECT_DOUBLE_EQ(own_->QueryValue("SELECT AMOUNT FROM FINES").toDouble(), -2);
    // The clock is shared by the process, so the fixed time is taken away again for the tests that
    // follow.
    Clock::SetNowSource({});
}

} // namespace
