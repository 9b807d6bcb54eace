// The service steps apart from the desk: the next service date by each schedule type as one
// table, the copy's fields and the history row of a service check-in, and a history row the
// database refuses undoing the whole return.
#include <gtest/gtest.h>

#include "circulation/model/loanwriter.h"
#include "circulation/model/servicewriter.h"
#include "support/sample_library.h"

namespace {

struct NextCase {
    const char *name;
    int type;
    const char *value;
    // The order matters, as the table fills the dates by position; {} gives a null QDate, which
    // stands for a date not set or, in expected, for no next date.
    QDate start, next, last, today, expected;
};

// Type 1 counts days from the last service: 1 March plus 30 gives 31 March. If that day has
// already passed, as on 5 April, the result is tomorrow, 6 April; without a last service the count
// starts today, 10 March to 9 April. Unreadable days give a null date even when a next date was
// stored.
TEST(SetNextServiceDateTest, EachScheduleType)
{
    // Type 2 holds weekday digits with Sunday as 1, so 26 means Monday and Friday. From Friday the
    // 22nd the next hit is Monday the 25th, not the same day; with a last service on the 25th the
    // search goes on to Friday the 29th.
    const QDate friday(2024, 3, 22);
    ASSERT_EQ(friday.dayOfWeek(), 5);
    // Types 3 and 4 keep a next date that is still far off: 29 February is 40 days after 20
    // January and stays, while 25 January is 5 days off and moves to 1 February. Type 4 adds
    // months to the next date, or to the start if there is none, and stops at the month's end, so
    // 31 January gives 29 February in a leap year. Unreadable months, type 0 and an unknown type
    // leave the next date as it was.
    const NextCase cases[] = {
        {"30 days, on time", 1, "30", {}, {}, {2024, 3, 1}, {2024, 3, 10}, {2024, 3, 31}},
        {"30 days, late", 1, "30", {}, {}, {2024, 3, 1}, {2024, 4, 5}, {2024, 4, 6}},
        {"30 days, no last service", 1, "30", {}, {}, {}, {2024, 3, 10}, {2024, 4, 9}},
        {"days unreadable", 1, "x", {}, {2024, 5, 1}, {2024, 3, 1}, {2024, 3, 10}, {}},
        {"weekdays Monday and Friday, on a Friday", 2, "26", {}, {}, {}, friday, {2024, 3, 25}},
        {"weekdays, last service ahead", 2, "26", {}, {}, {2024, 3, 25}, friday, {2024, 3, 29}},
        {"weekdays unreadable", 2, "x9", {}, {2024, 5, 1}, {}, friday, {}},
        {"month days, no next", 3, "1;15", {}, {}, {}, {2024, 1, 20}, {2024, 2, 1}},
        {"month days, next 40 days away", 3, "1;15", {}, {2024, 2, 29}, {}, {2024, 1, 20}, {2024, 2, 29}},
        {"month days, next due in 5 days", 3, "1;15", {}, {2024, 1, 25}, {}, {2024, 1, 20}, {2024, 2, 1}},
        {"month days unreadable", 3, "a;40", {}, {}, {}, {2024, 1, 20}, {}},
        {"3 months", 4, "3", {}, {2024, 11, 15}, {}, {2024, 11, 1}, {2025, 2, 15}},
        {"3 months, next far away", 4, "3", {}, {2025, 1, 15}, {}, {2024, 11, 1}, {2025, 1, 15}},
        {"31 January + 1 month", 4, "1", {}, {2024, 1, 31}, {}, {2024, 1, 20}, {2024, 2, 29}},
        {"months from the start", 4, "12", {2024, 1, 10}, {}, {}, {2024, 1, 20}, {2025, 1, 10}},
        {"months, neither next nor start", 4, "3", {}, {}, {}, {2024, 1, 20}, {}},
        {"months unreadable", 4, "x", {}, {2024, 1, 31}, {}, {2024, 1, 20}, {2024, 1, 31}},
        {"no schedule", 0, "3", {}, {2024, 6, 1}, {}, {2024, 1, 20}, {2024, 6, 1}},
        {"unknown type", 9, "3", {}, {2024, 6, 1}, {}, {2024, 1, 20}, {2024, 6, 1}},
    };
    for (const NextCase &c : cases)
        EXPECT_EQ(SetNextServiceDate(c.type, c.value, c.start, c.next, c.last, c.today), c.expected) << c.name;
}

// Puts a copy into calibration and prepares its check-in; the tests then pass the batch to
// WriteReturn and compare the rows it leaves behind.
class ServiceWriterTest : public testsupport::SampleLibraryTest {
protected:
    // Carl (technician 3) has copy 400 out for calibration since 1 March, every 30 days.
    QString LendForCalibration()
    {
        Sql("UPDATE ITEMS SET LOANED = 'Y', MAINT_CAL = 'C', CAL_LAST = '2024-03-01', CAL_TYPE = 1, CAL_DAY = '30' "
            "WHERE ID = 400");
        Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE, LOANDATE, LOANTIME, DUEDATE, MAINT_CAL) "
            "VALUES (90, 3, 400, 40, 'I00400', '2024-03-01', '09:30', '2024-03-15', 'C')");
        return "90";
    }
    ReturnBatch Return(const QString &loanId, const ServiceEntry &entry, const QDate &today)
    {
        ReturnBatch batch;
        batch.date = today;
        batch.time = "10:15";
        LoanReturn loan;
        loan.loanId = loanId;
        batch.loans << loan;
        // Captured by value, since the function runs only after Return has ended. It writes
        // through the connection it is handed, so the service writes stand or fall together with
        // the loan's return.
        batch.extraWrites = [entry, today](DbConnection &c, const ReturnedLoan &l) {
            ServiceSubject s;
            s.copyId = l.copyId;
            s.idno = l.itemIdno;
            s.title = "Torque wrench";
            s.barcode = l.barcode;
            s.technicianIdno = "3";
            s.technicianName = "Carl Dunn";
            s.technicianBarcode = "T00001";
            s.dateOut = l.loanDate;
            s.timeOut = l.loanTime;
            s.in = QDateTime(today, QTime(10, 15));
            ServiceResult r;
            r.calibration = true;
            r.failed = entry.failed;
            r.result = entry.result;
            r.certLink = entry.certLink;
            r.history = ServiceHistoryRow(s, entry, true, [](const QString &n) { return n; });
            WriteServiceIn(c, ServiceItemColumns::Of(true), l.copyId, r, today);
        };
        return batch;
    }
};

TEST_F(ServiceWriterTest, ACalibrationCheckInStoresTheResultTheNextDateAndTheHistoryRow)
{
    const QString loan = LendForCalibration();
    ServiceEntry entry;
    entry.failed = true;
    entry.result = "Drift 4%";
    entry.status = "FAILED";
    entry.cost = "120";
    entry.certNo = "C-77";
    entry.certLink = "/certs/c77.pdf";
    // The array counts from 0, the columns from 1, so entry 5 comes out in TEXT6.
    entry.text[5] = "six";
    const ReturnOutcome out = WriteReturn(*own_, Return(loan, entry, {2024, 3, 10}));
    ASSERT_EQ(out.Result, ReturnResult::Returned) << out.Error.toStdString();
    const auto item = Rows("SELECT LOANED, MAINT_CAL, FAILED, RESULT, CAL_NEXT, CERTIFICATELINK FROM ITEMS WHERE ID = 400");
    EXPECT_EQ(item[0][0].toString(), "N");
    EXPECT_FALSE(item[0][1].isValid());
    EXPECT_EQ(item[0][2].toString(), "Y");
    EXPECT_EQ(item[0][3].toString(), "Drift 4%");
    // Thirty days from the old CAL_LAST of 1 March; counting from the check-in on 10 March would
    // give 9 April.
    EXPECT_EQ(item[0][4].toDate(), QDate(2024, 3, 31));
    EXPECT_EQ(item[0][5].toString(), "/certs/c77.pdf");
    const auto h = Rows("SELECT MAIN_CAL_ID, INVENTORY_IDNO, ITEM_ID, TECHNICIAN_IDNO, MAINT_TYPE, FAILED, COST, DATE_OUT, "
                        "TIME_OUT, DATE_IN, TIME_IN, CERTIFICATENO, TEXT6, USER1, INVENTORY_NAME FROM MAIN_CAL");
    ASSERT_EQ(h.size(), 1);
    EXPECT_GT(h[0][0].toInt(), 0);
    EXPECT_EQ(h[0][1].toInt(), 40);
    EXPECT_EQ(h[0][2].toInt(), 400);
    EXPECT_EQ(h[0][3].toInt(), 3);
    EXPECT_EQ(h[0][4].toString(), "CALIBRATION");
    EXPECT_EQ(h[0][5].toString(), "Y");
    EXPECT_DOUBLE_EQ(h[0][6].toDouble(), 120);
    EXPECT_EQ(h[0][7].toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(h[0][8].toString(), "09:30");
    EXPECT_EQ(h[0][9].toDate(), QDate(2024, 3, 10));
    EXPECT_EQ(h[0][10].toString(), "10:15");
    EXPECT_EQ(h[0][11].toString(), "C-77");
    EXPECT_EQ(h[0][12].toString(), "six");
    // The status text goes to USER1, while the FAILED column holds Y from the flag.
    EXPECT_EQ(h[0][13].toString(), "FAILED");
    EXPECT_EQ(h[0][14].toString(), "Torque wrench");
}

TEST_F(ServiceWriterTest, AHistoryRowTheDatabaseRefusesLeavesLoanAndCopyAsTheyWere)
{
    const QString loan = LendForCalibration();
    Sql("CREATE EXCEPTION MAIN_CAL_REFUSED 'history refused'");
    // The trigger rejects every insert into MAIN_CAL, so the failure comes from the history row
    // and not from the loan or copy statements.
    Sql("CREATE TRIGGER MAIN_CAL_REFUSE FOR MAIN_CAL BEFORE INSERT AS BEGIN EXCEPTION MAIN_CAL_REFUSED; END");
    ServiceEntry entry;
    entry.failed = true;
    const ReturnOutcome out = WriteReturn(*own_, Return(loan, entry, {2024, 3, 10}));
    EXPECT_EQ(out.Result, ReturnResult::Failed);
    EXPECT_TRUE(out.Error.contains("history refused")) << out.Error.toStdString();
    EXPECT_FALSE(Value("SELECT RETURNDATE FROM LOAN WHERE ID = 90").isValid());
    // These columns change in a successful check-in; LOANED and MAINT_CAL must still hold what
    // LendForCalibration wrote, and FAILED and CAL_NEXT must still be null.
    const auto item = Rows("SELECT LOANED, MAINT_CAL, FAILED, CAL_NEXT FROM ITEMS WHERE ID = 400");
    EXPECT_EQ(item[0][0].toString(), "Y");
    EXPECT_EQ(item[0][1].toString(), "C");
    EXPECT_FALSE(item[0][2].isValid());
    EXPECT_FALSE(item[0][3].isValid());
}

} // namespace
