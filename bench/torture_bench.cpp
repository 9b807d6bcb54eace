// A torture run: a small library used as people use it, embedded and through a Firebird server,
// while its programs and the server are killed, stopped and started again, every invariant
// checked after each fault.
//
// Users, each a process of its own: desks lending and returning through the desk's window
// (bench/desk_driver.h), phones searching `quorbis`, imports of dBase tables as `pallumet` makes
// them, a backup and a restore with gbak as the programs run it, a report filling its rows
// through the report worker, and `ovintrop` watching the server's sessions.
// Faults, one at a time, each on a user (or the server) drawn at random:
//   kill     SIGKILL at a random moment;
//   mutex    SIGKILL inside one of the engine's process-shared mutexes at a random point of the
//            hold: the user starts again with bench/torture_lockkill.cpp preloaded after the
//            project's mutex library, and dies at its Nth lock of such a mutex (N from 5 to
//            2,000) while it holds it (the backup, whose engine work is gbak's, in its gbak);
//   term     SIGTERM: the program must end within 30 s;
//   stop     SIGSTOP for a while (a minute at the full setting), then SIGCONT (rarer);
// a killed or ended user starts again (its start must work within a minute); a killed server
// starts again on its port.
// After each fault every user must go on, or say in words what happened, within 30 s (a desk's
// scan answered or refused with a message, a search page, an import's batch, a report, a line of
// gbak): the time until the last of them (the victim's own new start aside) did is the fault's
// stall. The phones check each answer
// against the search's SQL run on the database at the round's start. After each round (every
// user ended by SIGTERM): `gfix -v -full` finds nothing, no copy has two open loans, every LOANED
// flag matches its open loan, every check-out a desk reported done is in LOAN and none it reported
// failed is there (a scan cut by a fault may be either), every check-in reported done closed its
// loan, every import reported done holds all its rows and none holds a row twice, and the next
// start of `vestarel`, `pallumet`, `ovintrop` and `quorbis` works.
// It prints the faults made by kind, the violations (aim: none) and the stalls (median, longest),
// and ends with 1 when there was a violation.
//
// Usage: torture_bench [--small] [--faults N] [--faults-per-round N] [--stop-seconds N]
//                      [--setups embedded,server] [--desks N] [--copies N] [--minutes N] [--kinds LIST]
//                      [--victims LIST] [--seed N] [folder]
//   --small        CI's setting: 4 faults in two rounds (embedded, server), stops of 2 s, 2 desks,
//                  2,000 copies
//   --faults N     faults in all (1,000 by default), the rounds alternating between the set-ups
//   --faults-per-round N   faults between two rounds' checks (25 by default)
//   --stop-seconds N       how long a SIGSTOP lasts (60 by default)
//   --desks N      desks lending at once (3 by default)
//   --copies N     the library's size (4,000 copies by default)
//   --minutes N    no round starts after N minutes (the summary follows every round)
//   --kinds LIST   only these kinds of fault (kill,mutex,term,stop), to look into one case
//   --victims LIST only these victims (desk,import,report,backup,quorbis,monitor,server)
//   folder         keeps the library between runs (a temporary folder by default)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <httplib.h>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "bench/desk_driver.h"
#include "bench/web_sessions.h"
#include "circulation/checkioform.h"
#include "circulation/deskdialogs.h"
#include "core/datamodule/datamod.h"
#include "core/datamodule/schema.h"
#include "core/db/clientdataset.h"
#include "core/db/connectionfile.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/fbenv.h"
#include "core/db/gbak.h"
#include "core/db/querythread.h"
#include "core/files/credentials.h"
#include "core/files/dbasetable.h"
#include "core/files/textfile.h"
#include "core/values/messages.h"
#include "core/values/stopsignals.h"
#include "core/widgets/application.h"
#include "support/bench_database.h"
#include "support/dbase_writer.h"
#include "support/desk_library.h"
#include "support/firebird_server.h"
#include "support/program_run.h"
#include "tablewindow/moverun.h"
#include "transfer/mappedimport.h"
#include "transfer/sourcerecords.h"

namespace {

using testsupport::TakeValue;

// ---------------------------------------------------------------------------------------------
// The users' processes. Each says what it does on its standard output, a line at a time.

void Say(const QString &line)
{
    std::printf("%s\n", qPrintable(QString(line).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    std::fflush(stdout);
}

std::unique_ptr<DbConnection> Connect(const QString &location)
{
    auto conn = std::make_unique<DbConnection>(QStringLiteral("db.fdb"));
    PointAtDatabase(*conn, location);
    conn->Open();
    return conn;
}

// A process of the run ends, as the programs do, at its first stop signal: its event loop quits.
void QuitOnStop(StopSignals &stop)
{
    stop.Watch([](int) { QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection); });
}

// The users of the embedded set-up take the lock folder of the database's folder, as the
// programs of that folder do.
void TakeLockFolder(const QString &location)
{
    if (QDir::isAbsolutePath(location))
        fbenv::PrepareLockFolder(location.left(location.lastIndexOf(QLatin1Char('/')) + 1), fbenv::ConfigDir());
}

// The copies FIRST..FIRST+COUNT-1 that are out, as the database has them.
std::set<int> OutAmong(const QString &location, int first, int count)
{
    std::set<int> out;
    auto conn = Connect(location);
    for (const QVariantList &row : conn->QueryRows(
             QStringLiteral("SELECT ITEM_ID FROM LOAN WHERE RETURNDATE IS NULL AND ITEM_ID BETWEEN %1 AND %2").arg(first).arg(first + count - 1)))
        out.insert(row.value(0).toInt());
    return out;
}

// torture_bench --desk FOLDER LOCATION FIRST COUNT BORROWERS: the desk's window on copies
// FIRST..FIRST+COUNT-1; "begin o|i COPY", then "done o|i COPY" or "failed o|i COPY words".
int DeskUser(const QStringList &a)
{
    const QString folder = a.value(0), location = a.value(1);
    const int first = a.value(2).toInt(), count = a.value(3).toInt(), borrowers = a.value(4).toInt();
    TakeLockFolder(location);
    std::mt19937 rng(std::random_device{}());
    TDM dm;
    std::set<int> lent;
    std::unique_ptr<TCheckIOForm> window;
    std::unique_ptr<deskdriver::DeskDriver> driver;
    // What the desk told in a box during the scan: its errors, and its warnings apart (a
    // borrower's "WARNINGS" box is shown before a check-out that goes on).
    static QString said, warned;
    try {
        testsupport::AttachBenchDataModule(dm, folder, location);
        deskdriver::UseLibraryDesk(dm);
        // The desk's warnings that offer a choice tell what happened too: the run's desk says so
        // and takes no action on a copy the desk does not find as it expected (a write cut by a
        // fault that was done after all), which leaves the scan unsure.
        DeskDialogs answers = SetDeskDialogs({});
        answers.CheckInWarning = [] {
            Say(QStringLiteral("told WARNING! This item cannot be checked in."));
            return 0;
        };
        answers.CheckOutWarning = [goOn = answers.CheckOutWarning](const QString &title, const QString &patron) {
            Say(QStringLiteral("told WARNING! This item cannot be checked out."));
            return goOn(title, patron);
        };
        SetDeskDialogs(answers);
        SetMessageHandler([](MsgKind kind, const QString &text, int) {
            QString &kept = kind == MsgKind::Error ? said : warned;
            kept += (kept.isEmpty() ? QString() : QStringLiteral(" | ")) + QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '));
            // A box is the desk telling its user what happened, whatever the scan's outcome.
            Say(QStringLiteral("told ") + text.left(100));
            return int(MbOK);
        });
        window = std::make_unique<TCheckIOForm>();
        window->Session.InitOp = DeskCheckOut;
        window->show();
        QCoreApplication::processEvents();
        driver = std::make_unique<deskdriver::DeskDriver>(*window);
        // What is out among its copies, as the desk finds it: a desk killed before knows nothing.
        lent = OutAmong(location, first, count);
    } catch (const DbError &e) {
        Say(QStringLiteral("failed start ") + e.Message());
        return 1;
    }
    Say(QStringLiteral("ready"));
    std::function<void()> turn = [&] {
        const bool lend = lent.size() < size_t(count) / 2 || (lent.size() < size_t(count) && rng() % 2 == 0);
        int copy = first + int(rng() % unsigned(count));
        while (lend == (lent.count(copy) > 0))
            copy = first + (copy - first + 1) % count;
        const char kind = lend ? 'o' : 'i';
        const QString what = QStringLiteral("%1 %2").arg(QLatin1Char(kind)).arg(copy);
        said.clear();
        warned.clear();
        // What the last scan left shown must not pass for this one's outcome.
        window->Session.I_IsLoaned.clear();
        window->ItemStatusL->clear();
        Say(QStringLiteral("begin ") + what);
        // Whether the window shows this turn's copy: a scan refused (a lost server, say) leaves
        // the copy before it shown, and a write of that one read back as done by this turn's
        // first action shows it lent or returned. A person presses the button only for the copy
        // they scanned.
        const auto shown = [&] {
            return window->Session.I_Barcode.compare(deskdriver::CopyCode(copy), Qt::CaseInsensitive) == 0;
        };
        try {
            if (lend) {
                driver->ToPage(deskdriver::kCheckOutPage);
                driver->Scan(deskdriver::BorrowerCode(1 + int(rng() % unsigned(borrowers))));
            } else {
                driver->ToPage(deskdriver::kCheckInPage);
            }
            driver->Scan(deskdriver::CopyCode(copy));
            if (shown())
                driver->Process();
            else
                window->Timer3->stop(); // nor does the desk process an item the scan did not show
            // The desk's words that a write's outcome is not known (its own or an earlier one,
            // settled by this turn's first action) leave this scan unsure, not refused.
            const bool unknown = said.contains(QLatin1String("was written is not known"));
            if (shown() && (lend ? driver->Lent() : driver->Returned())) {
                Say(QStringLiteral("done ") + what);
                lend ? void(lent.insert(copy)) : void(lent.erase(copy));
            } else if (!said.isEmpty() && !unknown) {
                Say(QStringLiteral("failed ") + what + QLatin1Char(' ') + said);
            } else {
                // Neither done nor refused in words: a warning is no refusal, and what the desk
                // shows is no answer either way. What is out among the desk's copies is read
                // again: the one this turn scanned, and one an earlier write left unknown.
                Say(QStringLiteral("unsure ") + what + QStringLiteral(" (the desk shows \"%1\"%2%3)")
                                                       .arg(window->ItemStatusL->text(),
                                                            warned.isEmpty() ? QString() : QStringLiteral("; warned: ") + warned.left(60),
                                                            said.isEmpty() ? QString() : QStringLiteral("; told: ") + said.left(200)));
                try {
                    lent = OutAmong(location, first, count);
                } catch (const DbError &) {
                }
            }
        } catch (const DbError &e) {
            Say(QStringLiteral("failed ") + what + QLatin1Char(' ') + e.Message());
        }
        QTimer::singleShot(100, qApp, turn);
    };
    QTimer::singleShot(0, qApp, turn);
    const int rc = QCoreApplication::exec();
    driver.reset();
    window.reset();
    dm.CloseAllConnections();
    DM = nullptr;
    return rc;
}

// torture_bench --import FOLDER LOCATION: imports of borrowers from dBase tables, one after the
// other, each into BORROWERS_NEW with names of its own: "import begin PREFIX N", "import batch
// PREFIX ROWS", then "import done PREFIX MOVED" or "import failed PREFIX words".
int ImportUser(const QStringList &a)
{
    const QString folder = a.value(0), location = a.value(1);
    TakeLockFolder(location);
    constexpr int kRows = 300;
    const QString prefix = QStringLiteral("T%1-").arg(QCoreApplication::applicationPid());
    std::unique_ptr<DbConnection> db;
    int run = 0;
    std::function<void()> once = [&] {
        const QString name = prefix + QString::number(++run) + QLatin1Char('-');
        const QString file = folder + QStringLiteral("people.dbf");
        testsupport::DbaseWriter writer({{"F0", 'N', 8, 0}, {"FILTER", 'C', 4, 0}, {"NAME", 'C', 30, 0}, {"ADDRESS", 'C', 40, 0}});
        for (int i = 1; i <= kRows; ++i)
            writer.AddRecord({QByteArray::number(i), "", (name + QString::number(i)).toLatin1(), QByteArray::number(i) + " Main St"});
        writer.Write(file);
        Say(QStringLiteral("import begin %1 %2").arg(name).arg(kRows));
        try {
            if (!db)
                db = Connect(location);
            DbaseTable table(file);
            TSourceRecords records(table, {}, 0, table.RecordCount());
            TMappedImportSettings settings;
            settings.Target = QStringLiteral("BORROWERS_NEW");
            settings.Mapping = {QStringLiteral("Name=>NAME"), QStringLiteral("Address=>ADDRESS1")};
            settings.Labels = {QStringLiteral("Name"), QStringLiteral("Address")};
            TMappedImport mover(*db, table, records, settings);
            TMoveRun moving(*db);
            moving.BatchRows = 50;
            moving.RowDone = [&](int processed) {
                if (processed % 50 == 0)
                    Say(QStringLiteral("import batch %1 %2").arg(name).arg(processed));
            };
            const TMoveRunResult result = moving.Run(records, mover);
            if (result.Error.isEmpty() && result.Moved() == kRows)
                Say(QStringLiteral("import done %1 %2").arg(name).arg(result.Moved()));
            else
                Say(QStringLiteral("import failed %1 %2").arg(name, result.Error.isEmpty() ? QStringLiteral("rows left") : result.Error));
        } catch (const DbError &e) {
            Say(QStringLiteral("import failed %1 %2").arg(name, e.Message()));
            db.reset(); // a lost connection: the next import connects again
        }
        QTimer::singleShot(200, qApp, once);
    };
    QTimer::singleShot(0, qApp, once);
    return QCoreApplication::exec();
}

// torture_bench --report LOCATION: the report's rows filled through the report worker, again
// and again: "report ROWS" or "report failed words".
int ReportUser(const QStringList &a)
{
    const QString location = a.value(0);
    TakeLockFolder(location);
    std::unique_ptr<DbConnection> conn;
    std::function<void()> once = [&] {
        try {
            if (!conn)
                conn = Connect(location);
            ClientDataSet ds;
            ds.SetConnection(conn.get());
            TMyThread1 worker(QStringLiteral("SELECT A.*, B.* FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ROWS 2000"), &ds);
            worker.StartAndWait();
            if (!worker.ErrorText().isEmpty()) {
                Say(QStringLiteral("report failed ") + worker.ErrorText());
                conn.reset();
            } else {
                Say(QStringLiteral("report %1").arg(ds.RecordCount()));
            }
        } catch (const DbError &e) {
            Say(QStringLiteral("report failed ") + e.Message());
            conn.reset();
        }
        QTimer::singleShot(200, qApp, once);
    };
    QTimer::singleShot(0, qApp, once);
    return QCoreApplication::exec();
}

// torture_bench --backup FOLDER LOCATION RESTORE_LOCATION: a backup with gbak into FOLDER and its
// restore as a new database, again and again; each line gbak writes is said ("gbak ..."), then
// "backup done", "restore done" or "backup failed words", "restore failed words".
int BackupUser(const QStringList &a)
{
    const QString folder = a.value(0), location = a.value(1), restored = a.value(2);
    TakeLockFolder(location);
    SetGbakLineHandler([](const QString &line) { Say(QStringLiteral("gbak ") + line.left(80)); });
    const QString gbak = FindGbak(QString());
    std::function<void()> once = [&] {
        const QString file = folder + QStringLiteral("library.fbk");
        QFile::remove(file);
        QString out;
        if (RunGbak(gbak, {QStringLiteral("-b"), QStringLiteral("-v"), location, file}, folder, &out) != 0) {
            Say(QStringLiteral("backup failed ") + GbakErrorLine(out));
        } else {
            Say(QStringLiteral("backup done"));
            if (RunGbak(gbak, {QStringLiteral("-rep"), QStringLiteral("-v"), file, restored}, folder, &out) != 0)
                Say(QStringLiteral("restore failed ") + GbakErrorLine(out));
            else
                Say(QStringLiteral("restore done"));
        }
        QTimer::singleShot(500, qApp, once);
    };
    QTimer::singleShot(0, qApp, once);
    return QCoreApplication::exec();
}

// ---------------------------------------------------------------------------------------------
// The run.

struct Settings {
    int faults = 1000, faultsPerRound = 25, stopSeconds = 60, desks = 3;
    int minutes = 0; // no round starts after this many minutes (0: no limit)
    QStringList setups{QStringLiteral("embedded"), QStringLiteral("server")};
    // Only these kinds of fault and these victims (by role: desk, import, report, backup, quorbis,
    // monitor, server), to look into one case; empty: all.
    QStringList kinds, victims;
    unsigned seed = std::random_device{}();
};

testsupport::DeskLibrary g_library{4000};
QElapsedTimer g_clock;
double NowMs() { return g_clock.nsecsElapsed() / 1e6; }

// Lets the processes' output and signals in for ms: the run's only way of waiting.
void Pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString BinDir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/"); }

enum class Role { Desk, Import, Report, Backup, Quorbis, Monitor, Server };

QString RoleName(Role role)
{
    static const char *const names[] = {"desk", "import", "report", "backup", "quorbis", "monitor", "server"};
    return QString::fromLatin1(names[int(role)]);
}

struct User {
    Role role;
    QString name;
    QStringList args; // for the run's own users
    std::unique_ptr<QProcess> process;
    QByteArray pending;
    double lastSaidMs = -1, startedMs = 0;
    bool ready = false;
    // A desk's scan begun and not answered yet ('o' or 'i', and its copy).
    char openKind = 0;
    int openCopy = 0;
    QString lastWords;
};

class Torture {
public:
    Torture(const Settings &s, const QString &folder) : s_(s), folder_(folder), rng_(s.seed) {}
    int Run();

private:
    // One round on a fresh copy of the library: users started, faults made, users ended, checks.
    void Round(bool server, int faults);
    bool StartUser(User &u, const QString &lockKill = {});
    void EndUser(User &u, bool kill);
    void Read(User &u);
    void Lines();
    void Violate(const QString &text);
    void Fault(bool server);
    void Kill(User &v);
    void StartAgain(User &v, const QString &after);
    void AfterFault(const QString &kind, User *victim, double endedMs);
    void WhileServerStopped(double untilMs);
    void Checks();
    void Summary(double seconds);
    void NextStarts();
    void Phones();
    QString LockKill(const QString &user);
    bool WaitForReady(User &u, int ms);
    void History(int copy, const QString &what);
    void Forget(User &u);
    void Stacks(qint64 pid, const QString &name);
    QString ValidationLog() const;
    bool Died(User &u) const { return !u.process || u.process->state() == QProcess::NotRunning; }

    Settings s_;
    QString folder_, library_, appDir_, location_, blank_, restored_;
    std::mt19937 rng_;
    std::unique_ptr<testsupport::PrivateFirebirdServer> server_;
    std::vector<std::unique_ptr<User>> users_;
    int port_ = 0;
    bool serverSetup_ = false;

    // What the users said, for the checks.
    std::map<int, int> baseLoans_, doneOut_, cutOut_; // per copy
    std::map<int, int> expected_;                     // per copy: 1 out, 0 in, -1 unknown
    std::map<int, QStringList> history_;              // per copy: what the desks said of it last
    struct Import {
        int rows = 0, moved = -1; // moved: -1 while not done
    };
    std::map<QString, Import> imports_;

    // The phones.
    std::map<QString, std::set<QString>> answers_; // search text -> the titles its SQL finds
    std::atomic<bool> phonesOn_{false};
    std::atomic<double> phoneSaidMs_{-1};
    std::atomic<int> searches_{0}, phoneWords_{0}, phoneMismatches_{0};
    std::mutex phoneMutex_;
    QStringList phoneMismatchTexts_;
    std::thread phones_;

    // What each user said in the round: lines, and those that told a failure.
    struct Said {
        int lines = 0, failed = 0;
    };
    std::map<QString, Said> said_;
    // The last fault, for what the phones find (under phoneMutex_).
    QString lastFault_ = QStringLiteral("the start");
    double lastFaultEndMs_ = 0;
    std::map<QString, int> faults_;
    int faultsMade_ = 0;
    QStringList violations_;
    std::vector<double> stalls_;
    int mutexKillsNotReached_ = 0;
    int unsure_ = 0; // desks' scans that ended neither done nor refused in words
    std::vector<double> stopTold_; // per stop of the server: until the last user said what happened
    // The round ended a process that runs the engine at a random point (a kill, inside a mutex or
    // not, or the server's own stop, which kills after its grace).
    bool engineEnded_ = false;
    int harmlessValidations_ = 0;
};

QString Torture::LockKill(const QString &user)
{
    const QString note = folder_ + QStringLiteral("lockkill-%1.txt").arg(user).replace(QLatin1Char(' '), QLatin1Char('-'));
    QFile::remove(note);
    return QStringLiteral("%1 %2 %3").arg(5 + rng_() % 1996).arg(rng_() % 30).arg(note);
}

bool Torture::StartUser(User &u, const QString &lockKill)
{
    u.pending.clear();
    u.ready = false;
    u.openKind = 0;
    u.startedMs = NowMs();
    u.lastSaidMs = -1;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString preload = fbenv::MutexLibrary() + QLatin1Char(' ') + QCoreApplication::applicationDirPath() +
                            QStringLiteral("/libtorture-lockkill.so");
    if (!lockKill.isEmpty()) {
        env.insert(QStringLiteral("LD_PRELOAD"), preload);
        env.insert(QStringLiteral("TORTURE_LOCK_KILL"), lockKill);
    }
    if (u.role == Role::Server) {
        server_->SetStartEnvironment(QStringLiteral("LD_PRELOAD"), lockKill.isEmpty() ? QString() : preload);
        server_->SetStartEnvironment(QStringLiteral("TORTURE_LOCK_KILL"), lockKill);
        u.ready = server_->Start();
        return u.ready;
    }
    u.process = std::make_unique<QProcess>();
    u.process->setProcessEnvironment(env);
    if (u.role == Role::Quorbis) {
        u.process->setProcessEnvironment(env);
        u.ready = testsupport::StartQuorbis(*u.process, appDir_, port_, {QStringLiteral("--new-sessions-per-minute"), QStringLiteral("0")});
        return u.ready;
    }
    if (u.role == Role::Monitor) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        u.process->setProcessEnvironment(env);
        u.process->setStandardOutputFile(QProcess::nullDevice());
        u.process->setStandardErrorFile(folder_ + QStringLiteral("ovintrop.err"), QIODevice::Append);
        u.process->start(BinDir() + QStringLiteral("ovintrop"), {QStringLiteral("--program-folder"), appDir_});
        u.ready = u.process->waitForStarted();
        return u.ready;
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    u.process->setProcessEnvironment(env);
    u.process->setStandardErrorFile(folder_ + QStringLiteral("users.err"), QIODevice::Append);
    u.process->start(QCoreApplication::applicationFilePath(), u.args);
    return u.process->waitForStarted();
}

// Reads what a user said; a desk's and an import's words go into what the checks expect.
void Torture::Read(User &u)
{
    if (!u.process || u.role == Role::Quorbis || u.role == Role::Monitor || u.role == Role::Server)
        return;
    u.pending += u.process->readAllStandardOutput();
    qsizetype nl;
    while ((nl = u.pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(u.pending.left(nl));
        u.pending.remove(0, nl + 1);
        u.lastSaidMs = NowMs();
        ++said_[u.name].lines;
        if (line.contains(QLatin1String("failed")))
            ++said_[u.name].failed;
        const QStringList w = line.split(QLatin1Char(' '));
        if (line == QLatin1String("ready")) {
            u.ready = true;
        } else if (u.role == Role::Desk && w.size() >= 3 && (w[0] == QLatin1String("begin") || w[0] == QLatin1String("done") ||
                                                             w[0] == QLatin1String("failed") || w[0] == QLatin1String("unsure"))) {
            const char kind = w[1] == QLatin1String("o") ? 'o' : 'i';
            const int copy = w[2].toInt();
            u.ready = true;
            History(copy, QStringLiteral("%1: %2").arg(u.name, line.left(120)));
            if (w[0] == QLatin1String("begin")) {
                u.openKind = kind;
                u.openCopy = copy;
            } else {
                u.openKind = 0;
                if (w[0] == QLatin1String("done")) {
                    expected_[copy] = kind == 'o' ? 1 : 0;
                    if (kind == 'o')
                        ++doneOut_[copy];
                } else if (w[0] == QLatin1String("unsure")) {
                    // As a scan cut by a fault: it may be in the database or not.
                    ++unsure_;
                    expected_[copy] = -1;
                    if (kind == 'o')
                        ++cutOut_[copy];
                } else {
                    u.lastWords = line;
                }
            }
        } else if (u.role == Role::Import && w.size() >= 4 && w[0] == QLatin1String("import")) {
            u.ready = true;
            if (w[1] == QLatin1String("begin"))
                imports_[w[2]].rows = w[3].toInt();
            else if (w[1] == QLatin1String("done"))
                imports_[w[2]].moved = w[3].toInt();
            else if (w[1] == QLatin1String("failed"))
                u.lastWords = line;
        } else {
            u.ready = true;
            if (line.contains(QLatin1String("failed")))
                u.lastWords = line;
        }
    }
}

void Torture::Lines()
{
    for (auto &u : users_)
        Read(*u);
}

void Torture::Violate(const QString &text)
{
    violations_ << text;
    std::printf("VIOLATION: %s\n", qPrintable(text));
    std::fflush(stdout);
}

void Torture::History(int copy, const QString &what)
{
    QStringList &h = history_[copy];
    h << QStringLiteral("%1 s %2").arg(NowMs() / 1000, 0, 'f', 1).arg(what);
    if (h.size() > 6)
        h.removeFirst();
}

// A user that died: a desk's scan it had begun may or may not be in the database.
void Torture::Forget(User &u)
{
    std::map<int, int> &expected = expected_, &cutOut = cutOut_;
    if (u.role == Role::Desk && u.openKind != 0) {
        History(u.openCopy, u.name + QStringLiteral(" ended with the scan open"));
        expected[u.openCopy] = -1;
        if (u.openKind == 'o')
            ++cutOut[u.openCopy];
        u.openKind = 0;
    }
}

bool Torture::WaitForReady(User &u, int ms)
{
    const double until = NowMs() + ms;
    while (!u.ready && NowMs() < until && !(u.process && Died(u))) {
        Pump(20);
        Read(u);
    }
    return u.ready;
}

// Ends a user: SIGTERM, which it must obey within 30 s, or SIGKILL.
void Torture::EndUser(User &u, bool kill)
{
    if (u.role == Role::Server) {
        server_->Stop();
        return;
    }
    // A user that died by itself (inside a mutex, say) is read and forgotten all the same: a scan
    // it had begun may or may not be in the database.
    if (!Died(u) && kill) {
        u.process->kill();
        u.process->waitForFinished(30000);
    } else if (!Died(u)) {
        u.process->terminate();
        const double until = NowMs() + 30000;
        while (!Died(u) && NowMs() < until)
            Pump(20);
        if (!Died(u)) {
            Violate(QStringLiteral("%1 did not end within 30 s of SIGTERM").arg(u.name));
            u.process->kill();
            u.process->waitForFinished(30000);
        }
    }
    Read(u);
    Forget(u);
}

// The phones: one session after the other searching titles, each answer held against the
// search's SQL.
void Torture::Phones()
{
    std::vector<QString> texts;
    for (const auto &[text, titles] : answers_)
        texts.push_back(text);
    std::mt19937 rng(s_.seed + 1);
    static const QRegularExpression titleRe(QStringLiteral("Record \\d+"));
    while (phonesOn_) {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(60);
        client.set_connection_timeout(2);
        auto first = client.Get("/");
        if (!first || first->status != 200) {
            if (first)
                phoneSaidMs_ = NowMs();
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the server is away: ask again soon
            continue;
        }
        static const QRegularExpression markRe(QStringLiteral("name=\"_pg\" value=\"(\\d+)\""));
        const std::string mark = markRe.match(QString::fromStdString(first->body)).captured(1).toStdString();
        const std::string cookie = first->get_header_value("Set-Cookie");
        const httplib::Headers headers{{"Cookie", cookie.substr(0, cookie.find(';'))}};
        for (int n = 0; n < 20 && phonesOn_; ++n) {
            const QString text = texts[rng() % texts.size()];
            const std::string body = "_pg=" + mark + "&IWEdit1=" + QUrl::toPercentEncoding(text).toStdString() + "&IWButton1=Find";
            auto r = client.Post("/", headers, body, "application/x-www-form-urlencoded");
            if (!r)
                break;
            ++searches_;
            phoneSaidMs_ = NowMs();
            const QString page = QString::fromStdString(r->body);
            const qsizetype grid = page.indexOf(QLatin1String("id=\"DBGrid1\""));
            if (r->status != 200 || grid < 0) {
                ++phoneWords_; // a page that says what happened (the database away, a backup)
                continue;
            }
            std::set<QString> titles;
            for (auto it = titleRe.globalMatch(page.mid(grid)); it.hasNext();)
                titles.insert(it.next().captured(0));
            if (titles != answers_.at(text)) {
                ++phoneMismatches_;
                std::lock_guard<std::mutex> hold(phoneMutex_);
                if (phoneMismatchTexts_.size() < 5) {
                    const QString saved = folder_ + QStringLiteral("web-answer-%1.html").arg(phoneMismatches_.load());
                    QFile f(saved);
                    if (f.open(QIODevice::WriteOnly))
                        f.write(r->body.data(), qint64(r->body.size()));
                    // What quorbis logged of it (its log starts again with each start).
                    QFile::copy(testsupport::QuorbisLog(appDir_, port_), saved + QStringLiteral(".log"));
                    phoneMismatchTexts_ << QStringLiteral("\"%1\": %2 titles, the SQL %3, %4 s after the end of %5 (the page: %6)")
                                               .arg(text).arg(titles.size()).arg(answers_.at(text).size())
                                               .arg((NowMs() - lastFaultEndMs_) / 1000, 0, 'f', 1).arg(lastFault_, saved);
                }
            }
        }
    }
}

void Torture::Kill(User &v)
{
    if (v.role == Role::Server)
        server_->Kill();
    else
        EndUser(v, true);
}

// The next start of a user works: it is at work within a minute (quorbis answers, the server
// listens, the monitor runs).
void Torture::StartAgain(User &v, const QString &after)
{
    const bool says = v.role != Role::Quorbis && v.role != Role::Monitor && v.role != Role::Server;
    if (!StartUser(v) || (says && !WaitForReady(v, 60000)))
        Violate(QStringLiteral("%1 did not start again within a minute after %2").arg(v.name, after));
}

void Torture::Fault(bool server)
{
    // The kind: kills at random moments and inside mutexes alike, fewer stops (they last long).
    QString kind;
    do {
        const int draw = int(rng_() % 100);
        kind = draw < 40   ? QStringLiteral("kill")
               : draw < 80 ? QStringLiteral("mutex")
               : draw < 96 ? QStringLiteral("term")
                           : QStringLiteral("stop");
    } while (!s_.kinds.isEmpty() && !s_.kinds.contains(kind));
    // The victim: any user; through a server, the server as often as a desk.
    std::vector<User *> victims;
    for (int pass = 0; pass < 2 && victims.empty(); ++pass) {
        for (auto &u : users_)
            if ((u->role != Role::Server || server) &&
                (pass > 0 || s_.victims.isEmpty() || s_.victims.contains(RoleName(u->role))))
                victims.push_back(u.get());
    }
    if (server && (s_.victims.isEmpty() || s_.victims.contains(RoleName(Role::Server))))
        victims.push_back(users_.back().get()); // the server twice
    // Through a server only the server runs the engine: its kills inside a mutex are the server's.
    User &v = server && kind == QLatin1String("mutex") ? *users_.back() : *victims[rng_() % victims.size()];
    // Kills inside the engine's mutexes are for processes that run the engine: embedded, the
    // users; through a server, the server alone.
    const bool runsEngine = v.role == Role::Server || (!server && v.role != Role::Monitor);
    const QString made = kind == QLatin1String("mutex") && !runsEngine ? QStringLiteral("kill") : kind;
    if (runsEngine && made != QLatin1String("stop"))
        engineEnded_ = true;
    std::printf("fault %d at %.1f s: %s of %s\n", faultsMade_ + 1, NowMs() / 1000, qPrintable(made), qPrintable(v.name));
    std::fflush(stdout);
    double ended = 0;
    QString counted = made;
    if (made == QLatin1String("kill")) {
        // A random moment of its work.
        Pump(int(rng_() % 1500));
        Kill(v);
        ended = NowMs();
        StartAgain(v, QStringLiteral("a kill"));
    } else if (made == QLatin1String("mutex")) {
        Kill(v);
        const QString setting = LockKill(v.name);
        const QString note = setting.section(QLatin1Char(' '), 2);
        StartUser(v, setting);
        // It dies at its Nth lock: a minute at most, else it is killed plainly. The backup's
        // engine work is gbak's: there the child dies, and the user goes on by itself.
        const double until = NowMs() + 60000;
        const auto gone = [&] { return v.role == Role::Server ? server_->Pid() == 0 : Died(v); };
        while (!gone() && !QFileInfo::exists(note) && NowMs() < until) {
            Pump(20);
            Read(v);
        }
        for (const double settle = NowMs() + 2000; !gone() && NowMs() < settle && QFileInfo::exists(note);)
            Pump(20);
        // The server's engine work is its own, no child's: its note is its death, however long
        // the kernel takes to end it. Taken for a living server, it would stay dead for the rest
        // of the round, and the round's checks and next starts would fail against no server.
        if (v.role == Role::Server && QFileInfo::exists(note) && !server_->WaitForEnd(60000))
            Violate(QStringLiteral("the Firebird server did not end within a minute of its death inside a mutex"));
        Read(v);
        if (!QFileInfo::exists(note)) {
            ++mutexKillsNotReached_;
            counted = QStringLiteral("kill");
            const QString how = !gone()                  ? QStringLiteral("did not reach it within a minute")
                                : v.role == Role::Server ? QStringLiteral("ended before it")
                                : v.process->exitStatus() == QProcess::CrashExit
                                    ? QStringLiteral("was killed by signal %1 before it").arg(v.process->exitCode())
                                    : QStringLiteral("ended before it (exit %1; last words: %2)")
                                          .arg(v.process->exitCode())
                                          .arg(v.lastWords);
            std::printf("  %s, set to die at its lock %s, %s: made a plain kill\n", qPrintable(v.name),
                        qPrintable(setting.section(QLatin1Char(' '), 0, 0)), qPrintable(how));
        }
        if (gone() || !QFileInfo::exists(note)) {
            Kill(v);
            ended = NowMs();
            StartAgain(v, QStringLiteral("a kill inside a mutex"));
        } else {
            ended = NowMs();
            std::printf("  a child of %s died inside a mutex; %s goes on\n", qPrintable(v.name), qPrintable(v.name));
        }
    } else if (made == QLatin1String("term")) {
        Pump(int(rng_() % 1500));
        EndUser(v, false);
        ended = NowMs();
        StartAgain(v, QStringLiteral("SIGTERM"));
    } else {
        const qint64 pid = v.role == Role::Server ? server_->Pid() : (Died(v) ? 0 : v.process->processId());
        if (pid > 0) {
            ::kill(pid_t(pid), SIGSTOP);
            if (v.role == Role::Server)
                WhileServerStopped(NowMs() + s_.stopSeconds * 1000);
            else
                Pump(s_.stopSeconds * 1000);
            ::kill(pid_t(pid), SIGCONT);
        }
        ended = NowMs();
    }
    ++faults_[counted];
    ++faultsMade_;
    {
        std::lock_guard<std::mutex> hold(phoneMutex_);
        lastFault_ = QStringLiteral("fault %1 (%2 of %3)").arg(faultsMade_).arg(counted, v.name);
        lastFaultEndMs_ = ended;
    }
    AfterFault(counted, &v, ended);
}

// What a process that said nothing is doing: every thread's stack (gdb), into a file of the
// run's folder, and the calls its main thread is in.
void Torture::Stacks(qint64 pid, const QString &name)
{
    if (pid <= 0 || QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
        return;
    const QString file =
        folder_ +
        QStringLiteral("stacks-%1-%2.txt").arg(faultsMade_).arg(name).replace(QLatin1Char(' '), QLatin1Char('-'));
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
                                      QStringLiteral("-ex"), QStringLiteral("thread apply all bt 40")});
    if (!gdb.waitForFinished(120000))
        gdb.kill();
    const QString out = QString::fromLocal8Bit(gdb.readAll());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(out.toLocal8Bit());
    // The main thread is listed last; its innermost frames name the call it waits in.
    const qsizetype main = out.lastIndexOf(QLatin1String("\nThread 1 "));
    QStringList frames;
    static const QRegularExpression frameRe(QStringLiteral("^#\\d+\\s+(?:0x[0-9a-f]+ in )?(\\S+)"),
                                            QRegularExpression::MultilineOption);
    for (auto it = frameRe.globalMatch(out.mid(std::max<qsizetype>(main, 0))); it.hasNext() && frames.size() < 8;)
        frames << it.next().captured(1);
    std::printf("  %s (pid %lld) main thread in: %s (all threads: %s)\n", qPrintable(name), pid,
                qPrintable(frames.join(QStringLiteral(" < "))), qPrintable(file));
    std::fflush(stdout);
}

// While the server is stopped every user says what happened within 30 s of the stop (the calls
// waiting on the server end once it does not answer the programs' server watch); the time until
// the last of them did is kept apart from the stalls after faults.
void Torture::WhileServerStopped(double untilMs)
{
    const double stoppedMs = NowMs();
    std::map<User *, double> first;
    bool judged = false;
    while (NowMs() < untilMs) {
        Pump(20);
        Lines();
        for (auto &u : users_) {
            if (u->role == Role::Monitor || u->role == Role::Server || first.count(u.get()))
                continue;
            const double said = u->role == Role::Quorbis ? phoneSaidMs_.load() : u->lastSaidMs;
            if (said > stoppedMs)
                first[u.get()] = said;
        }
        if (judged || NowMs() < stoppedMs + 30000)
            continue;
        judged = true;
        for (auto &u : users_) {
            if (u->role == Role::Monitor || u->role == Role::Server || first.count(u.get()))
                continue;
            Violate(QStringLiteral("%1 silent for 30 s while the server was stopped").arg(u->name));
            Stacks(Died(*u) ? 0 : u->process->processId(), u->name);
        }
    }
    double told = 0;
    for (const auto &[user, said] : first)
        told = std::max(told, said - stoppedMs);
    if (judged)
        stopTold_.push_back(told);
    std::printf("  while the server was stopped: %zu of the users said what happened, the last %.1f s after the stop\n",
                first.size(), told / 1000);
    std::fflush(stdout);
}

// Every user goes on, or says what happened, within 30 s of the fault's end.
void Torture::AfterFault(const QString &kind, User *victim, double endedMs)
{
    std::map<User *, double> first;
    const double until = endedMs + 30000;
    const auto waiting = [&] {
        int left = 0;
        for (auto &u : users_) {
            if (u->role == Role::Monitor || u->role == Role::Server || first.count(u.get()))
                continue;
            const double said = u->role == Role::Quorbis ? phoneSaidMs_.load() : u->lastSaidMs;
            if (said > endedMs)
                first[u.get()] = said;
            else
                ++left;
        }
        return left;
    };
    while (waiting() > 0 && NowMs() < until) {
        Pump(20);
        Lines();
    }
    double stall = 0;
    bool silentServerShown = false;
    for (auto &u : users_) {
        if (u->role == Role::Monitor || u->role == Role::Server)
            continue;
        if (!first.count(u.get())) {
            Violate(QStringLiteral("%1 silent for 30 s after a %2 of %3%4")
                        .arg(u->name, kind, victim->name,
                             !Died(*u) || !u->process ? QString()
                             : u->process->exitStatus() == QProcess::CrashExit
                                 ? QStringLiteral(" (it had crashed)")
                                 : QStringLiteral(" (it had ended, exit %1)").arg(u->process->exitCode())));
            Stacks(Died(*u) ? 0 : u->process->processId(), u->name);
            if (server_ && !silentServerShown) {
                Stacks(server_->Pid(), QStringLiteral("the Firebird server"));
                silentServerShown = true;
            }
            stall = std::max(stall, NowMs() - endedMs);
            // A new start lets the run go on; the hang is counted.
            engineEnded_ = engineEnded_ || !serverSetup_;
            EndUser(*u, true);
            StartUser(*u);
            if (u->role != Role::Quorbis)
                WaitForReady(*u, 60000);
        } else if (u.get() != victim) {
            // The victim's own new start is not a stall of the others.
            stall = std::max(stall, first[u.get()] - endedMs);
        }
    }
    // A user that ended by itself (a crash, an exit) is started again; the end is counted.
    for (auto &u : users_) {
        if (u->role == Role::Server || !Died(*u))
            continue;
        const bool crashed = u->process && u->process->exitStatus() == QProcess::CrashExit;
        Violate(QStringLiteral("%1 %2 after a %3 of %4").arg(u->name, crashed ? QStringLiteral("crashed") : QStringLiteral("ended by itself (exit %1)").arg(u->process ? u->process->exitCode() : -1), kind, victim->name));
        Read(*u);
        Forget(*u);
        StartUser(*u);
        if (u->role != Role::Quorbis && u->role != Role::Monitor)
            WaitForReady(*u, 60000);
    }
    stalls_.push_back(stall);
}

// What the last validation of the round's database found page by page, from the engine's log
// (gfix itself gives only the counts): the entries that name the database, from its last
// "Validation started" on. The log is the configuration folder's, or where Debian's engine
// writes it, a file every Firebird user of the machine writes into.
QString Torture::ValidationLog() const
{
    const QString file = server_ ? location_.mid(location_.indexOf(QLatin1Char(':')) + 1) : location_;
    QStringList logs{fbenv::ConfigDir() + QStringLiteral("/firebird.log"),
                     QStringLiteral("/var/log/firebird/firebird3.0.log")};
    if (server_)
        logs.prepend(server_->DataPath() + QStringLiteral("../conf/firebird.log"));
    for (const QString &path : logs) {
        QFile log(path);
        if (!log.open(QIODevice::ReadOnly))
            continue;
        QStringList entries;
        for (const QString &entry :
             QString::fromLocal8Bit(log.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
            if (entry.contains(QStringLiteral("Database: ") + file + QLatin1Char('\n')))
                entries << entry.trimmed();
        for (qsizetype i = entries.size() - 1; i >= 0; --i)
            if (entries[i].contains(QLatin1String("Validation started")))
                return entries.mid(i).join(QStringLiteral("\n\n"));
    }
    return {};
}

// Whether a validation found nothing but what Firebird's careful writes leave when the engine dies
// between two writes that belong together, each written before the page that points at it:
// - a page allocated and not yet linked ("Page N is an orphan") and a back version written before
//   the record that was to point at it ("Relation has N orphan backversions"): space no one reads;
// - a data page written before its pointer page took up the page's new state: every change of a
//   pointer page's bits for a data page (full, large, swept, secondary, empty: mark_full,
//   DPM_delete, locate_space in dpm.epp) is written after the data page (CCH_precedence), so a kill
//   between them leaves the bits of an earlier state ("bits {0x08 secondary} are not consistent
//   with data page ... state {0x18 secondary, empty}", "bits {0x01 full} ... state {0x00 }"):
//   hints for finding room and for the sweep, which no read of a record follows and which the
//   validation itself sets right;
// - an index page split whose new page and original page were written and the parent's node for
//   the new page not yet (btr.cpp writes the split page first, then the original pointing at it,
//   and propagates to the parent afterwards): the parent "misses node" for the new page, and the
//   right neighbour's left pointer, already moved to the new page, is "inconsistent" with the
//   parent on that same parent page; where the new page is the last under its parent, the
//   parent's end of level has a child with a right sibling ("Index N has orphan child page at
//   page P", validation.cpp's words for this very state). Every key stays reachable along the
//   level's chain, which the engine follows past an end-of-bucket marker. A left pointer
//   inconsistent without the missing node on the same page is no such state (the neighbour
//   written before the original): a fault.
// gfix -mend tidies all of them. Every other warning and every error stays a fault. summary is
// gfix's output, log the engine's of the same validation.
bool OnlyLeftByACrash(const QString &summary, const QString &log)
{
    static const QRegularExpression countRe(QStringLiteral("^\\s*Number of (.+?)\\s*:\\s*(\\d+)\\s*$"));
    static const QRegularExpression findingRe(QStringLiteral("\\b(Warning|Error): ([^\\n]*)"));
    static const QRegularExpression harmlessRe(
        QStringLiteral("^(Page \\d+ is an orphan|Relation has \\d+ orphan backversions|Index \\d+ has orphan child page at page \\d+)"));
    static const QRegularExpression bitsRe(QStringLiteral(
        "^Pointer page \\d+ \\{sequence \\d+\\} bits \\{0x[0-9A-Fa-f]{2}[^}]*\\} are not consistent with data page "
        "\\d+ \\{sequence \\d+\\} state \\{0x[0-9A-Fa-f]{2}[^}]*\\}"));
    static const QRegularExpression missesRe(
        QStringLiteral("^Index (\\d+) misses node on page (\\d+) level (\\d+)"));
    static const QRegularExpression siblingRe(
        QStringLiteral("^Index (\\d+) has inconsistent left sibling pointer, page (\\d+) level (\\d+)"));
    static const QStringList countsKept{QStringLiteral("database page warnings"), QStringLiteral("record level warnings"),
                                        QStringLiteral("pointer page warnings"), QStringLiteral("index page warnings")};
    int counted = 0;
    bool needsLog = false;
    for (const QString &line : summary.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.trimmed() == QLatin1String("Summary of validation errors"))
            continue;
        const QRegularExpressionMatch m = countRe.match(line);
        if (!m.hasMatch() || !countsKept.contains(m.captured(1), Qt::CaseInsensitive))
            return false;
        counted += m.captured(2).toInt();
        // Which pointer or index page a warning names only the engine's log tells.
        if (m.captured(1).startsWith(QLatin1String("pointer"), Qt::CaseInsensitive) ||
            m.captured(1).startsWith(QLatin1String("index"), Qt::CaseInsensitive))
            needsLog = true;
    }
    if (needsLog && log.isEmpty())
        return false;
    int found = 0;
    std::set<QString> missing, leftPointers; // "index page level"
    for (auto it = findingRe.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString finding = m.captured(2);
        if (m.captured(1) == QLatin1String("Error"))
            return false;
        ++found;
        if (harmlessRe.match(finding).hasMatch())
            continue;
        if (bitsRe.match(finding).hasMatch())
            continue;
        if (const QRegularExpressionMatch x = missesRe.match(finding); x.hasMatch()) {
            missing.insert(x.captured(1) + QLatin1Char(' ') + x.captured(2) + QLatin1Char(' ') + x.captured(3));
            continue;
        }
        if (const QRegularExpressionMatch x = siblingRe.match(finding); x.hasMatch()) {
            leftPointers.insert(x.captured(1) + QLatin1Char(' ') + x.captured(2) + QLatin1Char(' ') + x.captured(3));
            continue;
        }
        return false;
    }
    for (const QString &page : leftPointers)
        if (!missing.count(page))
            return false;
    // Without the engine's log the counts of orphan pages and back versions decide alone.
    return counted > 0 && (found > 0 || log.isEmpty());
}

void Torture::Checks()
{
    const QString where = serverSetup_ ? QStringLiteral("server") : QStringLiteral("embedded");
    // gfix -v -full, with the engine's environment the programs give gbak.
    QProcess gfix;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    fbenv::ShareEngineEnvironment(env);
    const DbCredentials credentials = ReadDbCredentials(QString());
    env.insert(QStringLiteral("ISC_USER"), credentials.User);
    env.insert(QStringLiteral("ISC_PASSWORD"), credentials.Password);
    gfix.setProcessEnvironment(env);
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), location_});
    gfix.waitForFinished(600000);
    const QString said = QString::fromLocal8Bit(gfix.readAll()).trimmed();
    if (gfix.exitStatus() == QProcess::NormalExit && gfix.exitCode() == 0 && !said.isEmpty() && engineEnded_ &&
        OnlyLeftByACrash(said, ValidationLog())) {
        ++harmlessValidations_;
        std::printf("gfix -v -full (%s): only what an engine's death leaves: %s\n", qPrintable(where),
                    qPrintable(said.simplified()));
    } else if (gfix.exitCode() != 0 || !said.isEmpty()) {
        const QString saved = folder_ + QStringLiteral("gfix-%1.txt").arg(faultsMade_);
        QFile f(saved);
        if (f.open(QIODevice::WriteOnly))
            f.write(
                (said + QStringLiteral("\n\nThe engine's log of the validation:\n") + ValidationLog()).toLocal8Bit());
        Violate(QStringLiteral("gfix -v -full (%1): %2 (%3)").arg(where, said.simplified().left(300), saved));
    }
    try {
        auto db = Connect(location_);
        const auto value = [&](const QString &sql) { return db->QueryValue(sql).toLongLong(); };
        if (const qint64 n = value(QStringLiteral("SELECT COUNT(*) FROM (SELECT ITEM_ID FROM LOAN WHERE RETURNDATE IS NULL GROUP BY ITEM_ID HAVING COUNT(*) > 1)")))
            Violate(QStringLiteral("%1 copies with two open loans (%2)").arg(n).arg(where));
        if (const qint64 n = value(QStringLiteral("SELECT COUNT(*) FROM ITEMS I WHERE (COALESCE(I.LOANED, 'N') = 'Y') <> "
                                                  "EXISTS (SELECT 1 FROM LOAN L WHERE L.ITEM_ID = I.ID AND L.RETURNDATE IS NULL)")))
            Violate(QStringLiteral("%1 copies whose LOANED flag does not match their open loan (%2)").arg(n).arg(where));
        std::map<int, int> loans, open;
        for (const QVariantList &row : db->QueryRows(QStringLiteral("SELECT ITEM_ID, COUNT(*), SUM(IIF(RETURNDATE IS NULL, 1, 0)) FROM LOAN "
                                                                "WHERE ITEM_ID > %1 GROUP BY ITEM_ID").arg(g_library.Open()))) {
            loans[row.value(0).toInt()] = row.value(1).toInt();
            open[row.value(0).toInt()] = row.value(2).toInt();
        }
        int missing = 0, extra = 0, wrongState = 0;
        QStringList shown;
        for (const auto &[copy, state] : expected_) {
            const int made = loans[copy] - baseLoans_[copy];
            const bool wrong = made < doneOut_[copy] || made > doneOut_[copy] + cutOut_[copy] || (state >= 0 && open[copy] != state);
            missing += made < doneOut_[copy];
            extra += made > doneOut_[copy] + cutOut_[copy];
            wrongState += state >= 0 && open[copy] != state;
            if (wrong && shown.size() < 3)
                shown << QStringLiteral("copy %1: %2 loans made (%3 reported done, %4 cut), %5 open; last said: %6")
                             .arg(copy).arg(made).arg(doneOut_[copy]).arg(cutOut_[copy]).arg(open[copy])
                             .arg(history_[copy].join(QStringLiteral(" | ")));
        }
        for (const QString &line : shown)
            std::printf("  %s\n", qPrintable(line));
        if (missing)
            Violate(QStringLiteral("%1 copies miss a check-out a desk reported done (%2)").arg(missing).arg(where));
        if (extra)
            Violate(QStringLiteral("%1 copies have a check-out a desk reported failed (%2)").arg(extra).arg(where));
        if (wrongState)
            Violate(QStringLiteral("%1 copies are not out or in as the desk last reported (%2)").arg(wrongState).arg(where));
        for (const auto &[prefix, import] : imports_) {
            const qint64 rows = value(QStringLiteral("SELECT COUNT(*) FROM BORROWERS_NEW WHERE NAME STARTING WITH '%1'").arg(prefix));
            const qint64 distinct = value(QStringLiteral("SELECT COUNT(DISTINCT NAME) FROM BORROWERS_NEW WHERE NAME STARTING WITH '%1'").arg(prefix));
            if (rows != distinct)
                Violate(QStringLiteral("the import %1 holds a row twice (%2)").arg(prefix, where));
            if (import.moved >= 0 && rows != import.moved)
                Violate(QStringLiteral("the import %1 reported %2 rows done, the database holds %3 (%4)").arg(prefix).arg(import.moved).arg(rows).arg(where));
            if (rows > import.rows)
                Violate(QStringLiteral("the import %1 holds more rows than its table (%2)").arg(prefix, where));
        }
    } catch (const DbError &e) {
        Violate(QStringLiteral("the checks could not read the library (%1): %2").arg(where, e.Message()));
    }
    std::lock_guard<std::mutex> hold(phoneMutex_);
    for (const QString &m : phoneMismatchTexts_)
        Violate(QStringLiteral("the web search answered other than its SQL: ") + m);
    phoneMismatchTexts_.clear();
}

// The next start of each program works: the desktop program, the transfer tool and the monitor
// show their windows, `quorbis` answers.
void Torture::NextStarts()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FIREBIRD"));
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    // Where the machine has no service manager (a container, CI), the monitor's first poll of
    // the database server's service shows "Could not connect to Services Console." in a box that
    // waits for a person, and its picture never comes. A stand-in systemctl that knows no units
    // answers instead, as in the monitor's own tests: the start is what is checked here.
    const QString path = folder_ + QStringLiteral("path/");
    QDir().mkpath(path);
    QFile systemctl(path + QStringLiteral("systemctl"));
    if (systemctl.open(QIODevice::WriteOnly)) {
        systemctl.write("#!/bin/sh\n"
                        "case \"$*\" in\n"
                        "  'show -p Version') echo Version=252 ;;\n"
                        "  show*) printf 'LoadState=not-found\\nActiveState=inactive\\n' ;;\n"
                        "esac\n");
        systemctl.close();
        systemctl.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    env.insert(QStringLiteral("PATH"), path + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    for (const QString &program : {QStringLiteral("vestarel"), QStringLiteral("pallumet"), QStringLiteral("ovintrop")}) {
        const QString picture = folder_ + program + QStringLiteral(".png");
        QFile::remove(picture);
        const testsupport::ProgramRun run =
            testsupport::RunForPicture(BinDir() + program, appDir_, picture, env, {QStringLiteral("--program-folder"), appDir_});
        if (!run.Finished || run.Status != QProcess::NormalExit || run.ExitCode != 0 || !QFileInfo::exists(picture))
            Violate(QStringLiteral("the next start of %1 failed (%2): %3; %4")
                        .arg(program, serverSetup_ ? QStringLiteral("server") : QStringLiteral("embedded"),
                             !run.Finished ? QStringLiteral("it did not end within 2 minutes")
                             : run.Status != QProcess::NormalExit || run.ExitCode != 0
                                 ? QStringLiteral("it ended with exit code %1").arg(run.ExitCode)
                                 : QStringLiteral("it left no picture"),
                             run.Errors.trimmed().left(300)));
    }
    QProcess quorbis;
    if (!testsupport::StartQuorbis(quorbis, appDir_, testsupport::FreePort(), {}))
        Violate(QStringLiteral("the next start of quorbis failed"));
    testsupport::StopQuorbis(quorbis);
}

void Torture::Round(bool server, int faults)
{
    serverSetup_ = server;
    std::printf("\nround: %s, %d faults; load average %s\n", server ? "through a server" : "embedded", faults,
                qPrintable(testsupport::LoadAverage()));
    std::fflush(stdout);
    // The programs' folder, as busyday_bench lays it out, and a fresh copy of the library.
    for (const QString &d : {appDir_ + "db", appDir_ + "data/db", appDir_ + "work"})
        QDir().mkpath(d);
    QFile::remove(appDir_ + "datadir.txt");
    if (server) {
        server_ = std::make_unique<testsupport::PrivateFirebirdServer>();
        if (!server_->Valid()) {
            Violate(QStringLiteral("the Firebird server did not start: ") + server_->Error());
            return;
        }
        const QString data = server_->DataPath();
        QDir().mkpath(data);
        testsupport::WorkCopy(library_, data, QStringLiteral("db.fdb"));
        server_->HandOver(data);
        server_->HandOver(data + QStringLiteral("db.fdb"));
        location_ = server_->Location(data + QStringLiteral("db.fdb"));
        blank_ = server_->Location(data + QStringLiteral("blank.fdb"));
        restored_ = server_->Location(data + QStringLiteral("restored.fdb"));
        CreateTemplateDatabase(blank_);
        WriteTextLines(appDir_ + "datadir.txt", {server_->Location(data), appDir_ + "data/"});
    } else {
        location_ = testsupport::WorkCopy(library_, appDir_ + "db/", QStringLiteral("db.fdb"));
        blank_ = appDir_ + "db/blank.fdb";
        restored_ = folder_ + "restored/restored.fdb";
        QDir().mkpath(folder_ + "restored");
        QFile::remove(blank_);
        CreateTemplateDatabase(blank_);
    }
    WriteTextLines(appDir_ + "db.ini", {"[db.fdb]", "Database=db.fdb", "SQLDialect=3"});
    testsupport::UpgradeAsTheDesktopOpens(*Connect(location_));
    testsupport::UpgradeAsTheDesktopOpens(*Connect(blank_));

    // What the round starts from: the pool's loans, and the search's answers.
    engineEnded_ = false;
    baseLoans_.clear(), doneOut_.clear(), cutOut_.clear(), expected_.clear(), history_.clear(), imports_.clear(), answers_.clear();
    const int poolFirst = g_library.Open() + 1, share = 20;
    {
        auto db = Connect(location_);
        for (const QVariantList &row : db->QueryRows(QStringLiteral("SELECT ITEM_ID, COUNT(*) FROM LOAN WHERE ITEM_ID > %1 GROUP BY ITEM_ID").arg(g_library.Open())))
            baseLoans_[row.value(0).toInt()] = row.value(1).toInt();
        // The search's SQL, as the web search asks it of the title: the first 100 copies by title.
        for (int i = 0; i < 12; ++i) {
            const QString text = QStringLiteral("Record %1").arg(1 + int(rng_() % unsigned(g_library.Records())));
            std::set<QString> titles;
            for (const QVariantList &row :
                 db->QueryRows(QStringLiteral("SELECT B.ITEM_NAME FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO WHERE UPPER(B.ITEM_NAME) "
                                          "LIKE '%' || UPPER(?) || '%' ORDER BY B.ITEM_NAME ROWS 100"),
                           {text}))
                titles.insert(row.value(0).toString());
            answers_[text] = titles;
        }
    }
    // The users.
    users_.clear();
    const auto add = [&](Role role, const QString &name, const QStringList &args) {
        auto u = std::make_unique<User>();
        u->role = role;
        u->name = name;
        u->args = args;
        users_.push_back(std::move(u));
    };
    for (int i = 0; i < s_.desks; ++i) {
        const QString folder = appDir_ + QStringLiteral("work/desk%1/").arg(i);
        add(Role::Desk, QStringLiteral("desk %1").arg(i + 1),
            {QStringLiteral("--desk"), folder, location_, QString::number(poolFirst + i * share), QString::number(share),
             QString::number(g_library.Borrowers())});
    }
    QDir().mkpath(appDir_ + "work/import");
    QDir().mkpath(appDir_ + "work/backup");
    add(Role::Import, QStringLiteral("pallumet's import"), {QStringLiteral("--import"), appDir_ + "work/import/", location_});
    add(Role::Report, QStringLiteral("the report"), {QStringLiteral("--report"), location_});
    add(Role::Backup, QStringLiteral("the backup"), {QStringLiteral("--backup"), appDir_ + "work/backup/", location_, restored_});
    add(Role::Quorbis, QStringLiteral("quorbis"), {});
    add(Role::Monitor, QStringLiteral("ovintrop"), {});
    if (server) {
        add(Role::Server, QStringLiteral("the Firebird server"), {});
        users_.back()->ready = true;
    }
    for (auto &u : users_)
        if (u->role != Role::Server && (!StartUser(*u) || (u->role != Role::Quorbis && u->role != Role::Monitor && !WaitForReady(*u, 120000))))
            Violate(QStringLiteral("%1 did not start: %2").arg(u->name, u->lastWords));
    phonesOn_ = true;
    phones_ = std::thread([this] { Phones(); });
    // Everyone at work before the first fault.
    AfterFault(QStringLiteral("start"), users_.front().get(), NowMs());
    stalls_.pop_back();

    for (int i = 0; i < faults; ++i) {
        Pump(500 + int(rng_() % 1500));
        Lines();
        Fault(server);
    }
    // The round ends as a day does: every program asked to end.
    phonesOn_ = false;
    phones_.join();
    for (auto &u : users_)
        if (u->role != Role::Server)
            EndUser(*u, false);
    QString activity;
    for (const auto &[name, said] : said_)
        activity += QStringLiteral(" %1 %2 (%3 failures in words);").arg(name).arg(said.lines).arg(said.failed);
    std::printf("said:%s searches %d\n", qPrintable(activity), searches_.load());
    said_.clear();
    Checks();
    NextStarts();
    server_.reset();
    std::printf("round done: %d faults so far, %lld violations; load average %s\n", faultsMade_, qlonglong(violations_.size()),
                qPrintable(testsupport::LoadAverage()));
}

int Torture::Run()
{
    g_clock.start();
    std::signal(SIGPIPE, SIG_IGN);
    appDir_ = folder_ + QStringLiteral("run/");
    QDir(appDir_).removeRecursively();
    QDir().mkpath(appDir_ + "db");
    // Every process of the embedded set-up keeps its locks in the folder's lock table.
    testsupport::ShareBenchLockFolder(folder_, {appDir_ + "db/"});
    library_ = testsupport::BenchDatabase(folder_, g_library.FileName(), QStringLiteral("the torture run's library"),
                                          [](DbConnection &db) { g_library.Fill(db); });
    port_ = testsupport::FreePort();
    std::printf("torture run: %d faults, %d a round, stops of %d s, %d desks, %d copies, seed %u; load average %s\n", s_.faults,
                s_.faultsPerRound, s_.stopSeconds, s_.desks, g_library.copies, s_.seed, qPrintable(testsupport::LoadAverage()));
    QElapsedTimer wall;
    wall.start();
    for (int round = 0; faultsMade_ < s_.faults && (s_.minutes <= 0 || wall.elapsed() < qint64(s_.minutes) * 60000); ++round) {
        const bool server = s_.setups.value(round % s_.setups.size()) == QLatin1String("server");
        Round(server, std::min(s_.faultsPerRound, s_.faults - faultsMade_));
        Summary(wall.nsecsElapsed() / 1e9);
    }
    return violations_.isEmpty() ? 0 : 1;
}

// What the run made and found so far.
void Torture::Summary(double seconds)
{
    std::vector<double> stalls = stalls_;
    std::sort(stalls.begin(), stalls.end());
    std::printf("\nfaults made: %d in %.0f s:", faultsMade_, seconds);
    for (const auto &[kind, n] : faults_)
        std::printf(" %s %d;", qPrintable(kind), n);
    std::printf(" (mutex kills whose lock count was not reached, made plain kills: %d)\n", mutexKillsNotReached_);
    std::printf("searches answered: %d (%d pages in words, %d unlike the SQL)\n", searches_.load(), phoneWords_.load(),
                phoneMismatches_.load());
    std::printf("stalls: median %.1f s, longest %.1f s (over %zu faults)\n",
                stalls.empty() ? 0.0 : stalls[stalls.size() / 2] / 1000, stalls.empty() ? 0.0 : stalls.back() / 1000, stalls.size());
    std::printf("desks' scans neither done nor refused in words (counted as cut): %d\n", unsure_);
    if (!stopTold_.empty())
        std::printf("stops of the server: %zu, the users said what happened after %.1f s at most\n", stopTold_.size(),
                    *std::max_element(stopTold_.begin(), stopTold_.end()) / 1000);
    std::printf("validations that found only what an engine's death leaves (orphans, a pointer page's bits behind its data page, an index split not yet in its parent): %d\n",
                harmlessValidations_);
    std::printf("violations: %lld\n", qlonglong(violations_.size()));
    for (const QString &v : violations_)
        std::printf("  %s\n", qPrintable(v));
    std::printf("load average: %s\n", qPrintable(testsupport::LoadAverage()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray role = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const bool user = role == "--desk" || role == "--import" || role == "--report" || role == "--backup";
    if (user) {
        // The users end at a stop signal as the programs do: blocked before anything starts.
        StopSignals stop;
        testsupport::UseOffscreenPlatform();
        QApplication app(argc, argv);
        UseOnePaintingHelper();
        // The users end at a stop signal only: not when the last window a user without a main
        // window showed for a while closes, nor when Qt's last event-loop lock goes.
        QApplication::setQuitOnLastWindowClosed(false);
        QCoreApplication::setQuitLockEnabled(false);
        QuitOnStop(stop);
        const QStringList args = QCoreApplication::arguments().mid(2);
        int rc = 0;
        if (role == "--desk")
            rc = DeskUser(args);
        else if (role == "--import")
            rc = ImportUser(args);
        else if (role == "--report")
            rc = ReportUser(args);
        else
            rc = BackupUser(args);
        stop.EndWatch();
        return rc;
    }
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    Settings s;
    if (args.removeAll(QStringLiteral("--small")) > 0) {
        s.faults = 4;
        s.faultsPerRound = 2;
        s.stopSeconds = 2;
        s.desks = 2;
        g_library.copies = 2000;
    }
    if (const QString v = TakeValue(args, QStringLiteral("--faults")); !v.isEmpty())
        s.faults = std::max(1, v.toInt());
    if (const QString v = TakeValue(args, QStringLiteral("--faults-per-round")); !v.isEmpty())
        s.faultsPerRound = std::max(1, v.toInt());
    if (const QString v = TakeValue(args, QStringLiteral("--stop-seconds")); !v.isEmpty())
        s.stopSeconds = std::max(0, v.toInt());
    if (const QString v = TakeValue(args, QStringLiteral("--desks")); !v.isEmpty())
        s.desks = std::max(1, v.toInt());
    if (const QString v = TakeValue(args, QStringLiteral("--copies")); !v.isEmpty())
        g_library.copies = std::max(400, v.toInt());
    if (const QString v = TakeValue(args, QStringLiteral("--setups")); !v.isEmpty())
        s.setups = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (const QString v = TakeValue(args, QStringLiteral("--minutes")); !v.isEmpty())
        s.minutes = std::max(0, v.toInt());
    if (const QString v = TakeValue(args, QStringLiteral("--kinds")); !v.isEmpty())
        s.kinds = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (const QString v = TakeValue(args, QStringLiteral("--victims")); !v.isEmpty())
        s.victims = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (const QString v = TakeValue(args, QStringLiteral("--seed")); !v.isEmpty())
        s.seed = v.toUInt();
    QTemporaryDir tmp;
    const QString folder = QDir(args.size() > 1 ? args.at(1) : tmp.path()).absolutePath() + QLatin1Char('/');
    QDir().mkpath(folder);
    Torture torture(s, folder);
    return torture.Run();
}
