#include "core/db/fbenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/db/connectionfault.h"
#include "core/db/dberror.h"
#include "core/db/staletracefiles.h"
#include "core/files/credentials.h"
#include "core/files/folders.h"
#include "core/values/robustmutex.h"

namespace fbenv {

namespace {

QMutex gLockMutex;
QString gEngineConfig; // the configuration folder this process named for its engine, "" before
QString gLockFolder;
QString gLockFolderFault; // why the lock folder could not be made or used, "" when it can
bool gRoomFound = false;  // the lock folder's disk had the engine's room at an opening

bool IsLocalLocation(const QString &location)
{
    return !location.isEmpty() && !location.startsWith(QLatin1String("\\\\")) && ServerOfLocation(location).isEmpty();
}

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What the engine needs free beside the databases: its shared files in the lock folder (the lock
// table, the event and monitoring tables, a megabyte or so each, grown in steps of that size)
// and the databases' first pages. On a full disk a mapped file's page that cannot be had kills
// every program that maps it (SIGBUS), so a program does not start its engine with less.
constexpr qint64 kEngineRoomBytes = 8 * 1024 * 1024;

// Why the disk of databaseFolder or of its lock folder cannot take the engine's files, "" when
// both have the room.
QString RoomFault(const QString &databaseFolder, const QString &lockFolder)
{
    for (const QString &folder : {lockFolder, databaseFolder}) {
        struct statvfs fs {};
        if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
            continue;
        const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        if (free >= kEngineRoomBytes)
            continue;
        return QStringLiteral("The disk of the database folder %1 is full: %2 has %3 KB free, and the database "
                              "engine needs at least %4 MB there for its lock files and the databases.")
                   .arg(databaseFolder, folder)
                   .arg(free / 1024)
                   .arg(kEngineRoomBytes / (1024 * 1024)) +
               QLatin1Char('\r') + QStringLiteral("Make room on that disk, then choose Retry or start the program again.");
    }
    return {};
}

// The lock folder takes the database folder's group and its owner's and group's rights, and the
// setgid bit so that the engine's files in it keep that group: whoever may write the databases
// may lock them. Returns "" when the folder is there and usable, else why not.
QString MakeLockFolder(const QString &folder, const QString &databaseFolder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) == 0) {
        struct stat db {};
        if (::stat(QFile::encodeName(databaseFolder).constData(), &db) == 0) {
            // A user who is not a member of the folder's group keeps their own group on it.
            const bool grouped = ::chown(path.constData(), uid_t(-1), db.st_gid) == 0;
            ::chmod(path.constData(), (db.st_mode & 0770) | (grouped ? S_ISGID : 0));
        }
    } else if (errno != EEXIST) {
        return SystemText(errno);
    }
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return SystemText(errno);
    if (!S_ISDIR(st.st_mode))
        return SystemText(ENOTDIR);
    if (::access(path.constData(), R_OK | W_OK | X_OK) != 0)
        return SystemText(errno);
    return {};
}

} // namespace

QString SystemFirebirdDir()
{
    QStringList candidates;
    const QDir usrLib("/usr/lib");
    for (const QString &arch : usrLib.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        candidates << "/usr/lib/" + arch + "/firebird/3.0";
    candidates << "/usr/lib/firebird/3.0" << "/opt/firebird";
    for (const QString &c : candidates)
        if (QFileInfo::exists(c + "/plugins/libEngine12.so"))
            return c;
    return {};
}

namespace {

// The engine reads its configuration once, at its first call: a process that has named one keeps
// it while FIREBIRD still names it. A FIREBIRD the process found in its environment is not its
// own (a tool's recipe exported in the shell, the server's /etc/firebird/3.0): another mode or
// no lock-table library there would lock the other programs out of the file, so it is replaced.
bool EngineConfigNamed()
{
    QMutexLocker lock(&gLockMutex);
    return !gEngineConfig.isEmpty() && qgetenv("FIREBIRD") == QFile::encodeName(gEngineConfig);
}

void NameEngineConfig(const QString &configDir)
{
    QMutexLocker lock(&gLockMutex);
    gEngineConfig = QDir(configDir).absolutePath();
    qputenv("FIREBIRD", QFile::encodeName(gEngineConfig));
}

} // namespace

bool PrepareEmbeddedEngine(const QString &configDir)
{
    if (EngineConfigNamed())
        return true;
    const QString system = SystemFirebirdDir();
    QDir dir(configDir);
    if (!dir.mkpath("."))
        return false;
    const QString conf = dir.filePath("firebird.conf");
    // Every attachment of every program takes the one lock table's mutex for each page it locks:
    // on a busy day some tens of thousands of times a second, a fifth of them finding it taken.
    // A short spin before sleeping on it: on the busy-day benchmark the desks then answered
    // about a fifth more scans a second.
    // A local path is opened by the engine in this process alone: without Loopback among the
    // providers, a file that is missing or cannot be opened is never tried again through a server
    // on this machine's port 3050, which nobody named (with the installation's credential). A
    // location "host:/path" still goes through Remote.
    // A process that dies leaves its locks in the lock table until another process, having waited
    // DeadlockTimeout seconds for one of them, looks for dead owners and frees theirs: every
    // attachment that needs a page the dead one had locked stalls that long (10 s by default).
    // A waiter also scans for deadlocks each time it has waited that long, which costs a pass over
    // the waiting owners: two seconds keeps both small.
    const QByteArray wanted = "# Written by the program: lets several programs open one embedded database.\n"
                              "ServerMode = SuperClassic\n"
                              "LockAcquireSpins = 1000\n"
                              "DeadlockTimeout = " +
                              QByteArray::number(kDeadlockTimeoutSeconds) +
                              "\n"
                              "Providers = Remote, Engine12\n";
    QFile existing(conf);
    if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != wanted) {
        existing.close();
        QSaveFile out(conf);
        if (!out.open(QIODevice::WriteOnly) || out.write(wanted) != wanted.size() || !out.commit())
            return false;
    }
    if (!system.isEmpty()) {
        for (const char *name : {"plugins", "firebird.msg", "plugins.conf"}) {
            const QString link = dir.filePath(name);
            const QString target = system + "/" + name;
            QFileInfo li(link);
            if (li.isSymLink() && li.symLinkTarget() == target)
                continue;
            QFile::remove(link);
            QFile::link(target, link);
        }
        // The character set module is refused when it resolves outside this folder, so the
        // intl folder holds a real copy of it (and its configuration).
        const QString intl = dir.filePath("intl");
        QFileInfo ii(intl);
        if (ii.isSymLink())
            QFile::remove(intl);
        QDir().mkpath(intl);
        for (const char *name : {"libfbintl.so", "fbintl.conf"}) {
            const QString from = system + "/intl/" + name;
            const QString to = intl + "/" + name;
            const QFileInfo fi(from), ti(to);
            if (!fi.exists() || (ti.exists() && !ti.isSymLink() && ti.size() == fi.size()))
                continue;
            // Several processes may prepare the folder at once: copy under a name of our own.
            const QString tmp = to + ".new" + QString::number(QCoreApplication::applicationPid());
            QFile::remove(tmp);
            if (QFile::copy(from, tmp)) {
                QFile::remove(to);
                if (!QFile::rename(tmp, to))
                    QFile::remove(tmp);
            }
        }
    }
    // The library that makes the lock table's mutex robust, where a tool of the user's can preload it.
    if (const QString library = MutexLibrary(); !library.isEmpty()) {
        const QString link = dir.filePath(QFileInfo(library).fileName());
        const QFileInfo li(link);
        if (!li.isSymLink() || li.symLinkTarget() != library) {
            QFile::remove(link);
            QFile::link(library, link);
        }
    }
    NameEngineConfig(configDir);
    return true;
}

QString MutexLibrary()
{
    if (!robustmutex::Active())
        return {};
    return QFileInfo(QFile::decodeName(robustmutex::LibraryPath())).canonicalFilePath();
}

namespace {

// The mutex library opened once, for a path the loader cannot take whole; -1 when it can.
int LibraryDescriptor()
{
    static const int descriptor = [] {
        const QByteArray path = QFile::encodeName(MutexLibrary());
        if (path.isEmpty() || (!path.contains(' ') && !path.contains(':') && !path.contains('\t')))
            return -1;
        return ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    }();
    return descriptor;
}

} // namespace

int EngineDescriptor() { return LibraryDescriptor(); }

void ShareEngineEnvironment(QProcessEnvironment &env)
{
    if (const QString config = ConfigDir(); !config.isEmpty())
        env.insert(QStringLiteral("FIREBIRD"), config);
    if (const QString lock = LockFolder(); !lock.isEmpty())
        env.insert(QStringLiteral("FIREBIRD_LOCK"), lock);
    if (QString library = MutexLibrary(); !library.isEmpty()) {
        // The child's descriptor of the same number is the same open file.
        if (const int descriptor = LibraryDescriptor(); descriptor >= 0)
            library = QStringLiteral("/proc/self/fd/%1").arg(descriptor);
        else if (library.contains(QLatin1Char(' ')) || library.contains(QLatin1Char(':')) ||
                 library.contains(QLatin1Char('\t')))
            return; // not opened: the child would only meet the loader's errors

        const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
        if (!preload.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(library))
            env.insert(QStringLiteral("LD_PRELOAD"), preload.isEmpty() ? library : library + QLatin1Char(' ') + preload);
    }
}

QString ConfigDir() { return qEnvironmentVariable("FIREBIRD"); }

QString LockFolderOf(const QString &databaseFolder)
{
    const QDir dir(databaseFolder);
    const QString made = QFileInfo(dir.filePath(QLatin1String(kLockFolderName))).canonicalFilePath();
    if (!made.isEmpty())
        return made;
    const QString folder = dir.canonicalPath();
    return (folder.isEmpty() ? QDir::cleanPath(dir.absolutePath()) : folder) + QLatin1Char('/') +
           QLatin1String(kLockFolderName);
}

void PrepareLockFolder(const QString &databaseFolder, const QString &configDir)
{
    QString folder, fault;
    if (IsLocalLocation(databaseFolder)) {
        QDir().mkpath(databaseFolder);
        folder = LockFolderOf(databaseFolder);
        if (const QString why = MakeLockFolder(folder, databaseFolder); !why.isEmpty())
            fault = QStringLiteral("The lock folder %1 of the database folder %2 could not be made or written (%3).")
                        .arg(folder, databaseFolder, why);
        else
            RemoveStaleTraceFiles(folder); // left by programs that were killed
    } else {
        // The databases are the server's: only private files (a template on its way to the
        // server) open here, and nobody else opens them.
        folder = QDir(configDir).absoluteFilePath(QStringLiteral("lock"));
        if (!QDir().mkpath(folder) ||
            !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            fault = QStringLiteral("The lock folder %1 could not be made or written.").arg(folder);
    }
    QMutexLocker lock(&gLockMutex);
    gLockFolder = folder;
    gLockFolderFault = fault;
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
}

QString LockFolder()
{
    QMutexLocker lock(&gLockMutex);
    return gLockFolder;
}

namespace {

// Until an opening of this process found the room, each opening looks again: once the engine's
// files are made with all their pages, a disk that fills later harms nothing of this process,
// which goes on and says what the database refuses to write.
void CheckEngineRoom(const QString &databaseFolder, const QString &lockFolder)
{
    {
        QMutexLocker lock(&gLockMutex);
        if (gRoomFound)
            return;
    }
    if (const QString fault = RoomFault(databaseFolder, lockFolder); !fault.isEmpty())
        throw DbError(fault);
    QMutexLocker lock(&gLockMutex);
    gRoomFound = true;
}

} // namespace

void CheckLockFolder(const QString &location)
{
    QString folder, fault;
    {
        QMutexLocker lock(&gLockMutex);
        folder = gLockFolder;
        fault = gLockFolderFault;
    }
    if (folder.isEmpty() || !IsLocalLocation(location))
        return;
    const QString databaseFolder = QFileInfo(location).absolutePath() + QLatin1Char('/');
    const QString wanted = LockFolderOf(databaseFolder);
    const QString server = QStringLiteral(
        "Share the database through the Firebird server (\"host:/path/\" in line 1 of "
        "\"datadir.txt\") instead.");
    if (wanted != folder)
        throw DbError(QStringLiteral("The database %1 cannot be opened here: the programs of its folder keep their "
                                     "locks in %2, this program in %3, and two programs that do not see each other's "
                                     "locks lose each other's changes.")
                          .arg(location, wanted, folder) +
                      QLatin1Char('\r') + server);
    // A full disk is said before anything else: a lock folder that could not be made on it is its outcome.
    CheckEngineRoom(databaseFolder, folder);
    if (!fault.isEmpty())
        throw DbError(fault + QLatin1Char('\r') +
                      QStringLiteral("Every user who opens the databases of %1 must be able to write it: give them a "
                                     "group of their own on that folder, with the setgid bit (chmod 2770).")
                          .arg(databaseFolder) +
                      QLatin1Char(' ') + server);
}

bool ShareLockFolder(const QString &databaseFolder) { return ShareLockFolder(databaseFolder, LockFolder()); }

bool ShareLockFolder(const QString &databaseFolder, const QString &lockFolder)
{
    if (lockFolder.isEmpty() || !IsLocalLocation(databaseFolder) || LockFolderOf(databaseFolder) == lockFolder)
        return true;
    const QString link = QDir(databaseFolder).filePath(QLatin1String(kLockFolderName));
    const QFileInfo existing(link);
    if (existing.exists() || existing.isSymLink())
        return false;
    QDir().mkpath(databaseFolder);
    QFile::link(lockFolder, link);
    return LockFolderOf(databaseFolder) == lockFolder;
}

void PrepareProgramFolder(const QString &programFolder, const QString &databaseFolder)
{
    SetCredentialsFolder(programFolder);
    const QString config = QDir(programFolder).filePath(QStringLiteral("firebird"));
    PrepareEmbeddedEngine(config);
    PrepareLockFolder(databaseFolder.isEmpty() ? ProgramDatabaseFolder(programFolder) : databaseFolder, config);
}

} // namespace fbenv
