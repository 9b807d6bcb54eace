#include "bench/web_sessions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QRegularExpression>
#include <QUrl>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <semaphore>
#include <thread>
#include <unistd.h>

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"

namespace testsupport {

namespace {

void Drive(int port, int session, double seconds, const std::function<QString(int, int)> &search,
           int pauseMs, const std::function<QString(int)> &sourceOf, std::vector<double> &latencies,
           int &firstOf, std::atomic<int> &failures)
{
    httplib::Client client("127.0.0.1", port);
    if (sourceOf)
        client.set_interface(sourceOf(session).toStdString());
    client.set_tcp_nodelay(true);
    client.set_keep_alive(true);
    client.set_read_timeout(60);
    auto first = client.Get("/");
    if (!first || first->status != 200) {
        ++failures;
        return;
    }
    static const QRegularExpression markRe(QStringLiteral("name=\"_pg\" value=\"(\\d+)\""));
    const QString mark = markRe.match(QString::fromStdString(first->body)).captured(1);
    const std::string setCookie = first->get_header_value("Set-Cookie");
    const httplib::Headers headers{{"Cookie", setCookie.substr(0, setCookie.find(';'))}};
    QElapsedTimer run;
    run.start();
    for (int n = 0; run.nsecsElapsed() / 1e9 < seconds; ++n) {
        if (n > 0 && pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        const std::string body = "_pg=" + mark.toStdString() +
                                 "&IWEdit1=" + QUrl::toPercentEncoding(search(session, n)).toStdString() +
                                 "&IWButton1=Find";
        QElapsedTimer t;
        t.start();
        auto r = client.Post("/", headers, body, "application/x-www-form-urlencoded");
        // The server closes a connection left idle beyond its keep-alive time; a browser whose
        // request on a kept connection meets that close sends it again on a new one.
        if (!r && r.error() != httplib::Error::Connection) {
            client.stop();
            r = client.Post("/", headers, body, "application/x-www-form-urlencoded");
        }
        const double ms = t.nsecsElapsed() / 1e6;
        if (!r || r->status != 200 || r->body.find("id=\"DBGrid1\"") == std::string::npos) {
            ++failures;
            continue;
        }
        latencies.push_back(ms);
        if (n == 0)
            firstOf = int(latencies.size()) - 1;
    }
}

} // namespace

int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

ProcessCounters SampleProcess(qint64 pid)
{
    ProcessCounters c;
    const double msPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    for (const QString &tid : QDir(base + "task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(base + "task/" + tid + "/stat");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 13)
            continue;
        const double ms = (rest.at(11).toDouble() + rest.at(12).toDouble()) * msPerTick;
        c.threadMs[tid.toLongLong()] = ms;
        c.cpuMs += ms;
    }
    return c;
}

SchedTimes SampleSched(qint64 pid)
{
    SchedTimes t;
    const QString base = QStringLiteral("/proc/%1/task/").arg(pid);
    for (const QString &tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(base + tid + QStringLiteral("/schedstat"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // On a processor (ns), waiting in a run queue (ns), turns.
        const QList<QByteArray> v = f.readAll().simplified().split(' ');
        if (v.size() < 3)
            continue;
        t.threads[tid.toLongLong()] = {v.at(0).toDouble() / 1e9, v.at(1).toDouble() / 1e9, v.at(2).toULongLong()};
    }
    return t;
}

std::vector<qint64> ChildProcesses(qint64 pid)
{
    std::vector<qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 child = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(child));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        // The parent is the second field after the program's name, which may hold blanks.
        if (stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong() == pid)
            children.push_back(child);
    }
    return children;
}

SchedOver SchedBetween(const std::vector<SchedTimes> &from, const std::vector<SchedTimes> &to, double seconds)
{
    SchedOver o;
    for (size_t p = 0; p < std::min(from.size(), to.size()); ++p)
        for (const auto &[tid, b] : to[p].threads) {
            // A thread that was not there at first began meanwhile: all of its figures count.
            const auto a = from[p].threads.find(tid);
            const SchedTimes::Thread before = a == from[p].threads.end() ? SchedTimes::Thread() : a->second;
            o.cpu += b.cpuS - before.cpuS;
            o.wait += b.waitS - before.waitS;
            o.turns += double(b.turns - before.turns);
            ++o.threads;
        }
    if (seconds > 0) {
        o.cpu /= seconds;
        o.wait /= seconds;
        o.turns /= seconds;
    }
    return o;
}

qint64 ListeningProcess(int port)
{
    QString inode;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.size() < 10 || cols.at(3) != "0A")
                continue;
            if (cols.at(1).split(':').value(1).toInt(nullptr, 16) == port)
                inode = QString::fromLatin1(cols.at(9));
        }
    }
    if (inode.isEmpty())
        return 0;
    const QString socket = QStringLiteral("socket:[%1]").arg(inode);
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QDir fds("/proc/" + entry + "/fd");
        for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget(fds.filePath(fd)).endsWith(socket) ||
                QFileInfo(fds.filePath(fd)).symLinkTarget() == socket)
                return pid;
    }
    return 0;
}

QString QuorbisLog(const QString &programFolder, int port)
{
    return programFolder + QStringLiteral("quorbis-%1.log").arg(port);
}

bool StartQuorbis(QProcess &server, const QString &programFolder, int port, const QStringList &moreArgs,
                  const QStringList &prefix)
{
    // VESTAREL_QUORBIS: another build's program, measured beside this one's.
    const QString program = qEnvironmentVariableIsSet("VESTAREL_QUORBIS") ? qEnvironmentVariable("VESTAREL_QUORBIS")
                                                                          : QCoreApplication::applicationDirPath() + "/../bin/quorbis";
    QFile::remove(QuorbisLog(programFolder, port));
    server.setStandardErrorFile(QuorbisLog(programFolder, port));
    const QStringList args = QStringList{"--program-folder", programFolder, "--listen", "127.0.0.1", "--port",
                                         QString::number(port)} + moreArgs;
    if (prefix.isEmpty())
        server.start(program, args);
    else
        server.start(prefix.first(), prefix.mid(1) + QStringList{program} + args);
    if (!server.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return false;
    }
    httplib::Client probe("127.0.0.1", port);
    for (int i = 0; i < 200; ++i) {
        if (probe.Head("/"))
            return true;
        QThread::msleep(50);
    }
    std::fprintf(stderr, "quorbis did not answer on port %d\n", port);
    server.kill();
    server.waitForFinished();
    return false;
}

void StopQuorbis(QProcess &server)
{
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(30000))
        server.kill();
}

WebSessionsRun RunWebSessions(int port, int sessions, double seconds, const std::function<QString(int, int)> &search,
                              int pauseMs, const std::function<QString(int)> &sourceOf,
                              const std::function<void()> &made)
{
    // A phone writing on a connection the server has just closed gets an error, not the signal
    // that would end the whole bench.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::vector<double>> perThread(static_cast<size_t>(sessions));
    std::vector<int> firstOf(static_cast<size_t>(sessions), -1);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Every phone's thread is made before the first one starts: making thousands of threads takes
    // the process a while, which would otherwise be timed into the first phones' searches. Each
    // is then let go on its own: paced phones come one after the other, as people open the page,
    // each at its own moment within the first pause. Woken all at once to wait for their
    // moments, thousands of threads would take every processor of the machine from the server
    // and the desks for a while, as phones of their own never do.
    // (Each thread is handed its own semaphore: the list grows while the first threads already
    // wait, and a thread reading it then could meet its storage being moved.)
    std::vector<std::unique_ptr<std::binary_semaphore>> go;
    for (int i = 0; i < sessions; ++i) {
        go.push_back(std::make_unique<std::binary_semaphore>(0));
        threads.emplace_back([&, i, mine = go.back().get()] {
            mine->acquire();
            Drive(port, i, seconds, search, pauseMs, sourceOf, perThread[size_t(i)], firstOf[size_t(i)], failures);
        });
    }
    if (made)
        made();
    QElapsedTimer wall;
    wall.start();
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < sessions; ++i) {
        if (pauseMs > 0)
            std::this_thread::sleep_until(started + std::chrono::milliseconds(qint64(pauseMs) * i / sessions));
        go[size_t(i)]->release();
    }
    for (auto &t : threads)
        t.join();
    WebSessionsRun run;
    run.seconds = wall.nsecsElapsed() / 1e9;
    for (size_t i = 0; i < perThread.size(); ++i) {
        const std::vector<double> &v = perThread[i];
        run.latenciesMs.insert(run.latenciesMs.end(), v.begin(), v.end());
        for (size_t k = 0; k < v.size(); ++k)
            (int(k) == firstOf[i] ? run.firstMs : run.laterMs).push_back(v[k]);
    }
    run.failures = failures;
    return run;
}

namespace {

int LogLines(const QString &log, const QRegularExpression &line)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(QString::fromUtf8(f.readAll()).count(line));
}

bool WaitForLogLines(const std::function<int()> &count, int before, int seconds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < qint64(seconds) * 1000) {
        if (count() > before)
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

int SearchMemoriesFilled(const QString &log)
{
    static const QRegularExpression filled(QStringLiteral("search memory of \\S+ filled"));
    return LogLines(log, filled);
}

bool WaitForSearchMemory(const QString &log, int before, int seconds)
{
    return WaitForLogLines([&log] { return SearchMemoriesFilled(log); }, before, seconds);
}

int SearchMemoriesAnswering(const QString &log)
{
    static const QRegularExpression ready(QStringLiteral("search memory of \\S+ ready"));
    return LogLines(log, ready);
}

bool WaitForSearchMemoryAnswering(const QString &log, int before, int seconds)
{
    return WaitForLogLines([&log] { return SearchMemoriesAnswering(log); }, before, seconds);
}

} // namespace testsupport
