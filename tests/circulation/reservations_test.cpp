// Reservations in the database over the sample library: live and expired rows, the waiting one
// made available only while a copy is free, a borrower's second reservation, and the dialog's
// deletes and resets each keeping to the reservations of an item or of a kit; a kit's rows found
// by their index, also in an older database.
#include <QElapsedTimer>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

#include "circulation/model/reservations.h"
#include "core/db/dbconnection.h"
#include "core/db/transaction.h"
#include "support/embedded_db.h"
#include "support/sample_library.h"
#include "support/schema_db.h"

namespace {

using testsupport::kSampleToday;

class ReservationsTest : public testsupport::SampleLibraryTest {
protected:
    void Reserve(int id, int idno, int borrower, const char *on, const char *from, const char *until, int days,
                 const char *kit = nullptr)
    {
        Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, DAYS, KIT_ID) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {id, idno, borrower, on ? QVariant(QDate::fromString(on, Qt::ISODate)) : QVariant(),
             from ? QVariant(QDate::fromString(from, Qt::ISODate)) : QVariant(),
             until ? QVariant(QDate::fromString(until, Qt::ISODate)) : QVariant(), days, kit ? QVariant(kit) : QVariant()});
    }
    bool Exists(int id) { return Value("SELECT 1 FROM RESERVE WHERE ID = ?", {id}).isValid(); }
    QDate From(int id) { return Value("SELECT AVAILABLEFROM FROM RESERVE WHERE ID = ?", {id}).toDate(); }
};

TEST_F(ReservationsTest, CountingDropsExpiredRowsAndMakesTheEarliestWaitingOneAvailableWhileACopyIsFree)
{
    Sql("UPDATE ITEMS SET LOANED = '' WHERE ID = 200"); // the drill's one copy is in
    Reserve(10, 20, 2, "2024-03-01", "2024-03-02", "2024-03-09", 7); // expired
    Reserve(11, 20, 4, "2024-03-18", nullptr, nullptr, 5);           // waiting, later
    Reserve(12, 20, 5, "2024-03-17", nullptr, nullptr, 3);           // waiting, earliest
    const ActiveReservations a = CountActiveReservations(*own_, {"20", {}}, kSampleToday);
    EXPECT_EQ(a.live, 2);
    EXPECT_FALSE(a.deleteFailed);
    EXPECT_FALSE(Exists(10));
    EXPECT_EQ(From(12), kSampleToday);
    EXPECT_EQ(Value("SELECT RESERVEDUNTIL FROM RESERVE WHERE ID = 12").toDate(), kSampleToday.addDays(3));
    EXPECT_FALSE(From(11).isValid());

    // One is held now: counting again activates nothing more.
    EXPECT_EQ(CountActiveReservations(*own_, {"20", {}}, kSampleToday).live, 2);
    EXPECT_FALSE(From(11).isValid());
}

// Two desks show copies of one record at the same moment, and both count its reservations: the
// other desk deletes the expired one (or makes the waiting one available) and holds that until
// this desk's change of the same row waits for it, then commits. The engine refuses this desk's
// change as a conflict; that is no failure (the row is as it should be): no warning, the other
// desk's change read, and nothing made available twice.
TEST_F(ReservationsTest, TwoDesksCountingOneRecordsReservationsAtOnceWarnNothing)
{
    const struct {
        const char *name, *theirs, *waitsOn;
    } cases[] = {
        {"delete", "DELETE FROM RESERVE WHERE ID = 10", "DELETE FROM RESERVE"},
        {"activate", "UPDATE RESERVE SET AVAILABLEFROM = ?, RESERVEDUNTIL = ? WHERE ID = 12", "UPDATE RESERVE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sql("DELETE FROM RESERVE");
        Sql("UPDATE ITEMS SET LOANED = '' WHERE ID = 200");
        Reserve(10, 20, 2, "2024-03-01", "2024-03-02", "2024-03-09", 7); // expired
        Reserve(12, 20, 5, "2024-03-17", nullptr, nullptr, 3);           // waiting
        if (std::string(c.name) == "activate")
            Sql("DELETE FROM RESERVE WHERE ID = 10");
        auto other = testsupport::ConnectTo(db_);
        auto watch = testsupport::ConnectTo(db_);
        std::promise<void> held;
        std::atomic<bool> deskWaited{false};
        std::thread otherDesk([&] {
            TransactionScope tx(*other);
            other->Execute(c.theirs, std::string(c.name) == "delete"
                                         ? QVariantList()
                                         : QVariantList{kSampleToday, kSampleToday.addDays(3)});
            held.set_value();
            // Until this desk's statement waits for the row (the monitoring tables are read
            // afresh in each transaction).
            QElapsedTimer t;
            t.start();
            while (!deskWaited && t.elapsed() < 60000) {
                TransactionScope look(*watch, TransactionScope::Access::ReadOnly);
                deskWaited = watch
                                 ->QueryValue("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                                              "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING ?",
                                              {c.waitsOn})
                                 .toInt() > 0;
            }
            tx.Commit();
        });
        ASSERT_EQ(held.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const ActiveReservations ours = CountActiveReservations(*own_, {"20", {}}, kSampleToday);
        otherDesk.join();
        EXPECT_TRUE(deskWaited);
        EXPECT_FALSE(ours.deleteFailed);
        EXPECT_FALSE(ours.activateFailed);
        EXPECT_EQ(ours.live, 1);
        EXPECT_FALSE(Exists(10));
        EXPECT_EQ(From(12), kSampleToday);
        EXPECT_EQ(Value("SELECT RESERVEDUNTIL FROM RESERVE WHERE ID = 12").toDate(), kSampleToday.addDays(3));
    }
}

TEST_F(ReservationsTest, NothingIsActivatedWhileEveryCopyIsOut)
{
    Reserve(11, 10, 4, "2024-03-18", nullptr, nullptr, 5); // both laptops are out
    EXPECT_EQ(CountActiveReservations(*own_, {"10", {}}, kSampleToday).live, 1);
    EXPECT_FALSE(From(11).isValid());
    // The kit is in: its waiting reservation is activated, the item list is not touched by it.
    EXPECT_EQ(CountActiveReservations(*own_, {{}, "101"}, kSampleToday).live, 1);
    EXPECT_EQ(From(2), kSampleToday);
}

TEST_F(ReservationsTest, ABorrowerMayReserveAgainOnlyAfterAnEarlierAvailability)
{
    NewReservation n;
    n.scope = {"20", {}};
    n.borrower = "4";
    n.reservedOn = kSampleToday;
    n.days = 7;
    n.notes = "Dana's";
    ASSERT_EQ(AddReservation(*own_, n, kSampleToday), AddReservationResult::Written);
    EXPECT_EQ(AddReservation(*own_, n, kSampleToday), AddReservationResult::Duplicate);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RESERVE WHERE BOR_IDNO = 4").toInt(), 1);
    // Waiting rows leave availability empty; the notes and days go by position.
    const auto row = Rows("SELECT AVAILABLEFROM, RESERVEDUNTIL, DAYS, NOTES, KIT_ID FROM RESERVE WHERE BOR_IDNO = 4");
    EXPECT_FALSE(row[0][0].isValid());
    EXPECT_EQ(row[0][2].toInt(), 7);
    EXPECT_EQ(row[0][3].toString(), "Dana's");
    EXPECT_FALSE(row[0][4].isValid());

    Sql("UPDATE RESERVE SET AVAILABLEFROM = '2024-03-19', RESERVEDUNTIL = '2024-03-26' WHERE BOR_IDNO = 4");
    EXPECT_EQ(AddReservation(*own_, n, kSampleToday), AddReservationResult::Written);
    // A kit reservation of a member's record is another kind: it does not count against it.
    n.scope = {"40", "101"};
    n.availableNow = true;
    EXPECT_EQ(AddReservation(*own_, n, kSampleToday), AddReservationResult::Written);
    const auto kit = Rows("SELECT AVAILABLEFROM, RESERVEDUNTIL, KIT_ID FROM RESERVE WHERE BOR_IDNO = 4 AND KIT_ID = 101");
    ASSERT_EQ(kit.size(), 1);
    EXPECT_EQ(kit[0][0].toDate(), kSampleToday);
    EXPECT_EQ(kit[0][1].toDate(), kSampleToday.addDays(7));
}

TEST_F(ReservationsTest, TheDialogsWritesKeepToTheListedKind)
{
    Reserve(10, 40, 4, "2024-03-10", nullptr, nullptr, 7);               // item reservation of the camera
    Reserve(11, 40, 4, "2024-03-11", nullptr, nullptr, 7);               // a second one of Dana
    Reserve(12, 40, 4, "2024-03-12", nullptr, nullptr, 7, "101");        // Dana's kit reservation
    Reserve(13, 40, 5, "2024-03-13", "2024-03-20", "2024-03-27", 7);     // available today
    Reserve(14, 40, 1, "2024-03-01", "2024-03-19", "2024-03-26", 7);     // available since yesterday

    // Two rows of one borrower go with the first statement; the kit's row stays.
    EXPECT_EQ(DeleteReservationsOf(*own_, {"40", {}}, {"4", "4"}), 2);
    EXPECT_TRUE(Exists(12));

    // Back to waiting: only what became available today or later.
    EXPECT_EQ(ResetAvailableReservations(*own_, {"40", {}}, kSampleToday), 1);
    EXPECT_FALSE(From(13).isValid());
    EXPECT_EQ(Value("SELECT RESERVEDON FROM RESERVE WHERE ID = 13").toDate(), QDate(2024, 3, 13));
    EXPECT_EQ(From(14), QDate(2024, 3, 19));

    EXPECT_EQ(DeleteAllReservations(*own_, {{}, "101"}), 2); // Ben's and Dana's kit rows
    EXPECT_TRUE(Exists(13));
    EXPECT_EQ(DeleteAllReservations(*own_, {"40", {}}), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RESERVE WHERE IDNO = 40").toInt(), 0);
}

TEST_F(ReservationsTest, AKitsReservationsAreFoundByTheirIndexAlsoInADatabaseMadeWithoutIt)
{
    Sql("DROP INDEX IDX_RESERVE_KIT_ID");
    dm_->CloseAllConnections();
    dm_->SelectedLibNdx = 1; // not the main database: the template is left alone
    dm_->UpgradeIndexes();
    dm_->UpgradeIndexes(); // made once
    const auto segments = Rows("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON "
                               "S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE I.RDB$INDEX_NAME = 'IDX_RESERVE_KIT_ID' AND "
                               "I.RDB$RELATION_NAME = 'RESERVE'");
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(segments[0][0].toString(), "KIT_ID");

    QVariantList params;
    DbConnection &conn = dm_->SQLConnection1;
    const QString sql = ReservationsQuery(ReserveColumns::Of(conn), {{}, "101"}, params);
    const QString plan = testsupport::QueryPlan(conn, QString(sql).replace('?', params.value(0).toString()));
    EXPECT_TRUE(plan.contains("IDX_RESERVE_KIT_ID")) << plan.toStdString();
    EXPECT_FALSE(plan.contains("NATURAL")) << plan.toStdString();
    Reserve(10, 40, 4, "2024-03-12", nullptr, nullptr, 7, "101");
    EXPECT_EQ(ReservationsOf(conn, {{}, "101"}).size(), 2); // Ben's and Dana's
}

} // namespace
