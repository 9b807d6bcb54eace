// The check-out's writing over the sample library: what one transaction writes for a copy and for
// a kit, that a failure anywhere leaves nothing, that a flag changed since the desk read it is
// refused, the fixed return, and two desks racing for one copy.
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

#include "circulation/loanwriter.h"
#include "support/sample_library.h"

namespace {

class LoanWriterTest : public testsupport::SampleLibraryTest {
protected:
    static LoanCopy Copy(const QString &id, const QString &idno, const QString &expected = {})
    {
        LoanCopy c;
        c.copyId = id;
        c.expectedLoaned = expected;
        c.loanColumns = {{"ITEM_ID", id}, {"ITEM_IDNO", idno}, {"BOR_IDNO", "4"}, {"B_BARCODE", "B00004"},
                         {"LOANDATE", QDate(2024, 3, 20)}, {"DUEDATE", QDate(2024, 4, 3)}};
        return c;
    }
    int OpenLoans(const QString &copy)
    {
        return Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = ? AND RETURNDATE IS NULL", {copy}).toInt();
    }
    QString Flag(const QString &copy) { return Value("SELECT LOANED FROM ITEMS WHERE ID = ?", {copy}).toString(); }
};

TEST_F(LoanWriterTest, ACopyGetsOneLoanRowAndItsFlagInOneTransaction)
{
    Sql("UPDATE ITEMS SET MISSING = 'Y' WHERE ID = 400");
    CheckOutBatch batch;
    batch.copies << Copy("400", "40");
    batch.copies.front().loanColumns << qMakePair(QString("NOTES"), QVariant("Ann's bag"));
    const LoanWriteOutcome out = WriteCheckOut(*own_, batch);
    ASSERT_EQ(out.Result, LoanWriteResult::Written) << out.Error.toStdString();
    const auto rows = Rows("SELECT BOR_IDNO, ITEM_IDNO, NOTES, DUEDATE, KIT_ID, EXTRA1 FROM LOAN WHERE ITEM_ID = 400");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toInt(), 4);
    EXPECT_EQ(rows[0][1].toInt(), 40);
    EXPECT_EQ(rows[0][2].toString(), "Ann's bag");
    EXPECT_EQ(rows[0][3].toDate(), QDate(2024, 4, 3));
    EXPECT_FALSE(rows[0][4].isValid());
    EXPECT_FALSE(rows[0][5].isValid());
    const auto item = Rows("SELECT LOANED, MISSING, KIT_ID_LOAN FROM ITEMS WHERE ID = 400");
    EXPECT_EQ(item[0][0].toString(), "Y");
    EXPECT_EQ(item[0][1].toString(), "");
    EXPECT_FALSE(item[0][2].isValid());
}

TEST_F(LoanWriterTest, AKitMarksItsMembersWithItsKeyAndItselfLoaned)
{
    CheckOutBatch batch;
    batch.kitId = "101";
    for (const auto &[id, idno] : {std::pair{"400", "40"}, std::pair{"402", "42"}}) {
        LoanCopy c = Copy(id, idno);
        c.loanColumns << qMakePair(QString("KIT_ID"), QVariant("101"));
        batch.copies << c;
    }
    ASSERT_EQ(WriteCheckOut(*own_, batch).Result, LoanWriteResult::Written);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE KIT_ID = 101").toInt(), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ITEMS WHERE KIT_ID_LOAN = 101 AND LOANED = 'Y'").toInt(), 2);
    EXPECT_EQ(Value("SELECT LOANED FROM KITS WHERE KIT_ID = 101").toString(), "Y");
}

TEST_F(LoanWriterTest, AFailingKitUpdateLeavesNoLoanAndNoMemberMarked)
{
    Sql("CREATE EXCEPTION KIT_REFUSED 'kit refused'");
    Sql("CREATE TRIGGER KITS_REFUSE FOR KITS BEFORE UPDATE AS BEGIN EXCEPTION KIT_REFUSED; END");
    CheckOutBatch batch;
    batch.kitId = "101";
    batch.copies << Copy("400", "40") << Copy("401", "41") << Copy("402", "42");
    const int before = Value("SELECT COUNT(*) FROM LOAN").toInt();
    const LoanWriteOutcome out = WriteCheckOut(*own_, batch);
    EXPECT_EQ(out.Result, LoanWriteResult::Failed);
    EXPECT_TRUE(out.Message().contains("kit refused")) << out.Message().toStdString();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN").toInt(), before);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ITEMS WHERE KIT_ID = 101 AND (LOANED = 'Y' OR KIT_ID_LOAN IS NOT NULL)").toInt(), 0);
}

TEST_F(LoanWriterTest, AFlagChangedSinceTheDeskReadItIsRefusedAndNothingIsWritten)
{
    struct Case {
        const char *what, *copy, *expected;
        LoanWriteResult result;
    };
    const Case cases[] = {
        {"lent meanwhile", "400", "Y", LoanWriteResult::NotMarked}, // the desk read "Y", the row holds ""
        {"no such copy", "999", "", LoanWriteResult::ItemNotFound},
        {"empty matches no flag", "401", "", LoanWriteResult::Written},
    };
    Sql("UPDATE ITEMS SET LOANED = NULL WHERE ID = 401");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = Value("SELECT COUNT(*) FROM LOAN").toInt();
        CheckOutBatch batch;
        batch.copies << Copy(c.copy, "40", c.expected);
        const LoanWriteOutcome out = WriteCheckOut(*own_, batch);
        EXPECT_EQ(out.Result, c.result);
        EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN").toInt(), before + (c.result == LoanWriteResult::Written ? 1 : 0));
    }
    EXPECT_EQ(LoanWriteOutcome{LoanWriteResult::NotMarked}.Message(), "ERROR! Item could not be marked as Loaned/Returned.");
    EXPECT_EQ(LoanWriteOutcome{LoanWriteResult::ItemNotFound}.Message(), "ERROR! Item not found.");
}

TEST_F(LoanWriterTest, OneStepServiceLeavesTheCopyNotLoaned)
{
    CheckOutBatch batch;
    batch.backAtOnce = true;
    batch.copies << Copy("400", "40");
    ASSERT_EQ(WriteCheckOut(*own_, batch).Result, LoanWriteResult::Written);
    EXPECT_EQ(Flag("400"), "");
    EXPECT_EQ(OpenLoans("400"), 1);
}

TEST_F(LoanWriterTest, AFixedReturnClosesEveryOpenLoanAndEmptiesTheFlagTogether)
{
    EXPECT_EQ(WriteFixedReturn(*own_, "LOANED", "RETURNDATE", "RETURNTIME", "NOTES", "101", QDate(2024, 3, 20), "10:00"), 1);
    const auto rows = Rows("SELECT RETURNDATE, RETURNTIME, NOTES FROM LOAN WHERE ID = 5");
    EXPECT_EQ(rows[0][0].toDate(), QDate(2024, 3, 20));
    EXPECT_EQ(rows[0][1].toString(), "10:00");
    EXPECT_EQ(rows[0][2].toString(), "fixed return");
    EXPECT_EQ(Flag("101"), "");

    // A flag that cannot be written undoes the closing too.
    Sql("CREATE EXCEPTION ITEM_REFUSED 'item refused'");
    Sql("CREATE TRIGGER ITEMS_REFUSE FOR ITEMS BEFORE UPDATE AS BEGIN EXCEPTION ITEM_REFUSED; END");
    EXPECT_THROW(WriteFixedReturn(*own_, "LOANED", "RETURNDATE", "RETURNTIME", "NOTES", "200", QDate(2024, 3, 20), "10:00"),
                 DbError);
    EXPECT_EQ(OpenLoans("200"), 1);
}

// Two desks, each with its own connection, released together on one copy: every round lends it
// once and refuses the other desk clearly.
TEST_F(LoanWriterTest, TwoDesksNeverLendOneCopyTwice)
{
    constexpr int kRounds = 100;
    std::unique_ptr<DbConnection> desks[2] = {testsupport::ConnectTo(db_), testsupport::ConnectTo(db_)};
    for (auto &d : desks)
        d->Open();
    int written = 0, refused = 0, other = 0;
    for (int round = 0; round < kRounds; ++round) {
        Sql("UPDATE LOAN SET RETURNDATE = '2024-03-20' WHERE ITEM_ID = 400 AND RETURNDATE IS NULL");
        Sql("UPDATE ITEMS SET LOANED = '' WHERE ID = 400");
        LoanWriteOutcome outcomes[2];
        std::latch start(2);
        std::thread threads[2];
        for (int d = 0; d < 2; ++d)
            threads[d] = std::thread([&, d] {
                CheckOutBatch batch;
                batch.copies << Copy("400", "40");
                start.arrive_and_wait();
                outcomes[d] = WriteCheckOut(*desks[d], batch);
            });
        for (auto &t : threads)
            t.join();
        for (const LoanWriteOutcome &o : outcomes) {
            if (o.Result == LoanWriteResult::Written)
                ++written;
            else if (o.Result == LoanWriteResult::NotMarked)
                ++refused;
            else
                ++other;
        }
        ASSERT_EQ(OpenLoans("400"), 1) << "round " << round;
    }
    EXPECT_EQ(written, kRounds);
    EXPECT_EQ(refused, kRounds);
    EXPECT_EQ(other, 0);
}

} // namespace
