// The Firebird server killed right after it takes one of its own process-shared mutexes (its Nth
// taking), with the programs' mutex library preloaded or without it: the server started again
// answers at once, every time. A death early in its life (about its 125th taking, in the lock
// table of its security database) left that table behind; started in the same lock folder, the
// next server took the table on as it was instead of making it anew and its start-up attachment
// waited on the table's mutex for ever: it listened and answered no one. With the programs'
// library the mutex, marked "holder died", was taken by that attachment itself, which Firebird
// 3.0.11 reports as a fault and then waits on again.
#include <QFileInfo>
#include <gtest/gtest.h>

#include "core/db/dbconnection.h"
#include "core/db/fbenv.h"
#include "support/firebird_server.h"
#include "support/recipe_tool.h"

namespace {

class ServerMutexDeathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Valid()) << server_.Error().toStdString();
        ASSERT_TRUE(QFileInfo::exists(testsupport::DieAtLockLibrary()));
        testsupport::CreateServerDatabase(Location(), "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER);"
                                                      "INSERT INTO T VALUES (1, 0);");
    }
    QString Location() const { return server_.Location(server_.DataPath() + "death.fdb"); }

    // The next start dies at its lock n; with the programs' library behind the killing one where
    // withLibrary.
    void DieAt(int n, bool withLibrary)
    {
        const QString library = fbenv::MutexLibrary();
        server_.SetStartEnvironment("LD_PRELOAD", testsupport::DieAtLockLibrary() +
                                                      (withLibrary && !library.isEmpty() ? " " + library : QString()));
        server_.SetStartEnvironment("VESTAREL_DIE_AT_LOCK", QString::number(n));
    }
    void AsDebianRunsIt()
    {
        server_.SetStartEnvironment("LD_PRELOAD", QString());
        server_.SetStartEnvironment("VESTAREL_DIE_AT_LOCK", QString());
    }
    // One attachment's work: a change committed and read back; the value read, -1 on failure.
    qlonglong Work(QString *error = nullptr)
    {
        try {
            DbConnection db;
            testsupport::PointAt(db, Location());
            db.Execute("UPDATE T SET N = N + 1 WHERE ID = 1");
            const qlonglong n = db.QueryValue("SELECT N FROM T WHERE ID = 1").toLongLong();
            db.Close();
            return n;
        } catch (const std::exception &e) {
            if (error)
                *error = QString::fromUtf8(e.what());
            return -1;
        }
    }

    testsupport::PrivateFirebirdServer server_;
};

TEST_F(ServerMutexDeathTest, TheServerStartedAgainAfterADeathInsideItsOwnMutexAnswersAtOnce)
{
    struct Case {
        int lock;
        bool withLibrary;
    };
    // Early takings die in the server's start and first attachment (its trace, user mapping and
    // lock tables), later ones inside the work of the attachments.
    const Case cases[] = {{5, true}, {40, true}, {125, true}, {158, true}, {203, true}, {284, true},
                          {600, true}, {2000, true}, {125, false}, {284, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "died at its lock " << c.lock << (c.withLibrary ? " with" : " without")
                                        << " the programs' mutex library");
        ASSERT_TRUE(server_.Kill());
        DieAt(c.lock, c.withLibrary);
        if (server_.Start()) {
            // Work until it dies; a lock count the work does not reach is a plain kill.
            for (int i = 0; i < 200 && server_.Pid() != 0; ++i)
                if (Work() < 0)
                    server_.WaitForEnd(1000);
        }
        ASSERT_TRUE(server_.Kill());
        AsDebianRunsIt();
        ASSERT_TRUE(server_.Start()) << server_.Error().toStdString();
        QString error;
        EXPECT_GT(Work(&error), 0) << error.toStdString();
    }
}

} // namespace
