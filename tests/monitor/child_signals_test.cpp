// The programs block their stop signals in every thread; the programs they start must not inherit
// that: gbak, the monitor's systemctl runs and a detached start (pkexec, the desktop's opener)
// each begin with no stop signal blocked or ignored, as from a shell, so that a stop reaches them.
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>

#include "core/db/gbak.h"
#include "core/values/childprocess.h"
#include "core/values/stopsignals.h"
#include "monitor/service/commandrunner.h"
#include "support/temp_dir.h"

namespace {

// A signal mask of /proc/PID/status ("SigBlk:\t0000000000004003"); ~0 when the line is missing.
quint64 MaskOf(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().toULongLong(nullptr, 16);
    return ~quint64(0);
}

constexpr quint64 Bit(int signal) { return quint64(1) << (signal - 1); }
constexpr quint64 kStopSignals = Bit(SIGTERM) | Bit(SIGINT) | Bit(SIGHUP);

class ChildSignalsTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        pthread_sigmask(SIG_SETMASK, nullptr, &savedMask_);
        savedHangUp_ = ::signal(SIGHUP, SIG_IGN); // as under nohup
        stop_ = std::make_unique<StopSignals>();  // blocks them in this thread, as a program's start does
    }
    void TearDown() override
    {
        stop_.reset();
        ::signal(SIGHUP, savedHangUp_);
        pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
    }

    sigset_t savedMask_{};
    sighandler_t savedHangUp_ = SIG_DFL;
    std::unique_ptr<StopSignals> stop_;
};

TEST_F(ChildSignalsTest, ChildrenStartWithTheStopSignalsNeitherBlockedNorIgnored)
{
    QFile own("/proc/self/status");
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    const QByteArray ownStatus = own.readAll();
    ASSERT_EQ(MaskOf(ownStatus, "SigBlk") & kStopSignals, kStopSignals) << "the fixture blocks them here";

    const QString detachedStatus = Path() + "detached-status";
    const struct {
        const char *child;
        std::function<QByteArray()> status; // the child's /proc/self/status
    } children[] = {
        {"gbak's run",
         [] {
             QString output;
             EXPECT_EQ(RunGbak("/bin/cat", {"/proc/self/status"}, QString(), &output), 0) << output.toStdString();
             return output.toLocal8Bit();
         }},
        {"the monitor's command run", [] { return RunCommand("/bin/cat", {"/proc/self/status"}, 60000).Output; }},
        {"a detached start",
         [&detachedStatus] {
             EXPECT_TRUE(StartDetachedProcess("/bin/cp", {"/proc/self/status", detachedStatus}));
             // Not waited for: its copy is read until it has come whole (SigCgt follows SigIgn).
             QByteArray status;
             QElapsedTimer waited;
             waited.start();
             while (!status.contains("\nSigCgt:") && waited.elapsed() < 60000) {
                 QThread::msleep(20);
                 QFile f(detachedStatus);
                 status = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
             }
             return status;
         }},
    };
    for (const auto &c : children) {
        SCOPED_TRACE(c.child);
        const QByteArray status = c.status();
        ASSERT_TRUE(status.contains("SigBlk:")) << status.toStdString();
        EXPECT_EQ(MaskOf(status, "SigBlk") & kStopSignals, 0u) << status.toStdString();
        EXPECT_EQ(MaskOf(status, "SigIgn") & (kStopSignals | Bit(SIGPIPE)), 0u) << status.toStdString();
    }
}

TEST_F(ChildSignalsTest, ADetachedStartOfAMissingProgramFails)
{
    EXPECT_FALSE(StartDetachedProcess(Path() + "missing", {}));
    EXPECT_FALSE(StartDetachedProcess("/bin/true", {}, Path() + "no-such-folder"));
}

} // namespace
