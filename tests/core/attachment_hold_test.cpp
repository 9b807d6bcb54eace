// Letting go of the attachments the program keeps, for an action that needs a database to itself
// (a restore, a delete, emptying it): a worker thread's connection, kept between jobs, is closed
// for the length of the hold, so that the database can be dropped and made anew meanwhile; a job
// asked for during the hold, and one that was running when it began, run once it has ended.
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

#include "core/datamodule/dbworker.h"
#include "core/db/attachmentholders.h"
#include "core/db/serverdb.h"
#include "core/files/credentials.h"
#include "support/embedded_db.h"

namespace {

// Runs long enough to be running when the hold begins; only the engine's cancel ends it.
const QString kEndless = "SELECT A.RDB$FIELD_NAME, COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, "
                         "RDB$RELATION_FIELDS D GROUP BY A.RDB$FIELD_NAME";

class AttachmentHoldTest : public testsupport::EmbeddedDbTest {
protected:
    QString MakeHeld(int n)
    {
        return MakeDb("held.fdb", QString("CREATE TABLE T (N INTEGER);\nINSERT INTO T VALUES (%1);\n").arg(n));
    }
    QMap<QString, QString> Params(const QString &db) const
    {
        const DbCredentials cred = GetDbCredentials();
        return {{"database", db}, {"user_name", cred.User}, {"password", cred.Password}};
    }
};

TEST_F(AttachmentHoldTest, AWorkersAttachmentIsLetGoForTheHoldAndItsJobsRunAfterIt)
{
    const QString db = MakeHeld(1);
    TDbWorker worker("held");
    std::atomic<int> seen{0}, answers{0}, runs{0};
    const auto read = [&](DbConnection &c) { seen = c.QueryValue("SELECT MAX(N) FROM T").toInt(); };
    const auto answered = [&](const TDbFailure *failure) {
        EXPECT_EQ(failure, nullptr) << (failure ? failure->Message.toStdString() : std::string());
        ++answers;
    };
    worker.Start(Params(db), read, answered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 1; }, 60000));
    EXPECT_EQ(seen, 1);

    struct Case {
        const char *what;
        bool running; // a job runs when the hold begins, or the worker is idle with its attachment
    } cases[] = {{"idle between jobs", false}, {"a job running", true}};
    int n = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = answers;
        runs = 0;
        if (c.running) {
            worker.Start(Params(db), [&](DbConnection &conn) {
                if (runs++ == 0)
                    conn.QueryValue(kEndless);
                read(conn);
            }, answered);
            ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 60000));
        }
        {
            LetGoOfAttachments hold;
            if (!c.running)
                worker.Start(Params(db), read, answered);
            // Nothing of ours holds the database: the engine lets it be dropped.
            EXPECT_NO_THROW(DropDatabaseAt(db));
            MakeHeld(++n);
            EXPECT_EQ(answers, before);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers == before + 1; }, 60000));
        EXPECT_EQ(seen, n);
    }
    worker.Stop();
    worker.WaitIdle();
    EXPECT_EQ(runs, 2);
}

} // namespace
