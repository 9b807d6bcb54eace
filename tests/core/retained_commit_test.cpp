// Through a server a write commits with its context kept, and the transaction then goes on as the
// next write's or is ended. Once that commit has been made the write is kept, and nothing after
// it may report the write failed: a user told so at the desk writes it again (a fine twice).
#include <gtest/gtest.h>

#include "core/db/dbconnection.h"
#include "core/db/transaction.h"
#include "core/files/credentials.h"
#include "support/firebird_server.h"

namespace {

class RetainedCommitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Valid()) << server_.Error().toStdString();
        testsupport::CreateServerDatabase(Location(), "CREATE TABLE FINES (AMOUNT INTEGER);");
    }
    void TearDown() override { TransactionScope::SetRetainedCommitHook({}); }
    QString Location() const { return server_.Location(server_.DataPath() + "fines.fdb"); }

    testsupport::PrivateFirebirdServer server_;
};

TEST_F(RetainedCommitTest, AServerLostRightAfterTheCommitLeavesTheWriteDoneAndOnce)
{
    DbConnection desk("db.fdb");
    testsupport::PointAt(desk, Location());
    ASSERT_EQ(desk.QueryValue("SELECT COUNT(*) FROM FINES").toInt(), 0);
    {
        // Two writes of one window open at once: the first one's transaction stays as the next
        // write's, so the second's, committed, is ended instead.
        TransactionScope first(desk);
        TransactionScope second(desk);
        desk.Execute("INSERT INTO FINES (AMOUNT) VALUES (5)");
        first.Commit();
        // The server goes between the commit and the end of what the commit kept open.
        TransactionScope::SetRetainedCommitHook([this] { ASSERT_TRUE(server_.Kill()); });
        EXPECT_NO_THROW(second.Commit());
        TransactionScope::SetRetainedCommitHook({});
    }
    ASSERT_TRUE(server_.Start()) << server_.Error().toStdString();
    DbConnection check;
    testsupport::PointAt(check, Location());
    EXPECT_EQ(check.QueryValue("SELECT COUNT(*) FROM FINES").toInt(), 1);
}

} // namespace
