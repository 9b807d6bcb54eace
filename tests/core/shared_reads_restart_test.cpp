// The main thread's shared read transaction across a restart of its Firebird server. Through a
// server the turn's transaction is kept for the next turn on the attachment of the connection
// whose read began it, which may be another connection than the next turn's first read. Once a
// connection fault was met anywhere in the process, such a read never runs in a transaction on an
// attachment nobody has checked since: it reads on a new attachment, and says nothing.
#include <QFile>
#include <gtest/gtest.h>
#include <thread>

#include "core/db/connectionfault.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/sharedreads.h"
#include "core/files/credentials.h"
#include "support/firebird_server.h"

namespace {

constexpr qint64 kRestartTurnMs = 3600 * 1000;

class SharedReadsRestartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Valid()) << server_.Error().toStdString();
        // The turn's transaction lasts as long as the test looks at it, however slow the machine:
        // the second read of a turn joins the first's instead of starting its own.
        longestShareMs_ = LongestShareMs();
        SetLongestShareMs(kRestartTurnMs);
        const DbCredentials cred = GetDbCredentials();
        DbConnection::CreateDatabase(Location(), cred.User, cred.Password, false);
        for (DbConnection *c : {&lookups_, &desk_, &worker_})
            testsupport::PointAt(*c, Location());
    }
    void TearDown() override
    {
        EndSharedReads();
        for (DbConnection *c : {&lookups_, &desk_, &worker_})
            c->Close();
        SetLongestShareMs(longestShareMs_);
    }
    QString Location() const { return server_.Location(server_.DataPath() + "restart.fdb"); }
    // Stopped at once, as a crash would, and started again; no start or end of a transaction is on
    // its way to it meanwhile.
    void Restart()
    {
        std::vector<std::unique_ptr<SpareCallsKeptOff>> idle;
        for (DbConnection *c : {&lookups_, &desk_, &worker_})
            idle.push_back(std::make_unique<SpareCallsKeptOff>(*c));
        ASSERT_TRUE(server_.Kill()) << server_.Error().toStdString();
        ASSERT_TRUE(server_.Start()) << server_.Error().toStdString();
    }

    testsupport::PrivateFirebirdServer server_;
    DbConnection lookups_{"db.fdb"}, desk_{"db.fdb"}, worker_{"db.fdb"};
    qint64 longestShareMs_ = 0;
};

TEST_F(SharedReadsRestartTest, AReadAfterAFaultMetElsewhereRunsOnANewAttachmentNotInTheKeptTransaction)
{
    // One turn: the look-ups begin its transaction and the desk's read joins it; a worker holds an
    // attachment of its own. The turn's end keeps the transaction on the look-ups' attachment.
    EndSharedReadsTurn();
    ASSERT_EQ(lookups_.QueryValue("SELECT 1 FROM RDB$DATABASE").toInt(), 1);
    ASSERT_EQ(desk_.QueryValue("SELECT 1 FROM RDB$DATABASE").toInt(), 1);
    worker_.Open();
    EndSharedReadsTurn();

    Restart();
    // The worker meets the lost server first, on its own thread.
    std::thread([this] {
        try {
            worker_.QueryValue("SELECT 1 FROM RDB$DATABASE");
            ADD_FAILURE() << "the lost attachment answered";
        } catch (const DbError &e) {
            EXPECT_TRUE(IsConnectionFault(e)) << e.Message().toStdString();
        }
    }).join();

    // The desk's next read, then the look-ups' own: each attaches again by itself.
    try {
        EXPECT_EQ(desk_.QueryValue("SELECT 2 FROM RDB$DATABASE").toInt(), 2);
        EXPECT_EQ(lookups_.QueryValue("SELECT 3 FROM RDB$DATABASE").toInt(), 3);
    } catch (const DbError &e) {
        ADD_FAILURE() << e.Message().toStdString();
    }
    EndSharedReadsTurn();
    EXPECT_EQ(worker_.QueryValue("SELECT 4 FROM RDB$DATABASE").toInt(), 4);
}

} // namespace
