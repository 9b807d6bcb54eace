// A call through a Firebird server that stops answering (SIGSTOP, a hung machine: its kernel still
// accepts) fails as a connection fault once the server does not answer a probe of its own, so the
// program says in words that the server cannot be reached instead of waiting silently; after the
// server goes on, the next call works. A call that runs long on a live server is left alone.
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

#include "core/db/connectionfault.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/gbak.h"
#include "core/db/serverwatch.h"
#include "core/db/transaction.h"
#include "core/files/credentials.h"
#include "support/firebird_server.h"
#include "support/message_recorder.h"

namespace {

class ServerWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Valid()) << server_.Error().toStdString();
        testsupport::CreateServerDatabase(Location(), "CREATE TABLE COPIES (ID INTEGER NOT NULL PRIMARY KEY, LOANED CHAR(1));"
                                                      "INSERT INTO COPIES VALUES (1, 'N');");
    }
    void TearDown() override
    {
        Continue();
        serverwatch::SetTiming(serverwatch::DefaultTiming());
    }
    QString Location() const { return server_.Location(server_.DataPath() + "watch.fdb"); }
    void Continue()
    {
        if (server_.Pid() > 0)
            ::kill(pid_t(server_.Pid()), SIGCONT);
    }

    testsupport::PrivateFirebirdServer server_;

    // Should the watch not end a call on the stopped server, the server goes on after a while and
    // the test fails on what it checks instead of hanging.
    class Rescue {
    public:
        explicit Rescue(ServerWatchTest &test)
            : thread_([this, &test] {
                  std::unique_lock<std::mutex> lock(mutex_);
                  if (!done_.wait_for(lock, std::chrono::minutes(3), [this] { return finished_; }))
                      test.Continue();
              })
        {
        }
        ~Rescue()
        {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                finished_ = true;
            }
            done_.notify_all();
            thread_.join();
        }

    private:
        std::mutex mutex_;
        std::condition_variable done_;
        bool finished_ = false;
        std::thread thread_;
    };
};

// Waits until pred holds, a bounded poll; false when two minutes passed first.
template <class Pred>
bool Eventually(Pred pred)
{
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
         std::chrono::steady_clock::now() < until;) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

TEST_F(ServerWatchTest, ACallOnAStoppedServerFailsAsItsConnectionAndTheNextCallWorksOnceItGoesOn)
{
    serverwatch::SetTiming({500, 1000, 100});
    DbConnection desk("db.fdb");
    testsupport::PointAt(desk, Location());
    ASSERT_EQ(desk.QueryValue("SELECT COUNT(*) FROM COPIES").toInt(), 1);
    const int closedBefore = serverwatch::AttachmentsClosed();

    const Rescue rescue(*this);

    testsupport::MessageRecorder messages;
    messages.QueueAnswer(MbRetry);
    QElapsedTimer clock;
    qint64 toldMs = -1;
    messages.onMessage = [&](const QString &) {
        toldMs = clock.elapsed();
        Continue(); // the server goes on before the user chooses Retry
    };
    ASSERT_EQ(::kill(pid_t(server_.Pid()), SIGSTOP), 0);
    clock.start();
    int copies = 0;
    const bool ran = RunWithServerRetry([&] { return Location(); },
                                        [&] { copies = desk.QueryValue("SELECT COUNT(*) FROM COPIES").toInt(); });

    EXPECT_TRUE(ran);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("The database server 127.0.0.1 cannot be reached.")});
    EXPECT_GE(serverwatch::AttachmentsClosed(), closedBefore + 1);
    RecordProperty("told_after_ms", std::to_string(toldMs));
    // The server serves on: a write through the same connection goes through.
    EXPECT_EQ(desk.Execute("UPDATE COPIES SET LOANED = 'Y' WHERE ID = 1"), 1);
}

// A program that reads again after its connection was closed attaches anew: to a server the watch
// has just found silent that attach is not left to wait for the server's first answer, which would
// keep the program silent as long again; once the server answers, attaches go through.
TEST_F(ServerWatchTest, AnAttachToAServerTheWatchFoundSilentFailsAsAConnectionFaultUntilItAnswers)
{
    serverwatch::SetTiming({500, 1000, 100});
    DbConnection desk("db.fdb");
    testsupport::PointAt(desk, Location());
    ASSERT_EQ(desk.QueryValue("SELECT COUNT(*) FROM COPIES").toInt(), 1);
    const Rescue rescue(*this);
    ASSERT_EQ(::kill(pid_t(server_.Pid()), SIGSTOP), 0);
    try {
        desk.QueryValue("SELECT COUNT(*) FROM COPIES");
        ADD_FAILURE() << "a call on the stopped server went through";
    } catch (const DbError &e) {
        EXPECT_TRUE(IsConnectionFault(e)) << e.Message().toStdString();
    }

    const int refusedBefore = serverwatch::AttachesRefused();
    DbConnection reader("reader");
    testsupport::PointAt(reader, Location());
    try {
        reader.QueryValue("SELECT COUNT(*) FROM COPIES");
        ADD_FAILURE() << "an attach to the stopped server went through";
    } catch (const DbError &e) {
        EXPECT_TRUE(IsConnectionFault(e)) << e.Message().toStdString();
    }
    EXPECT_EQ(serverwatch::AttachesRefused(), refusedBefore + 1);

    Continue();
    DbConnection after("after");
    testsupport::PointAt(after, Location());
    EXPECT_EQ(after.QueryValue("SELECT COUNT(*) FROM COPIES").toInt(), 1);
    EXPECT_EQ(serverwatch::AttachesRefused(), refusedBefore + 1);
}

TEST_F(ServerWatchTest, ABackupOnAStoppedServerEndsWithWordsAndGoesThroughOnceItGoesOn)
{
    serverwatch::SetTiming({500, 1000, 100});
    const QString gbak = FindGbak(QString());
    ASSERT_FALSE(gbak.isEmpty());
    const QString file = server_.DataPath() + "watch.fbk";
    std::optional<Rescue> rescue(std::in_place, *this);
    ASSERT_EQ(::kill(pid_t(server_.Pid()), SIGSTOP), 0);
    QString output;
    const int rc = RunGbak(gbak, {"-b", Location(), file}, server_.DataPath(), &output);
    rescue.reset();
    Continue();
    EXPECT_NE(rc, 0) << output.toStdString();
    EXPECT_TRUE(GbakErrorLine(output).endsWith("The database server 127.0.0.1 cannot be reached.")) << output.toStdString();
    QFile::remove(file);
    EXPECT_EQ(RunGbak(gbak, {"-b", Location(), file}, server_.DataPath(), &output), 0) << output.toStdString();
}

TEST_F(ServerWatchTest, AStoppedServerDoesNotAnswerTheProbeAndALiveOneDoes)
{
    EXPECT_TRUE(serverwatch::ServerAnswers(Location(), 30000));
    ASSERT_EQ(::kill(pid_t(server_.Pid()), SIGSTOP), 0);
    EXPECT_FALSE(serverwatch::ServerAnswers(Location(), 500));
    Continue();
    EXPECT_TRUE(serverwatch::ServerAnswers(Location(), 30000));
    // A local path names no server: nothing to ask.
    EXPECT_TRUE(serverwatch::ServerAnswers(server_.DataPath() + "watch.fdb", 0));
}

TEST_F(ServerWatchTest, AStatementWaitingLongOnALiveServerIsNotEnded)
{
    serverwatch::SetTiming({200, 30000, 50});
    DbConnection holder("holder"), waiter("waiter");
    testsupport::PointAt(holder, Location());
    testsupport::PointAt(waiter, Location());
    ASSERT_EQ(waiter.QueryValue("SELECT COUNT(*) FROM COPIES").toInt(), 1);
    const int closedBefore = serverwatch::AttachmentsClosed();
    const int answersBefore = serverwatch::AnswersHeard();

    auto lock = std::make_unique<TransactionScope>(holder);
    ASSERT_EQ(holder.Execute("UPDATE COPIES SET LOANED = 'Y' WHERE ID = 1"), 1);
    // The waiter's update waits for the holder's transaction, on the server, as long as it lasts.
    std::atomic<int> changed{-1};
    std::string error;
    std::thread waiting([&] {
        try {
            changed = waiter.Execute("UPDATE COPIES SET LOANED = 'N' WHERE ID = 1");
        } catch (const DbError &e) {
            error = e.Message().toStdString();
            changed = -2;
        }
    });
    // The watch asked the server twice while the update waited: it answered both times.
    EXPECT_TRUE(Eventually([&] { return serverwatch::AnswersHeard() >= answersBefore + 2; }));
    EXPECT_EQ(changed, -1) << "the waiting update ended early: " << error;
    lock->Rollback();
    waiting.join();
    EXPECT_EQ(changed, 1) << error;
    EXPECT_EQ(serverwatch::AttachmentsClosed(), closedBefore);
}

} // namespace
