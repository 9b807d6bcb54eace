#pragma once
// The database of a benchmark run by hand: made from the template and filled once in a folder
// that may be kept between runs, with the program's folders laid out beside it.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class DbConnection;
class TDM;

namespace testsupport {

class ServerOwnedFolder;

// Windowed benchmarks draw offscreen unless a platform is chosen: call before the application.
void UseOffscreenPlatform();

// The value after a benchmark's option name (args[0] is the program), both taken out of the
// arguments; empty when the option is not there.
QString TakeValue(QStringList &args, const QString &name);

// The folder a benchmark keeps its database in: argv[index] made absolute, else fallback (a
// temporary folder's path); made when missing, and ending in "/".
QString BenchFolder(int argc, char **argv, int index, const QString &fallback);

// Prepares the embedded engine for folder and returns the path of fileName there. A database
// already there (a folder kept between runs) is used as it is; else it is made from the template
// and fill writes its rows, and "filled <what> in <seconds> s" is printed.
QString BenchDatabase(const QString &folder, const QString &fileName, const QString &what,
                      const std::function<void(DbConnection &)> &fill);

// Before the first database call of a bench whose processes open one embedded file at once (desks
// in processes of their own, the web search server): every process keeps its locks where the
// programs of that file's folder do, as two lock tables on one file lose each other's commits.
// The lock folder is the bench folder's; each of workFolders (made when missing, with no lock
// folder of its own) links to it, and child processes inherit it.
void ShareBenchLockFolder(const QString &benchFolder, const QStringList &workFolders = {});

// A fresh copy of the filled database at source, as fileName in folder, for a run that changes it;
// written to the disk before it returns.
QString WorkCopy(const QString &source, const QString &folder, const QString &fileName);

// What the desktop program adds to a database (and its template) when it opens it and the web
// search relies on: the change log of the search's memory and the DDL notice, which lets the
// server keep what every session reads of the database. For benches that make their database
// from the schema rather than through the desktop program.
void UpgradeAsTheDesktopOpens(DbConnection &connection);

// Ticks and accepts the "Confirm Action" question that the next event-loop turn finds open.
void ConfirmNextAction();

// Milliseconds to run sql by the client API alone, every row fetched and its blobs read: what a
// window's load is measured against.
double RawQueryMs(DbConnection &conn, const QString &sql);

// Lays out the program's folders below folder and attaches dm, made the running data module, to
// the database at path (or at a server's location, "127.0.0.1/PORT:/path/db.fdb", with the
// installation's database credential) with its column lists loaded.
void AttachBenchDataModule(TDM &dm, const QString &folder, const QString &path);

// A work copy of the filled database at library as "db.fdb" in a folder of the test program's
// Firebird server (started here; folder holds the folder and removes it with the copy), owned by
// the server's user, with the page cache the server keeps for the copy set before anything opens
// it (cachePages pages; -1: half the copy's size in pages of 8 KiB, as a library's server is set
// up; 0: the server's default) and an empty template "blank.fdb" beside it. Returns the copy's
// location ("127.0.0.1/PORT:/.../db.fdb"), or empty, said on standard error, when it could not be
// made.
QString BenchServerCopy(const QString &library, qint64 cachePages, std::unique_ptr<ServerOwnedFolder> &folder);

// Median, 95th and 99th percentile and maximum of a series of timings.
struct BenchStats {
    double median = 0, p95 = 0, p99 = 0, max = 0;
};
BenchStats StatsOf(std::vector<double> values);
// "aim met" or "AIM MISSED".
const char *Aim(bool met);
// The machine's load average as /proc/loadavg gives it ("?" when unreadable).
QString LoadAverage();

// The whole machine's processor time from /proc/stat: how many of its cores were busy between
// two readings, and how many idle while something waited for the disk.
struct CpuTimes {
    quint64 busy = 0, diskWait = 0, total = 0;
};
CpuTimes ReadCpuTimes();
double CoresBusy(const CpuTimes &from, const CpuTimes &to);
double CoresWaitingForDisk(const CpuTimes &from, const CpuTimes &to);

} // namespace testsupport
