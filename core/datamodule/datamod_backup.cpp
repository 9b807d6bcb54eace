// Backup and restore of the selected database with gbak, and of its settings folder as a zip
// beside the backup. While gbak runs, the lock file in the settings folder keeps the connections
// on their parameters and every attachment of ours is closed. gbak always runs here, on this
// workstation: a database on a server is read and written over the remote protocol, so the backup
// file lies in this workstation's backup folder whatever the server may see or write. What a
// backup or restore writes (the backup, the zips, the copies of the old database, the logs) is
// owner-only from the moment it is created.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtDebug>

#include "core/db/attachmentholders.h"
#include "core/db/connectionfile.h"
#include "core/datamodule/databasefiles.h"
#include "core/datamodule/datamod.h"
#include "core/db/gbak.h"
#include "core/db/serverdb.h"
#include "core/files/folders.h"
#include "core/files/ownerfiles.h"
#include "core/files/textfile.h"
#include "core/files/zipfolder.h"
#include "core/values/clock.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/values/stopsignals.h"

#include <cstdio>

namespace {

const QString kLock = QLatin1String(names::BackupLockFile);

// Writes the lock file for the length of a backup or restore; it goes in every case. A backup's
// goes also when a stop signal ends the program at once: left behind, it would keep the other
// programs off the database until this one selects it again.
class BackupLock {
public:
    enum AtForcedEnd { Kept, Removed };
    BackupLock(const QString &dir, AtForcedEnd atForcedEnd) : path_(dir + kLock)
    {
        QSaveFile f(path_);
        if (f.open(QIODevice::WriteOnly)) {
            f.write("stop\n");
            if (f.commit())
                ShareWithGroupIfShared(path_);
        }
        if (atForcedEnd == Removed)
            leftover_ = StopSignals::Leftover::File(QFile::encodeName(path_).toStdString());
    }
    ~BackupLock() { Release(); }
    void Release() { QFile::remove(path_); }

private:
    QString path_;
    StopSignals::Leftover leftover_;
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

// Runs gbak and writes what it says (its verbose output, or why it could not run) into log, an
// owner-only file written by us rather than by the tool's "-y".
int RunGbakToLog(const QString &gbak, const QStringList &args, const QString &workDir, const QString &log,
                 QString *said = nullptr, GbakOnStop onStop = GbakOnStop::Finish)
{
    QString output;
    const int rc = RunGbak(gbak, args, workDir, &output, onStop);
    if (said)
        *said = output;
    QFile::remove(log);
    QFile f(log);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        f.write(output.toLocal8Bit() + "\n");
    return rc;
}

// A failure's message with what gbak said first on a line of its own: "failed" alone leaves the
// user nothing to mend.
QString WithGbakLine(const QString &message, const QString &said)
{
    const QString line = GbakErrorLine(said);
    return line.isEmpty() ? message : message + QLatin1Char('\r') + line;
}

// Removes a scratch database of a check of a backup; errors do not matter.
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

// The scratch database of a restore's check is named where the databases lie, so its name is
// written down while it may exist: a later restore removes a file only when it is the one an
// interrupted check left, never a database that happens to bear such a name.
class ScratchRecord {
public:
    explicit ScratchRecord(const QString &dbDir) : path_(dbDir + QStringLiteral("restore_check.txt")) {}
    // Removes what an earlier, interrupted check recorded.
    void RemoveLeftOver() const
    {
        const QStringList lines = ReadTextLines(path_);
        if (lines.size() >= 2 && !lines.at(1).isEmpty())
            RemoveScratch(lines.at(0), lines.at(1));
        QFile::remove(path_);
    }
    bool Record(const QString &server, const QString &location) const { return WriteTextLines(path_, {server, location}); }
    void Clear() const { QFile::remove(path_); }

private:
    QString path_;
};

// A name beside the database that no file has yet.
QString FreeScratchName(const QString &server, const QString &folder, const QString &base)
{
    for (int i = 1;; ++i) {
        const QString name = base + QStringLiteral("_restore_check") + (i > 1 ? QString::number(i) : QString()) +
                             QStringLiteral(".fdb");
        const bool taken = server.isEmpty() ? QFileInfo::exists(folder + name) : F_DBEXISTS(server, folder, name) != 0;
        if (!taken || i >= 1000)
            return folder + name;
    }
}

QString InUseText()
{
    return QStringLiteral("ERROR! Restore function failed.") + QLatin1Char('\r') +
           QStringLiteral("The database is in use by another program or workstation. Make sure nobody is using it, "
                          "then restore again.");
}

// Whether another program or workstation is attached to the database at location. This program's
// own attachments were let go before and are not counted: a process is known by its id together
// with its host. A database that cannot be opened has nobody attached; the restore then says
// what is wrong.
bool OthersAttached(const QString &location)
{
    DbConnection c(QStringLiteral("restore check"));
    PointAtDatabase(c, location);
    try {
        return c.QueryValue(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                           "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0 AND NOT ("
                                           "MON$REMOTE_PID IS NOT DISTINCT FROM ? AND "
                                           "MON$REMOTE_HOST IS NOT DISTINCT FROM ?)"),
                            {qint64(QCoreApplication::applicationPid()), QSysInfo::machineHostName()})
                   .toInt() > 0;
    } catch (const DbError &) {
        return false;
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

    // gbak writes under a name no restore offers, which becomes the backup's once it is whole.
    const QString whole = BackupDir + target.Backup;
    const QString partial = whole + QStringLiteral(".part");
    bool ok = false;
    bool stopped = false;
    {
        BusyCursor busy(SetBusyCursor);
        BackupLock lock(DbDir, BackupLock::Removed);
        QFile::remove(log);
        CloseAllConnections();
        QFile::remove(partial);
        const StopSignals::Leftover half = StopSignals::Leftover::File(QFile::encodeName(partial).toStdString());
        const QStringList args{QStringLiteral("-backup"), gFolders.DatabaseLocation(file), partial,
                               QStringLiteral("-v")};
        int rc = -1;
        QString said;
        {
            // gbak creates the backup file with the mask it inherits.
            OwnerOnlyFiles ownerOnly;
            rc = RunGbakToLog(gbak, args, DbDir, log, &said, GbakOnStop::End);
        }
        // rename(2) replaces the last tried name when every name of the day was taken, in one step.
        ok = rc == 0 && QFileInfo::exists(partial) &&
             ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(whole).constData()) == 0;
        stopped = rc == kGbakStopped;
        if (ok) {
            QString error;
            OwnerOnlyFiles ownerOnly;
            ZipFolder(DbDir, BackupDir + target.Zip, {kLock}, &error);
        } else {
            // Half a backup would be offered for a restore later.
            QFile::remove(partial);
            if (stopped)
                qWarning().noquote() << LogLineOf(QStringLiteral("The backup of %1 was not made: the program was "
                                                                 "stopped (a stop signal) before it was done.")
                                                      .arg(DbLocation + file));
            else
                ShowError(WithGbakLine(QStringLiteral("ERROR! Backup function failed."), said));
        }
        if (!quiet && !stopped && ShowBackupLog)
            ShowBackupLog(QString(), log);
    }
    if (ok)
        AddToLog(QStringLiteral("Backup"), QString(), DbLocation + file + QStringLiteral(" to ") + whole);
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
        BackupLock lock(DbDir, BackupLock::Kept);
        QFile::remove(log);
        // gbak drops the database first: nothing of ours may hold it, workers included.
        LetGoOfAttachments letGo;

        QString copy;
        const QFile::Permissions dbPermissions = QFile::permissions(dbPath);
        if (local && copyRestored) {
            QDir().mkpath(rFolder);
            copy = rFolder + MakeCopyName(rFolder, base, QStringLiteral(".fdb"));
            QFile::remove(copy);
            if (!CopyFileOwnerOnly(dbPath, copy))
                copy.clear();
        }

        const auto restoreArgs = [&](const QStringList &mode, const QString &to) {
            return mode + QStringList{bakFile, local ? to : server + QLatin1Char(':') + to, QStringLiteral("-v")};
        };
        // Another workstation's attachment makes the server refuse to drop the database; that is
        // seen at once instead of after the check below.
        if (!local && OthersAttached(server + QLatin1Char(':') + dbPath)) {
            ShowError(InUseText());
            return false;
        }
        // gbak drops the database before it reads the backup, so a bad backup would cost the
        // database: the backup is first restored into a scratch file beside it.
        QString said; // what gbak said last: while checking the backup, or restoring over the database
        const ScratchRecord record(DbDir);
        record.RemoveLeftOver();
        const QString scratch = FreeScratchName(server, local ? DbLocation : path, base);
        if (record.Record(server, scratch)) {
            const QStringList check = restoreArgs({QStringLiteral("-c")}, scratch);
            const bool checked = RunGbakToLog(gbak, check, DbDir, log, &said) == 0;
            RemoveScratch(server, scratch);
            record.Clear();
            if (checked) {
                QFile::remove(log);
                ok = RunGbakToLog(gbak, restoreArgs({QStringLiteral("-r"), QStringLiteral("o")}, dbPath), DbDir, log,
                                  &said) == 0;
            }
        }

        if (local && !QFileInfo::exists(dbPath) && !copy.isEmpty()) {
            // The kept copy is owner-only; back in place it is the database again.
            if (!QFile::rename(copy, dbPath))
                QFile::copy(copy, dbPath);
            QFile::setPermissions(dbPath, dbPermissions);
        }
        // gbak tells an attachment of another program or workstation only by the words of
        // its log; they are said plainly.
        if (!ok && said.contains(QLatin1String("might be in use"), Qt::CaseInsensitive))
            ShowError(InUseText());
        else if (!ok)
            ShowError(WithGbakLine(QStringLiteral("ERROR! Restore function failed."), said));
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
            OwnerOnlyFiles ownerOnly;
            ZipFolder(DbDir, copy, {kLock});
        }
        // Unpacked beside the settings folder first: a bad zip leaves the folder as it was. The
        // old folder is moved aside, not deleted, until the new one is in its place.
        QString dir = DbDir;
        while (dir.endsWith(QLatin1Char('/')))
            dir.chop(1);
        const QString staging = dir + QStringLiteral(".restoring");
        const QString replaced = dir + QStringLiteral(".replaced");
        QDir(staging).removeRecursively();
        if (UnzipToNewFolder(zipPath, staging, {kLock})) {
            CloseAllConnections();
            QDir(replaced).removeRecursively();
            if (!QDir().rename(dir, replaced)) {
                ShowError(QStringLiteral("ERROR! The settings folder could not be replaced: ") + dir);
            } else if (!QDir().rename(staging, dir)) {
                QDir().rename(replaced, dir);
                ShowError(QStringLiteral("ERROR! The settings folder could not be replaced: ") + dir);
            } else {
                ok = true;
                QDir(replaced).removeRecursively();
            }
        }
        QDir(staging).removeRecursively();
    }
    if (ok)
        AddToLog(QStringLiteral("Restore DATA Folder"), QStringLiteral("DATA"), QStringLiteral("from ") + zipPath);
    return ok;
}
