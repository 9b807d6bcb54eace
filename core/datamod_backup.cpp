// Backup and restore of the selected database with gbak, and of its settings folder as a zip
// beside the backup. While gbak runs, the lock file in the settings folder keeps the connections
// on their parameters and every attachment of ours is closed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include "core/clock.h"
#include "core/databasefiles.h"
#include "core/datamod.h"
#include "core/folders.h"
#include "core/gbak.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/serverdb.h"
#include "core/zipfolder.h"

namespace {

const QString kLock = QLatin1String(names::BackupLockFile);

// Writes the lock file for the length of a backup or restore; it goes in every case.
class BackupLock {
public:
    explicit BackupLock(const QString &dir) : path_(dir + kLock)
    {
        QSaveFile f(path_);
        if (f.open(QIODevice::WriteOnly)) {
            f.write("stop\n");
            f.commit();
        }
    }
    ~BackupLock() { Release(); }
    void Release() { QFile::remove(path_); }

private:
    QString path_;
};

class BusyCursor {
public:
    explicit BusyCursor(const std::function<void(bool)> &set) : set_(set)
    {
        if (set_)
            set_(true);
    }
    ~BusyCursor()
    {
        if (set_)
            set_(false);
    }

private:
    std::function<void(bool)> set_;
};

QString ServiceManager(const QString &server) { return server + QStringLiteral(":service_mgr"); }

// Runs gbak and writes what it says (its verbose output, or why it could not run) into log. The
// tool's own "-y file" is not used: with the service manager the server would open that file.
int RunGbakToLog(const QString &gbak, const QStringList &args, const QString &workDir, const QString &log)
{
    QString output;
    const int rc = RunGbak(gbak, args, workDir, &output);
    QFile f(log);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(output.toLocal8Bit() + "\n");
    return rc;
}

// Removes a scratch database left by a check of a backup; errors do not matter.
void RemoveScratch(const QString &server, const QString &location)
{
    if (server.isEmpty()) {
        QFile::remove(location);
        return;
    }
    try {
        DropDatabaseAt(server + QLatin1Char(':') + location);
    } catch (const DbError &) {
    }
}

} // namespace

bool TDM::DoBackup(bool quiet, const QString &, const QString &)
{
    QString server, path;
    gFolders.GetServerName(server, path);
    const QString gbak = FindGbak(AppDir);
    const QString log = DbDir + QStringLiteral("last_backup.log");
    const QString file = SelectedDbFile();
    QDir().mkpath(BackupDir);
    const BackupNames target = MakeBackupNames(BackupDir, QFileInfo(file).completeBaseName(), Clock::Today());

    bool ok = false;
    {
        BusyCursor busy(SetBusyCursor);
        BackupLock lock(DbDir);
        QFile::remove(log);
        CloseAllConnections();
        QStringList args{QStringLiteral("-backup")};
        if (!server.isEmpty())
            args << QStringLiteral("-se") << ServiceManager(server) << path + file;
        else
            args << DbLocation + file;
        args << BackupDir + target.Backup << QStringLiteral("-v");
        const int rc = RunGbakToLog(gbak, args, DbDir, log);
        ok = rc == 0 && (!server.isEmpty() || QFileInfo::exists(BackupDir + target.Backup));
        if (ok) {
            QString error;
            ZipFolder(DbDir, BackupDir + target.Zip, {kLock}, &error);
        } else {
            // Half a backup would be offered for a restore later.
            if (server.isEmpty())
                QFile::remove(BackupDir + target.Backup);
            ShowError(QStringLiteral("ERROR! Backup function failed."));
        }
        if (!quiet && ShowBackupLog)
            ShowBackupLog(QString(), log);
    }
    if (ok)
        AddToLog(QStringLiteral("Backup"), QString(), DbLocation + file + QStringLiteral(" to ") + BackupDir + target.Backup);
    return ok;
}

bool TDM::DoRestore(const QString &, const QString &rFolder, const QString &bakFile, bool copyRestored)
{
    QString server, path;
    gFolders.GetServerName(server, path);
    const QString gbak = FindGbak(AppDir);
    const QString file = SelectedDbFile();
    const QString base = QFileInfo(file).completeBaseName();
    const bool local = server.isEmpty();
    const QString dbPath = local ? DbLocation + file : path + file;
    const QString log = DbDir + QStringLiteral("last_restore.log");

    bool ok = false;
    {
        BusyCursor busy(SetBusyCursor);
        BackupLock lock(DbDir);
        QFile::remove(log);
        CloseAllConnections();

        QString copy;
        if (local && copyRestored) {
            QDir().mkpath(rFolder);
            copy = rFolder + MakeCopyName(rFolder, base, QStringLiteral(".fdb"));
            QFile::remove(copy);
            if (!QFile::copy(dbPath, copy))
                copy.clear();
        }

        const auto restoreArgs = [&](const QStringList &mode, const QString &to) {
            QStringList args = mode;
            if (!local)
                args << QStringLiteral("-se") << ServiceManager(server);
            args << bakFile << to << QStringLiteral("-v");
            return args;
        };
        // gbak drops the database before it reads the backup, so a bad backup would cost the
        // database: the backup is first restored into a scratch file beside it.
        const QString scratch = (local ? DbLocation : path) + base + QStringLiteral("_restore_check.fdb");
        RemoveScratch(server, scratch);
        if (RunGbakToLog(gbak, restoreArgs({QStringLiteral("-c")}, scratch), DbDir, log) == 0) {
            RemoveScratch(server, scratch);
            QFile::remove(log);
            ok = RunGbakToLog(gbak, restoreArgs({QStringLiteral("-r"), QStringLiteral("o")}, dbPath), DbDir, log) == 0;
        } else {
            RemoveScratch(server, scratch);
        }

        if (local && !QFileInfo::exists(dbPath) && !copy.isEmpty()) {
            if (!QFile::rename(copy, dbPath))
                QFile::copy(copy, dbPath);
        }
        if (!ok)
            ShowError(QStringLiteral("ERROR! Restore function failed."));
    }
    if (ok)
        AddToLog(QStringLiteral("Restore"), file, bakFile + QStringLiteral(" to ") + DbLocation + file);
    if (ShowBackupLog)
        ShowBackupLog(QStringLiteral("Restore Log"), log);
    return ok;
}

bool TDM::DoRestoreDataZip(const QString &rFolder, const QString &bakFile, bool copyRestored)
{
    const QFileInfo bak(bakFile);
    const QString zipPath = bak.path() + QLatin1Char('/') + bak.completeBaseName() + QStringLiteral(".zip");
    const QString base = QFileInfo(SelectedDbFile()).completeBaseName();
    bool ok = false;
    {
        BusyCursor busy(SetBusyCursor);
        if (copyRestored) {
            QDir().mkpath(rFolder);
            const QString copy = rFolder + MakeCopyName(rFolder, base, QStringLiteral(".zip"));
            QFile::remove(copy);
            ZipFolder(DbDir, copy, {kLock});
        }
        // Unpacked beside the settings folder first: a bad zip leaves the folder as it was.
        QString dir = DbDir;
        while (dir.endsWith(QLatin1Char('/')))
            dir.chop(1);
        const QString staging = dir + QStringLiteral(".restoring");
        QDir(staging).removeRecursively();
        if (UnzipToNewFolder(zipPath, staging, {kLock})) {
            CloseAllConnections();
            QDir(dir).removeRecursively();
            ok = QDir().rename(staging, dir);
        }
        QDir(staging).removeRecursively();
    }
    if (ok)
        AddToLog(QStringLiteral("Restore DATA Folder"), QStringLiteral("DATA"), QStringLiteral("from ") + zipPath);
    return ok;
}
