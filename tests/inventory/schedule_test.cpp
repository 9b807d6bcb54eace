// A copy's maintenance and calibration schedules: the next-date rule over a fixed today, the
// schedule written copy by copy (a refused copy counted, the others written) and the next date
// set or cleared by hand, all or nothing.
#include <QDate>
#include <gtest/gtest.h>

#include "core/values/clock.h"
#include "inventory/model/schedulerule.h"
#include "inventory/model/schedulewrites.h"
#include "support/table_window_db.h"

namespace {

// Wednesday 12 March 2025.
const QDate kToday(2025, 3, 12);

// One row of the rule table. The dates left as {} are null QDates, meaning no start date, never
// serviced or no next date expected.
struct RuleCase {
    const char *what;
    int type;
    const char *day;
    QDate start, last;
    QDate next;        // expected; null: none
    // A 0 here also makes the test expect an empty day text, whatever text the case passes in.
    int storedType;    // expected X_TYPE (0: NULL)
    // True just in the month-interval cases of type 4. In the others the returned start must be
    // null, even when the case passes one in.
    bool startKept;    // X_DATE = start
};

// Needs no database and no fixed clock, because the rule takes today as an argument.
class ScheduleRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ScheduleRuleTest, GivesTheNextDate)
{
    const RuleCase &c = GetParam();
    const TScheduleColumns r = ScheduleNextDate(c.type, QString::fromUtf8(c.day), c.start, c.last, kToday);
    EXPECT_EQ(r.Next, c.next) << c.what;
    EXPECT_EQ(r.Type, c.storedType) << c.what;
    // QString compares a null and an empty text as equal, so the check doesn't tell the two apart.
    EXPECT_EQ(r.Day, c.storedType ? QString::fromUtf8(c.day) : QString()) << c.what;
    EXPECT_EQ(r.Start, c.startKept ? c.start : QDate()) << c.what;
}

// The types count from different points. Type 1 adds days to the last date but never lands before
// today: 2 March + 7 is 9 March, so 12 March is expected. Type 2 gives a listed weekday after
// today, or after a last date that is later still. Type 3 gives the first listed day after the
// last date, even in the past, and skips months without that day. Type 4 gives the start while it
// lies ahead, otherwise the start plus the interval once, cut to the month's end: 31 January + 1
// month is 28 February.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleRuleTest,
    ::testing::Values(
        RuleCase{"daily 7, last ten days ago: today", 1, "7", {}, kToday.addDays(-10), kToday, 1, false},
        RuleCase{"daily 7, never serviced: today + 7", 1, "7", {}, {}, kToday.addDays(7), 1, false},
        RuleCase{"daily 7, last yesterday", 1, "7", {}, kToday.addDays(-1), kToday.addDays(6), 1, false},
        RuleCase{"daily 0: none", 1, "0", {}, {}, {}, 1, false},
        RuleCase{"daily x: none, text kept", 1, "x", {}, {}, {}, 1, false},
        RuleCase{"weekly Monday from a Wednesday next week", 2, "2;", {}, QDate(2025, 3, 19), QDate(2025, 3, 24), 2,
                 false},
        RuleCase{"weekly Monday from a month ago: after today", 2, "2;", {}, QDate(2025, 2, 12), QDate(2025, 3, 17),
                 2, false},
        RuleCase{"weekly Wednesday from today: a week on", 2, "4;", {}, {}, QDate(2025, 3, 19), 2, false},
        RuleCase{"weekly Sunday and Saturday", 2, "1;7;", {}, {}, QDate(2025, 3, 15), 2, false},
        RuleCase{"weekly without a day: none", 2, "", {}, {}, {}, 2, false},
        RuleCase{"monthly 1;14;30 from 20 January", 3, "1;14;30", {}, QDate(2025, 1, 20), QDate(2025, 1, 30), 3,
                 false},
        RuleCase{"monthly 1;14;30 from 30 January", 3, "1;14;30", {}, QDate(2025, 1, 30), QDate(2025, 2, 1), 3,
                 false},
        RuleCase{"monthly 30 passes over February", 3, "30", {}, QDate(2025, 2, 20), QDate(2025, 3, 30), 3, false},
        RuleCase{"monthly 1;14;30 from 20 February of a common year", 3, "1;14;30", {}, QDate(2025, 2, 20),
                 QDate(2025, 3, 1), 3, false},
        RuleCase{"monthly 45;0: none", 3, "45;0", {}, {}, {}, 3, false},
        RuleCase{"monthly, last a year ago: stays in the past", 3, "1;14;30", {}, QDate(2024, 3, 12),
                 QDate(2024, 3, 14), 3, false},
        RuleCase{"monthly, never serviced: from today", 3, "14", {}, {}, QDate(2025, 3, 14), 3, false},
        RuleCase{"yearly 12, start next month: the start", 4, "12", QDate(2025, 4, 10), {}, QDate(2025, 4, 10), 4,
                 true},
        RuleCase{"yearly 12, start last month: start + 12 months", 4, "12", QDate(2025, 2, 10), {},
                 QDate(2026, 2, 10), 4, true},
        RuleCase{"3 months from 15 November", 4, "3", QDate(2024, 11, 15), {}, QDate(2025, 2, 15), 4, true},
        RuleCase{"31 January + 1 month: end of February", 4, "1", QDate(2025, 1, 31), {}, QDate(2025, 2, 28), 4,
                 true},
        RuleCase{"yearly without a start date: none", 4, "12", {}, {}, {}, 4, false},
        RuleCase{"no schedule empties all four", 0, "7", QDate(2025, 1, 1), kToday, {}, 0, false},
        RuleCase{"an unknown type reads as none", 9, "7", {}, {}, {}, 0, false}));

// The weekly day text uses the same numbers: "2;" is Monday and "1;7;" is Sunday and Saturday.
// Qt's own dayOfWeek runs from Monday 1 to Sunday 7, so the two must not be mixed.
TEST(ScheduleWeekday, CountsFromSunday)
{
    EXPECT_EQ(ScheduleWeekday(QDate(2025, 3, 16)), 1); // Sunday
    EXPECT_EQ(ScheduleWeekday(QDate(2025, 3, 17)), 2); // Monday
    EXPECT_EQ(ScheduleWeekday(QDate(2025, 3, 22)), 7); // Saturday
}

// Runs the writes against a real database and reads the rows back, so that the stored columns are
// checked as well as the reported counts.
class ScheduleWritesTest : public testsupport::TableWindowDbTest {
protected:
    void SetUp() override
    {
        TableWindowDbTest::SetUp();
        // The write functions take no date for today, so the clock is pinned to the day the rule
        // cases use. Without it the expected dates would hold on one day only.
        Clock::SetFixedNow(QDateTime(kToday, QTime(9, 0)));
        // Record 1 owns copies 11 and 12, record 2 owns copy 21. The old next dates of 1 January
        // 2025 match no date the tests write, so a column left alone can be told from one
        // rewritten. Copy 12 starts without maintenance dates, which makes it the copy never
        // serviced.
        for (const char *sql : {
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Drill')",
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (2, 'Saw')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, MAINT_LAST, MAINT_NEXT) VALUES (11, 1, 'B11', '2025-03-02', "
                 "'2025-01-01')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, CAL_NEXT) VALUES (12, 1, 'B12', '2025-01-01')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, MAINT_NEXT, CAL_NEXT) VALUES (21, 2, 'B21', '2025-01-01', "
                 "'2025-01-01')",
             })
            Sql(sql);
    }
    void TearDown() override
    {
        // The fixed time is held by Clock itself and not by the fixture, so it has to be taken off
        // here or it would carry over into later tests.
        Clock::SetNowSource({});
        TableWindowDbTest::TearDown();
    }
    // Gives type, day, start and next date in that order, so value(3) is the next date. The
    // prefix, "MAINT_" or "CAL_", is joined into the text because a column name can't be a bound
    // parameter. An unknown id gives an empty list.
    QVariantList Row(int id, const QString &prefix)
    {
        return Rows("SELECT " + prefix + "TYPE, " + prefix + "DAY, " + prefix + "DATE, " + prefix +
                        "NEXT FROM ITEMS WHERE ID=?",
                    {id})
            .value(0);
    }
    // Makes the database itself refuse updates of one copy. The exception has to exist before the
    // trigger that names it. Call it once per database, since a second CREATE of the same names
    // would fail.
    void RefuseCopy(int id)
    {
        Sql(QStringLiteral("CREATE EXCEPTION SCHEDULE_REFUSED 'copy refused'"));
        // An exception in the trigger undoes the whole statement that fired it, so one UPDATE over
        // several copies would lose them all. Inserts are not affected.
        Sql(QStringLiteral("CREATE TRIGGER ITEMS_REFUSE FOR ITEMS BEFORE UPDATE AS BEGIN IF (NEW.ID = %1) THEN "
                           "EXCEPTION SCHEDULE_REFUSED; END")
                .arg(id));
    }
};

TEST_F(ScheduleWritesTest, EachCopyFromItsOwnLastDate)
{
    const TScheduleOutcome out = ApplyScheduleToRecords(TService::Maintenance, {1, "7", {}}, {"1"});
    // Copies are counted, not records: the one record given has two.
    EXPECT_EQ(out.Written, 2);
    EXPECT_EQ(out.Refused, 0);
    // Copy 11 was serviced ten days ago: due today; copy 12 never: a week on.
    EXPECT_EQ(Row(11, "MAINT_"), (QVariantList{1, "7", QVariant(), kToday}));
    EXPECT_EQ(Row(12, "MAINT_").value(3).toDate(), kToday.addDays(7));
    EXPECT_EQ(Row(21, "MAINT_").value(0), QVariant()); // the other record is left alone
}

TEST_F(ScheduleWritesTest, NoScheduleStoresNulls)
{
    // A full schedule goes in first, so that the NULLs checked below come from clearing and not
    // from columns that were empty all along. 10 February 2025 plus 12 months gives the 2026 date.
    ApplyScheduleToCopies(TService::Calibration, {4, "12", QDate(2025, 2, 10)}, {"12"});
    EXPECT_EQ(Row(12, "CAL_"), (QVariantList{4, "12", QDate(2025, 2, 10), QDate(2026, 2, 10)}));
    const TScheduleOutcome out = ApplyScheduleToCopies(TService::Calibration, {0, {}, {}}, {"12"});
    // Clearing a schedule counts as a written copy too.
    EXPECT_EQ(out.Written, 1);
    // Type 0 is stored as NULL, not as the number 0.
    EXPECT_EQ(Row(12, "CAL_"), (QVariantList{QVariant(), QVariant(), QVariant(), QVariant()}));
}

TEST_F(ScheduleWritesTest, ARefusedCopyIsCountedAndTheOthersWritten)
{
    RefuseCopy(12);
    // The two records have copies 11, 12 and 21. With 12 refused, two are written and one is
    // counted as refused.
    const TScheduleOutcome out = ApplyScheduleToRecords(TService::Maintenance, {3, "14", {}}, {"1", "2"});
    EXPECT_EQ(out.Written, 2);
    EXPECT_EQ(out.Refused, 1);
    EXPECT_TRUE(out.Error.contains("copy refused")) << out.Error.toStdString();
    EXPECT_EQ(Row(12, "MAINT_").value(0), QVariant());
    // Copy 21 has no last date, so the count runs from today, 12 March, and the 14th of the same
    // month comes first.
    EXPECT_EQ(Row(21, "MAINT_").value(3).toDate(), QDate(2025, 3, 14));
}

TEST_F(ScheduleWritesTest, NextDateByHandAtEachScope)
{
    ASSERT_TRUE(SetNextServiceDateOfCopies(TService::Maintenance, QDate(2025, 6, 1), {"11"}));
    EXPECT_EQ(Row(11, "MAINT_").value(3).toDate(), QDate(2025, 6, 1));
    // An empty date stores NULL.
    ASSERT_TRUE(SetNextServiceDateOfRecords(TService::Calibration, QDate(), {"1"}));
    EXPECT_EQ(Row(12, "CAL_").value(3), QVariant());
    // Copy 21 belongs to record 2, which was not named, so its old date must stay.
    EXPECT_EQ(Row(21, "CAL_").value(3).toDate(), QDate(2025, 1, 1));
    // Record 1 is listed twice on purpose: a repeated key must not make the write fail.
    ASSERT_TRUE(SetNextServiceDateOfRecords(TService::Maintenance, QDate(), {"1", "2", "1"}));
    for (int id : {11, 12, 21})
        EXPECT_EQ(Row(id, "MAINT_").value(3), QVariant()) << id;
}

TEST_F(ScheduleWritesTest, NextDateByHandIsAllOrNothing)
{
    // The refused copy is in the second record, so the first record's copies are acceptable on
    // their own.
    RefuseCopy(21);
    QString error;
    EXPECT_FALSE(SetNextServiceDateOfRecords(TService::Maintenance, QDate(), {"1", "2"}, &error));
    EXPECT_TRUE(error.contains("copy refused"));
    // Copy 11 would have been cleared had each copy been kept separately, as the schedule writes
    // do. Its old date shows that one refusal takes back the whole call. Copy 12 couldn't show it,
    // as its date was NULL from the start.
    EXPECT_EQ(Row(11, "MAINT_").value(3).toDate(), QDate(2025, 1, 1));
}

} // namespace
