// Load of the web search server: fills an embedded database with 100,000 records and 300,000
// copies, starts `quorbis` on a loopback port as a process of its own, and drives searches from
// this process with 1, 8 and 64 concurrent browser sessions (one HTTP connection and one session
// cookie each). Prints requests per second and the 50th and 99th percentile latency per level,
// the time of the same search SQL run directly through the core layer, and last the ratio of the
// server's median latency at one session to the direct query. Two last levels run 8 sessions while
// 64 connections trickle their request head one header line every 3 seconds, and the 64 sessions
// while 300 connections from another address (127.0.0.2, bound before connecting, reconnecting
// when dropped) do the same; the latter prints its p99 against the 64 sessions' own. The last
// level times new visitors (a connection and a session each) alone and beside 10,000 slow
// connections from 100 addresses that the server must hold open, and prints the ratio of the p99s.
// With --idle it opens that many sessions instead (10,000 by default), each making one search,
// waits until the server has given back what idle sessions hold, and prints the server's memory
// and database attachments at each step. With --full-table it measures what a full session table
// costs: 4 clients open new sessions (a request without a cookie each) while one session searches,
// first with the table below its 10,000 sessions, then with it full, where each new session ends
// the one idle longest; it prints the new sessions a second and the search's p50 and p99 in each,
// and the ratio of the rates (aim: the full table within 2 times the one with room).
// Usage: websearch_bench [seconds per level] [records]
//        websearch_bench --idle [sessions] [records]          (run by hand; not part of the tests)
//        websearch_bench --full-table [seconds] [records]
//        websearch_bench --terms [seconds per level] [records] [--realistic] [--server]
//                                [--page-buffers N,N,...]
//        websearch_bench --detail-pages [seconds] [records] [--realistic] [--pairs N] [--against PROGRAM]
// Each takes --results FILE too: a JSON line a level is appended to it (bench/results.h).
// --terms fills a library of records with four copies each (250,000 by default; titles as
// desk_bench's library has them, or realistic ones), embedded or on a private Firebird server the
// benchmark starts on a loopback port, and measures the search for terms matching none, few and many records at one
// session and all of them at 8 and 64 sessions, once the server's search memory is filled (a term
// of many matches among the first titles also on a second server started with --no-search-memory,
// whose page runs the search's own SQL: the walk of the title index that stops at the 100th row); with
// --page-buffers once for each page cache size of the server's attachments, on the same library,
// with the server's resident memory (now and at most) after each. --detail-pages runs only the
// detail pages of --terms, through the private Firebird server: N times (--pairs, 3 by default),
// each time followed by the same run of another build's `quorbis` (--against) on the same library
// when one is named, so that the two alternate.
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
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <httplib.h>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/db/fbenv.h"
#include "bench/results.h"
#include "bench/web_sessions.h"
#include "support/bench_database.h"
#include "support/firebird_server.h"
#include "websearch/pagequeries.h"

namespace {

const char *const kSearch = "drill 12"; // about one record in 200 matches; the first 100 are sorted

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

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// One level: that many sessions, each searching the same text.
testsupport::WebSessionsRun RunLevel(int port, int sessions, double seconds)
{
    return testsupport::RunWebSessions(port, sessions, seconds, [](int, int) { return QString::fromLatin1(kSearch); });
}

// A memory figure of a process in MB from /proc ("VmRSS:" resident now, "VmHWM:" at most).
double StatusMb(qint64 pid, const char *key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double ResidentMb(qint64 pid) { return StatusMb(pid, "VmRSS:"); }

int OpenDescriptors(qint64 pid) { return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

// Connections from one loopback address that send their request head one header line every 3
// seconds, as long as the server keeps them; a cut connection is opened again within 0.1 s.
class Tricklers {
public:
    Tricklers(int port, int count, const char *source = "127.0.0.1") : port_(port), source_(source), fds_(size_t(count), -1)
    {
        thread_ = std::thread([this] {
            for (int tick = 0; !stop_; tick = (tick + 1) % 30) {
                for (int &fd : fds_) {
                    char byte;
                    // Data, an end of stream or a reset: the server has given the connection up.
                    const ssize_t got = fd >= 0 ? ::recv(fd, &byte, 1, MSG_DONTWAIT) : -1;
                    if (fd >= 0 && (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK) ||
                                    (tick == 0 && ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL) < 0))) {
                        ::close(fd);
                        fd = -1;
                        ++cut_;
                    }
                    if (fd < 0)
                        fd = Open();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            for (const int fd : fds_)
                if (fd >= 0)
                    ::close(fd);
        });
    }
    ~Tricklers()
    {
        stop_ = true;
        thread_.join();
    }
    int Cut() const { return cut_; }

private:
    int Open()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source_, &from.sin_addr);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(quint16(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            ::send(fd, "GET / HTTP/1.1\r\nHost: x\r\n", 25, MSG_NOSIGNAL) < 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    int port_;
    const char *source_;
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::atomic<int> cut_{0};
    std::thread thread_;
};

// Opens the sessions, each with one search, from a few threads at once.
int OpenIdleSessions(int port, int sessions, int threads)
{
    std::atomic<int> next{0}, failed{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            static const QRegularExpression markRe(QStringLiteral("name=\"_pg\" value=\"(\\d+)\""));
            while (next++ < sessions) {
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(60);
                auto first = client.Get("/");
                if (!first || first->status != 200) {
                    ++failed;
                    continue;
                }
                const std::string cookie = first->get_header_value("Set-Cookie").substr(0, first->get_header_value("Set-Cookie").find(';'));
                const std::string mark = markRe.match(QString::fromStdString(first->body)).captured(1).toStdString();
                auto r = client.Post("/", {{"Cookie", cookie}}, "_pg=" + mark + "&IWEdit1=drill+1&IWButton1=Find",
                                     "application/x-www-form-urlencoded");
                if (!r || r->status != 200)
                    ++failed;
            }
        });
    for (auto &w : workers)
        w.join();
    return failed;
}

// Clients opening new sessions (a request without a cookie each, on a kept-alive connection) for
// the time, or until the count is reached, while one session searches; the new sessions a second
// and the search's latencies.
struct SessionChurn {
    double newPerSecond = 0;
    int opened = 0;
    int failed = 0;
    std::vector<double> searchMs;
};

SessionChurn ChurnSessions(int port, int clients, double seconds, int most)
{
    SessionChurn churn;
    std::atomic<int> opened{0}, failed{0};
    std::atomic<bool> stop{false};
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> openers;
    for (int c = 0; c < clients; ++c)
        openers.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_read_timeout(30);
            while (!stop && t.nsecsElapsed() / 1e9 < seconds && opened < most) {
                const auto r = client.Get("/");
                if (r && r->status == 200)
                    ++opened;
                else
                    ++failed;
            }
        });
    std::thread searcher([&] {
        const testsupport::WebSessionsRun run = testsupport::RunWebSessions(
            port, 1, seconds, [](int, int) { return QString::fromLatin1(kSearch); });
        churn.searchMs = run.latenciesMs;
    });
    for (auto &o : openers)
        o.join();
    const double elapsed = t.nsecsElapsed() / 1e9;
    stop = true;
    searcher.join();
    churn.opened = opened;
    churn.failed = failed;
    churn.newPerSecond = opened / elapsed;
    return churn;
}

// The new sessions a second with room in the table and with it full of 10,000.
void FullTable(int port, double seconds, benchresults::Results &results)
{
    constexpr int kTable = 10000, kClients = 4;
    std::printf("%-34s %10s %10s %14s %14s %7s   load\n", "4 clients opening sessions", "new/s", "opened",
                "search p50 ms", "search p99 ms", "failed");
    auto line = [&](const char *name, const SessionChurn &c) {
        results.Parameter("table", name);
        results.Figure("new_sessions_per_s", c.newPerSecond);
        results.Figure("search_p50_ms", Percentile(c.searchMs, 0.5));
        results.Figure("search_p99_ms", Percentile(c.searchMs, 0.99));
        results.Figure("failures", c.failed);
        results.Write();
        std::printf("%-34s %10.0f %10d %14.1f %14.1f %7d   %s\n", name, c.newPerSecond, c.opened,
                    Percentile(c.searchMs, 0.5), Percentile(c.searchMs, 0.99), c.failed,
                    qPrintable(testsupport::LoadAverage()));
        std::fflush(stdout);
    };
    // With room: stops short of the table's size.
    const SessionChurn room = ChurnSessions(port, kClients, seconds, kTable * 9 / 10);
    line("table with room", room);
    // Fills it, untimed, and goes on with it full.
    ChurnSessions(port, kClients, 600, kTable - room.opened + 100);
    const SessionChurn full = ChurnSessions(port, kClients, seconds, 1 << 30);
    line("table full (10,000)", full);
    std::printf("new sessions a second with the table full against with room: %.2f (aim: at least 0.5)\n",
                room.newPerSecond > 0 ? full.newPerSecond / room.newPerSecond : 0.0);
}

// Opens the page as a new visitor would: a new connection, a new session. Its time in ms, or -1.
double NewVisit(int port)
{
    QElapsedTimer t;
    t.start();
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(30);
    client.set_read_timeout(30);
    const auto r = client.Get("/");
    return r && r->status == 200 ? t.nsecsElapsed() / 1e6 : -1;
}

// New visitors one after the other for the time; their latencies, and failures counted.
std::vector<double> NewVisitors(int port, double seconds, int *failures)
{
    std::vector<double> latencies;
    QElapsedTimer t;
    t.start();
    while (t.nsecsElapsed() / 1e9 < seconds) {
        const double ms = NewVisit(port);
        if (ms < 0)
            ++*failures;
        else
            latencies.push_back(ms);
    }
    return latencies;
}

// A new visitor beside 10,000 slow connections from 100 addresses (127.0.1.1 to 127.0.1.100),
// with the server's default connection limits. Each slow connection sends a whole head announcing
// a form of 64 bytes and then one byte of it every 2 seconds, as a phone on a failing line
// would: it stays within every limit for the body's 10 seconds, so the server must keep all of
// them open while the visitors come. The bench checks that it did.
void NewVisitorBesideSlowConnections(int port, qint64 serverPid, double seconds)
{
    constexpr int kAddresses = 100, kPerAddress = 100;
    int aloneFailures = 0;
    const std::vector<double> alone = NewVisitors(port, seconds, &aloneFailures);

    const QByteArray head = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: 64\r\n\r\n";
    // Opened from a few threads at once, each with addresses of its own; each thread sends a byte
    // on each of its connections every 1.5 s from the start (a connection silent for 5 s is closed).
    constexpr int kOpeners = 4;
    std::vector<std::vector<int>> opened(kOpeners);
    std::atomic<int> refused{0}, openersDone{0};
    std::atomic<bool> stop{false};
    QElapsedTimer opening;
    opening.start();
    std::vector<std::thread> openers;
    for (int t = 0; t < kOpeners; ++t)
        openers.emplace_back([&, t] {
            std::vector<int> &mine = opened[size_t(t)];
            QElapsedTimer sinceTrickle;
            sinceTrickle.start();
            // Every 50 ms the next thirtieth of the connections, as slow clients that keep no step
            // with one another: each sends a byte every 1.5 s.
            size_t next = 0;
            auto trickle = [&] {
                if (sinceTrickle.elapsed() < 50 || mine.empty())
                    return;
                sinceTrickle.restart();
                for (size_t n = 0; n < (mine.size() + 29) / 30; ++n, ++next)
                    ::send(mine[next % mine.size()], "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            };
            for (int a = 1 + t; a <= kAddresses; a += kOpeners) {
                const QByteArray source = "127.0.1." + QByteArray::number(a);
                for (int i = 0; i < kPerAddress; ++i) {
                    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in from{};
                    from.sin_family = AF_INET;
                    ::inet_pton(AF_INET, source.constData(), &from.sin_addr);
                    sockaddr_in addr{};
                    addr.sin_family = AF_INET;
                    addr.sin_port = htons(quint16(port));
                    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
                        ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
                        ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL) != head.size()) {
                        if (fd >= 0)
                            ::close(fd);
                        ++refused;
                        continue;
                    }
                    mine.push_back(fd);
                    trickle();
                }
            }
            ++openersDone;
            while (!stop) {
                trickle();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    while (openersDone < kOpeners)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double openSeconds = opening.nsecsElapsed() / 1e9;
    // Connected is not yet accepted: wait (3 s at most) until the server holds all of them.
    int accepted = OpenDescriptors(serverPid);
    for (int i = 0; i < 300 && accepted < kAddresses * kPerAddress; ++i) {
        QThread::msleep(10);
        accepted = OpenDescriptors(serverPid);
    }
    // The first slow connection's body is due 10 s after it opened: the visitors come before that.
    const double besideSeconds = std::max(1.0, std::min(seconds, 10.0 - opening.nsecsElapsed() / 1e9 - 1.5));
    int besideFailures = 0;
    const std::vector<double> beside = NewVisitors(port, besideSeconds, &besideFailures);
    // Ended by the server: data (an answer), an end of stream or a reset.
    auto ended = [](int fd) {
        char byte;
        const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        return got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    };
    const int acceptedAtEnd = OpenDescriptors(serverPid);
    stop = true;
    for (auto &o : openers)
        o.join();
    int heldOpen = 0;
    for (const auto &o : opened)
        for (const int fd : o) {
            heldOpen += ended(fd) ? 0 : 1;
            ::close(fd);
        }

    const double aloneP99 = Percentile(alone, 0.99);
    const double besideP99 = Percentile(beside, 0.99);
    std::printf("%-9s %10.1f %10.1f %10.1f %9d   (new visitors alone)\n", "visitor", double(alone.size()) / seconds,
                Percentile(alone, 0.5), aloneP99, aloneFailures);
    std::printf("%-9s %10.1f %10.1f %10.1f %9d   (new visitors for %.1f s beside %d slow connections from %d "
                "addresses opened in %.1f s: %d refused, %d held open to the end, server descriptors %d before "
                "the visitors and %d after; p99 %.2f times alone)\n",
                "visitor+", double(beside.size()) / besideSeconds, Percentile(beside, 0.5), besideP99, besideFailures,
                besideSeconds, kAddresses * kPerAddress, kAddresses, openSeconds, int(refused), heldOpen, accepted,
                acceptedAtEnd, aloneP99 > 0 ? besideP99 / aloneP99 : 0.0);
    if (refused > 0 || heldOpen < kAddresses * kPerAddress || accepted < kAddresses * kPerAddress ||
        acceptedAtEnd < kAddresses * kPerAddress)
        std::printf("NOT ALL SLOW CONNECTIONS WERE HELD OPEN: the level does not count\n");
    std::fflush(stdout);
}

// Raises the open-file limit to its hard limit: the slow connections take one each on both
// sides, and the server inherits the limit.
void RaiseDescriptorLimit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

QString Attachments(const QString &dbPath)
{
    try {
        DbConnection monitor("db.fdb");
        monitor.SetParam("Database", dbPath);
        monitor.SetParam("User_Name", "SYSDBA");
        return monitor.QueryValue("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0").toString();
    } catch (const DbError &) {
        return QStringLiteral("?");
    }
}

// ---- search terms on a large library (--terms) ----

// The copies of a library of records with four copies each, titles either as desk_bench's
// library has them ("Record n") or realistic: 4 to 9 words of a tool vocabulary and a model code,
// about 48 characters, stored in key order (so that title order is not key order).
void FillTermsLibrary(DbConnection &db, int records, bool realistic)
{
    const QString title = realistic
        ? QStringLiteral(
              "T = ''; J = 0; N = 4 + MOD(:I * 7, 6); "
              "WHILE (J < N) DO BEGIN "
              "T = T || DECODE(MOD(:I * 31 + J * 17 + J * J * 13, 24), 0, 'Cordless', 1, 'Drill', 2, 'Heavy', 3, 'Duty', "
              "4, 'Angle', 5, 'Grinder', 6, 'Steel', 7, 'Ladder', 8, 'Torque', 9, 'Wrench', 10, 'Socket', 11, 'Set', "
              "12, 'Compact', 13, 'Impact', 14, 'Driver', 15, 'Laser', 16, 'Level', 17, 'Rotary', 18, 'Hammer', "
              "19, 'Bench', 20, 'Vise', 21, 'Pipe', 22, 'Cutter', 'Clamp') || ' '; J = J + 1; END "
              "T = LEFT(T || 'Pro Series Kit ', 40) || 'XK-' || LPAD(MOD(:I * 7919, 100000), 5, '0'); ")
        : QStringLiteral("T = 'Record ' || :I; ");
    db.Execute(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE J INTEGER; DECLARE N INTEGER; "
                              "DECLARE T VARCHAR(300) CHARACTER SET UTF8; BEGIN "
                              "WHILE (I <= %1) DO BEGIN ") .arg(records) + title +
               QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, CATEGORY) VALUES (:I, :T, 'TOOL', 'General'); "
                              "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (4 * :I - 3, :I, 'I' || (4 * :I - 3)); "
                              "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (4 * :I - 2, :I, 'I' || (4 * :I - 2)); "
                              "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (4 * :I - 1, :I, 'I' || (4 * :I - 1)); "
                              "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (4 * :I, :I, 'I' || (4 * :I)); "
                              "I = I + 1; END END"));
}

struct TermClass {
    const char *name;
    const char *text;
    bool beside = false; // measured through the search's SQL too (a term whose first matches are the first titles)
};

// The figures of one level of searches, in the results and as a line of them.
void WriteLevel(benchresults::Results &results, const QString &term, int sessions,
                const testsupport::WebSessionsRun &run, const char *answered = nullptr)
{
    results.Parameter("term", term);
    if (answered)
        results.Parameter("answered", answered); // "memory", or "sql" for the server without memory
    results.Parameter("sessions", sessions);
    results.Figure("searches_per_s", double(run.latenciesMs.size()) / run.seconds);
    results.Figure("p50_ms", Percentile(run.latenciesMs, 0.5));
    results.Figure("p99_ms", Percentile(run.latenciesMs, 0.99));
    results.Figure("failures", run.failures);
    results.Write();
}

// What the Firebird server (fbPid; 0: embedded, nothing) spent on count requests: its processor
// time a request, the requests it received and the answers it sent on its port a request (each
// answer the web search server waits for is a round trip), and its busiest thread's share of its
// time (per thread, /proc/PID/task/TID/stat).
struct ServerSample {
    testsupport::ProcessCounters process;
    testsupport::PortSegments segments;
};
ServerSample SampleServer(qint64 fbPid)
{
    if (fbPid == 0)
        return {};
    return {testsupport::SampleProcess(fbPid), testsupport::SegmentsOfPort(testsupport::FirebirdServerPort())};
}

void PrintServerCost(const char *what, qint64 fbPid, const ServerSample &before, const ServerSample &after, size_t count,
                     benchresults::Results &results)
{
    if (fbPid == 0 || count == 0)
        return;
    const double n = double(count);
    const double cpu = after.process.cpuMs - before.process.cpuMs;
    double busiest = 0;
    for (const auto &[tid, ms] : after.process.threadMs) {
        const auto was = before.process.threadMs.find(tid);
        busiest = std::max(busiest, ms - (was == before.process.threadMs.end() ? 0.0 : was->second));
    }
    const double in = double(after.segments.in - before.segments.in) / n, out = double(after.segments.out - before.segments.out) / n;
    std::printf("    Firebird server, a %s: %.3f ms processor time, %.2f requests in and %.2f answers out; busiest thread "
                "%.0f%% of its time\n",
                what, cpu / n, in, out, cpu > 0 ? 100.0 * busiest / cpu : 0.0);
    results.Parameter("request", what);
    results.Figure("server_cpu_ms", cpu / n);
    results.Figure("server_requests", in);
    results.Figure("server_answers", out);
    results.Write();
}

// Each thread's time on a processor and waiting in the run queue for one, in ms
// (/proc/PID/task/TID/schedstat, in nanoseconds: /proc's stat counts ticks of 10 ms, longer than
// a page).
struct ThreadTimes {
    double runMs = 0, waitMs = 0;
};
std::map<qint64, ThreadTimes> SchedTimes(qint64 pid)
{
    std::map<qint64, ThreadTimes> times;
    for (const auto &[tid, t] : testsupport::SampleSched(pid).threads)
        times[tid] = {t.cpuS * 1e3, t.waitS * 1e3};
    return times;
}

// Adds what each thread did from before to after to spent.
void AddTimes(std::map<qint64, ThreadTimes> &spent, const std::map<qint64, ThreadTimes> &before,
              const std::map<qint64, ThreadTimes> &after)
{
    for (const auto &[tid, t] : after) {
        const auto was = before.find(tid);
        spent[tid].runMs += t.runMs - (was == before.end() ? 0.0 : was->second.runMs);
        spent[tid].waitMs += t.waitMs - (was == before.end() ? 0.0 : was->second.waitMs);
    }
}

// A process's time a page: on a processor, and its threads' waits for one (a wait of a thread
// the page woke is part of the page's time); its busiest threads the same way.
void PrintThreadTimes(const char *what, const std::map<qint64, ThreadTimes> &spent, double pages)
{
    double run = 0, wait = 0;
    std::vector<std::pair<double, qint64>> busiest;
    for (const auto &[tid, t] : spent) {
        run += t.runMs;
        wait += t.waitMs;
        busiest.emplace_back(t.runMs, tid);
    }
    std::sort(busiest.rbegin(), busiest.rend());
    std::printf("    %s, a detail page: %.3f ms on a processor, %.3f ms waiting for one; busiest threads (run/wait ms)", what,
                run / pages, wait / pages);
    for (size_t i = 0; i < std::min<size_t>(4, busiest.size()) && busiest[i].first > 0; ++i)
        std::printf(" %lld %.3f/%.3f", busiest[i].second, busiest[i].first / pages, spent.at(busiest[i].second).waitMs / pages);
    std::printf("\n");
}

// One session opening detail pages: a search for the text, then its first link, then "Return",
// again and again; the detail pages' time, and the Firebird server's (fbPid) and the web server's
// (webPid) cost of the detail pages alone. Returns the pages opened.
size_t RunDetailPages(int port, const QString &text, double seconds, qint64 fbPid, benchresults::Results &results,
                    const char *label = "", qint64 webPid = 0)
{
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    // A browser's form goes in one segment: sent as head and body apart, the body would wait for
    // the server's delayed acknowledgement of the head.
    client.set_tcp_nodelay(true);
    auto page = client.Get("/");
    if (!page)
        return 0;
    const std::string setCookie = page->get_header_value("Set-Cookie");
    const httplib::Headers headers{{"Cookie", setCookie.substr(0, setCookie.find(';'))}};
    static const QRegularExpression markRe(QStringLiteral("name=\"_pg\" value=\"(\\d+)\""));
    static const QRegularExpression linkRe(QStringLiteral("<a href=\"([^\"]+)\""));
    QString body = QString::fromStdString(page->body);
    std::vector<double> ms;
    testsupport::PortSegments segments;
    std::map<qint64, ThreadTimes> fbSpent, webSpent;
    QElapsedTimer run;
    run.start();
    while (run.nsecsElapsed() / 1e9 < seconds) {
        const std::string find = "_pg=" + markRe.match(body).captured(1).toStdString() +
                                 "&IWEdit1=" + QUrl::toPercentEncoding(text).toStdString() + "&IWButton1=Find";
        auto r = client.Post("/", headers, find, "application/x-www-form-urlencoded");
        if (!r)
            break;
        const QString link = linkRe.match(QString::fromStdString(r->body)).captured(1).replace("&amp;", "&");
        if (link.isEmpty())
            break;
        const testsupport::PortSegments segmentsBefore =
            fbPid ? testsupport::SegmentsOfPort(testsupport::FirebirdServerPort()) : testsupport::PortSegments{};
        const auto fbBefore = fbPid ? SchedTimes(fbPid) : std::map<qint64, ThreadTimes>{};
        const auto webBefore = webPid ? SchedTimes(webPid) : std::map<qint64, ThreadTimes>{};
        QElapsedTimer t;
        t.start();
        r = client.Get(link.startsWith('/') ? link.toStdString() : "/" + link.toStdString(), headers);
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (webPid)
            AddTimes(webSpent, webBefore, SchedTimes(webPid));
        if (fbPid) {
            AddTimes(fbSpent, fbBefore, SchedTimes(fbPid));
            const testsupport::PortSegments after = testsupport::SegmentsOfPort(testsupport::FirebirdServerPort());
            segments.in += after.in - segmentsBefore.in;
            segments.out += after.out - segmentsBefore.out;
        }
        if (!r || r->body.find("DetailGrid") == std::string::npos)
            break;
        body = QString::fromStdString(r->body);
        r = client.Post("/", headers, "_pg=" + markRe.match(body).captured(1).toStdString() + "&IWButton1=Return",
                        "application/x-www-form-urlencoded");
        if (!r)
            break;
        body = QString::fromStdString(r->body);
    }
    std::printf("detail pages of \"%s\"%s: %zu, p50 %.2f ms, p90 %.2f ms, p99 %.2f ms   %s\n", qPrintable(text), label,
                ms.size(), Percentile(ms, 0.5), Percentile(ms, 0.9), Percentile(ms, 0.99),
                qPrintable(testsupport::LoadAverage()));
    results.Parameter("request", "detail page");
    results.Figure("pages", double(ms.size()));
    results.Figure("p50_ms", Percentile(ms, 0.5));
    results.Figure("p90_ms", Percentile(ms, 0.9));
    results.Figure("p99_ms", Percentile(ms, 0.99));
    if (ms.empty()) {
        results.Write();
        return 0;
    }
    const double pages = double(ms.size());
    const auto total = [](const std::map<qint64, ThreadTimes> &spent, double ThreadTimes::*field) {
        double sum = 0;
        for (const auto &[tid, t] : spent)
            sum += t.*field;
        return sum;
    };
    if (webPid) {
        PrintThreadTimes("quorbis", webSpent, pages);
        results.Figure("web_cpu_ms", total(webSpent, &ThreadTimes::runMs) / pages);
        results.Figure("web_wait_ms", total(webSpent, &ThreadTimes::waitMs) / pages);
    }
    if (fbPid) {
        PrintThreadTimes("Firebird server", fbSpent, pages);
        std::printf("    Firebird server, a detail page: %.2f requests in and %.2f answers out\n", double(segments.in) / pages,
                    double(segments.out) / pages);
        results.Figure("server_cpu_ms", total(fbSpent, &ThreadTimes::runMs) / pages);
        results.Figure("server_wait_ms", total(fbSpent, &ThreadTimes::waitMs) / pages);
        results.Figure("server_requests", double(segments.in) / pages);
        results.Figure("server_answers", double(segments.out) / pages);
    }
    results.Write();
    return ms.size();
}

// One session per term class, then 8 and 64 sessions over all terms; load printed with each. A
// term marked beside is searched right after on the server without memory (sqlPort), whose page
// runs the search's own SQL: the walk of the title index that stops at the hundredth row.
void RunTerms(int port, int sqlPort, double seconds, const std::vector<TermClass> &terms,
              benchresults::Results &results, qint64 fbPid)
{
    std::printf("%-40s %9s %10s %10s %10s %9s   load\n", "terms", "sessions", "req/s", "p50 ms", "p99 ms", "failed");
    auto line = [&](const QString &name, const QString &term, int sessions, const testsupport::WebSessionsRun &run,
                    const char *answered = "memory") {
        std::printf("%-40s %9d %10.1f %10.1f %10.1f %9d   %s\n", qPrintable(name), sessions,
                    double(run.latenciesMs.size()) / run.seconds, Percentile(run.latenciesMs, 0.5),
                    Percentile(run.latenciesMs, 0.99), run.failures, qPrintable(testsupport::LoadAverage()));
        std::fflush(stdout);
        WriteLevel(results, term, sessions, run, answered);
    };
    for (const TermClass &t : terms) {
        const auto text = [&](int, int) { return QString::fromUtf8(t.text); };
        const ServerSample before = SampleServer(fbPid);
        const testsupport::WebSessionsRun run = testsupport::RunWebSessions(port, 1, seconds, text);
        const ServerSample after = SampleServer(fbPid);
        line(QStringLiteral("%1 \"%2\"").arg(t.name, t.text), QString::fromLatin1(t.name), 1, run);
        PrintServerCost("search", fbPid, before, after, run.latenciesMs.size(), results);
        if (t.beside && sqlPort > 0)
            line(QStringLiteral("  the same by the search's SQL"), QString::fromLatin1(t.name), 1,
                 testsupport::RunWebSessions(sqlPort, 1, seconds, text), "sql");
    }
    for (const int sessions : {8, 64}) {
        const ServerSample before = SampleServer(fbPid);
        const testsupport::WebSessionsRun run = testsupport::RunWebSessions(port, sessions, seconds, [&](int s, int n) {
            return QString::fromUtf8(terms[size_t(s + n) % terms.size()].text);
        });
        const ServerSample after = SampleServer(fbPid);
        line(QStringLiteral("all terms in turn"), QStringLiteral("all"), sessions, run);
        PrintServerCost("search", fbPid, before, after, run.latenciesMs.size(), results);
    }
    RunDetailPages(port, QString::fromUtf8(terms[1].text), seconds, fbPid, results);
}

QString MemoryOf(qint64 pid)
{
    return QString::asprintf("%.0f MB resident, %.0f MB at most", ResidentMb(pid), StatusMb(pid, "VmHWM:"));
}

int RunTermsMode(const QStringList &args, benchresults::Results &results)
{
    // --page-buffers 256,2048,...: the server runs once with each; by default once with its own.
    const int buffersAt = int(args.indexOf("--page-buffers"));
    const QStringList pageBuffers = buffersAt >= 0 ? args.value(buffersAt + 1).split(',', Qt::SkipEmptyParts) : QStringList{QString()};
    // --detail-pages: the detail pages alone, each run of this build's server followed by one of
    // the server named by --against (another build's), --pairs times.
    const bool detailPages = args.contains("--detail-pages");
    const int againstAt = int(args.indexOf("--against"));
    const int pairsAt = int(args.indexOf("--pairs"));
    const QString against = againstAt >= 0 ? args.value(againstAt + 1) : QString();
    const int pairs = pairsAt >= 0 ? std::max(1, args.value(pairsAt + 1).toInt()) : 3;
    // The numbers wherever the options stand.
    QStringList counts;
    for (int i = 0; i < args.size(); ++i) {
        if ((i == buffersAt + 1 && buffersAt >= 0) || (i == againstAt + 1 && againstAt >= 0) ||
            (i == pairsAt + 1 && pairsAt >= 0))
            continue;
        if (!args.at(i).startsWith(QLatin1String("--")))
            counts << args.at(i);
    }
    const double seconds = counts.value(0, "5").toDouble();
    const int records = counts.value(1, "250000").toInt();
    const bool realistic = args.contains("--realistic");
    const bool viaServer = detailPages || args.contains("--server");
    // The servers of the runs: "" for this build's, in the order they run.
    QStringList programs;
    if (detailPages) {
        for (int i = 0; i < pairs; ++i)
            programs << QString() << (against.isEmpty() ? QStringList{} : QStringList{against});
    } else {
        programs = QStringList(pageBuffers.size(), QString());
    }
    results.Parameter("mode", detailPages ? "detail-pages" : "terms");
    results.Parameter("records", records);
    results.Parameter("copies", 4 * records);
    results.Parameter("titles", realistic ? "realistic" : "desk_bench");
    results.Parameter("engine", viaServer ? "server" : "embedded");
    results.Parameter("seconds", seconds);
    QTemporaryDir tmp;
    const QString appDir = tmp.path() + "/";
    fbenv::PrepareEmbeddedEngine(appDir + "firebird");
    // `quorbis` takes the lock folder of its database folder: this process keeps its locks there too.
    testsupport::ShareBenchLockFolder(appDir + "db/");
    QDir().mkpath(appDir + "data/db");
    std::unique_ptr<testsupport::ServerFolder> serverFolder;
    QString dbFolder = appDir + "db/";
    if (viaServer) {
        if (!testsupport::FirebirdServerListening()) {
            std::fprintf(stderr, "no Firebird server: %s\n", qPrintable(testsupport::FirebirdServerError()));
            return 1;
        }
        serverFolder = std::make_unique<testsupport::ServerFolder>();
        dbFolder = serverFolder->Path();
        WriteFile(appDir + "datadir.txt", (testsupport::ServerLocation(dbFolder) + "\n").toUtf8());
    }
    WriteFile(appDir + "db.ini", "[db.fdb]\nDatabase=db.fdb\nSQLDialect=3\n");
    QFile schemaFile(QStringLiteral(VESTAREL_SOURCE_DIR "/core/schema/schema.sql"));
    if (!schemaFile.open(QIODevice::ReadOnly))
        return 1;
    const QString ddl = QString::fromUtf8(schemaFile.readAll());
    const QString location = viaServer ? testsupport::ServerLocation(dbFolder + "db.fdb") : dbFolder + "db.fdb";
    QProcess server;
    int status = 0;
    try {
        for (const char *name : {"blank.fdb", "db.fdb"}) {
            const QString path = viaServer ? testsupport::ServerLocation(dbFolder + name) : dbFolder + name;
            DbConnection c(name);
            if (viaServer) {
                testsupport::PointAt(c, path);
                DbConnection::CreateDatabase(path, c.Param("User_Name"), c.Param("Password"), false);
            } else {
                DbConnection::CreateDatabase(path, "SYSDBA", {}, false);
                c.SetParam("Database", path);
                c.SetParam("User_Name", "SYSDBA");
            }
            c.ExecuteScript(ddl);
            testsupport::UpgradeAsTheDesktopOpens(c);
            if (QLatin1String(name) == QLatin1String("db.fdb")) {
                QElapsedTimer fill;
                fill.start();
                FillTermsLibrary(c, records, realistic);
                std::printf("filled %d records (%s titles) and %d copies in %.1f s, %s\n", records,
                            realistic ? "realistic" : "desk_bench's", 4 * records, fill.nsecsElapsed() / 1e9,
                            viaServer ? "through the Firebird server" : "embedded");
            }
            c.Close();
        }
        const std::vector<TermClass> terms = realistic ? std::vector<TermClass>{{"none", "qqzzx"},
                                                                                {"few", "xk-07919"},
                                                                                {"many", "torque wrench"},
                                                                                {"rare word", "vise pipe cutter clamp"}}
                                                       : std::vector<TermClass>{{"none", "qqzzx"},
                                                                                {"few", "record 12345"},
                                                                                {"many", "record 1", true},
                                                                                {"many, later titles", "record 9"}};
        for (int run = 0; run < programs.size(); ++run) {
            const QString buffers = detailPages ? QString() : pageBuffers.at(run);
            const QString &program = programs.at(run);
            if (!program.isEmpty())
                qputenv("VESTAREL_QUORBIS", program.toLocal8Bit());
            else if (detailPages && !against.isEmpty())
                qunsetenv("VESTAREL_QUORBIS");
            const int port = testsupport::FreePort();
            QStringList serverArgs{"--new-sessions-per-minute", "0"};
            if (!buffers.isEmpty())
                serverArgs << "--page-buffers" << buffers;
            if (!testsupport::StartQuorbis(server, appDir, port, serverArgs))
                return 1;
            std::printf("\nquorbis with %s pages of cache an attachment; load average %s\n",
                        buffers.isEmpty() ? "its default" : qPrintable(buffers), qPrintable(testsupport::LoadAverage()));
            const QString log = testsupport::QuorbisLog(appDir, port);
            std::printf("before the search memory is filled (the search's SQL answers):\n");
            const testsupport::WebSessionsRun first =
                testsupport::RunWebSessions(port, 1, 0.1, [](int, int) { return QStringLiteral("qqzzx"); });
            std::printf("  one search that finds nothing: %.1f ms\n", Percentile(first.latenciesMs, 0.5));
            QElapsedTimer wait;
            wait.start();
            if (!testsupport::WaitForSearchMemoryAnswering(log, 0, 600)) {
                std::fprintf(stderr, "the search memory was not filled\n");
                status = 1;
                break;
            }
            std::printf("search memory answering within %.1f s of the first search", wait.nsecsElapsed() / 1e9);
            if (!testsupport::WaitForSearchMemory(log, 0, 600)) {
                std::fprintf(stderr, "\nthe search memory's copies were not read\n");
                status = 1;
                break;
            }
            std::printf(", its copies in within %.1f s\n", wait.nsecsElapsed() / 1e9);
            std::printf("quorbis: %s\n", qPrintable(MemoryOf(server.processId())));
            results.Parameter("page_buffers", buffers.isEmpty() ? QStringLiteral("default") : buffers);
            if (detailPages) {
                results.Parameter("server", program.isEmpty() ? QStringLiteral("this build") : program);
                const qint64 fbPid = testsupport::ListeningProcess(testsupport::FirebirdServerPort());
                const size_t pages = RunDetailPages(port, QString::fromUtf8(terms[1].text), seconds, fbPid, results,
                                                    program.isEmpty() ? " (this build)" : qPrintable(" (" + program + ")"),
                                                    server.processId());
                testsupport::StopQuorbis(server);
                if (pages == 0) {
                    std::fprintf(stderr, "no detail page was opened: the search for \"%s\" found nothing\n", terms[1].text);
                    status = 1;
                    break;
                }
                continue;
            }
            // The search's own SQL beside it: a second server on the same database without memory.
            QProcess sqlServer;
            int sqlPort = 0;
            const auto beside = std::find_if(terms.begin(), terms.end(), [](const TermClass &t) { return t.beside; });
            if (beside != terms.end()) {
                sqlPort = testsupport::FreePort();
                if (!testsupport::StartQuorbis(sqlServer, appDir, sqlPort,
                                               serverArgs + QStringList{"--no-search-memory"})) {
                    status = 1;
                    break;
                }
                // Its first search opens the database's attachment, as the first search above did here.
                testsupport::RunWebSessions(sqlPort, 1, 0.1, [&](int, int) { return QString::fromUtf8(beside->text); });
            }
            RunTerms(port, sqlPort, seconds, terms, results,
                     viaServer ? testsupport::ListeningProcess(testsupport::FirebirdServerPort()) : 0);
            testsupport::StopQuorbis(sqlServer);
            std::printf("quorbis after the runs: %s\n", qPrintable(MemoryOf(server.processId())));
            std::fflush(stdout);
            testsupport::StopQuorbis(server);
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Message()));
        status = 1;
    }
    testsupport::StopQuorbis(server);
    return status;
}
} // namespace

int main(int argc, char **argv)
{
    benchresults::Results results("websearch_bench", argc, argv);
    QCoreApplication app(argc, argv);
    RaiseDescriptorLimit();
    if (argc > 1 && QString(argv[1]) == QLatin1String("--terms"))
        return RunTermsMode(app.arguments().mid(2), results);
    if (argc > 1 && QString(argv[1]) == QLatin1String("--detail-pages"))
        return RunTermsMode(app.arguments().mid(1), results);
    const bool idleMode = argc > 1 && QString(argv[1]) == QLatin1String("--idle");
    const bool fullTableMode = argc > 1 && QString(argv[1]) == QLatin1String("--full-table");
    const int first = idleMode || fullTableMode ? 2 : 1;
    const double seconds = !idleMode && argc > first ? QString(argv[first]).toDouble() : 10.0;
    const int idleSessions = idleMode && argc > 2 ? QString(argv[2]).toInt() : 10000;
    const int records = argc > first + 1 ? QString(argv[first + 1]).toInt()
                                         : (idleMode || fullTableMode ? 10000 : 100000);
    QTemporaryDir tmp;
    const QString appDir = tmp.path() + "/";
    // Both processes open the embedded file: the engine runs in SuperClassic mode, and this
    // process keeps its locks where `quorbis` does, in the database folder's lock folder (with a
    // lock table of its own it would miss the server's commits and count only its own attachments).
    fbenv::PrepareEmbeddedEngine(appDir + "firebird");
    testsupport::ShareBenchLockFolder(appDir + "db/");
    QDir().mkpath(appDir + "data/db");
    WriteFile(appDir + "db.ini", "[db.fdb]\nDatabase=db.fdb\nSQLDialect=3\n");
    QFile schemaFile(QStringLiteral(VESTAREL_SOURCE_DIR "/core/schema/schema.sql"));
    if (!schemaFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(schemaFile.fileName()));
        return 1;
    }
    const QString ddl = QString::fromUtf8(schemaFile.readAll());
    const QString dbPath = appDir + "db/db.fdb";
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
            testsupport::UpgradeAsTheDesktopOpens(c);
            c.Close();
        }
        DbConnection db("db.fdb");
        db.SetParam("Database", dbPath);
        db.SetParam("User_Name", "SYSDBA");
        QElapsedTimer fill;
        fill.start();
        Fill(db, records);
        std::printf("filled %d records and %d copies in %.1f s\n", records, 3 * records, fill.nsecsElapsed() / 1e9);

        double directMs = 0;
        results.Parameter("mode", fullTableMode ? "full-table" : "levels");
        results.Parameter("records", records);
        results.Parameter("copies", 3 * records);
        results.Parameter("engine", "embedded");
        results.Parameter("seconds", seconds);
        if (!idleMode && !fullTableMode) {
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
            directMs = Percentile(direct, 0.5);
            std::printf("direct search SQL through the core layer: %d rows, median %.1f ms over %d runs\n",
                        ds.RecordCount(), directMs, directRuns);
            ds.Close();
        }
        db.Close();

        const int port = testsupport::FreePort();
        // All sessions come from this one address: no per-address limit here.
        QStringList args{"--new-sessions-per-minute", "0", "--max-sessions",
                         QString::number(idleMode ? std::max(10000, idleSessions + 100) : 10000)};
        if (idleMode)
            args << "--release-idle-after" << "10";
        if (!testsupport::StartQuorbis(server, appDir, port, args))
            return 1;

        if (fullTableMode) {
            FullTable(port, seconds, results);
        } else if (idleMode) {
            const qint64 pid = server.processId();
            std::printf("%-44s %9s %12s %12s\n", "quorbis", "RSS MB", "attachments", "descriptors");
            auto report = [&](const char *step) {
                std::printf("%-44s %9.1f %12s %12d\n", step, ResidentMb(pid), qPrintable(Attachments(dbPath)), OpenDescriptors(pid));
                std::fflush(stdout);
            };
            report("started");
            QElapsedTimer t;
            t.start();
            const int failed = OpenIdleSessions(port, idleSessions, 16);
            std::printf("%d sessions with one search each in %.1f s, %d failed\n", idleSessions, t.nsecsElapsed() / 1e9, failed);
            report("sessions open, just used");
            // The server gives back what sessions idle for 10 s hold; its sweeper looks every 5 s.
            QThread::sleep(20);
            report("sessions idle, their modules given back");
            // The shared pool closes attachments left unused for 30 s.
            QThread::sleep(35);
            report("pool's unused attachments closed");
        } else {
            double medianAtOne = 0, p99At64 = 0;
            std::printf("%-9s %10s %10s %10s %9s\n", "sessions", "req/s", "p50 ms", "p99 ms", "failed");
            for (const int sessions : {1, 8, 64}) {
                const testsupport::WebSessionsRun level = RunLevel(port, sessions, seconds);
                const double p50 = Percentile(level.latenciesMs, 0.5);
                if (sessions == 1)
                    medianAtOne = p50;
                if (sessions == 64)
                    p99At64 = Percentile(level.latenciesMs, 0.99);
                std::printf("%-9d %10.1f %10.1f %10.1f %9d\n", sessions, double(level.latenciesMs.size()) / level.seconds,
                            p50, Percentile(level.latenciesMs, 0.99), level.failures);
                std::fflush(stdout);
                WriteLevel(results, QString::fromLatin1(kSearch), sessions, level);
            }
            {
                Tricklers slow(port, 64);
                QThread::sleep(2);
                const testsupport::WebSessionsRun level = RunLevel(port, 8, seconds);
                std::printf("%-9s %10.1f %10.1f %10.1f %9d   (8 sessions beside 64 trickling connections, %d cut)\n", "8+slow",
                            double(level.latenciesMs.size()) / level.seconds, Percentile(level.latenciesMs, 0.5),
                            Percentile(level.latenciesMs, 0.99), level.failures, slow.Cut());
            }
            {
                Tricklers slow(port, 300, "127.0.0.2");
                QThread::sleep(2);
                const testsupport::WebSessionsRun level = RunLevel(port, 64, seconds);
                const double p99 = Percentile(level.latenciesMs, 0.99);
                std::printf("%-9s %10.1f %10.1f %10.1f %9d   (64 sessions beside 300 trickling connections from "
                            "127.0.0.2, %d cut; p99 %.2f times the 64 sessions' own)\n",
                            "64+slow", double(level.latenciesMs.size()) / level.seconds, Percentile(level.latenciesMs, 0.5),
                            p99, level.failures, slow.Cut(), p99At64 > 0 ? p99 / p99At64 : 0.0);
            }
            NewVisitorBesideSlowConnections(port, server.processId(), seconds);
            std::printf("ratio of the server's median at 1 session to the direct query: %.2f\n",
                        directMs > 0 ? medianAtOne / directMs : 0.0);
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Message()));
        status = 1;
    }
    testsupport::StopQuorbis(server);
    return status;
}
