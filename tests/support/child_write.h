#pragma once
// A write run by a child process that a test kills at a moment it chooses, so that the test can
// show that work meant to be all or nothing leaves nothing when its process dies mid-way. The
// child is the test program itself, started again with the name of a write registered with
// VESTAREL_CHILD_WRITE; parent and child open the same embedded database file (the engine runs
// in SuperClassic mode, so two processes can).
//
//   VESTAREL_CHILD_WRITE(InsertRows) { ... ctx.Report(n) after each step ... }
//   ChildWrite child("InsertRows", dbPath, {"100000"});
//   child.Start();
//   ASSERT_TRUE(child.WaitForProgress(50000));
//   child.Kill();            // SIGKILL at its next report: no clean-up of any kind runs in the child
//   ... open dbPath and check its tables ...
//
// The kill lands where the child has stopped to report, never inside the engine. The system's
// Firebird engine guards each database's lock table with a process-shared mutex that is not
// robust: a process killed while it holds it (it takes it for every page it locks) leaves it held
// for good, and every other process of that database then blocks on it without end. A kill at a
// report is still a kill half-way through the write: its transaction is open and ends unfinished.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {

// What a registered write gets: the database file and the arguments the test passed, and a way
// to tell the test how far it has come (any count the write chooses, rising).
struct ChildWriteContext {
    QString database;
    QStringList args;
    // After telling the count, stops here for good when the test has asked for a kill (Kill).
    void Report(qint64 done) const;
    // Waits here for the kill (a write that stops where it chooses, e.g. just before a commit).
    [[noreturn]] void Hold() const;
    // Set by a write to look at what the program leaves once its application object has ended.
    mutable std::function<void()> afterApplication;
};
using ChildWriteFunction = std::function<void(const ChildWriteContext &)>;

bool RegisterChildWrite(const char *name, ChildWriteFunction write);

// Called first by the test main: when this process was started as a child, runs the write and
// returns the process's exit code (0 done, 1 failed); otherwise -1.
int RunChildWriteIfAsked(int argc, char **argv);

class ChildWrite {
public:
    ChildWrite(const QString &name, const QString &database, const QStringList &args = {});
    ~ChildWrite(); // a child still running is killed
    ChildWrite(const ChildWrite &) = delete;
    ChildWrite &operator=(const ChildWrite &) = delete;

    // The child's process before Start: its environment, or the user it runs as (RunAs).
    QProcess &Process() { return process_; }
    // Before Start: the copy of this test program to run (one another user may run), not this one.
    void SetProgram(const QString &program) { program_ = program; }
    void Start();
    // Waits until the child has reported at least done; false when it ended (or the generous
    // time-out passed) before that.
    bool WaitForProgress(qint64 done, int timeoutMs = 300000);
    qint64 Progress() const { return progress_; }
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    // Kills the child with SIGKILL once it has stopped at its next report (or in Hold) and waits
    // until it is gone; throws DbError when it did not stop or end within the time-outs (it is
    // killed all the same).
    void Kill();
    // Sends the child a signal (SIGTERM: a stop asked of it) and returns at once.
    void Signal(int signal);
    // Waits for the child to end by itself; true when its write succeeded.
    bool WaitForEnd(int timeoutMs = 300000);
    // What the child wrote to its error output (for the message of a failing test).
    QString Errors();

private:
    void ReadProgress();
    // Reads the child's lines until done() holds, the child has ended or timeoutMs has passed;
    // whether done() holds.
    bool ReadUntil(const std::function<bool()> &done, qint64 timeoutMs);
    // Asks the child to stop at its next report and waits until it has, or has ended; false when
    // neither came within timeoutMs.
    bool StopAtReport(int timeoutMs);
    // SIGKILL, then waits for the end; false when it did not come within the time-out.
    bool KillNow();

    QString name_, database_, program_;
    QStringList args_;
    QProcess process_;
    QByteArray pending_;
    qint64 progress_ = -1;
    bool held_ = false;
};

} // namespace testsupport

// Defines and registers a child write: VESTAREL_CHILD_WRITE(Name) { body using ctx }.
#define VESTAREL_CHILD_WRITE(name)                                                                             \
    static void ChildWrite_##name(const testsupport::ChildWriteContext &ctx);                                   \
    [[maybe_unused]] static const bool childWriteRegistered_##name =                                          \
        testsupport::RegisterChildWrite(#name, ChildWrite_##name);                                             \
    static void ChildWrite_##name(const testsupport::ChildWriteContext &ctx)
