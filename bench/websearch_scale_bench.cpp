// Several web search servers behind nginx on one database: fills a library of records with four
// copies each on the bench's own Firebird server (a private one on a loopback port), gives it the
// change log as the desktop program's opening does, and starts 1, 2 and 4 `quorbis` processes,
// each pinned to a core of its own (taskset: cores 0 to 3), behind Debian's nginx on a loopback
// port (a private configuration; upstream `hash $binary_remote_addr consistent`, so that each
// phone's session stays on the server that made it). The Firebird server, nginx and the phones run
// on the cores left (4 and up). Phones, each a browser of its own connecting from a loopback address
// of its own (127.0.x.y), search one after the other, 64 and then 256 at once; each level prints
// searches a second, the 50th and 99th percentile latency, failed searches, the memories the
// servers filled while it ran (0 once each has its memory), and the cores each part kept busy
// (the servers, the Firebird server, nginx, the bench's phones), which tells what bounds the rate.
// Aim on 8 cores, the machine otherwise quiet: 2 servers at least 1.9 times one server's searches a
// second, 4 servers at least 3.6 times. On fewer cores the levels that do not fit beside two cores for the rest are left out, and named.
// Usage: websearch_scale_bench [seconds per level] [records]   (run by hand; not part of the tests)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <sched.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <memory>
#include <vector>

#include "bench/web_sessions.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "support/bench_database.h"
#include "support/firebird_server.h"

namespace {

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The processor time (seconds) of every process below pid, pid included, by the name of its
// program: /proc/*/stat, read as they are now.
std::map<QString, double> CpuByProgram(pid_t root)
{
    struct Proc {
        pid_t parent = 0;
        QString name;
        double cpu = 0;
    };
    std::map<pid_t, Proc> procs;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool ok = false;
        const pid_t pid = pid_t(entry.toInt(&ok));
        if (!ok)
            continue;
        QFile f("/proc/" + entry + "/stat");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() < 13)
            continue;
        procs[pid] = {pid_t(rest.at(1).toInt()), QString::fromUtf8(stat.mid(open + 1, close - open - 1)),
                      (rest.at(11).toDouble() + rest.at(12).toDouble()) / tick};
    }
    std::map<QString, double> byName;
    for (const auto &[pid, p] : procs) {
        for (pid_t up = pid; up > 1; up = procs.count(up) ? procs[up].parent : 0) {
            if (up == root) {
                byName[pid == root ? QStringLiteral("bench (phones)") : p.name] += p.cpu;
                break;
            }
        }
    }
    return byName;
}

// nginx in front of the servers, on a loopback port, with a configuration of its own.
class Nginx {
public:
    Nginx(const std::vector<int> &backends, int workers, const QStringList &taskset)
    {
        port_ = testsupport::FreePort();
        QString upstream;
        for (int b : backends)
            upstream += QStringLiteral("        server 127.0.0.1:%1;\n").arg(b);
        const QString d = dir_.path();
        QDir().mkpath(d + "/tmp");
        const QString conf = QStringLiteral(
            "daemon off;\nmaster_process on;\nworker_processes %1;\npid %2/nginx.pid;\nerror_log %2/error.log warn;\n"
            "worker_rlimit_nofile 65536;\nevents { worker_connections 16384; }\n"
            "http {\n    access_log off;\n    client_body_temp_path %2/tmp;\n    proxy_temp_path %2/tmp;\n"
            "    fastcgi_temp_path %2/tmp;\n    uwsgi_temp_path %2/tmp;\n    scgi_temp_path %2/tmp;\n"
            "    upstream quorbis {\n        hash $binary_remote_addr consistent;\n%3        keepalive 256;\n        keepalive_timeout 4s;\n    }\n"
            "    server {\n        listen 127.0.0.1:%4;\n        keepalive_requests 100000;\n"
            "        location / {\n            proxy_pass http://quorbis;\n            proxy_http_version 1.1;\n"
            "            proxy_set_header Connection \"\";\n            proxy_set_header Host $host;\n"
            "            proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n        }\n    }\n}\n")
                                 .arg(workers)
                                 .arg(d, upstream)
                                 .arg(port_);
        WriteFile(d + "/nginx.conf", conf.toUtf8());
        process_.setStandardErrorFile(d + "/stderr.log");
        process_.start(taskset.first(), taskset.mid(1) + QStringList{"/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf"});
        process_.waitForStarted();
    }
    ~Nginx()
    {
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }
    int Port() const { return port_; }
    bool Running() { return process_.state() == QProcess::Running; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

QString Cores(int from, int to) { return from == to ? QString::number(from) : QStringLiteral("%1-%2").arg(from).arg(to); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const double seconds = args.size() > 1 ? args.at(1).toDouble() : 20;
    const int records = args.size() > 2 ? args.at(2).toInt() : 50000;
    const int cores = int(sysconf(_SC_NPROCESSORS_ONLN));

    // Cores 0-3 are the servers' (a level of N servers uses 0 to N-1); the rest serve the engine,
    // nginx and the phones, the same cores at every level. Fewer than six cores: the rest start
    // after the largest level that leaves it two.
    std::vector<int> levels, leftOut;
    for (int n : {1, 2, 4})
        (n + 2 <= cores ? levels : leftOut).push_back(n);
    if (levels.empty()) {
        std::fprintf(stderr, "%d cores: no level fits\n", cores);
        return 1;
    }
    const int restFrom = cores >= 6 ? 4 : levels.back();
    const QStringList restCpus{"taskset", "-c", Cores(restFrom, cores - 1)};
    cpu_set_t rest;
    CPU_ZERO(&rest);
    for (int c = restFrom; c < cores; ++c)
        CPU_SET(c, &rest);
    sched_setaffinity(0, sizeof rest, &rest); // the bench and what it starts: the Firebird server

    if (!testsupport::FirebirdServerListening()) {
        std::fprintf(stderr, "the Firebird server did not start: %s\n", qPrintable(testsupport::FirebirdServerError()));
        return 1;
    }
    testsupport::ServerFolder dbFolder;
    QTemporaryDir app_;
    const QString appDir = app_.path() + "/";
    QDir().mkpath(appDir + "data/db");
    WriteFile(appDir + "db.ini", "[db.fdb]\nDatabase=db.fdb\nSQLDialect=3\n");
    WriteFile(appDir + "datadir.txt", (testsupport::ServerLocation(dbFolder.Path()) + "\n" + appDir + "data/\n").toUtf8());
    QFile schemaFile(QStringLiteral(VESTAREL_SOURCE_DIR "/core/schema/schema.sql"));
    if (!schemaFile.open(QIODevice::ReadOnly))
        return 1;
    const QString ddl = QString::fromUtf8(schemaFile.readAll());
    try {
        for (const char *name : {"blank.fdb", "db.fdb"}) {
            const QString path = testsupport::ServerLocation(dbFolder.Path() + name);
            DbConnection c(name);
            testsupport::PointAt(c, path);
            DbConnection::CreateDatabase(path, c.Param("User_Name"), c.Param("Password"), false);
            c.ExecuteScript(ddl);
            if (QLatin1String(name) != QLatin1String("db.fdb")) {
                testsupport::UpgradeAsTheDesktopOpens(c);
                continue;
            }
            QElapsedTimer fill;
            fill.start();
            // Titles of a few words and a number: "drill 1234" matches a few records, "drill" many.
            c.Execute(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE J INTEGER; BEGIN "
                                     "WHILE (I <= %1) DO BEGIN "
                                     "INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODEL) VALUES (:I, "
                                     "DECODE(MOD(:I, 5), 0, 'Drill ', 1, 'Saw ', 2, 'Ladder ', 3, 'Clamp ', 'Wrench ') "
                                     "|| LPAD(MOD(:I * 7919, 100000), 5, '0') || ' of the workshop', 'M-' || MOD(:I, 97)); "
                                     "J = 0; WHILE (J < 4) DO BEGIN INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES "
                                     "(:I * 4 + :J, :I, 'C' || (:I * 4 + :J)); J = J + 1; END "
                                     "I = I + 1; END END")
                          .arg(records));
            testsupport::UpgradeAsTheDesktopOpens(c);
            std::printf("filled %d records and %d copies in %.1f s through the Firebird server\n", records, 4 * records,
                        fill.nsecsElapsed() / 1e9);
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Message()));
        return 1;
    }
    if (!leftOut.empty()) {
        QStringList names;
        for (int n : leftOut)
            names << QString::number(n);
        std::printf("%d cores: the levels of %s servers are left out (each needs a core of its own and two for the "
                    "rest)\n",
                    cores, qPrintable(names.join(", ")));
    }
    std::printf("servers on cores 0-%d (one each), the Firebird server, nginx and the phones on cores %s\n",
                levels.back() - 1, qPrintable(Cores(restFrom, cores - 1)));

    const auto search = [records](int session, int n) {
        // Mostly a few matches, now and then many, now and then none.
        const int k = session * 7 + n;
        if (k % 10 == 0)
            return QStringLiteral("drill");
        if (k % 10 == 1)
            return QStringLiteral("qqzzx");
        return QStringLiteral("%1 %2").arg(QStringList{"drill", "saw", "ladder", "clamp", "wrench"}.at(k % 5)).arg((k * 7919) % std::max(1, records) % 1000, 3, 10, QLatin1Char('0'));
    };
    const auto sourceOf = [](int session) { return QStringLiteral("127.0.%1.%2").arg(1 + session / 250).arg(1 + session % 250); };

    std::map<int, double> rateAt64, rateAt256;
    int status = 0;
    for (int n : levels) {
        std::vector<std::unique_ptr<QProcess>> servers;
        std::vector<int> ports;
        for (int i = 0; i < n; ++i) {
            servers.push_back(std::make_unique<QProcess>());
            ports.push_back(testsupport::FreePort());
            if (!testsupport::StartQuorbis(*servers.back(), appDir, ports.back(),
                                           {"--trusted-proxy", "127.0.0.1", "--new-sessions-per-minute", "0",
                                            "--max-sessions", "20000"},
                                           {"taskset", "-c", QString::number(i)}))
                return 1;
        }
        Nginx nginx(ports, std::max(1, cores - restFrom), restCpus);
        QThread::msleep(300);
        if (!nginx.Running()) {
            std::fprintf(stderr, "nginx did not start\n");
            return 1;
        }
        // Every server's memory first: the phones of each server ask for it.
        testsupport::RunWebSessions(nginx.Port(), 256, 1, search, 0, sourceOf);
        bool filled = true;
        for (int p : ports)
            filled = testsupport::WaitForSearchMemory(testsupport::QuorbisLog(appDir, p), 0, 600) && filled;
        if (!filled) {
            std::fprintf(stderr, "a server filled no search memory\n");
            status = 1;
        }
        std::printf("\n%d server%s behind nginx; load average %s\n", n, n > 1 ? "s" : "", qPrintable(testsupport::LoadAverage()));
        for (int phones : {64, 256}) {
            int fillsBefore = 0;
            for (int p : ports)
                fillsBefore += testsupport::SearchMemoriesFilled(testsupport::QuorbisLog(appDir, p));
            const std::map<QString, double> cpuBefore = CpuByProgram(getpid());
            const testsupport::WebSessionsRun run = testsupport::RunWebSessions(nginx.Port(), phones, seconds, search, 0, sourceOf);
            const std::map<QString, double> cpuAfter = CpuByProgram(getpid());
            int fills = -fillsBefore;
            for (int p : ports)
                fills += testsupport::SearchMemoriesFilled(testsupport::QuorbisLog(appDir, p));
            const double rate = double(run.latenciesMs.size()) / run.seconds;
            (phones == 64 ? rateAt64 : rateAt256)[n] = rate;
            std::printf("  %3d phones: %7.0f searches/s, p50 %6.1f ms, p99 %6.1f ms, %d failed, %d memories filled\n", phones,
                        rate, Percentile(run.latenciesMs, 0.5), Percentile(run.latenciesMs, 0.99), run.failures, fills);
            QStringList busy;
            for (const auto &[name, cpu] : cpuAfter) {
                const double used = (cpu - (cpuBefore.count(name) ? cpuBefore.at(name) : 0.0)) / run.seconds;
                if (used >= 0.05)
                    busy << QStringLiteral("%1 %2").arg(name).arg(used, 0, 'f', 2);
            }
            std::printf("             cores busy: %s\n", qPrintable(busy.join(", ")));
            std::fflush(stdout);
        }
        for (auto &s : servers)
            testsupport::StopQuorbis(*s);
    }
    std::printf("\nload average at the end: %s\n", qPrintable(testsupport::LoadAverage()));
    for (const auto *rates : {&rateAt64, &rateAt256}) {
        const char *phones = rates == &rateAt64 ? "64" : "256";
        if (!rates->count(1))
            continue;
        const double one = rates->at(1);
        for (const auto &[servers, aim] : {std::pair{2, 1.9}, std::pair{4, 3.6}})
            if (rates->count(servers))
                std::printf("%s phones: %d servers %.2f times one server's searches a second (aim at least %.1f: %s)\n", phones,
                            servers, rates->at(servers) / std::max(1.0, one), aim,
                            rates->at(servers) >= aim * one ? "met" : "not met");
    }
    return status;
}
