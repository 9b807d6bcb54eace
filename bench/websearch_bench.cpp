// Load of the web search server: fills an embedded database with 100,000 records and 300,000
// copies, starts `quorbis` on a loopback port as a process of its own, and drives searches from
// this process with 1, 8 and 64 concurrent browser sessions (one HTTP connection and one session
// cookie each). Prints requests per second and the 50th and 99th percentile latency per level,
// the time of the same search SQL run directly through the core layer, and last the ratio of the
// server's median latency at one session to the direct query.
// Usage: websearch_bench [seconds per level] [records]   (run by hand; not part of the tests)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <httplib.h>
#include <mutex>
#include <thread>
#include <vector>

#include "core/clientdataset.h"
#include "core/dbconnection.h"
#include "core/fbenv.h"
#include "websearch/pagequeries.h"

namespace {

const char *const kSearch = "drill 12"; // about one record in 200 matches; the first 100 are sorted

int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void Fill(DbConnection &db, int records)
{
    // Ten tool words, so that a search by word and number meets a realistic share of the rows.
    db.Execute(QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE W VARCHAR(20); BEGIN "
                   "WHILE (I <= %1) DO BEGIN "
                   "W = DECODE(MOD(I, 10), 0, 'Drill', 1, 'Saw', 2, 'Ladder', 3, 'Wrench', 4, 'Hammer', "
                   "5, 'Caliper', 6, 'Grinder', 7, 'Clamp', 8, 'Level', 'Torch'); "
                   "INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODEL, TYPE, CATEGORY) VALUES "
                   "(:I, :W || ' ' || :I, 'M-' || MOD(:I, 997), 'Tool', 'Workshop'); "
                   "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (3 * :I - 2, :I, 'C' || (3 * :I - 2)); "
                   "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (3 * :I - 1, :I, 'C' || (3 * :I - 1)); "
                   "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (3 * :I, :I, 'C' || (3 * :I)); "
                   "I = I + 1; END END")
                   .arg(records));
}

struct Level {
    double seconds = 0;
    std::vector<double> latenciesMs;
    int failures = 0;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// One browser session: opens the search page, then posts the search again and again.
void Drive(int port, double seconds, std::vector<double> &latencies, std::atomic<int> &failures)
{
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_read_timeout(60);
    auto first = client.Get("/");
    if (!first || first->status != 200) {
        ++failures;
        return;
    }
    static const QRegularExpression markRe(QStringLiteral("name=\"_pg\" value=\"(\\d+)\""));
    const QString mark = markRe.match(QString::fromStdString(first->body)).captured(1);
    const std::string cookie = first->get_header_value("Set-Cookie").substr(0, first->get_header_value("Set-Cookie").find(';'));
    const httplib::Headers headers{{"Cookie", cookie}};
    const std::string body = "_pg=" + mark.toStdString() + "&IWEdit1=" +
                             QUrl::toPercentEncoding(QString::fromLatin1(kSearch)).toStdString() + "&IWButton1=Find";
    QElapsedTimer run;
    run.start();
    while (run.nsecsElapsed() / 1e9 < seconds) {
        QElapsedTimer t;
        t.start();
        auto r = client.Post("/", headers, body, "application/x-www-form-urlencoded");
        const double ms = t.nsecsElapsed() / 1e6;
        if (!r || r->status != 200 || r->body.find("id=\"DBGrid1\"") == std::string::npos) {
            ++failures;
            continue;
        }
        latencies.push_back(ms);
    }
}

Level RunLevel(int port, int sessions, double seconds)
{
    std::vector<std::vector<double>> perThread(static_cast<size_t>(sessions));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < sessions; ++i)
        threads.emplace_back([&, i] { Drive(port, seconds, perThread[size_t(i)], failures); });
    for (auto &t : threads)
        t.join();
    Level level;
    level.seconds = wall.nsecsElapsed() / 1e9;
    for (auto &v : perThread)
        level.latenciesMs.insert(level.latenciesMs.end(), v.begin(), v.end());
    level.failures = failures;
    return level;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? QString(argv[1]).toDouble() : 10.0;
    const int records = argc > 2 ? QString(argv[2]).toInt() : 100000;
    QTemporaryDir tmp;
    const QString appDir = tmp.path() + "/";
    // Both processes open the embedded file: the engine runs in SuperClassic mode.
    fbenv::PrepareEmbeddedEngine(appDir + "firebird");
    QDir().mkpath(appDir + "db");
    QDir().mkpath(appDir + "data/db");
    WriteFile(appDir + "db.ini", "[db.fdb]\nDatabase=db.fdb\nSQLDialect=3\n");
    QFile schemaFile(QStringLiteral(VESTAREL_SOURCE_DIR "/core/schema/schema.sql"));
    if (!schemaFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(schemaFile.fileName()));
        return 1;
    }
    const QString ddl = QString::fromUtf8(schemaFile.readAll());
    QProcess server;
    int status = 0;
    try {
        for (const char *name : {"blank.fdb", "db.fdb"}) {
            const QString path = appDir + "db/" + name;
            DbConnection::CreateDatabase(path, "SYSDBA", {}, false);
            DbConnection c(name);
            c.SetParam("Database", path);
            c.SetParam("User_Name", "SYSDBA");
            c.ExecuteScript(ddl);
            c.Close();
        }
        DbConnection db("db.fdb");
        db.SetParam("Database", appDir + "db/db.fdb");
        db.SetParam("User_Name", "SYSDBA");
        QElapsedTimer fill;
        fill.start();
        Fill(db, records);
        std::printf("filled %d records and %d copies in %.1f s\n", records, 3 * records, fill.nsecsElapsed() / 1e9);

        // The same search through the core layer: ClientDataSet on its own attachment.
        const BoundQuery q = SearchQuery(PageQueryNames{}, {}, QString::fromLatin1(kSearch));
        ClientDataSet ds;
        ds.SetConnection(&db);
        ds.Open(q.sql, q.params); // warms the page cache
        const int directRuns = 20;
        std::vector<double> direct;
        for (int i = 0; i < directRuns; ++i) {
            QElapsedTimer t;
            t.start();
            ds.Open(q.sql, q.params);
            direct.push_back(t.nsecsElapsed() / 1e6);
        }
        const double directMs = Percentile(direct, 0.5);
        std::printf("direct search SQL through the core layer: %d rows, median %.1f ms over %d runs\n",
                    ds.RecordCount(), directMs, directRuns);
        ds.Close();
        db.Close();

        const int port = FreePort();
        const QString program = QCoreApplication::applicationDirPath() + "/../bin/quorbis";
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(program, {"--program-folder", appDir, "--listen", "127.0.0.1", "--port", QString::number(port)});
        if (!server.waitForStarted()) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
            return 1;
        }
        httplib::Client probe("127.0.0.1", port);
        bool up = false;
        for (int i = 0; i < 200 && !up; ++i) {
            up = bool(probe.Get("/$/start"));
            if (!up)
                QThread::msleep(50);
        }
        if (!up) {
            std::fprintf(stderr, "quorbis did not answer on port %d\n", port);
            server.kill();
            return 1;
        }

        double medianAtOne = 0;
        std::printf("%-9s %10s %10s %10s %9s\n", "sessions", "req/s", "p50 ms", "p99 ms", "failed");
        for (const int sessions : {1, 8, 64}) {
            const Level level = RunLevel(port, sessions, seconds);
            const double p50 = Percentile(level.latenciesMs, 0.5);
            if (sessions == 1)
                medianAtOne = p50;
            std::printf("%-9d %10.1f %10.1f %10.1f %9d\n", sessions, double(level.latenciesMs.size()) / level.seconds,
                        p50, Percentile(level.latenciesMs, 0.99), level.failures);
            std::fflush(stdout);
        }
        std::printf("ratio of the server's median at 1 session to the direct query: %.2f\n",
                    directMs > 0 ? medianAtOne / directMs : 0.0);
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Message()));
        status = 1;
    }
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        if (!server.waitForFinished(10000))
            server.kill();
    }
    return status;
}
