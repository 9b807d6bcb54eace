// The writing of check-out, check-in and renewal over the sample library: what one transaction
// writes for a copy and for a kit, that a failure anywhere leaves nothing, that a flag changed
// since the desk read it is refused, the fixed return, a return's fine, kit flag and hand-over,
// renewals of loans no longer open, and two desks racing for one copy or one loan (two threads,
// and two processes on the embedded engine and through a server); a copy on an open loan is
// never lent again; a loan whose copy is gone is closed; a child returning hundreds of loans
// killed midway leaves each loan whole.
#include <QFile>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

#include "circulation/model/loanwriter.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "support/child_write.h"
#include "support/firebird_server.h"
#include "support/sample_library.h"

namespace {

// The tests build a batch with these helpers, hand it to the writer on own_ or on a desk's own
// connection, then read LOAN and ITEMS back. What they keep comparing is the open loan row against
// the copy's LOANED flag. They lean on fixed sample rows: loan 1 is on copy 100, loan 2 on copy
// 200 to borrower 1, loan 5 on copy 101, and copies 400 to 402 are free.
class LoanWriterTest : public testsupport::SampleLibraryTest {
protected:
    // The column order matters to callers: TheSecondDeskIsRefusedWithTheFirstDesksBorrower
    // replaces the borrower through index 2, so a column put in before BOR_IDNO would make it
    // change the wrong value.
    static LoanCopy Copy(const QString &id, const QString &idno, const QString &expected = {})
    {
        LoanCopy c;
        c.copyId = id;
        // The flag the desk is taken to have read. The writer refuses with NotMarked when the row
        // holds something else; left out, it stands for a copy that is not loaned.
        c.expectedLoaned = expected;
        c.loanColumns = {{"ITEM_ID", id}, {"ITEM_IDNO", idno}, {"BOR_IDNO", "4"}, {"B_BARCODE", "B00004"},
                         {"LOANDATE", QDate(2024, 3, 20)}, {"DUEDATE", QDate(2024, 4, 3)}};
        return c;
    }
    // Kit 101 lent with the members given (copy, record) as a kit.
    static CheckOutBatch KitOf(std::initializer_list<std::pair<const char *, const char *>> members)
    {
        CheckOutBatch batch;
        batch.kitId = "101";
        for (const auto &[id, idno] : members) {
            LoanCopy c = Copy(id, idno);
            // The kit's key goes into the loan rows here, apart from batch.kitId, so that the
            // returns can later find the kit's loans by LOAN.KIT_ID.
            c.loanColumns << qMakePair(QString("KIT_ID"), QVariant("101"));
            batch.copies << c;
        }
        return batch;
    }
    // A loan counts as open while RETURNDATE is null. The tests expect 0 or 1; 2 would mean the
    // copy was lent twice.
    int OpenLoans(const QString &copy)
    {
        return Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = ? AND RETURNDATE IS NULL", {copy}).toInt();
    }
    // A null flag and an empty one both come back as an empty string, so a test that must tell
    // them apart has to query the column itself.
    QString Flag(const QString &copy) { return Value("SELECT LOANED FROM ITEMS WHERE ID = ?", {copy}).toString(); }
};

TEST_F(LoanWriterTest, ACopyGetsOneLoanRowAndItsFlagInOneTransaction)
{
    // Marked missing first, so that the empty MISSING checked below can come only from the
    // check-out clearing it.
    Sql("UPDATE ITEMS SET MISSING = 'Y' WHERE ID = 400");
    CheckOutBatch batch;
    batch.copies << Copy("400", "40");
    // The apostrophe would end a string literal if the value were pasted into the SQL text. It has
    // to come back unchanged.
    batch.copies.front().loanColumns << qMakePair(QString("NOTES"), QVariant("Ann's bag"));
    const LoanWriteOutcome out = WriteCheckOut(*own_, batch);
    ASSERT_EQ(out.Result, LoanWriteResult::Written) << out.Error.toStdString();
    // KIT_ID and EXTRA1 are not among the batch's columns, so the two last values read must be
    // null rather than empty or zero.
    const auto rows = Rows("SELECT BOR_IDNO, ITEM_IDNO, NOTES, DUEDATE, KIT_ID, EXTRA1 FROM LOAN WHERE ITEM_ID = 400");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toInt(), 4);
    EXPECT_EQ(rows[0][1].toInt(), 40);
    EXPECT_EQ(rows[0][2].toString(), "Ann's bag");
    EXPECT_EQ(rows[0][3].toDate(), QDate(2024, 4, 3));
    EXPECT_FALSE(rows[0][4].isValid());
    EXPECT_FALSE(rows[0][5].isValid());
    // KIT_ID_LOAN stays null because this batch names no kit; the next test shows the same column
    // filled.
    const auto item = Rows("SELECT LOANED, MISSING, KIT_ID_LOAN FROM ITEMS WHERE ID = 400");
    EXPECT_EQ(item[0][0].toString(), "Y");
    EXPECT_EQ(item[0][1].toString(), "");
    EXPECT_FALSE(item[0][2].isValid());
}

TEST_F(LoanWriterTest, AKitMarksItsMembersWithItsKeyAndItselfLoaned)
{
    // Two copies in the batch must give two loan rows and two marked items, and the kit's own flag
    // is set once beside them.
    const CheckOutBatch batch = KitOf({{"400", "40"}, {"402", "42"}});
    ASSERT_EQ(WriteCheckOut(*own_, batch).Result, LoanWriteResult::Written);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE KIT_ID = 101").toInt(), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ITEMS WHERE KIT_ID_LOAN = 101 AND LOANED = 'Y'").toInt(), 2);
    EXPECT_EQ(Value("SELECT LOANED FROM KITS WHERE KIT_ID = 101").toString(), "Y");
}

TEST_F(LoanWriterTest, AFailingKitUpdateLeavesNoLoanAndNoMemberMarked)
{
    Sql("CREATE EXCEPTION KIT_REFUSED 'kit refused'");
    // The kit's row becomes the one write that cannot succeed, so whatever the transaction has put
    // into LOAN and ITEMS must be rolled back with it.
    Sql("CREATE TRIGGER KITS_REFUSE FOR KITS BEFORE UPDATE AS BEGIN EXCEPTION KIT_REFUSED; END");
    CheckOutBatch batch;
    batch.kitId = "101";
    batch.copies << Copy("400", "40") << Copy("401", "41") << Copy("402", "42");
    // The sample library already holds loans, so the test compares counts instead of expecting
    // zero.
    const int before = Value("SELECT COUNT(*) FROM LOAN").toInt();
    const LoanWriteOutcome out = WriteCheckOut(*own_, batch);
    EXPECT_EQ(out.Result, LoanWriteResult::Failed);
    // The text of the database's exception must reach the desk through Message(), not just a
    // general failure.
    EXPECT_TRUE(out.Message().contains("kit refused")) << out.Message().toStdString();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN").toInt(), before);
    // Looks for either mark on a member, since a half-undone check-out could leave the flag or the
    // kit key behind.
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
    // The third case expects "" while the row holds NULL. In SQL a comparison with NULL is not
    // true, so a plain LOANED = '' would refuse this copy; the writer has to treat the two as the
    // same.
    Sql("UPDATE ITEMS SET LOANED = NULL WHERE ID = 401");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = Value("SELECT COUNT(*) FROM LOAN").toInt();
        CheckOutBatch batch;
        batch.copies << Copy(c.copy, "40", c.expected);
        const LoanWriteOutcome out = WriteCheckOut(*own_, batch);
        EXPECT_EQ(out.Result, c.result);
        // A refusal adds no loan row. With the three cases in order the count goes up by 0, 0 and
        // 1.
        EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN").toInt(), before + (c.result == LoanWriteResult::Written ? 1 : 0));
    }
    // An outcome built from its result alone still has the full text for the desk, with no
    // database error needed.
    EXPECT_EQ(LoanWriteOutcome{LoanWriteResult::NotMarked}.Message(), "ERROR! Item could not be marked as Loaned/Returned.");
    EXPECT_EQ(LoanWriteOutcome{LoanWriteResult::ItemNotFound}.Message(), "ERROR! Item not found.");
}

TEST_F(LoanWriterTest, OneStepServiceLeavesTheCopyNotLoaned)
{
    CheckOutBatch batch;
    batch.backAtOnce = true;
    batch.copies << Copy("400", "40");
    ASSERT_EQ(WriteCheckOut(*own_, batch).Result, LoanWriteResult::Written);
    EXPECT_EQ(Flag("400"), "N"); // as a return leaves it
    // Only the flag is written as returned. The LOAN row still has no return date, so here the
    // flag and the row differ, unlike after an ordinary check-out.
    EXPECT_EQ(OpenLoans("400"), 1);
}

TEST_F(LoanWriterTest, AFixedReturnClosesEveryOpenLoanAndEmptiesTheFlagTogether)
{
    // Here "101" is a copy, not the kit of the same number. The result is the number of loans
    // closed: copy 101 has one open loan, loan 5.
    EXPECT_EQ(WriteFixedReturn(*own_, "LOANED", "RETURNDATE", "RETURNTIME", "NOTES", "101", QDate(2024, 3, 20), "10:00"), 1);
    const auto rows = Rows("SELECT RETURNDATE, RETURNTIME, NOTES FROM LOAN WHERE ID = 5");
    EXPECT_EQ(rows[0][0].toDate(), QDate(2024, 3, 20));
    EXPECT_EQ(rows[0][1].toString(), "10:00");
    EXPECT_EQ(rows[0][2].toString(), "fixed return");
    // A fixed return empties the flag, where WriteReturn leaves "N".
    EXPECT_EQ(Flag("101"), "");

    // A flag that cannot be written undoes the closing too.
    Sql("CREATE EXCEPTION ITEM_REFUSED 'item refused'");
    Sql("CREATE TRIGGER ITEMS_REFUSE FOR ITEMS BEFORE UPDATE AS BEGIN EXCEPTION ITEM_REFUSED; END");
    // This function reports a database error by throwing, not through an outcome. The loan of copy
    // 200 must still be open afterwards, though the closing belongs to the same transaction.
    EXPECT_THROW(WriteFixedReturn(*own_, "LOANED", "RETURNDATE", "RETURNTIME", "NOTES", "200", QDate(2024, 3, 20), "10:00"),
                 DbError);
    EXPECT_EQ(OpenLoans("200"), 1);
}

// Two desks, each with its own connection, released together on one copy: every round lends it
// once and refuses the other desk clearly.
TEST_F(LoanWriterTest, TwoDesksNeverLendOneCopyTwice)
{
    // One round could pass by luck of timing, so the race is repeated and the totals at the end
    // must come out exact.
    constexpr int kRounds = 100;
    std::unique_ptr<DbConnection> desks[2] = {testsupport::ConnectTo(db_), testsupport::ConnectTo(db_)};
    for (auto &d : desks)
        d->Open();
    int written = 0, refused = 0, other = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Closes the loan left by the round before. Without this the copy would still be on an
        // open loan and neither desk could lend it.
        Sql("UPDATE LOAN SET RETURNDATE = '2024-03-20' WHERE ITEM_ID = 400 AND RETURNDATE IS NULL");
        Sql("UPDATE ITEMS SET LOANED = '' WHERE ID = 400");
        LoanWriteOutcome outcomes[2];
        // Starting a thread takes time, so both wait here until the other is ready; otherwise the
        // first could finish before the second began.
        std::latch start(2);
        std::thread threads[2];
        // The lambda takes d by value because the loop goes on changing it. Each thread writes its
        // own slot of outcomes, so no lock is needed, and the slots are read only after both
        // joins.
        for (int d = 0; d < 2; ++d)
            threads[d] = std::thread([&, d] {
                CheckOutBatch batch;
                batch.copies << Copy("400", "40");
                start.arrive_and_wait();
                outcomes[d] = WriteCheckOut(*desks[d], batch);
            });
        for (auto &t : threads)
            t.join();
        // The losing desk expects "" but finds "Y", which is NotMarked. AlreadyLoaned or a bare
        // lock error would be counted in other and fail the test.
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
    // 100 rounds with two desks give 200 outcomes: 100 written, 100 refused and none left over.
    EXPECT_EQ(written, kRounds);
    EXPECT_EQ(refused, kRounds);
    EXPECT_EQ(other, 0);
}


TEST_F(LoanWriterTest, ACopyOnAnOpenLoanIsRefusedWithItsBorrowerWhateverItsFlagSays)
{
    // Copy 200 is out to Anna (1); its flag as the desk read it, agreeing or not.
    for (const char *flag : {"Y", "", "N"}) {
        SCOPED_TRACE(flag);
        // The row gets the same flag the batch expects, so the flag check agrees in each pass and
        // the open loan alone is left to refuse the copy.
        Sql("UPDATE ITEMS SET LOANED = ? WHERE ID = 200", {QString(flag)});
        const int before = Value("SELECT COUNT(*) FROM LOAN").toInt();
        CheckOutBatch batch;
        batch.copies << Copy("200", "20", flag);
        const LoanWriteOutcome out = WriteCheckOut(*own_, batch);
        EXPECT_EQ(out.Result, LoanWriteResult::AlreadyLoaned);
        EXPECT_EQ(out.CopyId, "200");
        EXPECT_EQ(out.Borrower, "1");
        EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN").toInt(), before);
        // A refused check-out must not set the flag right either: it stays as it was, even where
        // it disagrees with the open loan.
        EXPECT_EQ(Flag("200"), flag);
    }
}

// Two desks on connections of their own: the one that read the copy free before the other lent
// it, and the one that read it again and would lend it anyway, are both refused with the first
// desk's borrower.
TEST_F(LoanWriterTest, TheSecondDeskIsRefusedWithTheFirstDesksBorrower)
{
    std::unique_ptr<DbConnection> desks[2] = {testsupport::ConnectTo(db_), testsupport::ConnectTo(db_)};
    for (auto &d : desks)
        d->Open();
    // Read while the copy is still free, so this is empty; readAgain below is "Y".
    const QString readBefore = desks[1]->QueryValue("SELECT LOANED FROM ITEMS WHERE ID = 400").toString();
    CheckOutBatch first;
    first.copies << Copy("400", "40", readBefore);
    ASSERT_EQ(WriteCheckOut(*desks[0], first).Result, LoanWriteResult::Written);

    const QString readAgain = desks[1]->QueryValue("SELECT LOANED FROM ITEMS WHERE ID = 400").toString();
    for (const QString &read : {readBefore, readAgain}) {
        CheckOutBatch second;
        second.copies << Copy("400", "40", read);
        // Index 2 is BOR_IDNO in the list that Copy() builds. With another borrower than the first
        // desk's, the "4" expected below can come only from the loan already stored.
        second.copies[0].loanColumns[2].second = "1"; // for Anna
        const LoanWriteOutcome out = WriteCheckOut(*desks[1], second);
        // The stale "" fails against the stored "Y" and gives NotMarked. The fresh "Y" passes the
        // flag check and is then stopped by the open loan, which gives AlreadyLoaned.
        EXPECT_EQ(out.Result, read.isEmpty() ? LoanWriteResult::NotMarked : LoanWriteResult::AlreadyLoaned);
        EXPECT_EQ(out.Borrower, "4");
    }
    EXPECT_EQ(OpenLoans("400"), 1);
    EXPECT_EQ(Value("SELECT BOR_IDNO FROM LOAN WHERE ITEM_ID = 400").toInt(), 4);
}

// ---- two processes -----------------------------------------------------------------------------

// Lends args[2] copies from args[1] on to borrower args[0], each with its flag as just read, as a
// desk does after asking. With a file named in args[3], it reports 0 once connected and starts
// when that file exists, which a test makes when two children are connected, so that both run
// together. A refusal must name the other child's borrower, args[4].
VESTAREL_CHILD_WRITE(LendCopies)
{
    auto conn = testsupport::ConnectTo(ctx.database);
    conn->Open();
    // value() gives an empty string for an argument that was not passed, so the start file and the
    // other borrower may be left out.
    const QString borrower = ctx.args.value(0), other = ctx.args.value(4);
    const int first = ctx.args.value(1).toInt(), count = ctx.args.value(2).toInt();
    const QString start = ctx.args.value(3);
    // With no start file the loop is skipped. Otherwise it looks for the file about once a
    // millisecond, so the two children start close together.
    for (int waited = 0; !start.isEmpty() && !QFile::exists(start); ++waited) {
        // True on the first pass, so the parent hears at once that the child is connected, and
        // then again about every 100 ms.
        if (waited % 100 == 0)
            ctx.Report(0); // where a test that failed meanwhile stops it
        QThread::msleep(1);
    }
    for (int i = 0; i < count; ++i) {
        const QString copy = QString::number(first + i);
        // The other child may lend the copy between this read and the write below, which ends as
        // NotMarked. If it did so before the read, the flag is "Y" and the open loan refuses:
        // AlreadyLoaned.
        const QString read = conn->QueryValue("SELECT LOANED FROM ITEMS WHERE ID = ?", {copy}).toString();
        CheckOutBatch batch;
        LoanCopy c;
        c.copyId = copy;
        c.expectedLoaned = read;
        c.loanColumns = {{"ITEM_ID", copy}, {"ITEM_IDNO", "20"}, {"BOR_IDNO", borrower}, {"LOANDATE", QDate(2024, 3, 20)}};
        batch.copies << c;
        const LoanWriteOutcome out = WriteCheckOut(*conn, batch);
        // Both refusals are a normal end of the race. Anything else ends the child with an error,
        // which the parent shows through Errors().
        const bool refused = out.Result == LoanWriteResult::NotMarked || out.Result == LoanWriteResult::AlreadyLoaned;
        if (out.Result != LoanWriteResult::Written && !refused)
            throw DbError(out.Message());
        if (refused && out.Borrower != other)
            throw DbError("copy " + copy + " refused naming '" + out.Borrower + "'");
        // Counts the copies dealt with, whether lent or refused.
        ctx.Report(i + 1);
    }
}

// Two workstations, two processes, racing through the loan writer for the same copies, on the
// embedded engine and through the Firebird server: every copy ends with exactly one open loan.
class TwoProcessLoanTest : public testsupport::SampleLibraryTest, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr int kCopies = 150;
    void SetUp() override
    {
        // The parameter is true for the server run. A server that does not answer fails the test
        // rather than skipping it.
        if (GetParam()) {
            ASSERT_TRUE(testsupport::FirebirdServerListening()) << testsupport::FirebirdServerError().toStdString();
        }
        SampleLibraryTest::SetUp();
        // A fatal assertion in the base SetUp() leaves only that function, so this one has to
        // check before it uses the database.
        if (HasFatalFailure())
            return;
        {
            // The inner block makes the statement and the transaction end before the connection is
            // closed below.
            TransactionScope tx(*own_);
            auto item = own_->Prepare("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (?, 20, ?, '')");
            // Gives copies 20000 to 20149 with barcodes R0 to R149, all free, clear of the
            // sample's own keys.
            for (int i = 0; i < kCopies; ++i)
                item->Execute({20000 + i, QString("R%1").arg(i)});
            tx.Commit();
        }
        // The file is copied below as it stands on disk, so this process lets go of it first.
        own_->Close();
        dm_->CloseAllConnections();
        location = db_;
        if (GetParam()) {
            // The server runs as its own user: the copy it opens must be open to it.
            const QString file = server.Path() + "db.fdb";
            ASSERT_TRUE(QFile::copy(db_, file));
            QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                       QFile::ReadOther | QFile::WriteOther);
            location = testsupport::ServerLocation(file);
        }
    }
    // Used in both runs: it holds the server's copy of the database, and the file that starts the
    // children also goes there.
    testsupport::ServerFolder server;
    // Where the children and the final check connect: the plain path for the embedded engine, the
    // server's address for the copy otherwise. After SetUp() a test must use this and not db_,
    // which the server run leaves untouched.
    QString location;
};

TEST_P(TwoProcessLoanTest, EveryCopyRacedForEndsWithOneOpenLoan)
{
    const QString start = server.Path() + "start";
    const QString first = "20000", count = QString::number(kCopies);
    // The last argument mirrors the other child's first: Anna's child lends to 1 and expects
    // refusals to name 4, Dana's the reverse.
    testsupport::ChildWrite anna("LendCopies", location, {"1", first, count, start, "4"});
    testsupport::ChildWrite dana("LendCopies", location, {"4", first, count, start, "1"});
    anna.Start();
    dana.Start();
    // Both must have reported before the file is made, or one child could be through many copies
    // while the other was still connecting.
    ASSERT_TRUE(anna.WaitForProgress(0)) << anna.Errors().toStdString();
    ASSERT_TRUE(dana.WaitForProgress(0)) << dana.Errors().toStdString();
    // The file stays empty: its existence is the signal.
    QFile go(start);
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    ASSERT_TRUE(anna.WaitForEnd()) << anna.Errors().toStdString();
    ASSERT_TRUE(dana.WaitForEnd()) << dana.Errors().toStdString();

    auto check = testsupport::ConnectTo(location);
    check->Open();
    // Counts the open loans for each raced copy in one query; the sample's own items have keys
    // below 20000 and stay out.
    const auto rows = check->QueryRows("SELECT I.ID, I.LOANED, (SELECT COUNT(*) FROM LOAN L WHERE L.ITEM_ID = I.ID "
                                       "AND L.RETURNDATE IS NULL) FROM ITEMS I WHERE I.ID >= 20000");
    ASSERT_EQ(rows.size(), kCopies);
    for (const QVariantList &r : rows) {
        // A flag of "Y" alone would not show a double loan, and one open loan alone would not show
        // a lost flag, so both are checked.
        EXPECT_EQ(r[1].toString(), "Y") << "copy " << r[0].toInt();
        EXPECT_EQ(r[2].toInt(), 1) << "copy " << r[0].toInt();
    }
    check->Close();
}

INSTANTIATE_TEST_SUITE_P(EmbeddedAndServer, TwoProcessLoanTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Server" : "Embedded"; });

// ---- check-in ----------------------------------------------------------------------------------

// A quarter a day late, as the sample's options charge.
double QuarterADay(const QDate &due, const QString &)
{
    // daysTo() counts from the due date forwards: due 19 March with today 20 March gives 1 and a
    // fine of -0.25. Due today gives 0, as does an invalid date, and nothing is charged. What a
    // borrower owes is negative.
    const qint64 late = due.daysTo(testsupport::kSampleToday);
    return late > 0 ? -0.25 * double(late) : 0;
}

// A batch for one loan with no kit named, so a kit's clearing has to follow from the loan itself.
// With no barcode given, the fine's note ends after its colon.
ReturnBatch ReturnOf(const QString &loanId, const QString &barcode = {})
{
    ReturnBatch batch;
    batch.date = testsupport::kSampleToday;
    batch.time = "10:00";
    LoanReturn loan;
    loan.loanId = loanId;
    // A function and not an amount: the batch carries no due date, so the writer calls it with the
    // one of the loan it is closing.
    loan.fine = QuarterADay;
    loan.fineNote = "overdue item: " + barcode;
    batch.loans << loan;
    return batch;
}

TEST_F(LoanWriterTest, ALateReturnClosesTheLoanStoresItsFineAndFreesTheCopy)
{
    const ReturnOutcome out = WriteReturn(*own_, ReturnOf("2", "I00200")); // due yesterday
    ASSERT_EQ(out.Result, ReturnResult::Returned) << out.Error.toStdString();
    ASSERT_EQ(out.Loans.size(), 1);
    EXPECT_EQ(out.Loans[0].copyId, "200");
    EXPECT_EQ(out.Loans[0].dueDate, QDate(2024, 3, 19));
    EXPECT_DOUBLE_EQ(out.Loans[0].fine, -0.25);
    const auto loan = Rows("SELECT RETURNDATE, RETURNTIME FROM LOAN WHERE ID = 2");
    EXPECT_EQ(loan[0][0].toDate(), testsupport::kSampleToday);
    EXPECT_EQ(loan[0][1].toString(), "10:00");
    // The newest fine comes first, so older fines of this borrower do not disturb the check.
    const auto fine = Rows("SELECT AMOUNT, WHAT, NOTE, FINEDATE FROM FINES WHERE BOR_IDNO = 1 ORDER BY ID DESC");
    EXPECT_DOUBLE_EQ(fine[0][0].toDouble(), -0.25);
    EXPECT_EQ(fine[0][1].toString(), "fine");
    EXPECT_EQ(fine[0][2].toString(), "overdue item: I00200");
    EXPECT_EQ(fine[0][3].toDate(), testsupport::kSampleToday);
    EXPECT_EQ(Flag("200"), "N");

    // Due today: nothing is charged.
    const int fines = Value("SELECT COUNT(*) FROM FINES").toInt();
    // The fine works out at 0, and then no row at all may be stored, not even one with a zero
    // amount.
    ASSERT_EQ(WriteReturn(*own_, ReturnOf("1", "I00100")).Result, ReturnResult::Returned);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM FINES").toInt(), fines);
    EXPECT_EQ(Flag("100"), "N");
}

// A copy moved to the lost items while out has no row left: its loan is closed all the same, with
// its fine, whether or not the caller checks the flag.
TEST_F(LoanWriterTest, ALoanWhoseCopyIsGoneIsClosedWithItsFine)
{
    Sql("DELETE FROM ITEMS WHERE ID IN (100, 200)");
    // Loan 1 belongs to copy 100 and loan 2 to copy 200, so both settings of checkFlag meet a
    // missing row. With the check on, a missing copy must not be taken for a changed flag.
    for (const auto &[loanId, checkFlag] : {std::pair{"1", true}, std::pair{"2", false}}) {
        SCOPED_TRACE(loanId);
        ReturnBatch batch = ReturnOf(loanId, "I00200");
        batch.loans[0].checkFlag = checkFlag;
        const ReturnOutcome out = WriteReturn(*own_, batch);
        ASSERT_EQ(out.Result, ReturnResult::Returned) << out.Message().toStdString();
        ASSERT_EQ(out.Loans.size(), 1);
        EXPECT_TRUE(out.Loans[0].copyGone);
        EXPECT_TRUE(out.Loans[0].GoneMessage().contains("no longer exists"));
        EXPECT_EQ(Value("SELECT RETURNDATE FROM LOAN WHERE ID = ?", {loanId}).toDate(), testsupport::kSampleToday);
    }
    // Loan 2 was due yesterday: a day's fine.
    EXPECT_EQ(Value("SELECT AMOUNT FROM FINES WHERE NOTE = 'overdue item: I00200'").toDouble(), -0.25);
}

TEST_F(LoanWriterTest, AFineThatCannotBeStoredLeavesTheLoanOpenAndTheCopyOut)
{
    Sql("CREATE EXCEPTION FINE_REFUSED 'fine refused'");
    // Loan 2 is a day late, so its return has to insert a fine and runs into this trigger.
    Sql("CREATE TRIGGER FINES_REFUSE FOR FINES BEFORE INSERT AS BEGIN EXCEPTION FINE_REFUSED; END");
    const ReturnOutcome out = WriteReturn(*own_, ReturnOf("2", "I00200"));
    // A fine that fails has a result of its own, so the desk is told which part went wrong, and
    // the whole return is undone.
    EXPECT_EQ(out.Result, ReturnResult::FineNotSaved);
    EXPECT_TRUE(out.Message().startsWith("ERROR! Fine could not be saved in FINES table.\n"));
    EXPECT_TRUE(out.Message().contains("fine refused")) << out.Message().toStdString();
    EXPECT_EQ(OpenLoans("200"), 1);
    EXPECT_EQ(Flag("200"), "Y");
}

TEST_F(LoanWriterTest, AHandOverTheDatabaseRefusesIsUndoneAloneAndTheReturnStands)
{
    // With no AVAILABLEFROM this reservation is waiting, and the return of copy 200, of item 20,
    // would make it available. That takes an update of RESERVE, which the trigger below refuses.
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS) VALUES (10, 20, 4, '2024-03-15', 5)");
    Sql("CREATE EXCEPTION RESERVE_REFUSED 'reserve refused'");
    Sql("CREATE TRIGGER RESERVE_REFUSE FOR RESERVE BEFORE UPDATE AS BEGIN EXCEPTION RESERVE_REFUSED; END");
    const ReturnOutcome out = WriteReturn(*own_, ReturnOf("2", "I00200"));
    ASSERT_EQ(out.Result, ReturnResult::Returned) << out.Error.toStdString();
    // The outcome must not announce a hand-over that was undone, although a reservation is
    // waiting. Unlike a failed fine, this failure does not take the return with it.
    EXPECT_FALSE(out.Loans[0].handOver.found);
    EXPECT_EQ(OpenLoans("200"), 0);
    EXPECT_EQ(Flag("200"), "N");
    EXPECT_FALSE(Value("SELECT AVAILABLEFROM FROM RESERVE WHERE ID = 10").isValid());
}

TEST_F(LoanWriterTest, TheNextReservationOfAReturnedItemBecomesAvailableForItsDays)
{
    // The older reservation ran out on 9 March, before the sample's today. It has to be deleted,
    // not handed the copy for having come first.
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, DAYS) "
        "VALUES (10, 20, 2, '2024-03-01', '2024-03-02', '2024-03-09', 7)"); // expired
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS) VALUES (11, 20, 4, '2024-03-15', 5)");
    const ReturnOutcome out = WriteReturn(*own_, ReturnOf("2", "I00200"));
    ASSERT_EQ(out.Result, ReturnResult::Returned) << out.Error.toStdString();
    const ReservationHandOver &h = out.Loans[0].handOver;
    EXPECT_TRUE(h.found);
    EXPECT_TRUE(h.activated);
    EXPECT_EQ(h.borrower, "4");
    EXPECT_EQ(h.expiredDeleted, 1);
    EXPECT_FALSE(Value("SELECT 1 FROM RESERVE WHERE ID = 10").isValid());
    const auto row = Rows("SELECT AVAILABLEFROM, RESERVEDUNTIL FROM RESERVE WHERE ID = 11");
    EXPECT_EQ(row[0][0].toDate(), testsupport::kSampleToday);
    // The period runs from the day of the return and takes its length from DAYS: 20 March plus 5
    // days is 25 March.
    EXPECT_EQ(row[0][1].toDate(), testsupport::kSampleToday.addDays(5));
}

TEST_F(LoanWriterTest, AKitIsClearedWhenItsLastMemberComesBackAndNoOtherKitChanges)
{
    // A second kit marked loaned, with no loans behind it. An update of KITS that did not name its
    // kit would clear this one too.
    Sql("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE, LOANED) VALUES (102, 'Other kit', 'K00102', 'Y')");
    const CheckOutBatch out = KitOf({{"400", "40"}, {"401", "41"}, {"402", "42"}});
    ASSERT_EQ(WriteCheckOut(*own_, out).Result, LoanWriteResult::Written);
    const auto loans = Rows("SELECT ID FROM LOAN WHERE KIT_ID = 101 ORDER BY ID");
    ASSERT_EQ(loans.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const ReturnOutcome back = WriteReturn(*own_, ReturnOf(loans[i][0].toString()));
        ASSERT_EQ(back.Result, ReturnResult::Returned) << back.Error.toStdString();
        // After the first return two members are still out, after the second one; the kit's flag
        // changes only with the third.
        EXPECT_EQ(back.Loans[0].kitCleared, i == 2);
        EXPECT_EQ(Value("SELECT COALESCE(LOANED, '') FROM KITS WHERE KIT_ID = 101").toString(), i == 2 ? "N" : "Y");
    }
    EXPECT_EQ(Value("SELECT LOANED FROM KITS WHERE KIT_ID = 102").toString(), "Y");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ITEMS WHERE KIT_ID_LOAN IS NOT NULL").toInt(), 0);
}

TEST_F(LoanWriterTest, AKitReturnedAsAWholeIsOneTransactionWithOneHandOver)
{
    const CheckOutBatch out = KitOf({{"400", "40"}, {"401", "41"}});
    ASSERT_EQ(WriteCheckOut(*own_, out).Result, LoanWriteResult::Written);
    ReturnBatch back;
    back.date = testsupport::kSampleToday;
    back.kitId = "101";
    // The fields are filled by position, so a change in the order of LoanReturn's members changes
    // what this means. The empty braces leave their fields at the defaults, so no fine is worked
    // out here.
    for (const auto &r : Rows("SELECT ID FROM LOAN WHERE KIT_ID = 101"))
        back.loans << LoanReturn{r[0].toString(), "Y", true, {}, {}, false};
    // The second member's flag was changed by someone else: nothing of the kit is returned.
    Sql("UPDATE ITEMS SET LOANED = 'N' WHERE ID = 401");
    EXPECT_EQ(WriteReturn(*own_, back).Result, ReturnResult::NotMarked);
    // The other member's flag still agreed, so this shows that its return was undone as well.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE KIT_ID = 101 AND RETURNDATE IS NULL").toInt(), 2);
    Sql("UPDATE ITEMS SET LOANED = 'Y' WHERE ID = 401");
    // The same batch goes in again once the flag is put right: a refused return leaves nothing
    // that stands in the way of a second try.
    const ReturnOutcome done = WriteReturn(*own_, back);
    ASSERT_EQ(done.Result, ReturnResult::Returned) << done.Error.toStdString();
    // The reservation is for the kit, so the hand-over is reported once on the outcome and not
    // with a single loan.
    EXPECT_TRUE(done.KitHandOver.activated); // Ben's reservation of the kit
    EXPECT_EQ(done.KitHandOver.borrower, "2");
    EXPECT_EQ(Value("SELECT COALESCE(LOANED, '') FROM KITS WHERE KIT_ID = 101").toString(), "N");
    EXPECT_EQ(Value("SELECT AVAILABLEFROM FROM RESERVE WHERE ID = 2").toDate(), testsupport::kSampleToday);
}

TEST_F(LoanWriterTest, AKitMarkedLoanedWithNoMemberOutIsFreedWhenReturned)
{
    Sql("UPDATE KITS SET LOANED = 'Y' WHERE KIT_ID = 101");
    ReturnBatch back;
    back.date = testsupport::kSampleToday;
    back.kitId = "101";
    // The batch has a kit but no loans. An empty list must not end the work early, or the kit
    // would stay marked with nothing left to return.
    ASSERT_EQ(WriteReturn(*own_, back).Result, ReturnResult::Returned);
    EXPECT_EQ(Value("SELECT COALESCE(LOANED, '') FROM KITS WHERE KIT_ID = 101").toString(), "N");
}

// Two desks release the return of one loan together: one returns it, the other is told it is
// gone; never two fines.
TEST_F(LoanWriterTest, TwoDesksReturnOneLoanOnce)
{
    constexpr int kRounds = 30;
    std::unique_ptr<DbConnection> desks[2] = {testsupport::ConnectTo(db_), testsupport::ConnectTo(db_)};
    for (auto &d : desks)
        d->Open();
    int returned = 0, gone = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Opens the same loan again for the next round. Its fines from earlier rounds stay, which
        // is why they are counted afresh each time.
        Sql("UPDATE LOAN SET RETURNDATE = NULL, RETURNTIME = NULL WHERE ID = 2");
        Sql("UPDATE ITEMS SET LOANED = 'Y' WHERE ID = 200");
        const int fines = Value("SELECT COUNT(*) FROM FINES").toInt();
        ReturnOutcome outcomes[2];
        std::latch start(2);
        std::thread threads[2];
        for (int d = 0; d < 2; ++d)
            threads[d] = std::thread([&, d] {
                const ReturnBatch batch = ReturnOf("2", "I00200");
                start.arrive_and_wait();
                outcomes[d] = WriteReturn(*desks[d], batch);
            });
        for (auto &t : threads)
            t.join();
        for (const ReturnOutcome &o : outcomes) {
            // A comparison adds 1 or 0. With 60 outcomes in all and 30 expected of each kind, no
            // third result can slip through.
            returned += o.Result == ReturnResult::Returned;
            gone += o.Result == ReturnResult::LoanNotFound;
        }
        // Loan 2 is a day late, so the desk that returns it stores one fine; a second would mean
        // both had charged.
        ASSERT_EQ(Value("SELECT COUNT(*) FROM FINES").toInt(), fines + 1) << "round " << round;
    }
    EXPECT_EQ(returned, kRounds);
    EXPECT_EQ(gone, kRounds);
    ReturnOutcome notFound;
    notFound.Result = ReturnResult::LoanNotFound;
    EXPECT_EQ(notFound.Message("Drill"), "ERROR! Item: Drill not found in LOAN database.");
}

// Two desks return the last two members of one kit at once: the kit is cleared every time.
TEST_F(LoanWriterTest, TwoDesksReturningTheLastMembersOfAKitNeverBothMissTheClear)
{
    constexpr int kRounds = 20;
    std::unique_ptr<DbConnection> desks[2] = {testsupport::ConnectTo(db_), testsupport::ConnectTo(db_)};
    for (auto &d : desks)
        d->Open();
    for (int round = 0; round < kRounds; ++round) {
        Sql("UPDATE LOAN SET RETURNDATE = '2024-03-20' WHERE KIT_ID = 101 AND RETURNDATE IS NULL");
        Sql("UPDATE ITEMS SET LOANED = '', KIT_ID_LOAN = NULL WHERE KIT_ID = 101");
        const CheckOutBatch out = KitOf({{"400", "40"}, {"401", "41"}});
        ASSERT_EQ(WriteCheckOut(*own_, out).Result, LoanWriteResult::Written);
        // Earlier rounds leave closed loans with the same kit key, so only the open ones are the
        // two to return.
        const auto loans = Rows("SELECT ID FROM LOAN WHERE KIT_ID = 101 AND RETURNDATE IS NULL ORDER BY ID");
        ASSERT_EQ(loans.size(), 2);
        ReturnOutcome outcomes[2];
        std::latch start(2);
        std::thread threads[2];
        for (int d = 0; d < 2; ++d)
            threads[d] = std::thread([&, d] {
                // The desks close different loans, so they do not meet on a LOAN row. The danger
                // is that each still sees the other's member as out and leaves the kit's flag
                // alone; the "N" checked below shows that one of them cleared it.
                const ReturnBatch batch = ReturnOf(loans[d][0].toString());
                start.arrive_and_wait();
                outcomes[d] = WriteReturn(*desks[d], batch);
            });
        for (auto &t : threads)
            t.join();
        for (const ReturnOutcome &o : outcomes)
            ASSERT_EQ(o.Result, ReturnResult::Returned) << o.Error.toStdString();
        ASSERT_EQ(Value("SELECT COALESCE(LOANED, '') FROM KITS WHERE KIT_ID = 101").toString(), "N")
            << "round " << round;
    }
}

// ---- renewal -----------------------------------------------------------------------------------

TEST_F(LoanWriterTest, ARenewalExtendsOpenLoansAndLeavesOutOnesReturnedMeanwhile)
{
    // Loan 4 was returned earlier, so its key comes back and its due date stays at 16 January,
    // while the loans before and after it in the list are extended.
    const QStringList notOpen =
        ExtendLoans(*own_, "DUEDATE", "RETURNDATE",
                    {{"1", QDate(2024, 3, 27)}, {"4", QDate(2024, 1, 23)}, {"2", QDate(2024, 3, 26)}});
    EXPECT_EQ(notOpen, QStringList{"4"});
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 1").toDate(), QDate(2024, 3, 27));
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 2").toDate(), QDate(2024, 3, 26));
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 4").toDate(), QDate(2024, 1, 16));
    // A renewal changes the due date and leaves the due time as it was.
    EXPECT_EQ(Value("SELECT DUETIME FROM LOAN WHERE ID = 1").toString(), "17:00");

    Sql("CREATE EXCEPTION LOAN_REFUSED 'loan refused'");
    // Refuses loan 3 alone, so loan 1 is updated first and must be undone: it keeps 27 March from
    // the renewal above, not 1 April.
    Sql("CREATE TRIGGER LOAN_REFUSE FOR LOAN BEFORE UPDATE AS BEGIN IF (NEW.ID = 3) THEN EXCEPTION LOAN_REFUSED; END");
    EXPECT_THROW(ExtendLoans(*own_, "DUEDATE", "RETURNDATE", {{"1", QDate(2024, 4, 1)}, {"3", QDate(2024, 4, 1)}}),
                 DbError);
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 1").toDate(), QDate(2024, 3, 27));
}

// ---- a return killed midway --------------------------------------------------------------------

// Returns every open loan of borrower 4 loan by loan, as "Return All" does. It reports how many
// it has returned from inside the next return's transaction, after that loan's row is closed and
// before its fine and its copy's flag: the kill lands in the middle of a return.
VESTAREL_CHILD_WRITE(ReturnAllLoans)
{
    auto conn = testsupport::ConnectTo(ctx.database);
    // The list is read in full before the first return, so closing loans does not change what the
    // loop goes through.
    const auto loans = conn->QueryRows("SELECT ID, I_BARCODE FROM LOAN WHERE BOR_IDNO = 4 AND RETURNDATE IS NULL ORDER BY ID");
    qint64 returned = 0;
    for (const QVariantList &loan : loans) {
        ReturnBatch batch = ReturnOf(loan[0].toString(), loan[1].toString());
        // The count is captured by value, so the return of loan n + 1 reports n, the number
        // finished before it. A report of 250 therefore comes from within the 251st transaction.
        batch.loans[0].fine = [&ctx, returned](const QDate &due, const QString &time) {
            ctx.Report(returned);
            return QuarterADay(due, time);
        };
        const ReturnOutcome out = WriteReturn(*conn, batch);
        if (out.Result != ReturnResult::Returned)
            throw DbError(out.Message());
        ++returned;
    }
}

TEST_F(LoanWriterTest, AReturnAllKilledMidwayLeavesEveryLoanWhole)
{
    constexpr int kLoans = 500;
    {
        TransactionScope tx(*own_);
        auto item = own_->Prepare("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (?, 20, ?, 'Y')");
        auto loan = own_->Prepare("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE, LOANDATE, DUEDATE) "
                                  "VALUES (?, 4, ?, 20, ?, '2024-03-01', '2024-03-15')");
        for (int i = 0; i < kLoans; ++i) {
            // Padded to five digits, X00000 to X00499. The barcode goes into the fine's note, and
            // that is how the query below ties a fine to its loan.
            const QString barcode = QString("X%1").arg(i, 5, 10, QChar('0'));
            item->Execute({10000 + i, barcode});
            // The loan takes the same key as its copy. Due on 15 March it is five days late, so
            // each return has a fine of -1.25 to store.
            loan->Execute({10000 + i, 10000 + i, barcode});
        }
        tx.Commit();
    }
    own_->Close();
    testsupport::ChildWrite child("ReturnAllLoans", db_);
    child.Start();
    // Half the loans leave room on both sides: some returns are finished, and many are still to
    // come when the child is killed.
    ASSERT_TRUE(child.WaitForProgress(kLoans / 2)) << child.Errors().toStdString();
    child.Kill();
    // Had the child reached the end before the kill, the test would have shown nothing about an
    // interrupted return.
    EXPECT_LT(child.Progress(), kLoans);

    int returned = 0;
    const auto rows = Rows("SELECT L.RETURNDATE, I.LOANED, (SELECT COUNT(*) FROM FINES F WHERE F.NOTE = 'overdue item: ' || L.I_BARCODE) "
                           "FROM LOAN L JOIN ITEMS I ON I.ID = L.ITEM_ID WHERE L.BOR_IDNO = 4");
    // The join would drop a loan whose copy was missing, so the full count also shows that no row
    // was lost.
    ASSERT_EQ(rows.size(), kLoans);
    for (const QVariantList &r : rows) {
        const bool closed = r[0].isValid();
        returned += closed;
        // Whole means one of two states: closed with flag "N" and one fine, or open with flag "Y"
        // and none. The return that the kill interrupted must be in the second.
        EXPECT_EQ(r[1].toString(), closed ? "N" : "Y");
        EXPECT_EQ(r[2].toInt(), closed ? 1 : 0);
    }
    // The reported count covers finished returns, so at least 250 must have survived the kill.
    EXPECT_GE(returned, kLoans / 2);
    EXPECT_LT(returned, kLoans);
}

} // namespace
