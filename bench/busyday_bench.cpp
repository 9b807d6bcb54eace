// A busy day at one library, measured: on the library of desk_bench (by default 250,000 records,
// 1,000,000 copies, 1,100,000 loans, 100,000 borrowers), at once
//  - 8 desks (--desks), each a process of its own as each workstation runs the desktop program,
//    each the desk's window offscreen driven as at a desk (bench/desk_driver.h), so that they make
//    the desk's own statements: a check-out scans a borrower and a copy and presses "Check Out"; a
//    check-in scans a copy the desk lent on the check-in page and presses "Check In"; one of them
//    a turn of the process's event loop; each timed from its first scan to the commit; the desks
//    start lending together once each has started, attached, and lent and taken back one copy
//    untimed, and what runs beside them starts then;
//  - 64 phone sessions searching `quorbis` for titles of the library;
//  - one report filling 200,000 rows of the inventory-copies join through the report worker,
//    again and again;
// and each figure beside the same measured alone in the same run: the desks' check-out and
// check-in p50/p99 (aim: p99 at most 50 ms) and where the slowest 1% of them spent their time
// (starting and ending transactions, the engine's other calls, the program), check-outs that lent
// nothing (each desk lends its own copies: none expected), failed transactions (any other error;
// aim: none), the web's p50/p99 and requests per second (aim: p99 at most 1.3 times alone), the
// report's time, and the copies with more than one open loan afterwards (must be 0).
// With --search-while-desks the report stays out: the phones alone, then the phones while the 8
// desks lend and take back, each figure beside the other with their ratio (aim: the phones' p50
// and p99 at most 1.3 times alone, the desks' too against the desks alone).
// With --capacity, a library's day at people's pace: desks scanning about every 2 s and phones
// searching every 5 s (unless --desk-pause-ms and --phone-pause-ms say otherwise), together, in steps of
// --desk-step desks and --phone-step phones more each, for the given time a step, until a step
// breaks an aim (desk p99 at most 50 ms, check-outs and check-ins together; phone p99 at most
// 100 ms; no failed transaction, no copy with two open loans, no web failure); it reports the
// largest step that held and each step's cores and load, and writes a results line a step; each
// step's desks' start beside it (each desk's time from its process's start to its first scan, and
// the bench's server's processor time and requests meanwhile), the desks' p99 of their first 10 s
// and first minute beside the rest, and through the server the transactions and pages the engine
// wrote a scan beside the disk's time for one synchronous page write meanwhile. A
// step's phones arrive one after the other within its first pause, each opening its session and
// searching at once: those first searches are shown apart ("first p99"), the phone aim is on the
// searches of the phones already there.
// Both others end with how many of the machine's cores each part kept busy alone and together.
// Every run first has the server fill its search memory, so that the phones alone measure the
// searches as they go once it is there. The phones search one after the other without a pause
// (as many searches as the server can answer), or with --phone-pause-ms as people do, reading
// each answer first: then their times are a search's own, not the queue's.
// Usage: busyday_bench [seconds] [folder] [server folder] [--search-while-desks] [--copies N] [--server]
//                      [--server-mode M] [--server-cache-pages N] [--page-buffers N] [--searches-at-once N]
//                      [--phone-pause-ms N] [--desks N] [--desk-pause-ms N [--desk-pause-fixed]]
//                      [--linger-seconds N]
//                      [--settle-seconds N] [--capacity [--desk-step N] [--phone-step N] [--steps N]]
//   seconds        the time everything runs together (60 by default); the desks and the phones
//                  alone run a third of it each, the report alone twice
//   folder         keeps desk_bench's library between runs (made when missing: minutes); a run
//                  works on a copy of it, removed afterwards
//   server folder  a folder of the Firebird server on 127.0.0.1 that does not exist yet (e.g.
//                  /var/lib/firebird/3.0/data/busyday/): the copy goes there, owned by the
//                  server's user, and everything reaches it through the server; removed afterwards
//   --copies N     the library's size (1,000,000 copies by default; desk_bench's file of that
//                  size in the folder is used, or made)
//   --server       the copy goes to a Firebird server of the bench's own (one process and one page
//                  cache for every attachment, as a library with several workstations runs it),
//                  started on a free port and stopped afterwards; without it (and without a server
//                  folder) everything opens the copy with the embedded engine, where each
//                  attachment keeps a cache of its own and hands every page it changed to the next
//                  through the disk
//   --server-mode M with --server, the engine's mode of the bench's server: Super (by default),
//                  SuperClassic (a page cache per attachment, threads of one process) or Classic
//                  (a process and a page cache per attachment); with either of the last two the
//                  cache defaults to the server's own (--server-cache-pages 0), since each
//                  attachment keeps one
//   --server-parent DIR with --server, the bench's server keeps its files and the copy below DIR
//                  (/tmp by default; it must let the server's user through): on a memory file
//                  system (/dev/shm) its synchronous page writes cost nothing, which shows what the
//                  disk's cost the desks
//   --server-cache-pages N the page cache the bench's server keeps for the copy, set for its file in
//                  the server's databases.conf as the README asks of a library's server: by default
//                  half the copy's size in pages of 8 KiB (34,000 for 1,000,000 copies); 0 leaves
//                  the server's own default (2,048 pages)
//   --page-buffers N the page cache of each of the web search server's attachments (its default
//                  by default)
//   --searches-at-once N the web search server's requests on the database at once (its default,
//                  the machine's cores, by default)
//   --phone-pause-ms N each phone waits N ms after each answer before its next search (none by
//                  default)
//   --desks N      how many desks lend at once (8 by default): 1 is a library whose one
//                  workstation runs the desk beside the web search server, on the embedded engine
//   --desk-pause-ms N each desk waits about N ms after each scan before its next, as a person at
//                  the desk does: each pause drawn between N/2 and 3N/2 (none by default: each desk
//                  scans as fast as it can)
//   --desk-pause-fixed each pause exactly N ms: desks that once waited through the same stall stay
//                  in step from then on, their scans reaching the server together every pause
//   --linger-seconds N with --server, how long the server keeps the copy open after its last
//                  attachment went (ALTER DATABASE SET LINGER, as the README asks of a library's
//                  server): 60 by default; 0 lets the server close it, and drop its page cache, as
//                  soon as nothing is attached (the web search server lets its attachments go after
//                  30 s without a search)
//   --settle-seconds N nothing runs for N s between the search memory's fill and the first part
//                  (none by default): the first minute after the fill is a server just started, whose
//                  figures are not those of a busy day's
//   --capacity     the capacity mode above; --desk-step desks (1 by default) and --phone-step
//                  phones (50 by default; 0: the desks alone) are added at each step, at most
//                  --steps steps (100);
//                  the web search server then takes any number of connections from one address
//   --idle-seconds N with --capacity, each desk then sits idle N s, its window open and its
//                  attachment held, and the step shows what the idle desks cost the Firebird server
//                  (its processor time over that while, and over as long once the desks have gone)
//   --spread-copies the desks' copies lie apart in the library's tables, as the copies people
//                  bring to the desks do, instead of one after the other (a few desks' copies on
//                  each data page, whose commits then write the same pages)
//   --results FILE the run's figures appended to FILE as a JSON line as well (bench/results.h)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <functional>
#include <memory>
#include <random>
#include <semaphore>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <ibase.h>
#include <unistd.h>
#include <vector>

#include "bench/desk_driver.h"
#include "circulation/checkioform.h"
#include "core/db/connectionfile.h"
#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/dbprobe.h"
#include "core/db/fbapi.h"
#include "core/db/fbenv.h"
#include "core/db/querythread.h"
#include "core/datamodule/schema.h"
#include "core/files/textfile.h"
#include "core/widgets/application.h"
#include "support/bench_database.h"
#include "support/desk_library.h"
#include "support/firebird_server.h"
#include "bench/results.h"
#include "bench/web_sessions.h"

namespace {

using testsupport::StatsOf;
using testsupport::TakeValue;

constexpr int kPhones = 64;
// How many desks lend at once (--desks), and a desk's pause after each scan (--desk-pause-ms).
int g_desks = 8;
int g_deskPauseMs = 0;
bool g_deskPauseFixed = false; // --desk-pause-fixed
// How long each desk sits idle, its window open, after its last scan (--idle-seconds).
int g_idleSeconds = 0;
// The library's size (--copies).
testsupport::DeskLibrary g_library;
// A phone's pause after each answer (--phone-pause-ms).
int g_phonePauseMs = 0;
// The first copy after the last one out (--pool-first for the desks' processes).
int g_poolFirst = 1;
// The desks lend from the 200 copies after the last one out in the library (desk_bench leaves
// copies of its own out after the library's), each from a share of its own: the desk's window
// asks its questions about a copy another desk lent, which a person answers, not a bench. Desks
// that pause as people do lend from 40 copies a desk, others from 10: each holds up to 6 copies
// out.
int PoolSize()
{
    const int perDesk = g_deskPauseMs > 0 ? 40 : 10;
    return std::min(std::max(200, g_desks * perDesk), g_library.copies - g_poolFirst + 1);
}
int PoolFirst() { return g_poolFirst; }
// With --spread-copies the pool's copies lie apart, spread over all the copies after the last one
// out, as the copies people bring to the desks lie in a library's tables: no desk's copy then
// shares a data page with another desk's. Without it they follow each other, a few desks' copies
// on each page.
bool g_spreadCopies = false;
int PoolCopy(int slot)
{
    const int stride = g_spreadCopies ? std::max(1, (g_library.copies - g_poolFirst + 1) / PoolSize()) : 1;
    return PoolFirst() + slot * stride;
}

// The report fills 200,000 rows of the join, or every copy of a smaller library.
int ReportRows() { return std::min(200000, g_library.copies); }
QString ReportSql()
{
    return QStringLiteral("SELECT A.*, B.* FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ROWS %1").arg(ReportRows());
}

std::unique_ptr<DbConnection> Connect(const QString &location)
{
    auto conn = std::make_unique<DbConnection>(QStringLiteral("db.fdb"));
    PointAtDatabase(*conn, location);
    conn->Open();
    return conn;
}

// Where one scan's time went: starting its transactions (or waiting for one started for it),
// ending them, the engine's other calls (through a server each a round trip), and the rest, the
// program's own.
// atMs: when the scan began (ms since the epoch), so that the first scans of a step can be told
// from the later ones.
// calls: the engine calls; cpuMs, queuedMs and turns: the desk's thread on a processor, runnable
// but waiting in a run queue for one, and its turns on one (its scheduler's figures), which tell a
// desk short of a processor from one waiting on the server.
struct ScanSplit {
    double ms = 0, beginMs = 0, endMs = 0, engineMs = 0;
    qint64 atMs = 0;
    double calls = 0, cpuMs = 0, queuedMs = 0, turns = 0;
    double prepares = 0, runs = 0, fetches = 0, transactions = 0;
    // This thread's time on a processor, waiting in a run queue for one, and its turns so far
    // (/proc/thread-self/schedstat).
    struct Sched {
        double cpuMs = 0, queuedMs = 0, turns = 0;
        static Sched Now()
        {
            QFile f(QStringLiteral("/proc/thread-self/schedstat"));
            if (!f.open(QIODevice::ReadOnly))
                return {};
            const QList<QByteArray> v = f.readAll().simplified().split(' ');
            return {v.value(0).toDouble() / 1e6, v.value(1).toDouble() / 1e6, v.value(2).toDouble()};
        }
        Sched operator-(const Sched &b) const { return {cpuMs - b.cpuMs, queuedMs - b.queuedMs, turns - b.turns}; }
    };
    static ScanSplit Of(double ms, const dbprobe::Counts &d, qint64 atMs, const Sched &sched)
    {
        ScanSplit s{ms, d.beginNs / 1e6, d.endNs / 1e6, d.engineNs / 1e6, atMs, double(d.calls), sched.cpuMs,
                    sched.queuedMs, sched.turns};
        s.prepares = double(d.prepares);
        s.runs = double(d.runs);
        s.fetches = double(d.fetches);
        s.transactions = double(d.transactions);
        return s;
    }
};

struct DeskFigures {
    std::vector<double> out, in;
    std::vector<ScanSplit> outSplit, inSplit; // each scan's, in the order of out and in
    std::vector<double> startMs;              // each desk's time from its process's start to its first scan
    dbprobe::Counts startCounts;              // the desks' own calls on their main threads over that time
    int refused = 0, failed = 0;
    QStringList errors;
    void Add(const DeskFigures &o)
    {
        out.insert(out.end(), o.out.begin(), o.out.end());
        in.insert(in.end(), o.in.begin(), o.in.end());
        outSplit.insert(outSplit.end(), o.outSplit.begin(), o.outSplit.end());
        inSplit.insert(inSplit.end(), o.inSplit.begin(), o.inSplit.end());
        startMs.insert(startMs.end(), o.startMs.begin(), o.startMs.end());
        startCounts += o.startCounts;
        refused += o.refused;
        failed += o.failed;
        for (const QString &e : o.errors)
            if (errors.size() < 3)
                errors << e;
    }
};

// The time since this process started (its start from /proc/self/stat, in clock ticks after the
// machine's boot), in ms.
double MsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the program's name, which may hold spaces: state is the third field and
    // starttime the 22nd.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startS = fields.value(22 - 3).toDouble() / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (double(now.tv_sec) + now.tv_nsec / 1e9 - startS) * 1000;
}

// One desk: the desk's window of the desktop program, offscreen, on its own data module, driven
// as at a desk (bench/desk_driver.h): it makes the statements the desk makes. Each desk lends
// from copies of its own (a share of the pool), so that no desk scans a copy another lent.
class Desk {
public:
    Desk(int index, const QString &location) : rng_(std::mt19937::result_type(1000 + index))
    {
        share_ = std::max(6, PoolSize() / g_desks);
        firstSlot_ = index * share_;
        testsupport::AttachBenchDataModule(dm_, folder_.path() + QLatin1Char('/'), location);
        deskdriver::UseLibraryDesk(dm_);
        window_ = std::make_unique<TCheckIOForm>();
        window_->Session.InitOp = DeskCheckOut;
        window_->show();
        QCoreApplication::processEvents();
        driver_ = std::make_unique<deskdriver::DeskDriver>(*window_);
    }
    ~Desk()
    {
        driver_.reset();
        window_.reset();
        dm_.CloseAllConnections();
        DM = nullptr;
    }

    // Lends and takes back for the given time, one scan a turn of the event loop as a person at
    // the desk scans. Then what is still out goes back, untimed, and done() is called.
    void Run(double seconds, DeskFigures &f, std::function<void()> done)
    {
        seconds_ = seconds;
        figures_ = &f;
        done_ = std::move(done);
        // Desks that pause as people do are not in step: each starts somewhere in its pause.
        QTimer::singleShot(g_deskPauseMs > 0 ? int(rng_() % unsigned(g_deskPauseMs)) : 0, [this] { Turn(); });
    }

    // One check-out and its check-in, untimed, and the desk's short keeping time after DDL passed:
    // the desk's statements are prepared and its pages read once, as on a desk that has lent
    // before. Failures count as the run's.
    // Its first scan: the desk's start (its program, its window, its attachment) ends here.
    void WarmUp(DeskFigures &f)
    {
        f.startMs.push_back(MsSinceProcessStart());
        f.startCounts = dbprobe::ThisThread();
        try {
            driver_->WarmUp(deskdriver::BorrowerCode(1), deskdriver::CopyCode(PoolCopy(firstSlot_)));
        } catch (const DbError &e) {
            Failed(f, e.Message());
        }
    }

private:
    void Turn()
    {
        DeskFigures &f = *figures_;
        // The desk's time runs from its first scan: a desk that pauses as people do starts
        // somewhere in its first pause, and would otherwise lose that part of its time.
        if (!run_.isValid())
            run_.start();
        const bool timed = run_.nsecsElapsed() / 1e9 < seconds_;
        if (!timed && lent_.empty()) {
            done_();
            return;
        }
        const bool lend = timed && (lent_.size() < 3 || (lent_.size() < 6 && rng_() % 2 == 0));
        try {
            if (lend)
                CheckOut(f);
            else
                CheckIn(f, timed);
        } catch (const DbError &e) {
            Failed(f, e.Message());
        }
        QTimer::singleShot(timed ? NextPauseMs() : 0, [this] { Turn(); });
    }
    // A person's pause between scans is never the same twice: drawn between half and one and a
    // half times the pause (its mean), so that desks once in step (after a stall they all waited
    // through) drift apart again as people do. A fixed pause keeps them in step for good: a
    // hundred scans reaching the server in the same instant every pause.
    int NextPauseMs()
    {
        if (g_deskPauseMs <= 0 || g_deskPauseFixed)
            return g_deskPauseMs;
        return g_deskPauseMs / 2 + int(rng_() % unsigned(g_deskPauseMs));
    }
    static void Failed(DeskFigures &f, const QString &error)
    {
        ++f.failed;
        if (f.errors.size() < 3)
            f.errors << error;
    }

    // A borrower scanned, a copy of the desk's that is not out scanned, "Check Out" pressed: timed
    // from the borrower's scan to the commit.
    void CheckOut(DeskFigures &f)
    {
        const QString borrowerCode = deskdriver::BorrowerCode(1 + int(rng_() % g_library.Borrowers()));
        int slot = int(rng_() % unsigned(share_));
        int copy = PoolCopy(firstSlot_ + slot);
        while (std::find(lent_.begin(), lent_.end(), copy) != lent_.end()) {
            slot = (slot + 1) % share_;
            copy = PoolCopy(firstSlot_ + slot);
        }
        driver_->ToPage(deskdriver::kCheckOutPage);
        const qint64 at = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer t;
        t.start();
        const dbprobe::Counts before = dbprobe::ThisThread();
        const ScanSplit::Sched schedBefore = ScanSplit::Sched::Now();
        driver_->Scan(borrowerCode);
        driver_->Scan(deskdriver::CopyCode(copy));
        driver_->Process();
        const double ms = t.nsecsElapsed() / 1e6;
        if (driver_->Lent()) {
            f.out.push_back(ms);
            f.outSplit.push_back(ScanSplit::Of(ms, dbprobe::ThisThread() - before, at, ScanSplit::Sched::Now() - schedBefore));
            lent_.push_back(copy);
        } else {
            ++f.refused;
        }
    }

    // A copy the desk lent scanned on the check-in page and "Check In" pressed: timed from the
    // scan to the commit.
    void CheckIn(DeskFigures &f, bool timed)
    {
        const int copy = lent_.front();
        lent_.erase(lent_.begin());
        driver_->ToPage(deskdriver::kCheckInPage);
        const qint64 at = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer t;
        t.start();
        const dbprobe::Counts before = dbprobe::ThisThread();
        const ScanSplit::Sched schedBefore = ScanSplit::Sched::Now();
        driver_->Scan(deskdriver::CopyCode(copy));
        driver_->Process();
        const double ms = t.nsecsElapsed() / 1e6;
        if (!driver_->Returned()) {
            Failed(f, QStringLiteral("%1, lent here, not checked in: the desk shows \"%2\"")
                          .arg(deskdriver::CopyCode(copy), window_->ItemStatusL->text()));
        } else if (timed) {
            f.in.push_back(ms);
            f.inSplit.push_back(ScanSplit::Of(ms, dbprobe::ThisThread() - before, at, ScanSplit::Sched::Now() - schedBefore));
        }
    }

    std::mt19937 rng_;
    int firstSlot_ = 0, share_ = 0; // the desk's copies: the pool's slots from firstSlot_ on (PoolCopy)
    QTemporaryDir folder_;       // the program's folders
    TDM dm_;
    std::unique_ptr<TCheckIOForm> window_;
    std::unique_ptr<deskdriver::DeskDriver> driver_;
    std::vector<int> lent_;
    QElapsedTimer run_;
    double seconds_ = 0;
    DeskFigures *figures_ = nullptr;
    std::function<void()> done_;
};

// One desk in a process of its own (busyday_bench --desk index location seconds gate), as each
// desk is a workstation's program: its figures go to the standard output, a line each ("o ms
// begin end engine" for a check-out and "i ..." for a check-in, the scan's time and its
// ScanSplit; "r" for a copy the desk did not lend; "f error"; "s ms prepares runs fetches calls"
// the time from the process's start to its first scan, the untimed one before the gate, and the
// desk's engine calls on its main thread till then).
int DeskProcess(const QStringList &args)
{
    if (args.size() < 4)
        return 2;
    DeskFigures f;
    std::unique_ptr<Desk> desk;
    // The lock folder of the copy's folder, as the desk's program would take (the bench's, by
    // the link there): its attachment refuses a file whose programs keep their locks elsewhere.
    const QString location = args.at(2);
    fbenv::PrepareLockFolder(location.left(location.lastIndexOf(QLatin1Char('/')) + 1), fbenv::ConfigDir());
    try {
        desk = std::make_unique<Desk>(args.at(1).toInt(), args.at(2));
    } catch (const DbError &e) {
        std::printf("f desk did not start: %s\n", qPrintable(QString(e.Message()).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        return 0;
    }
    // With a start gate, the desk says it is ready (its program started, its database attached,
    // one copy lent and taken back) and lends only once every desk is: the figures are those of
    // desks at work, not of programs starting.
    if (const QString gate = args.value(4); !gate.isEmpty()) {
        desk->WarmUp(f);
        QFile ready(gate + QStringLiteral(".ready.") + args.at(1));
        ready.open(QIODevice::WriteOnly);
        ready.close();
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(gate) && waited.elapsed() < 600000)
            QThread::msleep(2);
    }
    // With --idle-seconds the desk then sits idle, its window open and its attachment held, as a
    // desk between people; the file says when it began to.
    const QString idleMark = args.value(4).isEmpty() ? QString() : args.value(4) + QStringLiteral(".idle.") + args.at(1);
    desk->Run(args.at(3).toDouble(), f, [idleMark] {
        if (g_idleSeconds <= 0 || idleMark.isEmpty()) {
            QCoreApplication::quit();
            return;
        }
        QFile idle(idleMark);
        idle.open(QIODevice::WriteOnly);
        idle.close();
        QTimer::singleShot(g_idleSeconds * 1000, [] { QCoreApplication::quit(); });
    });
    QCoreApplication::exec();
    desk.reset();
    for (const auto &[kind, scans] : {std::pair{'o', &f.outSplit}, std::pair{'i', &f.inSplit}})
        for (const ScanSplit &s : *scans)
            std::printf("%c %.4f %.4f %.4f %.4f %lld %.0f %.4f %.4f %.0f %.0f %.0f %.0f %.0f\n", kind, s.ms, s.beginMs,
                        s.endMs, s.engineMs, s.atMs, s.calls, s.cpuMs, s.queuedMs, s.prepares, s.runs, s.fetches,
                        s.transactions, s.turns);
    for (const double ms : f.startMs)
        std::printf("s %.1f %llu %llu %llu %llu\n", ms, f.startCounts.prepares, f.startCounts.runs, f.startCounts.fetches,
                    f.startCounts.calls);
    for (int i = 0; i < f.refused; ++i)
        std::printf("r\n");
    for (int i = 0; i < f.failed; ++i)
        std::printf("f %s\n", qPrintable(QString(f.errors.value(i)).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    return 0;
}

// How many of the machine's cores each part kept busy (the whole machine's time: the server, the
// web search server and the bench's own processes). When the parts alone ask for more cores
// than the machine has, no share of them lets every part together keep its speed alone.
class CoresMeter {
public:
    CoresMeter() { Restart(); }
    void Restart()
    {
        from_ = testsupport::ReadCpuTimes();
        fromOwn_ = OwnSeconds();
        wall_.start();
    }
    void Part(const char *name)
    {
        const double own = OwnSeconds(), wall = wall_.nsecsElapsed() / 1e9;
        const testsupport::CpuTimes now = testsupport::ReadCpuTimes();
        parts_.push_back({name, testsupport::CoresBusy(from_, now), testsupport::CoresWaitingForDisk(from_, now),
                          wall > 0 ? (own - fromOwn_) / wall : 0});
        Restart();
    }
    void Print() const
    {
        double alone = 0;
        QString line = QStringLiteral("cores busy of %1 (of which the bench's phones and report; idle waiting for the disk):")
                           .arg(sysconf(_SC_NPROCESSORS_ONLN));
        for (const Figure &f : parts_) {
            line += QString::asprintf(" %s %.1f (%.1f; %.1f);", f.name, f.cores, f.own, f.diskWait);
            if (QByteArray(f.name).endsWith("alone"))
                alone += f.cores;
        }
        line += QString::asprintf(" the parts alone add up to %.1f", alone);
        std::printf("%s\n", qPrintable(line));
    }
    // The cores the part kept busy (0 when there is none of that name).
    double Of(const char *name) const
    {
        for (const Figure &f : parts_)
            if (qstrcmp(f.name, name) == 0)
                return f.cores;
        return 0;
    }
    // The cores of each part as figures: "cores_desks_alone" ...
    void Into(benchresults::Results &results) const
    {
        for (const Figure &f : parts_)
            results.Figure(QStringLiteral("cores_") + QString::fromLatin1(f.name).replace(' ', '_'), f.cores);
    }

private:
    struct Figure {
        const char *name;
        double cores, diskWait, own;
    };
    // This process's threads: the phones' web clients and the report (the desks have processes
    // of their own).
    static double OwnSeconds()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    testsupport::CpuTimes from_;
    double fromOwn_ = 0;
    QElapsedTimer wall_;
    std::vector<Figure> parts_;
};

// A file that the desks wait for once each has started: whoever runs beside them starts when
// they lend (Open), and they lend from then on.
class DeskStartGate {
public:
    DeskStartGate() : path_(dir_.filePath(QStringLiteral("go"))) {}
    const QString &Path() const { return path_; }
    // Waits until every desk is ready, each its first scan made (or a minute has gone: one that
    // failed to start says so itself).
    void WaitForReady()
    {
        if (ready_)
            return;
        QElapsedTimer waited;
        waited.start();
        for (int i = 0; i < g_desks && waited.elapsed() < 60000;)
            if (QFileInfo::exists(path_ + QStringLiteral(".ready.") + QString::number(i)))
                ++i;
            else
                QThread::msleep(2);
        ready_ = true;
    }
    // Lets them all lend, once they are ready.
    void Open()
    {
        WaitForReady();
        QFile go(path_);
        go.open(QIODevice::WriteOnly);
        openedMs_ = QDateTime::currentMSecsSinceEpoch();
    }
    // When the desks were let go (ms since the epoch).
    qint64 OpenedMs() const { return openedMs_; }
    // Waits until every desk sits idle (--idle-seconds) or the seconds have gone; whether all do.
    bool WaitForIdle(int seconds) const
    {
        QElapsedTimer waited;
        waited.start();
        for (int i = 0; i < g_desks;)
            if (QFileInfo::exists(path_ + QStringLiteral(".idle.") + QString::number(i)))
                ++i;
            else if (waited.elapsed() > seconds * 1000)
                return false;
            else
                QThread::msleep(20);
        return true;
    }

private:
    QTemporaryDir dir_;
    QString path_;
    bool ready_ = false;
    qint64 openedMs_ = 0;
};

// The desks, each in a process of its own (DeskProcess), for the given time from the gate's
// opening (a gate of their own, opened here, when none is given); their figures.
DeskFigures RunDesks(const QString &location, double seconds, DeskStartGate *shared = nullptr,
                     CoresMeter *cores = nullptr)
{
    DeskStartGate own;
    const DeskStartGate &gate = shared ? *shared : own;
    std::vector<std::unique_ptr<QProcess>> desks;
    for (int i = 0; i < g_desks; ++i) {
        desks.push_back(std::make_unique<QProcess>());
        desks.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        desks.back()->start(QCoreApplication::applicationFilePath(),
                            QStringList{QStringLiteral("--desk"), QString::number(i), location, QString::number(seconds),
                             gate.Path(), QStringLiteral("--copies"), QString::number(g_library.copies),
                             QStringLiteral("--desk-pause-ms"), QString::number(g_deskPauseMs), QStringLiteral("--desks"),
                             QString::number(g_desks), QStringLiteral("--pool-first"), QString::number(g_poolFirst),
                             QStringLiteral("--idle-seconds"), QString::number(g_idleSeconds)} +
                                (g_spreadCopies ? QStringList{QStringLiteral("--spread-copies")} : QStringList()) +
                                (g_deskPauseFixed ? QStringList{QStringLiteral("--desk-pause-fixed")} : QStringList()));
    }
    if (!shared) {
        own.Open();
        // What the desks keep busy lending, not starting.
        if (cores)
            cores->Restart();
    }
    DeskFigures all;
    for (auto &desk : desks) {
        if (!desk->waitForFinished(int(seconds * 1000) + 600000) || desk->exitCode() != 0) {
            desk->kill();
            desk->waitForFinished();
            ++all.failed;
            all.errors << QStringLiteral("a desk's process failed: ") + desk->errorString();
            continue;
        }
        DeskFigures f;
        for (const QByteArray &line : desk->readAllStandardOutput().split('\n')) {
            if (line.startsWith("o ") || line.startsWith("i ")) {
                const QList<QByteArray> v = line.mid(2).split(' ');
                ScanSplit s{v.value(0).toDouble(), v.value(1).toDouble(), v.value(2).toDouble(),
                            v.value(3).toDouble(), v.value(4).toLongLong(), v.value(5).toDouble(),
                            v.value(6).toDouble(), v.value(7).toDouble(), v.value(12).toDouble()};
                s.prepares = v.value(8).toDouble();
                s.runs = v.value(9).toDouble();
                s.fetches = v.value(10).toDouble();
                s.transactions = v.value(11).toDouble();
                (line[0] == 'o' ? f.out : f.in).push_back(s.ms);
                (line[0] == 'o' ? f.outSplit : f.inSplit).push_back(s);
            } else if (line.startsWith("s ")) {
                const QList<QByteArray> v = line.mid(2).split(' ');
                f.startMs.push_back(v.value(0).toDouble());
                f.startCounts.prepares += v.value(1).toULongLong();
                f.startCounts.runs += v.value(2).toULongLong();
                f.startCounts.fetches += v.value(3).toULongLong();
                f.startCounts.calls += v.value(4).toULongLong();
            }
            else if (line == "r")
                ++f.refused;
            else if (line.startsWith("f ")) {
                ++f.failed;
                f.errors << QString::fromUtf8(line.mid(2));
            }
        }
        all.Add(f);
    }
    return all;
}

// made: as RunWebSessions's.
testsupport::WebSessionsRun RunPhones(int port, double seconds, int phones = kPhones,
                                      const std::function<void()> &made = {})
{
    return testsupport::RunWebSessions(port, phones, seconds, [](int session, int n) {
        // A title of the library, different for every search.
        const int record = 1 + int((quint64(session) * 7919 + quint64(n) * 104729) % g_library.Records());
        return QStringLiteral("record %1").arg(record);
    }, g_phonePauseMs, {}, made);
}

// Runs the report until deadline (at least once); the time of each run in ms.
std::vector<double> RunReports(const QString &location, const std::function<bool()> &again)
{
    std::unique_ptr<DbConnection> conn = Connect(location);
    std::vector<double> times;
    do {
        ClientDataSet ds;
        ds.SetConnection(conn.get());
        TMyThread1 worker(ReportSql(), &ds);
        QElapsedTimer t;
        t.start();
        worker.StartAndWait();
        if (!worker.ErrorText().isEmpty())
            throw DbError(worker.ErrorText());
        if (ds.RecordCount() != ReportRows())
            throw DbError(QStringLiteral("the report filled %1 rows").arg(ds.RecordCount()));
        times.push_back(t.nsecsElapsed() / 1e6);
    } while (again());
    return times;
}

qint64 CopiesWithTwoOpenLoans(const QString &location)
{
    return Connect(location)
        ->QueryValue(QStringLiteral("SELECT COUNT(*) FROM (SELECT ITEM_ID FROM LOAN WHERE RETURNDATE IS NULL "
                                    "GROUP BY ITEM_ID HAVING COUNT(*) > 1)"))
        .toLongLong();
}

// The library's copy in a folder of the server, owned by the server's user (its process alone
// opens it from now on).
bool CopyForServer(const QString &library, const QString &serverFolder)
{
    const passwd *user = getpwnam("firebird");
    if (!user) {
        std::fprintf(stderr, "there is no user firebird on this machine\n");
        return false;
    }
    if (QFileInfo::exists(serverFolder)) {
        std::fprintf(stderr, "%s exists already: give a folder of its own\n", qPrintable(serverFolder));
        return false;
    }
    if (!QDir().mkpath(serverFolder) || !QFile::copy(library, serverFolder + "db.fdb")) {
        std::fprintf(stderr, "cannot copy the library into %s\n", qPrintable(serverFolder));
        return false;
    }
    for (const QString &path : {serverFolder, serverFolder + "db.fdb"}) {
        if (::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) != 0)
            return false;
    }
    ::chmod(QFile::encodeName(serverFolder).constData(), 0770);
    ::chmod(QFile::encodeName(serverFolder + "db.fdb").constData(), 0660);
    return true;
}

QString Row(const char *what, const QString &alone, const QString &together, const QString &aim)
{
    return QString::asprintf("%-34s %-28s %-28s %s\n", what, qPrintable(alone), qPrintable(together), qPrintable(aim));
}

// The median and p99 of timings as figures name_p50_ms and name_p99_ms.
void FiguresMs(benchresults::Results &results, const QString &name, const std::vector<double> &v)
{
    const testsupport::BenchStats s = StatsOf(v);
    results.Figure(name + "_p50_ms", s.median);
    results.Figure(name + "_p99_ms", s.p99);
}

// The figures every run has: the desks' and the phones' alone and together.
void FiguresAloneTogether(benchresults::Results &results, const DeskFigures &desksAlone,
                          const DeskFigures &desksTogether, const testsupport::WebSessionsRun &webAlone,
                          const testsupport::WebSessionsRun &webTogether)
{
    FiguresMs(results, "checkout_alone", desksAlone.out);
    FiguresMs(results, "checkout_together", desksTogether.out);
    FiguresMs(results, "checkin_alone", desksAlone.in);
    FiguresMs(results, "checkin_together", desksTogether.in);
    FiguresMs(results, "web_alone", webAlone.latenciesMs);
    FiguresMs(results, "web_together", webTogether.latenciesMs);
    results.Figure("web_alone_per_s", webAlone.latenciesMs.size() / webAlone.seconds);
    results.Figure("web_together_per_s", webTogether.latenciesMs.size() / webTogether.seconds);
    results.Figure("failed_transactions", desksAlone.failed + desksTogether.failed);
}

QString Ms(const std::vector<double> &v)
{
    const testsupport::BenchStats s = StatsOf(v);
    return QString::asprintf("%.1f / %.1f ms (%zu)", s.median, s.p99, v.size());
}

// Where the slowest 1% of the scans (at least one) spent their time on average: starting their
// transactions, ending them, the engine's other calls, the program's own work.
QString SlowestSplit(std::vector<ScanSplit> scans)
{
    if (scans.empty())
        return QStringLiteral("-");
    std::sort(scans.begin(), scans.end(), [](const ScanSplit &a, const ScanSplit &b) { return a.ms > b.ms; });
    scans.resize(std::max<size_t>(1, scans.size() / 100));
    ScanSplit sum;
    for (const ScanSplit &x : scans) {
        sum.ms += x.ms;
        sum.beginMs += x.beginMs;
        sum.endMs += x.endMs;
        sum.engineMs += x.engineMs;
    }
    const double n = double(scans.size());
    return QString::asprintf("%.1f / %.1f / %.1f / %.1f", sum.beginMs / n, sum.endMs / n,
                             (sum.engineMs - sum.beginMs - sum.endMs) / n, (sum.ms - sum.engineMs) / n);
}

// The rows of the slowest check-outs' and check-ins' splits.
QString SplitRows(const DeskFigures &alone, const DeskFigures &together)
{
    const char *what = "ms: start / end / other calls / program";
    return Row("slowest 1% of check-outs", SlowestSplit(alone.outSplit), SlowestSplit(together.outSplit), what) +
           Row("slowest 1% of check-ins", SlowestSplit(alone.inSplit), SlowestSplit(together.inSplit), what);
}

// The phones alone, then the phones while the desks write, then the desks alone; each figure
// beside the other and their ratio.
void SearchWhileDesks(const QString &location, int port, double seconds,
                      benchresults::Results &results)
{
    std::printf("load average before: %s\n", qPrintable(testsupport::LoadAverage()));
    // The engine's page cache as the phones meet it (one for all attachments on a server, one
    // each embedded).
    std::printf("page cache of an attachment of the bench: %s pages\n",
                qPrintable(Connect(location)->QueryValue(QStringLiteral("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE")).toString()));
    // Every transaction started writes the database's header page: how many each part starts.
    const auto transactions = [&] {
        return Connect(location)->QueryValue(QStringLiteral("SELECT MON$NEXT_TRANSACTION FROM MON$DATABASE")).toLongLong();
    };
    qint64 tx = transactions();
    CoresMeter cores;
    const testsupport::WebSessionsRun webAlone = RunPhones(port, seconds);
    cores.Part("phones alone");
    const qint64 txPhones = transactions() - tx;
    std::printf("phones alone done; load average %s\n", qPrintable(testsupport::LoadAverage()));
    DeskFigures desksTogether;
    DeskStartGate together;
    std::thread desks([&] { desksTogether = RunDesks(location, seconds, &together); });
    together.Open();
    cores.Restart();
    const testsupport::WebSessionsRun webTogether = RunPhones(port, seconds);
    desks.join();
    cores.Part("together");
    std::printf("phones with the desks done; load average %s\n", qPrintable(testsupport::LoadAverage()));
    tx = transactions();
    const DeskFigures desksAlone = RunDesks(location, seconds, nullptr, &cores);
    cores.Part("desks alone");
    const qint64 txDesks = transactions() - tx;
    std::printf("desks alone done; load average %s\n", qPrintable(testsupport::LoadAverage()));
    std::printf("transactions started: %.2f a search (phones alone), %.2f a scan (desks alone)\n",
                double(txPhones) / std::max<size_t>(1, webAlone.latenciesMs.size()),
                double(txDesks) / std::max<size_t>(1, desksAlone.out.size() + desksAlone.in.size()));
    const auto ratio = [](const std::vector<double> &alone, const std::vector<double> &together) {
        const testsupport::BenchStats a = StatsOf(alone), t = StatsOf(together);
        const double p50 = a.median > 0 ? t.median / a.median : 0, p99 = a.p99 > 0 ? t.p99 / a.p99 : 0;
        return QString::asprintf("%.2f / %.2f x: ", p50, p99) + testsupport::Aim(p50 <= 1.3 && p99 <= 1.3);
    };
    std::printf("\n%-34s %-28s %-28s %s\n", "", "alone", "together", "together / alone (aim <= 1.3)");
    QString table;
    table += Row("web p50 / p99 (n)", Ms(webAlone.latenciesMs), Ms(webTogether.latenciesMs),
                 ratio(webAlone.latenciesMs, webTogether.latenciesMs));
    table += Row("web requests per second", QString::asprintf("%.1f", webAlone.latenciesMs.size() / webAlone.seconds),
                 QString::asprintf("%.1f", webTogether.latenciesMs.size() / webTogether.seconds), "");
    table += Row("web failures", QString::number(webAlone.failures), QString::number(webTogether.failures), "");
    table += Row("desk check-out p50 / p99 (n)", Ms(desksAlone.out), Ms(desksTogether.out), ratio(desksAlone.out, desksTogether.out));
    table += Row("desk check-in p50 / p99 (n)", Ms(desksAlone.in), Ms(desksTogether.in), ratio(desksAlone.in, desksTogether.in));
    table += SplitRows(desksAlone, desksTogether);
    table += Row("failed transactions", QString::number(desksAlone.failed), QString::number(desksTogether.failed),
                 QString("none: ") + testsupport::Aim(desksAlone.failed + desksTogether.failed == 0));
    std::printf("%s", qPrintable(table));
    for (const QString &e : desksAlone.errors + desksTogether.errors)
        std::printf("desk error: %s\n", qPrintable(e));
    std::printf("copies with two open loans: %lld\n", CopiesWithTwoOpenLoans(location));
    std::printf("load average after: %s\n", qPrintable(testsupport::LoadAverage()));
    cores.Print();
    FiguresAloneTogether(results, desksAlone, desksTogether, webAlone, webTogether);
    cores.Into(results);
}

// The aims a step of the capacity mode must meet, and the steps' figures.
constexpr double kCapacityDeskP99Ms = 50, kCapacityPhoneP99Ms = 100;

struct CapacityStep {
    int desks = 0, phones = 0;
    double deskP99 = 0, phoneP99 = 0, firstP99 = 0, cores = 0;
    int failed = 0, webFailures = 0, scans = 0, searches = 0;
    qint64 twoOpen = 0;
    QString load;
    // What broke, empty when every aim held.
    QString Broken() const
    {
        QStringList broken;
        if (deskP99 > kCapacityDeskP99Ms)
            broken << QString::asprintf("desk p99 %.1f ms", deskP99);
        if (phoneP99 > kCapacityPhoneP99Ms)
            broken << QString::asprintf("phone p99 %.1f ms", phoneP99);
        if (failed > 0)
            broken << QStringLiteral("%1 failed transactions").arg(failed);
        if (twoOpen > 0)
            broken << QStringLiteral("%1 copies with two open loans").arg(twoOpen);
        if (webFailures > 0)
            broken << QStringLiteral("%1 web failures").arg(webFailures);
        return broken.join(QStringLiteral(", "));
    }
};

// What the Firebird server did while a step's desks started (from their processes' launch until
// each had made its first scan): its processor time, all its threads', the busiest threads', and
// the requests it received (each a round trip the desks waited for).
class ServerOverStart {
public:
    explicit ServerOverStart(qint64 pid) : pid_(pid)
    {
        if (pid_ <= 0)
            return;
        from_ = testsupport::SampleProcess(pid_);
        fromSegments_ = testsupport::SegmentsOfPort(testsupport::FirebirdServerPort());
    }
    // The line of the figures, per desk beside each.
    QString Line(int desks) const
    {
        if (pid_ <= 0)
            return QStringLiteral("no server of the bench's own");
        const testsupport::ProcessCounters to = testsupport::SampleProcess(pid_);
        const testsupport::PortSegments segments = testsupport::SegmentsOfPort(testsupport::FirebirdServerPort());
        const double cpuS = (to.cpuMs - from_.cpuMs) / 1000, n = std::max(1, desks);
        const qint64 requests = segments.in - fromSegments_.in;
        std::vector<double> threads;
        for (const auto &[tid, ms] : to.threadMs) {
            const auto was = from_.threadMs.find(tid);
            threads.push_back((ms - (was == from_.threadMs.end() ? 0 : was->second)) / 1000);
        }
        std::sort(threads.rbegin(), threads.rend());
        QStringList busiest;
        for (std::size_t i = 0; i < std::min<std::size_t>(3, threads.size()); ++i)
            busiest << QString::asprintf("%.2f", threads[i]);
        return QString::asprintf("server processor %.2f s (%.3f s a desk), busiest threads %s s of %zu; "
                                 "requests received %lld (%.0f a desk)",
                                 cpuS, cpuS / n, qPrintable(busiest.join(QStringLiteral(", "))), threads.size(),
                                 requests, double(requests) / n);
    }

private:
    qint64 pid_ = 0;
    testsupport::ProcessCounters from_;
    testsupport::PortSegments fromSegments_;
};

// What the desks' attachments read while they started (the server's monitoring tables, read once
// every desk has made its first scan): their pages and rows in all, and the statements that read
// the most rows, each with its rows read by index and in order and its text.
QStringList DesksReadOverStart(const QString &location)
{
    const QString desks = QStringLiteral("A.MON$REMOTE_PROCESS CONTAINING 'busyday_bench' AND A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    std::unique_ptr<DbConnection> conn = Connect(location);
    QStringList lines;
    for (const QVariantList &row : conn->QueryRows(
             QStringLiteral("SELECT COUNT(*), SUM(I.MON$PAGE_READS), SUM(I.MON$PAGE_FETCHES), SUM(R.MON$RECORD_IDX_READS), "
                            "SUM(R.MON$RECORD_SEQ_READS) FROM MON$ATTACHMENTS A JOIN MON$IO_STATS I ON I.MON$STAT_ID = "
                            "A.MON$STAT_ID JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID WHERE ") + desks))
        lines << QStringLiteral("desks' attachments %1: pages read %2, fetched %3; rows read by index %4, in order %5")
                     .arg(row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                          row.value(3).toString(), row.value(4).toString());
    for (const QVariantList &row : conn->QueryRows(
             QStringLiteral("SELECT FIRST 5 SUM(R.MON$RECORD_IDX_READS + R.MON$RECORD_SEQ_READS), SUM(R.MON$RECORD_IDX_READS), "
                            "SUM(R.MON$RECORD_SEQ_READS), COUNT(*), CAST(SUBSTRING(S.MON$SQL_TEXT FROM 1 FOR 160) AS VARCHAR(160)) "
                            "FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID "
                            "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = S.MON$STAT_ID WHERE ") + desks +
             QStringLiteral(" GROUP BY 5 ORDER BY 1 DESC")))
        lines << QStringLiteral("rows read %1 (by index %2, in order %3) by %4 statements: %5")
                     .arg(row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                          row.value(3).toString(), row.value(4).toString().simplified());
    return lines;
}

// The engine's transactions started and pages written so far, all attachments' (with forced
// writes each page written is a synchronous write the committing desk waits for). Asked of one
// attachment: a monitoring table would make every attachment of the step dump its state while
// the desks scan.
struct EngineWrites {
    qint64 transactions = 0, pageWrites = 0;
    static EngineWrites Of(DbConnection &conn)
    {
        return {fbapi::DatabaseInfoNumber(conn.Attachment(), isc_info_next_transaction),
                fbapi::DatabaseInfoNumber(conn.Attachment(), isc_info_writes)};
    }
};

// The disk under the database as a commit meets it: one page of 8 KiB written synchronously (as
// the engine writes each page with forced writes) into a file beside the database, five times a
// second from Start until Stop; the times in ms, and when each began (ms since the epoch). The
// file is made and on the disk when it is constructed, so that its making weighs on nothing
// measured after.
class DiskProbe {
public:
    explicit DiskProbe(const QString &location)
    {
        const QString path = location.mid(location.indexOf(QLatin1Char(':')) + 1);
        if (!path.startsWith(QLatin1Char('/')))
            return;
        file_ = QFileInfo(path).absolutePath() + QStringLiteral("/disk-probe");
        const int fd = ::open(QFile::encodeName(file_).constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return;
        const std::vector<char> page(8192, 'p');
        bool made = true;
        for (int i = 0; i < kPages && made; ++i)
            made = ::pwrite(fd, page.data(), page.size(), off_t(i) * 8192) == ssize_t(page.size());
        made = made && ::fdatasync(fd) == 0;
        ::close(fd);
        if (!made)
            file_.clear();
    }
    void Start()
    {
        if (!file_.isEmpty())
            thread_ = std::thread([this] { Run(); });
    }
    ~DiskProbe() { Stop(); }
    std::vector<double> Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (!file_.isEmpty())
            QFile::remove(file_);
        return times_;
    }
    // After Stop: the times of the writes begun within [fromMs, toMs).
    std::vector<double> Within(qint64 fromMs, qint64 toMs) const
    {
        std::vector<double> v;
        for (std::size_t i = 0; i < times_.size(); ++i)
            if (at_[i] >= fromMs && at_[i] < toMs)
                v.push_back(times_[i]);
        return v;
    }

private:
    static constexpr int kPages = 256;
    void Run()
    {
        const int fd = ::open(QFile::encodeName(file_).constData(), O_RDWR | O_DSYNC);
        if (fd < 0)
            return;
        const std::vector<char> page(8192, 'p');
        std::mt19937 rng(7);
        while (!stop_) {
            QElapsedTimer t;
            t.start();
            const qint64 at = QDateTime::currentMSecsSinceEpoch();
            if (::pwrite(fd, page.data(), page.size(), off_t(rng() % kPages) * 8192) == ssize_t(page.size())) {
                times_.push_back(t.nsecsElapsed() / 1e6);
                at_.push_back(at);
            }
            QThread::msleep(200);
        }
        ::close(fd);
    }
    QString file_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<double> times_;
    std::vector<qint64> at_;
};

// The Firebird server's processor time over the seconds from now: in all, its busiest threads',
// and the requests it received meanwhile.
QString ServerOver(qint64 serverPid, int seconds, int desks)
{
    const testsupport::ProcessCounters from = testsupport::SampleProcess(serverPid);
    const testsupport::PortSegments fromSegments = testsupport::SegmentsOfPort(testsupport::FirebirdServerPort());
    QElapsedTimer t;
    t.start();
    QThread::sleep(unsigned(seconds));
    const double wallS = t.nsecsElapsed() / 1e9;
    const testsupport::ProcessCounters to = testsupport::SampleProcess(serverPid);
    const qint64 requests = testsupport::SegmentsOfPort(testsupport::FirebirdServerPort()).in - fromSegments.in;
    std::vector<double> threads;
    for (const auto &[tid, ms] : to.threadMs) {
        const auto was = from.threadMs.find(tid);
        threads.push_back(ms - (was == from.threadMs.end() ? 0 : was->second));
    }
    std::sort(threads.rbegin(), threads.rend());
    QStringList busiest;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, threads.size()); ++i)
        busiest << QString::asprintf("%.0f", threads[i]);
    // The threads alive at the end: an attachment's thread that ended meanwhile takes its time
    // away from the process's sum.
    double cpuMs = 0;
    for (const double ms : threads)
        cpuMs += ms;
    const double share = cpuMs / 1000 / wallS;
    QString line = QString::asprintf("%.0f s: the server %.0f ms of processor time (%.2f %% of a core", wallS, cpuMs,
                                     share * 100);
    if (desks > 0)
        line += QString::asprintf(", %.3f %% a desk", share * 100 / desks);
    return line + QString::asprintf("), busiest threads %s ms of %zu; requests received %lld",
                                    qPrintable(busiest.join(QStringLiteral(", "))), threads.size(), requests);
}

// With --idle-seconds, what the desks cost the Firebird server while they sit idle after their
// scans (each its window open and its attachment held), over all but the first and last seconds
// of that while.
QString IdleDesksCost(const DeskStartGate &gate, qint64 serverPid, double seconds)
{
    if (g_idleSeconds < 4 || serverPid <= 0)
        return {};
    if (!gate.WaitForIdle(int(seconds) + 120))
        return QStringLiteral("idle desks: not every desk came to sit idle");
    QThread::sleep(1);
    return QStringLiteral("idle desks (aim under 1 % of a core a desk): %1 desks idle for ").arg(g_desks) +
           ServerOver(serverPid, g_idleSeconds - 3, g_desks);
}

// A library's day at people's pace: desks scanning every 2 s and phones searching every 5 s,
// added in steps (deskStep desks and phoneStep phones each) until an aim breaks; each step runs
// for the given time. The largest step that held is the capacity.
void Capacity(const QString &location, int port, double seconds, int deskStep, int phoneStep,
              int maxSteps, qint64 serverPid, benchresults::Results &results)
{
    std::printf("capacity: steps of %d desks (a scan every %d ms%s) and %d phones (a search every %d ms), %.0f s each; "
                "aims: desk p99 <= %.0f ms, phone p99 <= %.0f ms, no failed transaction, no copy with two open "
                "loans, no web failure\n",
                deskStep, g_deskPauseMs, g_deskPauseFixed ? ", fixed" : " on average", phoneStep, g_phonePauseMs,
                seconds, kCapacityDeskP99Ms, kCapacityPhoneP99Ms);
    std::printf("%-6s %-6s %-7s %-14s %-14s %-10s %-7s %-7s %-9s %-6s %-18s %s\n", "step", "desks", "phones",
                "desk p99 (n)", "phone p99 (n)", "first p99", "failed", "2 open", "web fail", "cores", "load 1/5/15 min",
                "held");
    std::vector<CapacityStep> steps;
    for (int step = 1; step <= maxSteps; ++step) {
        CapacityStep c;
        c.desks = g_desks = step * deskStep;
        c.phones = step * phoneStep;
        DeskFigures desks;
        testsupport::WebSessionsRun web;
        DeskStartGate gate;
        CoresMeter cores;
        const ServerOverStart server(serverPid);
        DiskProbe disk(location);
        std::thread desksRun([&] { desks = RunDesks(location, seconds, &gate); });
        // The phones' threads are made while the desks start (thousands of them take the machine a
        // while, as phones of their own never do), and let go where the phones begin.
        std::binary_semaphore phonesMade{0}, phonesGo{0};
        std::thread phonesRun;
        if (c.phones > 0)
            phonesRun = std::thread([&] {
                web = RunPhones(port, seconds, c.phones, [&] {
                    phonesMade.release();
                    phonesGo.acquire();
                });
            });
        // The phones run their time from here and are waited for; a step that ends early (a failed
        // read of the server) does so too.
        const auto runPhones = [&] {
            if (phonesRun.joinable()) {
                phonesGo.release();
                phonesRun.join();
            }
        };
        const auto phonesEnd = qScopeGuard(runPhones);
        // The engine's writes are asked of an attachment made before the desks lend.
        gate.WaitForReady();
        if (c.phones > 0)
            phonesMade.acquire();
        const std::unique_ptr<DbConnection> engine = serverPid > 0 ? Connect(location) : nullptr;
        const EngineWrites writesFrom = engine ? EngineWrites::Of(*engine) : EngineWrites();
        gate.Open();
        disk.Start();
        // The engine's writes over the desks' first 10 s apart.
        EngineWrites writesAt10;
        std::thread at10([&] {
            QThread::msleep(ulong(std::max<qint64>(0, gate.OpenedMs() + 10000 - QDateTime::currentMSecsSinceEpoch())));
            if (engine)
                writesAt10 = EngineWrites::Of(*engine);
        });
        // Each part's threads on the processors and waiting in a run queue for one, over the
        // step's middle (every thread alive at its end: the phones' and the desks').
        const qint64 quorbisPid = testsupport::ListeningProcess(port);
        std::vector<testsupport::SchedOver> sched;
        std::thread schedRun([&] {
            const auto parts = [&] {
                std::vector<qint64> desks;
                for (const qint64 child : testsupport::ChildProcesses(QCoreApplication::applicationPid()))
                    if (child != quorbisPid && child != serverPid)
                        desks.push_back(child);
                return std::vector<std::vector<qint64>>{{QCoreApplication::applicationPid()}, {quorbisPid}, {serverPid}, desks};
            };
            const auto sample = [](const std::vector<std::vector<qint64>> &of) {
                std::vector<std::vector<testsupport::SchedTimes>> v;
                for (const std::vector<qint64> &pids : of) {
                    v.emplace_back();
                    for (const qint64 pid : pids)
                        v.back().push_back(testsupport::SampleSched(pid));
                }
                return v;
            };
            const auto sleepTill = [&](qint64 ms) {
                QThread::msleep(ulong(std::max<qint64>(0, gate.OpenedMs() + ms - QDateTime::currentMSecsSinceEpoch())));
            };
            sleepTill(2000);
            const std::vector<std::vector<qint64>> of = parts();
            QElapsedTimer wall;
            wall.start();
            const auto from = sample(of);
            sleepTill(qint64(seconds * 1000) - 2000);
            const auto to = sample(of);
            for (size_t i = 0; i < of.size(); ++i)
                sched.push_back(testsupport::SchedBetween(from[i], to[i], wall.nsecsElapsed() / 1e9));
        });
        const QString serverOverStart = server.Line(c.desks);
        const QStringList readOverStart = serverPid > 0 ? DesksReadOverStart(location) : QStringList();
        const QString loadOverStart = testsupport::LoadAverage().section(QLatin1Char(' '), 0, 2);
        cores.Restart();
        if (c.phones > 0)
            runPhones();
        else
            QThread::msleep(ulong(std::max<qint64>(0, gate.OpenedMs() + qint64(seconds * 1000) - QDateTime::currentMSecsSinceEpoch())));
        at10.join();
        schedRun.join();
        const EngineWrites writesTo = engine ? EngineWrites::Of(*engine) : EngineWrites();
        const std::vector<double> diskMs = disk.Stop();
        const QString idle = IdleDesksCost(gate, serverPid, seconds);
        desksRun.join();
        // The same while with the desks gone: what the server does without them.
        const QString noDesks = idle.isEmpty() ? QString() : ServerOver(serverPid, g_idleSeconds - 3, 0);
        cores.Part("together");
        std::vector<double> scans = desks.out;
        scans.insert(scans.end(), desks.in.begin(), desks.in.end());
        c.deskP99 = StatsOf(scans).p99;
        std::vector<ScanSplit> splits = desks.outSplit;
        splits.insert(splits.end(), desks.inSplit.begin(), desks.inSplit.end());
        // A step's phones all arrive within its first pause, each opening its session: their
        // first searches meet a server taking on a crowd at once and are shown apart; the aim is
        // on the searches of phones already there, as a library's day goes.
        c.phoneP99 = StatsOf(web.laterMs).p99;
        c.firstP99 = StatsOf(web.firstMs).p99;
        c.scans = int(scans.size());
        c.searches = int(web.laterMs.size());
        c.failed = desks.failed;
        c.webFailures = web.failures;
        c.twoOpen = CopiesWithTwoOpenLoans(location);
        c.load = testsupport::LoadAverage().section(QLatin1Char(' '), 0, 2);
        c.cores = cores.Of("together");
        const QString broken = c.Broken();
        std::printf("%-6d %-6d %-7d %-14s %-14s %-10.1f %-7d %-7lld %-9d %-6.1f %-18s %s\n", step, c.desks, c.phones,
                    qPrintable(QString::asprintf("%.1f (%d)", c.deskP99, c.scans)),
                    qPrintable(QString::asprintf("%.1f (%d)", c.phoneP99, c.searches)), c.firstP99, c.failed, c.twoOpen,
                    c.webFailures, c.cores, qPrintable(c.load), broken.isEmpty() ? "yes" : qPrintable("no: " + broken));
        for (const QString &e : desks.errors)
            std::printf("  desk error: %s\n", qPrintable(e));
        // What the desks' start cost: each desk's time from its process's start to its first
        // scan, and the server's work meanwhile.
        const testsupport::BenchStats start = StatsOf(desks.startMs);
        const double startedDesks = double(std::max<std::size_t>(1, desks.startMs.size()));
        std::printf("  desks' start: process start to first scan p50 %.0f ms, max %.0f ms (%zu desks); a desk's own "
                    "calls till then: %.0f prepared, %.0f run, %.0f rows fetched, %.0f engine calls; %s; load %s\n",
                    start.median, start.max, desks.startMs.size(), desks.startCounts.prepares / startedDesks,
                    desks.startCounts.runs / startedDesks, desks.startCounts.fetches / startedDesks,
                    desks.startCounts.calls / startedDesks, qPrintable(serverOverStart), qPrintable(loadOverStart));
        for (const QString &line : readOverStart)
            std::printf("    %s\n", qPrintable(line));
        // The first scans of desks that have just started beside the later ones.
        const auto withinOf = [&](const std::vector<ScanSplit> &of, qint64 fromMs, qint64 toMs,
                                  bool committing = false) {
            std::vector<double> v;
            for (const ScanSplit &x : of)
                if (x.atMs - gate.OpenedMs() >= fromMs && x.atMs - gate.OpenedMs() < toMs)
                    v.push_back(committing ? x.endMs : x.ms);
            return v;
        };
        const auto within = [&](qint64 fromMs, qint64 toMs, bool committing = false) {
            return withinOf(splits, fromMs, toMs, committing);
        };
        const std::vector<double> first10 = within(0, 10000), after10 = within(10000, INT64_MAX),
                                  firstMinute = within(0, 60000);
        std::printf("  desk p99 by the time from the desks' first scan: first 10 s %.1f ms (%zu), after it %.1f ms "
                    "(%zu); first minute %.1f ms (%zu), the step %.1f ms (%zu); committing p50 first 10 s %.1f ms, "
                    "after it %.1f ms\n",
                    StatsOf(first10).p99, first10.size(), StatsOf(after10).p99, after10.size(),
                    StatsOf(firstMinute).p99, firstMinute.size(), c.deskP99, scans.size(),
                    StatsOf(within(0, 10000, true)).median, StatsOf(within(10000, INT64_MAX, true)).median);
        // Each desk lends its first three copies before it takes any back, so the first seconds
        // hold more check-outs, the longer scan: each kind apart tells that mix from a slower start.
        const std::vector<double> outFirst = withinOf(desks.outSplit, 0, 10000),
                                  outAfter = withinOf(desks.outSplit, 10000, INT64_MAX),
                                  inFirst = withinOf(desks.inSplit, 0, 10000),
                                  inAfter = withinOf(desks.inSplit, 10000, INT64_MAX);
        std::printf("    check-outs first 10 s %.1f ms (%zu), after it %.1f ms (%zu); check-ins first 10 s %.1f ms "
                    "(%zu), after it %.1f ms (%zu)\n",
                    StatsOf(outFirst).p99, outFirst.size(), StatsOf(outAfter).p99, outAfter.size(),
                    StatsOf(inFirst).p99, inFirst.size(), StatsOf(inAfter).p99, inAfter.size());
        if (serverPid > 0) {
            // What the scans' commits wait on: the pages each makes the engine write synchronously,
            // and the disk's time for one such write meanwhile.
            const double n = double(std::max<std::size_t>(1, scans.size()));
            const testsupport::BenchStats d = StatsOf(diskMs);
            std::vector<double> commits;
            for (const ScanSplit &x : splits)
                commits.push_back(x.endMs);
            const testsupport::BenchStats e = StatsOf(commits);
            std::printf("  the engine over the step: %.2f transactions and %.1f pages written a scan (all attachments'); "
                        "a scan's committing p50 %.1f ms, p95 %.1f ms; the disk's synchronous write of a page "
                        "meanwhile p50 %.2f ms, p99 %.1f ms, max %.1f ms (%zu)\n",
                        double(writesTo.transactions - writesFrom.transactions) / n,
                        double(writesTo.pageWrites - writesFrom.pageWrites) / n, e.median, e.p95, d.median, d.p99,
                        d.max, diskMs.size());
            std::printf("  the first 10 s against after them: pages written a scan %.1f / %.1f; the disk's synchronous "
                        "write p50 %.2f / %.2f ms\n",
                        double(writesAt10.pageWrites - writesFrom.pageWrites) / double(std::max<std::size_t>(1, first10.size())),
                        double(writesTo.pageWrites - writesAt10.pageWrites) / double(std::max<std::size_t>(1, after10.size())),
                        StatsOf(disk.Within(0, gate.OpenedMs() + 10000)).median,
                        StatsOf(disk.Within(gate.OpenedMs() + 10000, INT64_MAX)).median);
        }
        if (sched.size() == 4) {
            QString line = QStringLiteral("  the processors over the step's middle (on one / waiting in a run queue for one, "
                                          "in processors; the mean wait before a turn; turns a second):");
            const char *names[] = {"the bench (its phones)", "quorbis", "the Firebird server", "the desks"};
            for (size_t i = 0; i < sched.size(); ++i)
                line += QString::asprintf(" %s %.2f / %.2f, %.2f ms, %.0f (%d threads);", names[i], sched[i].cpu,
                                          sched[i].wait, sched[i].WaitPerTurnMs(), sched[i].turns, sched[i].threads);
            std::printf("%s\n", qPrintable(line));
        }
        if (!idle.isEmpty())
            std::printf("  %s\n  then without a desk, %s\n", qPrintable(idle), qPrintable(noDesks));
        // Where the slowest scans waited: starting their transactions, committing, or elsewhere
        // in the engine; and the desk's thread on a processor and waiting for one meanwhile (a
        // wait for a processor after the server's answer counts in the engine's time as well).
        std::vector<ScanSplit> slowest = desks.outSplit;
        slowest.insert(slowest.end(), desks.inSplit.begin(), desks.inSplit.end());
        std::sort(slowest.begin(), slowest.end(), [](const ScanSplit &a, const ScanSplit &b) { return a.ms > b.ms; });
        const std::size_t shown = std::min<std::size_t>(3, slowest.size());
        for (std::size_t i = 0; i < shown; ++i)
            std::printf("  slow scan: %.1f ms (starting transactions %.1f, committing %.1f, in the engine %.1f in all, "
                        "%.0f calls; the desk on a processor %.1f, waiting for one %.1f in %.0f turns)\n",
                        slowest[i].ms, slowest[i].beginMs, slowest[i].endMs, slowest[i].engineMs, slowest[i].calls,
                        slowest[i].cpuMs, slowest[i].queuedMs, slowest[i].turns);
        // The slowest 1% beside the others, each part's mean.
        const auto means = [](auto from, auto to) {
            ScanSplit m;
            const double n = double(std::max<std::ptrdiff_t>(1, to - from));
            for (auto it = from; it != to; ++it) {
                m.ms += it->ms / n;
                m.engineMs += it->engineMs / n;
                m.endMs += it->endMs / n;
                m.calls += it->calls / n;
                m.cpuMs += it->cpuMs / n;
                m.queuedMs += it->queuedMs / n;
                m.turns += it->turns / n;
                m.prepares += it->prepares / n;
                m.runs += it->runs / n;
                m.fetches += it->fetches / n;
                m.transactions += it->transactions / n;
            }
            return m;
        };
        if (!slowest.empty()) {
            const auto cut = slowest.begin() + std::ptrdiff_t(std::max<std::size_t>(1, slowest.size() / 100));
            const ScanSplit top = means(slowest.begin(), cut), rest = means(cut, slowest.end());
            std::printf("  the slowest 1%% of the scans against the others, means: %.1f / %.1f ms, in the engine %.1f / "
                        "%.1f (committing %.1f / %.1f), %.1f / %.1f calls, the desk on a processor %.1f / %.1f, waiting "
                        "for one %.1f / %.1f in %.0f / %.0f turns; of the others' calls %.1f prepared, %.1f run, %.1f fetches, %.1f "
                        "transactions started\n",
                        top.ms, rest.ms, top.engineMs, rest.engineMs, top.endMs, rest.endMs, top.calls, rest.calls,
                        top.cpuMs, rest.cpuMs, top.queuedMs, rest.queuedMs, top.turns, rest.turns, rest.prepares, rest.runs, rest.fetches,
                        rest.transactions);
        }
        std::fflush(stdout);
        results.Parameter("step", step);
        results.Parameter("desks", c.desks);
        results.Parameter("phones", c.phones);
        results.Figure("desk_p99_ms", c.deskP99);
        results.Figure("phone_p99_ms", c.phoneP99);
        results.Figure("phone_first_search_p99_ms", c.firstP99);
        results.Figure("failed_transactions", c.failed);
        results.Figure("web_failures", c.webFailures);
        results.Figure("copies_with_two_open_loans", double(c.twoOpen));
        results.Figure("cores_together", c.cores);
        results.Figure("desk_start_p50_ms", start.median);
        results.Figure("desk_p99_first_10s_ms", StatsOf(first10).p99);
        results.Figure("desk_p99_after_10s_ms", StatsOf(after10).p99);
        results.Figure("desk_p99_first_minute_ms", StatsOf(firstMinute).p99);
        results.Figure("held", broken.isEmpty() ? 1 : 0);
        results.Write();
        steps.push_back(c);
        if (!broken.isEmpty())
            break;
    }
    const auto held = std::find_if(steps.rbegin(), steps.rend(), [](const CapacityStep &c) { return c.Broken().isEmpty(); });
    if (held == steps.rend())
        std::printf("capacity: not even the first step held (%s)\n", qPrintable(steps.front().Broken()));
    else
        std::printf("capacity: %d desks and %d phones held (step %d of %zu)%s\n", held->desks, held->phones,
                    int(steps.rend() - held), steps.size(),
                    steps.back().Broken().isEmpty() ? ", the last step asked for"
                                                    : qPrintable("; the next broke: " + steps.back().Broken()));
}

} // namespace

int main(int argc, char **argv)
{
    benchresults::Results results("busyday_bench", argc, argv);
    // Thousands of phones each hold a connection (and the web search server, started from here,
    // as many): as many open files as the machine lets a process have.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // A desk's process runs the desk's window, offscreen.
    const bool deskProcess = argc > 1 && qstrcmp(argv[1], "--desk") == 0;
    if (deskProcess)
        testsupport::UseOffscreenPlatform();
    const std::unique_ptr<QCoreApplication> app =
        deskProcess ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    if (deskProcess)
        UseOnePaintingHelper();
    QStringList args = QCoreApplication::arguments();
    const bool searchWhileDesks = args.removeAll(QStringLiteral("--search-while-desks")) > 0;
    const bool capacity = args.removeAll(QStringLiteral("--capacity")) > 0;
    const int deskStep = std::max(1, TakeValue(args, QStringLiteral("--desk-step")).toInt());
    // --phone-step 0: the desks alone, without phones.
    const QString phoneStepGiven = TakeValue(args, QStringLiteral("--phone-step"));
    const int phoneStep = phoneStepGiven.isEmpty() ? 50 : std::max(0, phoneStepGiven.toInt());
    const QString stepsGiven = TakeValue(args, QStringLiteral("--steps"));
    const int maxSteps = stepsGiven.isEmpty() ? 100 : std::max(1, stepsGiven.toInt());
    const bool ownServer = args.removeAll(QStringLiteral("--server")) > 0;
    const QString pageBuffers = TakeValue(args, QStringLiteral("--page-buffers"));
    const QString searchesAtOnce = TakeValue(args, QStringLiteral("--searches-at-once"));
    const QString serverMode = TakeValue(args, QStringLiteral("--server-mode"));
    if (!serverMode.isEmpty())
        testsupport::SetFirebirdServerMode(serverMode);
    if (const QString parent = TakeValue(args, QStringLiteral("--server-parent")); !parent.isEmpty())
        testsupport::SetFirebirdServerParent(QDir(parent).absolutePath());
    const bool cachePerAttachment = !serverMode.isEmpty() && serverMode != QLatin1String("Super");
    const QString cachePages = TakeValue(args, QStringLiteral("--server-cache-pages"));
    // -1: half the copy's pages
    qint64 serverCachePages = cachePages.isEmpty() ? (cachePerAttachment ? 0 : -1) : cachePages.toLongLong();
    if (const QString copies = TakeValue(args, QStringLiteral("--copies")); !copies.isEmpty())
        g_library.copies = copies.toInt();
    const QString phonePause = TakeValue(args, QStringLiteral("--phone-pause-ms"));
    g_phonePauseMs = phonePause.isEmpty() && capacity ? 5000 : phonePause.toInt();
    if (const QString desks = TakeValue(args, QStringLiteral("--desks")); !desks.isEmpty())
        g_desks = std::max(1, desks.toInt());
    const QString deskPause = TakeValue(args, QStringLiteral("--desk-pause-ms"));
    g_deskPauseMs = deskPause.isEmpty() && capacity ? 2000 : std::max(0, deskPause.toInt());
    g_deskPauseFixed = args.removeAll(QStringLiteral("--desk-pause-fixed")) > 0;
    const int settleSeconds = std::max(0, TakeValue(args, QStringLiteral("--settle-seconds")).toInt());
    g_idleSeconds = std::max(0, TakeValue(args, QStringLiteral("--idle-seconds")).toInt());
    g_spreadCopies = args.removeAll(QStringLiteral("--spread-copies")) > 0;
    g_poolFirst = std::max(1, TakeValue(args, QStringLiteral("--pool-first")).toInt());
    const QString linger = TakeValue(args, QStringLiteral("--linger-seconds"));
    const int lingerSeconds = linger.isEmpty() ? 60 : std::max(0, linger.toInt());
    if (args.value(1) == QLatin1String("--desk"))
        return DeskProcess(args.mid(1));
    const double seconds = args.size() > 1 ? args.at(1).toDouble() : 60.0;
    QTemporaryDir tmp;
    const QString folder = QDir(args.size() > 2 ? args.at(2) : tmp.path()).absolutePath() + "/";
    QDir().mkpath(folder);
    QString serverFolder = args.size() > 3 ? QDir(args.at(3)).absolutePath() + "/" : QString();
    const QString appDir = folder + "busyday/";
    QProcess server;
    int status = 0;
    QString location;
    std::unique_ptr<testsupport::ServerOwnedFolder> ownServerFolder;
    try {
        // The program folder of `quorbis`, and the data module that builds the desk's SQL.
        QDir(appDir).removeRecursively();
        for (const QString &d : {appDir + "db", appDir + "data/db"})
            QDir().mkpath(d);
        // The desks, `quorbis` and this process open the work copy embedded at once.
        testsupport::ShareBenchLockFolder(folder, {appDir + "db/"});
        const QString library = testsupport::BenchDatabase(folder, g_library.FileName(), "the desk's library",
                                                           [](DbConnection &db) { g_library.Fill(db); });
        WriteTextLines(appDir + "db.ini", {"[db.fdb]", "Database=db.fdb", "SQLDialect=3"});
        QElapsedTimer copying;
        copying.start();
        if (ownServer) {
            location = testsupport::BenchServerCopy(library, serverCachePages, ownServerFolder);
            if (location.isEmpty())
                return 1;
            WriteTextLines(appDir + "datadir.txt", {testsupport::ServerLocation(ownServerFolder->Path()), appDir + "data/"});
        } else if (serverFolder.isEmpty()) {
            location = testsupport::WorkCopy(library, appDir + "db/", "db.fdb");
            CreateTemplateDatabase(appDir + "db/blank.fdb");
        } else {
            if (!CopyForServer(library, serverFolder)) {
                serverFolder.clear();
                return 1;
            }
            location = "127.0.0.1:" + serverFolder + "db.fdb";
            CreateTemplateDatabase("127.0.0.1:" + serverFolder + "blank.fdb");
            WriteTextLines(appDir + "datadir.txt", {"127.0.0.1:" + serverFolder, appDir + "data/"});
        }
        std::printf("busy day on %s (%d copies; copied in %.1f s); %d desks (%s), %d phones (%s), a report of %d rows; %.0f s together\n",
                    qPrintable(location), g_library.copies, copying.nsecsElapsed() / 1e9, g_desks,
                    g_deskPauseMs > 0 ? qPrintable(QString::fromLatin1(g_deskPauseFixed ? "%1 ms between scans, fixed"
                                                                                          : "%1 ms between scans on average")
                                                       .arg(g_deskPauseMs))
                                      : "no pause",
                    kPhones,
                    g_phonePauseMs > 0 ? qPrintable(QStringLiteral("%1 ms between searches").arg(g_phonePauseMs)) : "no pause",
                    ReportRows(), seconds);
        // The desks lend copies after the last one out (desk_bench's runs leave theirs out).
        g_poolFirst = Connect(location)->QueryValue(QStringLiteral("SELECT MAX(ITEM_ID) FROM LOAN WHERE RETURNDATE IS NULL")).toInt() + 1;
        // The server keeps the copy open for a while after its last attachment went, as the README
        // asks of a library's server (else it closes it, and its page cache with it).
        if (ownServer && lingerSeconds > 0) {
            Connect(location)->Execute(QStringLiteral("ALTER DATABASE SET LINGER TO %1").arg(lingerSeconds));
            std::printf("the server keeps the copy open %d s after its last attachment\n", lingerSeconds);
        }
        // The change log the web search's memory reads and the DDL notice, as the desktop program
        // makes them when it opens the database and its template: on the copy the server serves
        // (the kept library may never have had them, and what is made there after the copy would
        // not reach the copy); the template lies beside it.
        testsupport::UpgradeAsTheDesktopOpens(*Connect(location));
        testsupport::UpgradeAsTheDesktopOpens(*Connect(location.chopped(int(qstrlen("db.fdb"))) + "blank.fdb"));
        const int port = testsupport::FreePort();
        // The capacity's phones each keep a session and a connection, all from 127.0.0.1.
        const int mostPhones = capacity ? maxSteps * (phoneStep > 0 ? phoneStep : 1) : kPhones;
        QStringList serverArgs{"--new-sessions-per-minute", "0", "--max-sessions",
                               QString::number(std::max(1000, 2 * mostPhones))};
        if (capacity)
            serverArgs << "--max-connections-per-address" << "0";
        if (!pageBuffers.isEmpty())
            serverArgs << "--page-buffers" << pageBuffers;
        if (!searchesAtOnce.isEmpty())
            serverArgs << "--searches-at-once" << searchesAtOnce;
        if (!testsupport::StartQuorbis(server, appDir, port, serverArgs))
            return 1;

        {
            const QString log = testsupport::QuorbisLog(appDir, port);
            QElapsedTimer filling;
            filling.start();
            RunPhones(port, 0.1, 1);
            if (!testsupport::WaitForSearchMemoryAnswering(log, 0, 600)) {
                std::fprintf(stderr, "the server filled no search memory\n");
                status = 1;
            } else {
                std::printf("search memory answering within %.1f s of the first search", filling.nsecsElapsed() / 1e9);
                if (testsupport::WaitForSearchMemory(log, 0, 600))
                    std::printf(", its copies in within %.1f s\n", filling.nsecsElapsed() / 1e9);
                else
                    std::printf(", its copies never in\n");
            }
        }
        if (settleSeconds > 0 && status == 0) {
            std::printf("settling for %d s\n", settleSeconds);
            QThread::sleep(settleSeconds);
        }
        results.Parameter("mode", capacity ? "capacity" : searchWhileDesks ? "search-while-desks" : "busy-day");
        results.Parameter("copies", g_library.copies);
        results.Parameter("engine", ownServer || !serverFolder.isEmpty() ? "server" : "embedded");
        if (ownServer)
            results.Parameter("server_mode", serverMode.isEmpty() ? QStringLiteral("Super") : serverMode);
        results.Parameter("desks", g_desks);
        results.Parameter("phones", kPhones);
        results.Parameter("desk_pause_ms", g_deskPauseMs);
        results.Parameter("desk_pause_fixed", g_deskPauseFixed ? 1 : 0);
        results.Parameter("phone_pause_ms", g_phonePauseMs);
        results.Parameter("seconds", seconds);
        results.Parameter("searches_at_once", searchesAtOnce.isEmpty() ? QStringLiteral("default") : searchesAtOnce);
        results.Parameter("settle_seconds", settleSeconds);
        if (capacity && status == 0)
            Capacity(location, port, seconds, deskStep, phoneStep, maxSteps,
                     ownServer ? testsupport::ListeningProcess(testsupport::FirebirdServerPort()) : 0, results);
        if (searchWhileDesks && status == 0)
            SearchWhileDesks(location, port, seconds, results);
        const double aloneSeconds = std::max(5.0, seconds / 3);
        if (!searchWhileDesks && !capacity && status == 0) {
            std::printf("load average before: %s\n", qPrintable(testsupport::LoadAverage()));
            CoresMeter cores;
            const DeskFigures desksAlone = RunDesks(location, aloneSeconds, nullptr, &cores);
            cores.Part("desks alone");
            std::printf("desks alone done; load average %s\n", qPrintable(testsupport::LoadAverage()));
            const testsupport::WebSessionsRun webAlone = RunPhones(port, aloneSeconds);
            cores.Part("phones alone");
            std::printf("phones alone done; load average %s\n", qPrintable(testsupport::LoadAverage()));
            int reportsAlone = 0;
            const std::vector<double> reportAlone = RunReports(location, [&] { return ++reportsAlone < 2; });
            cores.Part("report alone");
            std::printf("report alone done; load average %s\n", qPrintable(testsupport::LoadAverage()));

            // Everything at once: desks and phones on threads, the report on this one (its worker
            // needs this thread's event loop).
            DeskFigures desksTogether;
            testsupport::WebSessionsRun webTogether;
            DeskStartGate gate;
            std::thread desks([&] { desksTogether = RunDesks(location, seconds, &gate); });
            gate.Open();
            cores.Restart();
            std::thread phones([&] { webTogether = RunPhones(port, seconds); });
            QElapsedTimer together;
            together.start();
            QString loadDuring;
            const std::vector<double> reportTogether = RunReports(location, [&] {
                if (together.nsecsElapsed() / 1e9 > seconds / 2 && loadDuring.isEmpty())
                    loadDuring = testsupport::LoadAverage();
                return together.nsecsElapsed() / 1e9 < seconds;
            });
            desks.join();
            phones.join();
            cores.Part("together");
            const qint64 twoOpen = CopiesWithTwoOpenLoans(location);

            const testsupport::BenchStats webA = StatsOf(webAlone.latenciesMs), webT = StatsOf(webTogether.latenciesMs);
            const testsupport::BenchStats outT = StatsOf(desksTogether.out), inT = StatsOf(desksTogether.in);
            std::printf("\nload average during: %s\n", qPrintable(loadDuring.isEmpty() ? testsupport::LoadAverage() : loadDuring));
            std::printf("%-34s %-28s %-28s %s\n", "", "alone", "together", "aim");
            QString table;
            table += Row("desk check-out p50 / p99 (n)", Ms(desksAlone.out), Ms(desksTogether.out),
                         QString("p99 <= 50 ms: ") + testsupport::Aim(outT.p99 <= 50));
            table += Row("desk check-in p50 / p99 (n)", Ms(desksAlone.in), Ms(desksTogether.in),
                         QString("p99 <= 50 ms: ") + testsupport::Aim(inT.p99 <= 50));
            table += SplitRows(desksAlone, desksTogether);
            table += Row("check-outs that lent nothing", QString::number(desksAlone.refused),
                         QString::number(desksTogether.refused), "none expected");
            table += Row("failed transactions", QString::number(desksAlone.failed), QString::number(desksTogether.failed),
                         QString("none: ") + testsupport::Aim(desksAlone.failed + desksTogether.failed == 0));
            table += Row("web p50 / p99 (n)", Ms(webAlone.latenciesMs), Ms(webTogether.latenciesMs),
                         QString::asprintf("p99 <= 1.3 x alone (%.2f x): ", webA.p99 > 0 ? webT.p99 / webA.p99 : 0.0) +
                             testsupport::Aim(webT.p99 <= 1.3 * webA.p99));
            table += Row("web requests per second", QString::asprintf("%.1f", webAlone.latenciesMs.size() / webAlone.seconds),
                         QString::asprintf("%.1f", webTogether.latenciesMs.size() / webTogether.seconds), "");
            table += Row("web failures", QString::number(webAlone.failures), QString::number(webTogether.failures), "");
            table += Row(qPrintable(QStringLiteral("report of %1 rows p50 (runs)").arg(ReportRows())),
                         QString::asprintf("%.0f ms (%zu)", StatsOf(reportAlone).median, reportAlone.size()),
                         QString::asprintf("%.0f ms (%zu)", StatsOf(reportTogether).median, reportTogether.size()), "");
            table += Row("copies with two open loans", "", QString::number(twoOpen), QString("0: ") + testsupport::Aim(twoOpen == 0));
            std::printf("%s", qPrintable(table));
            for (const QString &e : desksAlone.errors + desksTogether.errors)
                std::printf("desk error: %s\n", qPrintable(e));
            std::printf("load average after: %s\n", qPrintable(testsupport::LoadAverage()));
            cores.Print();
            FiguresAloneTogether(results, desksAlone, desksTogether, webAlone, webTogether);
            results.Figure("report_alone_ms", StatsOf(reportAlone).median);
            results.Figure("report_together_ms", StatsOf(reportTogether).median);
            results.Figure("copies_with_two_open_loans", twoOpen);
            results.Figure(
                "load_during",
                (loadDuring.isEmpty() ? testsupport::LoadAverage() : loadDuring).section(' ', 0, 0).toDouble());
            cores.Into(results);
        }
        if (status == 0 && !capacity && !results.Write())
            status = 1;
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Message()));
        status = 1;
    }
    testsupport::StopQuorbis(server);
    QDir(appDir).removeRecursively();
    if (!serverFolder.isEmpty())
        QDir(serverFolder).removeRecursively();
    return status;
}
