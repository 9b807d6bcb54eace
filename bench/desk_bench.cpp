// Measures the circulation desk's check-out and check-in on one embedded database of the desk's
// library (1,000,000 copies of 250,000 records, 100,000 borrowers, a million returned loans, open
// loans, fines and reservations; or another size), driving the real desk offscreen in ENTER mode:
//  - each round scans a borrower (not timed), then times from the item barcode's ENTER to the
//    commit of its check-out (the process button pressed at once, so no timer wait is counted);
//    aim: median at most 2.5 times the bare insert-update-commit below, p99 at most 10 ms; twice:
//    one copy after the other, as a queue at the desk goes, and with every round begun as after a
//    minute's pause;
//  - where the time of a scan goes: the scan of the copy (its look-ups and showing it), the
//    process button's checks and reads before the write, the write and its commit, the refreshes
//    after it, and the events around them; each split into the time inside the engine and the
//    desk's own work, with the statements, engine calls and transactions per scan;
//  - the same copies checked in: from the ENTER of a loaned copy's barcode on the check-in page
//    to the commit of its return (fine, flag, hand-over of a reservation); same aims;
//  - the bare insert-update-commit of a loan on the same database, for comparison: each kind of
//    round's write and commit (mean) and whole scan (median) beside it, as times the bare one
//    (the aim above);
//  - the exact barcode look-up of a scan alone; aim: median at most 5 ms;
//  - the refresh of a scanned borrower's active loans (the list and the overdue count), with the
//    pages and indexed rows it reads;
//  - the plans of the look-ups on the way, each of which must use an index.
// With --server the desk works through a Firebird server of the bench's own (started on a free
// port, with the page cache a library's server keeps, on a fresh copy of the library), as a
// workstation of a library with several does; each scan's round trips are then counted on the
// server's side: the answers its port sent during the scan (ss's data segments out of the
// server's connections), beside the desk's own engine calls, and the server's processor time a
// scan (its threads' from /proc); aim: at most 10 round trips a scan.
// Usage: desk_bench [rounds] [folder] [copies] [--without-notice] [--server] [--results FILE]
// (rounds 2000 by default; a folder keeps the database between runs, and a database already
// filled there is used as it is; copies sizes the library, 1,000,000 by default;
// --without-notice turns the database's DDL notice off, so the desk keeps its statements for two
// seconds unused as without it; --results appends the figures as a JSON line, bench/results.h)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/desk_driver.h"
#include "bench/results.h"
#include "bench/web_sessions.h"
#include "circulation/checkioform.h"
#include "circulation/model/deskqueries.h"
#include "circulation/model/loanwriter.h"
#include "core/datamodule/datamod.h"
#include "core/datamodule/searchlog.h"
#include "core/db/dbconnection.h"
#include "core/db/dbprobe.h"
#include "core/db/fbapi.h"
#include "core/db/ddlnotice.h"
#include "core/values/sqlutil.h"
#include "core/db/transaction.h"
#include "core/widgets/application.h"
#include "support/bench_database.h"
#include "support/desk_library.h"
#include "support/firebird_server.h"
#include "support/schema_db.h"

namespace {


using testsupport::Aim;
using testsupport::StatsOf;

// Pages fetched and rows read through an index by the attachment so far.
struct ReadCounts {
    double pages = 0, indexedRows = 0;
};
ReadCounts ReadsSoFar(DbConnection &conn)
{
    const QList<QVariantList> rows = conn.QueryRows(
        "SELECT I.MON$PAGE_FETCHES, R.MON$RECORD_IDX_READS FROM MON$ATTACHMENTS A JOIN MON$IO_STATS I ON "
        "I.MON$STAT_ID=A.MON$STAT_ID JOIN MON$RECORD_STATS R ON R.MON$STAT_ID=A.MON$STAT_ID "
        "WHERE A.MON$ATTACHMENT_ID=CURRENT_CONNECTION");
    return rows.isEmpty() ? ReadCounts{} : ReadCounts{rows[0].value(0).toDouble(), rows[0].value(1).toDouble()};
}

// Where the time of the timed scans goes, summed over the rounds: per mark of the desk its wall
// time and what it asked of the engine; "events" is the rest of each round (key and click
// handling outside the marks).
class ScanSplit {
public:
    void StartRound()
    {
        dbprobe::ResetPhaseTotals();
        start_ = dbprobe::ThisThread();
    }
    void EndRound(double totalMs)
    {
        const dbprobe::Counts all = dbprobe::ThisThread() - start_;
        double markedMs = 0;
        dbprobe::Counts marked;
        for (const dbprobe::PhaseTotal &t : dbprobe::PhaseTotals()) {
            Part &p = PartOf(t.name);
            p.wallMs += t.wallNs / 1e6;
            p.counts += t.counts;
            markedMs += t.wallNs / 1e6;
            marked += t.counts;
        }
        Part &rest = PartOf("events");
        rest.wallMs += totalMs - markedMs;
        rest.counts += all - marked;
        ++rounds_;
    }
    void Print() const
    {
        if (rounds_ == 0)
            return;
        const double n = rounds_;
        std::printf("  where a scan's time goes (mean per scan: wall, in the engine, the desk's own; statements run,\n"
                    "  of them prepared, engine calls, transactions):\n");
        const struct {
            const char *name, *label;
        } order[] = {{"scan", "scan of the copy (look-ups, showing)"},
                     {"process", "process: checks and reads before"},
                     {"write", "write and commit"},
                     {"refresh", "refreshes after the write"},
                     {"events", "events around them"}};
        double lookUpMs = 0, ownMs = 0, writeMs = 0, refreshMs = 0;
        dbprobe::Counts total;
        for (const auto &o : order) {
            const Part *p = Find(o.name);
            if (!p)
                continue;
            const double engineMs = p->counts.engineNs / 1e6;
            std::printf("    %-38s %6.2f ms = engine %6.2f + own %6.2f; %5.1f statements, %5.1f prepared, %6.1f calls, "
                        "%4.1f transactions\n",
                        o.label, p->wallMs / n, engineMs / n, (p->wallMs - engineMs) / n, p->counts.runs / n,
                        p->counts.prepares / n, p->counts.calls / n, p->counts.transactions / n);
            total += p->counts;
            if (std::strcmp(o.name, "write") == 0) {
                writeMs += p->wallMs;
            } else if (std::strcmp(o.name, "refresh") == 0) {
                refreshMs += p->wallMs;
            } else {
                lookUpMs += engineMs;
                ownMs += p->wallMs - engineMs;
            }
        }
        std::printf("  split: look-up statements %.2f ms, write and commit %.2f ms, refreshes after the write %.2f ms, "
                    "the window's own work %.2f ms; per scan %.1f statements (%.1f prepared), %.1f engine calls, "
                    "%.1f transactions\n",
                    lookUpMs / n, writeMs / n, refreshMs / n, ownMs / n, total.runs / n, total.prepares / n,
                    total.calls / n, total.transactions / n);
    }

private:
    struct Part {
        const char *name;
        double wallMs = 0;
        dbprobe::Counts counts;
    };
    Part &PartOf(const char *name)
    {
        for (Part &p : parts_)
            if (std::strcmp(p.name, name) == 0)
                return p;
        parts_.push_back(Part{name, 0, {}});
        return parts_.back();
    }
public:
    // The statements run a scan, all marks and the events around them.
    double StatementsEach() const
    {
        double runs = 0;
        for (const Part &p : parts_)
            runs += double(p.counts.runs);
        return rounds_ > 0 ? runs / rounds_ : 0;
    }
    // The mean per scan of a mark's wall time (the write and its commit: "write"); 0 without it.
    double MeanMs(const char *name) const
    {
        const Part *p = Find(name);
        return p && rounds_ > 0 ? p->wallMs / rounds_ : 0;
    }

private:
    const Part *Find(const char *name) const
    {
        for (const Part &p : parts_)
            if (std::strcmp(p.name, name) == 0)
                return &p;
        return nullptr;
    }
    std::vector<Part> parts_;
    dbprobe::Counts start_;
    int rounds_ = 0;
};

// The statements the timed scans ran, each text once in the order first met with how often a
// scan ran it.
class ScanStatements {
public:
    void EndRound()
    {
        for (const QByteArray &sql : dbprobe::RecordedStatements()) {
            auto it = std::find_if(texts_.begin(), texts_.end(), [&sql](const auto &t) { return t.first == sql; });
            if (it == texts_.end())
                texts_.emplace_back(sql, 1);
            else
                ++it->second;
        }
        ++rounds_;
    }
    void Print() const
    {
        std::printf("  the statements of a scan (runs per scan):\n");
        for (const auto &[sql, n] : texts_)
            std::printf("    %4.2f  %s\n", rounds_ ? double(n) / rounds_ : 0.0, sql.left(150).constData());
    }

private:
    std::vector<std::pair<QByteArray, int>> texts_;
    int rounds_ = 0;
};

using deskdriver::BorrowerCode;
using deskdriver::CopyCode;
using deskdriver::EndOfTurn;

// What the Firebird server of a run through it did during the timed stretches: the answers its
// port sent (each one a round trip the desk waited for, or that a transaction started ahead for
// it made) and its processor time. Inactive (port 0) on the embedded engine.
class ServerWork {
public:
    explicit ServerWork(int port) : port_(port), pid_(port > 0 ? testsupport::ListeningProcess(port) : 0) {}
    bool Active() const { return port_ > 0; }
    void Start()
    {
        if (!Active())
            return;
        from_ = testsupport::SegmentsOfPort(port_);
        fromCpu_ = pid_ > 0 ? testsupport::SampleProcess(pid_).cpuMs : 0;
    }
    void Stop()
    {
        if (!Active())
            return;
        const testsupport::PortSegments to = testsupport::SegmentsOfPort(port_);
        answers_ += double(to.out - from_.out);
        requests_ += double(to.in - from_.in);
        cpuMs_ += pid_ > 0 ? testsupport::SampleProcess(pid_).cpuMs - fromCpu_ : 0;
        ++stretches_;
    }
    double AnswersEach() const { return stretches_ > 0 ? answers_ / stretches_ : 0; }
    double RequestsEach() const { return stretches_ > 0 ? requests_ / stretches_ : 0; }
    double CpuMsEach() const { return stretches_ > 0 ? cpuMs_ / stretches_ : 0; }

private:
    int port_;
    qint64 pid_;
    testsupport::PortSegments from_;
    double fromCpu_ = 0, answers_ = 0, requests_ = 0, cpuMs_ = 0;
    int stretches_ = 0;
};

// The look-ups a scan and a check-out make, with literal values for the plan only.
void PrintPlans(TDM &dm)
{
    const QString borrower = QStringLiteral("4711"), copy = QStringLiteral("500001"), record = QStringLiteral("1234");
    const QStringList sqls = {
        deskqueries::BorrowerByBarcode({}).sql.replace('?', "'B0004711'"),
        deskqueries::ItemByBarcode({}, false).sql.replace('?', "'I00500001'"),
        deskqueries::AvailableCopies({}).sql.replace('?', record),
        deskqueries::CopiesOf({}).sql.replace('?', record),
        QStringLiteral("SELECT BOR_IDNO FROM LOAN WHERE ITEM_ID=%1 AND RETURNDATE IS NULL").arg(copy),
        QStringLiteral("SELECT LOANED FROM ITEMS WHERE ID=%1").arg(copy),
        dm.GetLoanQuery(borrower),
        QStringLiteral("SELECT COUNT(*) FROM LOAN WHERE BOR_IDNO=%1 AND %2 AND DUEDATE<CURRENT_DATE")
            .arg(borrower, IsNullWithoutIndex(QStringLiteral("RETURNDATE"))),
        dm.GetLoanHistoryQuery(borrower),
        dm.GetFineQuery(borrower),
        QStringLiteral("SELECT SUM(AMOUNT) FROM FINES WHERE BOR_IDNO=%1").arg(borrower),
        dm.GetReservationQuery(borrower),
        QStringLiteral("SELECT ID FROM LOAN WHERE BOR_IDNO=%1 AND ITEM_ID=%2 AND RETURNDATE IS NULL").arg(borrower, copy),
        QStringLiteral("SELECT ID, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, DAYS, NOTES FROM RESERVE "
                       "WHERE IDNO=%1 AND KIT_ID IS NULL ORDER BY RESERVEDON, ID")
            .arg(record),
        QStringLiteral("SELECT B.ITEM_NAME, C.NAME, A.ID FROM RESERVE A JOIN INVENTORY B ON A.IDNO=B.IDNO JOIN BORROWERS C "
                       "ON A.BOR_IDNO=C.BOR_IDNO WHERE A.IDNO=%1 ORDER BY A.ID DESC")
            .arg(record),
    };
    std::printf("plans of the look-ups on the way:\n");
    for (const QString &sql : sqls)
        std::printf("  %s\n", qPrintable(testsupport::QueryPlan(dm.SQLConnection1, sql)));
}

// A pause at the desk between two borrowers.
constexpr qint64 kPauseMs = 60000;

} // namespace

int main(int argc, char **argv)
{
    testsupport::UseOffscreenPlatform();
    benchresults::Results results("desk_bench", argc, argv);
    QApplication app(argc, argv);
    UseOnePaintingHelper();
    // The numbers where they stand among the options: rounds, folder, copies.
    QStringList numbers;
    for (const QString &arg : QCoreApplication::arguments().mid(1))
        if (!arg.startsWith(QLatin1String("--")))
            numbers << arg;
    const bool viaServer = QCoreApplication::arguments().contains(QStringLiteral("--server"));
    const int rounds = numbers.size() > 0 ? numbers.at(0).toInt() : 2000;
    QTemporaryDir tmp;
    const QString folder = QDir(numbers.value(1, tmp.path())).absolutePath() + "/";
    QDir().mkpath(folder);
    testsupport::DeskLibrary library;
    if (numbers.size() > 2)
        library.copies = numbers.at(2).toInt();
    std::unique_ptr<testsupport::ServerOwnedFolder> serverFolder;
    try {
        const QString libraryPath = testsupport::BenchDatabase(folder, library.FileName(), "the desk's library",
                                                                [&library](DbConnection &db) { library.Fill(db); });
        // Through the server the run works on a fresh copy of the library in a folder of the
        // server's.
        const QString path =
            viaServer ? testsupport::BenchServerCopy(libraryPath, -1, serverFolder) : libraryPath;
        if (path.isEmpty())
            return 1;
        results.Parameter("rounds", rounds);
        results.Parameter("copies", library.copies);
        results.Parameter("engine", viaServer ? "server" : "embedded");
        TDM dm;
        testsupport::AttachBenchDataModule(dm, folder, path);
        // The database's upgrade on open makes the DDL notice that lets the desk keep its
        // statements across pauses; --without-notice measures the desk without it (inactive).
        const bool withNotice = !QCoreApplication::arguments().contains(QStringLiteral("--without-notice"));
        UpgradeDdlNotice(dm.SQLConnection1);
        dm.SQLConnection1.Execute(
            QStringLiteral("ALTER TRIGGER %1 %2").arg(QLatin1String(DdlNoticeTrigger), withNotice ? "ACTIVE" : "INACTIVE"));
        results.Parameter("ddl_notice", withNotice ? 1 : 0);
        deskdriver::UseLibraryDesk(dm);

        std::printf("ITEMS: %s copies, LOAN: %s rows; %s; load average %s\n\n",
                    qPrintable(dm.SQLConnection1.QueryValue("SELECT COUNT(*) FROM ITEMS").toString()),
                    qPrintable(dm.SQLConnection1.QueryValue("SELECT COUNT(*) FROM LOAN").toString()),
                    viaServer ? "through the bench's Firebird server" : "embedded",
                    qPrintable(testsupport::LoadAverage()));
        PrintPlans(dm);

        // Copies lent by no run yet: each run lends copies in key order after the last one still
        // out (its check-outs come back, its bare loans stay), also in a kept database.
        const int firstCopy =
            dm.SQLConnection1.QueryValue("SELECT MAX(ITEM_ID) FROM LOAN WHERE RETURNDATE IS NULL").toInt() + 1;
        if (firstCopy + 3 * rounds + 1 > library.copies) {
            std::fprintf(stderr, "the database has no %d copies left to lend\n", 3 * rounds + 1);
            return 1;
        }
        TCheckIOForm desk;
        desk.Session.InitOp = DeskCheckOut;
        desk.show();
        QCoreApplication::processEvents();
        deskdriver::DeskDriver driver(desk);
        // The desk keeps nothing for a while after DDL is heard of (the trigger's turn above).
        driver.WarmUp(BorrowerCode(1), CopyCode(firstCopy + 3 * rounds));
        // Each round scans its borrower (not timed), then times from the ENTER on its copy to the
        // commit of the processing.
        // With pause, every round begins as after a minute's pause at the desk: what the desk
        // keeps prepared for a shorter time is prepared afresh (without the DDL notice, every
        // statement; with it, none).
        // Each kind of round's median and mean write and commit, beside the bare one below.
        struct WriteBeside {
            QString what, key;
            double scanMs, writeMs;
        };
        std::vector<WriteBeside> writes;
        const auto deskRounds = [&](int page, const char *what, const char *key, const char *doneWord, bool pause,
                                    const std::function<bool()> &done) {
            driver.ToPage(page);
            std::vector<double> times;
            ScanSplit split;
            ScanStatements statements;
            ServerWork work(viaServer ? testsupport::FirebirdServerPort() : 0);
            ServerWork borrowerWork(viaServer ? testsupport::FirebirdServerPort() : 0);
            int count = 0;
            for (int r = 0; r < rounds; ++r) {
                if (pause)
                    AgeCachedStatements(kPauseMs);
                borrowerWork.Start();
                driver.Scan(BorrowerCode(1 + (r * 37) % library.Borrowers()));
                borrowerWork.Stop();
                driver.Type(CopyCode(firstCopy + r));
                // Through the server, what it did during the timed scan.
                work.Start();
                split.StartRound();
                dbprobe::RecordStatements(true);
                QElapsedTimer t;
                t.start();
                driver.Enter();
                driver.Process();
                times.push_back(t.nsecsElapsed() / 1e6);
                dbprobe::RecordStatements(false);
                statements.EndRound();
                split.EndRound(times.back());
                work.Stop();
                count += done();
            }
            const testsupport::BenchStats s = StatsOf(times);
            std::printf("%s at the desk%s, %d rounds (%d %s): median %.2f ms, p99 %.2f ms, max %.2f ms "
                        "(aim p99 at most 10 ms: %s; the median against the bare commit below)\n",
                        what, pause ? " after a pause before each borrower" : ", one copy after the other", rounds,
                        count, doneWord, s.median, s.p99, s.max, Aim(s.p99 <= 10));
            split.Print();
            statements.Print();
            const QString name = QLatin1String(key) + (pause ? "_after_pause" : "");
            if (work.Active()) {
                std::printf("  through the server, a scan: %.1f round trips (answers the server sent; aim at most 10: %s), "
                            "%.1f requests it received, %.2f ms of its processor time\n",
                            work.AnswersEach(), Aim(work.AnswersEach() <= 10), work.RequestsEach(), work.CpuMsEach());
                std::printf("  the borrower's scan before it (not timed): %.1f round trips (aim at most 10: %s), %.2f ms "
                            "of the server's processor time\n",
                            borrowerWork.AnswersEach(), Aim(borrowerWork.AnswersEach() <= 10), borrowerWork.CpuMsEach());
                results.Figure(name + "_borrower_scan_round_trips", borrowerWork.AnswersEach());
                results.Figure(name + "_round_trips", work.AnswersEach());
                results.Figure(name + "_server_cpu_ms", work.CpuMsEach());
            }
            writes.push_back({QString::fromLatin1(what) + (pause ? QStringLiteral(" after a pause") : QString()), name,
                              s.median, split.MeanMs("write")});
            results.Figure(name + "_p50_ms", s.median);
            results.Figure(name + "_p99_ms", s.p99);
            results.Figure(name + "_statements", split.StatementsEach());
        };
        // Lent and taken back twice over the same copies: one copy after the other as a queue at
        // the desk goes, then each borrower after a pause.
        for (const bool pause : {false, true}) {
            std::printf("\n");
            deskRounds(deskdriver::kCheckOutPage, "check-out", "checkout", "written", pause, [&] { return driver.Lent(); });
            // The same copies back.
            deskRounds(deskdriver::kCheckInPage, "check-in", "checkin", "returned", pause, [&] { return driver.Returned(); });
        }

        // The active-loans refresh alone, for the borrowers of the rounds (each scanned first, not
        // timed); the monitoring reads around it are not counted.
        {
            driver.ToPage(deskdriver::kCheckOutPage);
            std::vector<double> times;
            ReadCounts reads;
            for (int r = 0; r < rounds; ++r) {
                driver.Scan(BorrowerCode(1 + (r * 37) % library.Borrowers()));
                const ReadCounts before = ReadsSoFar(dm.SQLConnection1);
                EndOfTurn();
                QElapsedTimer t;
                t.start();
                desk.RefreshActiveLoans();
                EndOfTurn();
                times.push_back(t.nsecsElapsed() / 1e6);
                const ReadCounts after = ReadsSoFar(dm.SQLConnection1);
                reads.pages += after.pages - before.pages;
                reads.indexedRows += after.indexedRows - before.indexedRows;
            }
            const testsupport::BenchStats s = StatsOf(times);
            std::printf("active-loans refresh (list and overdue count), %d: median %.3f ms, p99 %.3f ms; per refresh "
                        "%.0f page fetches, %.1f rows read by index\n",
                        rounds, s.median, s.p99, reads.pages / rounds, reads.indexedRows / rounds);
        }

        std::vector<double> lookUp;
        // The exact barcode look-up of a scan alone.
        for (int r = 0; r < rounds; ++r) {
            const DeskQuery q = deskqueries::ItemByBarcode(
                CopyCode(1 + (r * 7919) % library.copies), false);
            QElapsedTimer t;
            t.start();
            dm.ExecQuery(q.sql, q.params);
            EndOfTurn();
            lookUp.push_back(t.nsecsElapsed() / 1e6);
        }
        const testsupport::BenchStats l = StatsOf(lookUp);
        std::printf("barcode look-up of a scan, %d: median %.3f ms, p99 %.3f ms (aim 5 ms: %s)\n", rounds, l.median,
                    l.p99, Aim(l.median <= 5));
        results.Figure("lookup_p50_ms", l.median);
        results.Figure("lookup_p99_ms", l.p99);

        // The bare insert-update-commit on the same database.
        std::vector<double> bare;
        const int bareFirst = firstCopy + rounds;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            TransactionScope scope(dm.SQLQueryConnection1);
            dm.SQLQueryConnection1.Execute("UPDATE ITEMS SET LOANED='Y' WHERE ID=? AND COALESCE(LOANED, '')=?",
                                           {bareFirst + r, QStringLiteral("N")});
            dm.SQLQueryConnection1.Execute(
                "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, LOANDATE, DUEDATE) VALUES (0, ?, 1, 1, CURRENT_DATE, "
                "CURRENT_DATE)",
                {bareFirst + r});
            scope.Commit();
            bare.push_back(t.nsecsElapsed() / 1e6);
        }
        const testsupport::BenchStats b = StatsOf(bare);
        std::printf("bare update-insert-commit, %d: median %.3f ms, p99 %.3f ms\n", rounds, b.median, b.p99);
        // The desk beside the engine's unavoidable work: its write and commit, and its whole scan.
        for (const WriteBeside &w : writes) {
            const double times = b.median > 0 ? w.scanMs / b.median : 0.0;
            std::printf("  %-26s write and commit %.2f ms (%.1f times the bare), whole scan %.2f ms (%.2f times; aim at "
                        "most 2.5: %s)\n",
                        qPrintable(w.what), w.writeMs, b.median > 0 ? w.writeMs / b.median : 0.0, w.scanMs, times,
                        Aim(times <= 2.5));
            results.Figure(w.key + "_p50_times_bare", times);
        }
        results.Figure("bare_commit_p50_ms", b.median);
        results.Figure("bare_commit_p99_ms", b.p99);

        // The desk's write alone (the loan writer, as the desk calls it) with the web search's change
        // log on the inventory and without it, in alternating blocks so that a change of the
        // machine's load meets both alike. The desk writes no inventory row, so the trigger should
        // cost nothing here; a trigger made here is dropped again.
        {
            DbConnection &writes = dm.SQLQueryConnection1;
            const QString trigger = QLatin1String(searchlog::Trigger);
            const bool hadTrigger =
                writes.QueryValue("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME=?", {trigger}).isValid();
            searchlog::UpgradeSearchLog(writes);
            std::vector<double> with, without;
            const int writeFirst = firstCopy + 2 * rounds;
            constexpr int kBlocks = 4;
            for (int block = 0; block < kBlocks; ++block) {
                const bool logged = block % 2 == 1;
                writes.Execute(QStringLiteral("ALTER TRIGGER %1 %2").arg(trigger, logged ? "ACTIVE" : "INACTIVE"));
                for (int r = block * rounds / kBlocks; r < (block + 1) * rounds / kBlocks; ++r) {
                    const QString copy = QString::number(writeFirst + r);
                    CheckOutBatch batch;
                    batch.copies << LoanCopy{copy, QStringLiteral("N"),
                                             {{QStringLiteral("ITEM_ID"), copy},
                                              {QStringLiteral("ITEM_IDNO"), 1},
                                              {QStringLiteral("BOR_IDNO"), 1 + r % library.Borrowers()},
                                              {QStringLiteral("LOANDATE"), QDate::currentDate()},
                                              {QStringLiteral("DUEDATE"), QDate::currentDate().addDays(14)}}};
                    QElapsedTimer t;
                    t.start();
                    const LoanWriteOutcome o = WriteCheckOut(writes, batch);
                    (logged ? with : without).push_back(t.nsecsElapsed() / 1e6);
                    if (o.Result != LoanWriteResult::Written)
                        std::fprintf(stderr, "copy %s not lent: %s\n", qPrintable(copy), qPrintable(o.Message()));
                }
            }
            if (hadTrigger)
                writes.Execute(QStringLiteral("ALTER TRIGGER %1 ACTIVE").arg(trigger));
            else
                writes.Execute(QStringLiteral("DROP TRIGGER %1").arg(trigger));
            const testsupport::BenchStats w = StatsOf(with), wo = StatsOf(without);
            std::printf("the desk's write (loan writer), %d: with the search change log median %.3f ms, p99 %.3f ms; "
                        "without median %.3f ms, p99 %.3f ms; the trigger's cost %+.3f ms at the median (aim < 1 ms: %s)\n",
                        rounds, w.median, w.p99, wo.median, wo.p99, w.median - wo.median, Aim(w.median - wo.median < 1));
        }

        // The engine's floor under the figures above: a transaction started and ended with nothing
        // in it, read-only and read-write, and the item look-up prepared and run in a transaction
        // already open.
        const auto timed = [rounds](const std::function<void(int)> &step) {
            std::vector<double> times;
            for (int r = 0; r < rounds; ++r) {
                QElapsedTimer t;
                t.start();
                step(r);
                times.push_back(t.nsecsElapsed() / 1e6);
            }
            return StatsOf(times);
        };
        DbConnection &conn = dm.SQLConnection1;
        for (const bool readOnly : {true, false}) {
            const testsupport::BenchStats e = timed([&conn, readOnly](int) {
                Firebird::ITransaction *tx = fbapi::StartTransaction(conn.Attachment(), readOnly);
                fbapi::Commit(tx);
            });
            std::printf("empty %s transaction, %d: median %.3f ms, p99 %.3f ms\n", readOnly ? "read-only" : "read-write",
                        rounds, e.median, e.p99);
        }
        {
            Firebird::ITransaction *tx = fbapi::StartTransaction(conn.Attachment(), true);
            const testsupport::BenchStats prepared = timed([&](int r) {
                const DeskQuery q = deskqueries::ItemByBarcode(
                    CopyCode(1 + (r * 7919) % library.copies), false);
                fbapi::Statement stmt(conn.Attachment(), tx, q.sql);
                fbapi::ReadAll(stmt, tx, q.params);
            });
            fbapi::Commit(tx);
            std::printf("item look-up prepared and run in an open transaction, %d: median %.3f ms, p99 %.3f ms\n",
                        rounds, prepared.median, prepared.p99);
        }
        desk.close();
        dm.CloseAllConnections();
        DM = nullptr;
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return results.Write() ? 0 : 1;
}
