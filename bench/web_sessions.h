#pragma once
// Phones searching `quorbis` in the benchmarks (compiled into each that uses it, with the web
// server's HTTP library): each session is a browser of its own (one
// HTTP connection, one session cookie) that opens the search page and then posts searches one
// after the other for as long as told; where the server has closed the connection meanwhile (it
// closes one idle beyond its keep-alive time), the search goes again on a new one, as a browser
// sends it.
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QProcess;

namespace testsupport {

struct WebSessionsRun {
    double seconds = 0;              // wall time of the whole run
    std::vector<double> latenciesMs; // one per answered search
    // The same split: each session's first search (sent as its page opened, the first time the
    // server sees the session), and all the others.
    std::vector<double> firstMs, laterMs;
    int failures = 0;                // searches without a result page (and sessions that could not start)
};

// A loopback port free now.
int FreePort();

// What a process has used so far, from /proc: processor time (ms), and its threads' each (by
// thread id, from /proc/PID/task/TID/stat: the process's own row in top -H or ps -L shows the
// whole process's figure).
struct ProcessCounters {
    double cpuMs = 0;
    std::map<qint64, double> threadMs;
};
ProcessCounters SampleProcess(qint64 pid);
// What a process's threads have had of the processors so far, from the scheduler's figures of each
// (/proc/PID/task/TID/schedstat): the time on a processor, the time runnable but waiting in a run
// queue for one, and the turns taken on one; by thread id, as a figure over a while takes only
// the threads alive at its end (those begun meanwhile with all of their figures; those ended
// meanwhile are missing).
struct SchedTimes {
    struct Thread {
        double cpuS = 0, waitS = 0;
        quint64 turns = 0;
    };
    std::map<qint64, Thread> threads;
};
SchedTimes SampleSched(qint64 pid);
// The processes whose parent is pid (from /proc/PID/stat).
std::vector<qint64> ChildProcesses(qint64 pid);
// The threads' sums over a while: from the earlier sample to the later, per second of wall time.
struct SchedOver {
    double cpu = 0, wait = 0, turns = 0; // processors' worth on one, waiting for one; turns a second
    int threads = 0;                     // alive at the end
    // The mean wait in a run queue before a turn, in ms.
    double WaitPerTurnMs() const { return turns > 0 ? wait * 1000 / turns : 0; }
};
SchedOver SchedBetween(const std::vector<SchedTimes> &from, const std::vector<SchedTimes> &to, double seconds);

// The TCP data segments received and sent on the established connections of a local port (the
// kernel's socket diagnostics, as ss -ti shows them):
// for a Firebird server's port, its requests and answers; each answer a client waits for is a
// round trip. The totals of a port only grow: each connection adds what it did since the last
// sample; what one did between its last sample and its close is not counted.
struct PortSegments {
    qint64 in = 0, out = 0;
};
PortSegments SegmentsOfPort(int port);
// The process listening on the loopback TCP port (0 when none is found among this user's).
qint64 ListeningProcess(int port);

// Starts `quorbis` (bin/quorbis of the build, beside the benchmark's bench/) on 127.0.0.1:port for
// the program folder, with moreArgs, and waits until it answers; false, said on standard error,
// when it does not (the process is then ended). Its log goes to QuorbisLog(programFolder, port);
// prefix: a command the server is started under (taskset).
bool StartQuorbis(QProcess &server, const QString &programFolder, int port, const QStringList &moreArgs,
                  const QStringList &prefix = {});
QString QuorbisLog(const QString &programFolder, int port);

// Ends the server started by StartQuorbis, if it still runs: asked first, killed after 30 s.
void StopQuorbis(QProcess &server);

// Runs sessions at once against the server on 127.0.0.1:port for seconds; search(session, n)
// gives the text of that session's n-th search. With pauseMs each session waits that long after
// each answer, as a person reads it, the sessions opening their pages (and sending their first
// searches) one after the other within one pause. With
// sourceOf each session connects from the loopback address it gives (127.0.x.y), as phones of
// their own reach a proxy that keys on the client's address. made, when given, is called once
// every session's thread is made and before the first is let go: it may wait, so that the making
// of thousands of threads falls before what is measured beside the phones.
WebSessionsRun RunWebSessions(int port, int sessions, double seconds,
                              const std::function<QString(int session, int n)> &search, int pauseMs = 0,
                              const std::function<QString(int session)> &sourceOf = {},
                              const std::function<void()> &made = {});

// How many search memories the server whose log this is has filled so far (their copies in).
int SearchMemoriesFilled(const QString &log);
// Waits until the server has filled more search memories than before (a search must have asked
// for one); false when none came within the seconds.
bool WaitForSearchMemory(const QString &log, int before, int seconds);
// The same for the memories that answer searches (before their copies are in).
int SearchMemoriesAnswering(const QString &log);
bool WaitForSearchMemoryAnswering(const QString &log, int before, int seconds);

} // namespace testsupport
