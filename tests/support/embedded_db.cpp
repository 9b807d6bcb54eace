#include "support/embedded_db.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/files/credentials.h"
#include "core/db/fbenv.h"

namespace testsupport {

void PrepareEmbeddedEngine()
{
    // The programs' own configuration (a killed child write's locks are found after the programs'
    // short DeadlockTimeout). The folder's name is its own, so that the tests of an older build,
    // which write the file without that line, do not take it back.
    fbenv::PrepareEmbeddedEngine(QDir::tempPath() + "/vestarel-test-engine");
    // Named, not left to the engine, so that a program a test starts can be pointed at it; the
    // engine's default, which every test process and the tools they run have always shared.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", "/tmp/firebird");
}

QString TestLockFolder()
{
    const QString folder = qEnvironmentVariable("FIREBIRD_LOCK");
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

bool ShareTestLockFolder(const QString &databaseFolder)
{
    const QString folder = TestLockFolder();
    // The engine makes the folder on its first attachment; a link to it must find it there.
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::WriteGroup | QFile::ExeGroup);
    }
    return fbenv::ShareLockFolder(databaseFolder, TestLockFolder());
}

namespace {
// How BuildDatabase makes a file besides its DDL: a cached file made otherwise is another file.
constexpr bool kForcedWrites = false;
constexpr int kPageSize = DbConnection::kPageSize;
constexpr const char *kOwner = "SYSDBA";

void BuildDatabase(const QString &path, const QString &ddl)
{
    QFile::remove(path);
    DbConnection::CreateDatabase(path, kOwner, QString(), kForcedWrites, kPageSize);
    if (!ddl.trimmed().isEmpty()) {
        auto conn = ConnectTo(path);
        conn->ExecuteScript(ddl);
        conn->Close();
    }
}
} // namespace

QString TestCacheFolder()
{
    static const QString folder = [] {
        QString cacheDir = qEnvironmentVariable("VESTAREL_TEST_DB_CACHE");
        if (!cacheDir.isEmpty()) {
            QDir().mkpath(cacheDir);
            return cacheDir;
        }
        // The user's own: a folder another user made, or may write, could hand this one's tests
        // files of theirs.
        cacheDir = QDir::tempPath() + "/vestarel-test-dbcache-" + QString::number(::getuid());
        const QByteArray path = QFile::encodeName(cacheDir);
        ::mkdir(path.constData(), 0700);
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
            return cacheDir;
        // Not ours after all: a folder of this run alone.
        static QTemporaryDir own(QDir::tempPath() + "/vestarel-test-dbcache-XXXXXX");
        return own.path();
    }();
    return folder;
}

namespace {
QString Sha1(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}
QString ProgramPathKey()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName() + "-" +
           Sha1(QCoreApplication::applicationFilePath().toUtf8()).left(12);
}
} // namespace

QString ProgramBuildKey()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QByteArray build =
        QByteArray::number(program.size()) + "/" + QByteArray::number(program.lastModified().toMSecsSinceEpoch());
    return ProgramPathKey() + "-" + Sha1(build).left(12);
}

QString CachedFile(const QString &name, const std::function<void(const QString &scratch)> &make)
{
    const QString cacheDir = TestCacheFolder();
    const QString cached = cacheDir + "/" + name;
    if (QFileInfo::exists(cached))
        return cached;
    const QString scratch = cached + "." + QString::number(QCoreApplication::applicationPid()) + ".tmp";
    QFile::remove(scratch);
    make(scratch);
    if (!QFile::rename(scratch, cached)) // another run was faster: its file serves
        QFile::remove(scratch);
    const QString program = ProgramPathKey() + "-";
    if (const QString build = ProgramBuildKey(); name.startsWith(build)) {
        for (const QString &old : QDir(cacheDir).entryList({program + "*"}, QDir::Files))
            if (!old.startsWith(build) && !old.endsWith(".tmp"))
                QFile::remove(cacheDir + "/" + old);
    }
    return cached;
}

namespace {
// Everything besides the DDL that makes a file BuildDatabase made what it is, the engine that
// wrote it included (an upgraded one may write another on-disk structure).
QString MadeHow()
{
    const QFileInfo engine(fbenv::SystemFirebirdDir() + "/plugins/libEngine12.so");
    return QStringLiteral("page size %1, forced writes %2, owner %3, engine %4 bytes of %5")
        .arg(kPageSize)
        .arg(QLatin1String(kForcedWrites ? "on" : "off"), QLatin1String(kOwner))
        .arg(engine.size())
        .arg(engine.lastModified().toMSecsSinceEpoch());
}
} // namespace

// Running a schema's DDL costs seconds (every statement commits on its own), and every test
// process would run the same DDL again; so each distinct DDL text, made in one way, is run once
// into a file of the user's cache folder shared by their test runs, and later databases are
// copies of it.
QString CreateDatabaseFromDdl(const QString &path, const QString &ddl)
{
    if (ddl.trimmed().isEmpty()) {
        BuildDatabase(path, ddl);
        return path;
    }
    const QString cached =
        CachedFile(Sha1(MadeHow().toUtf8() + '\n' + ddl.toUtf8()) + ".fdb",
                   [&ddl](const QString &scratch) { BuildDatabase(scratch, ddl); });
    QFile::remove(path);
    if (!CopyTestFile(cached, path))
        BuildDatabase(path, ddl);
    return path;
}

bool CopyTestFile(const QString &from, const QString &to)
{
    std::error_code error;
    return std::filesystem::copy_file(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                                      std::filesystem::copy_options::none, error);
}

std::unique_ptr<DbConnection> ConnectTo(const QString &path, const QString &name)
{
    auto conn = std::make_unique<DbConnection>(name);
    conn->SetParam("Database", path);
    // "host:/path" goes through a server, which checks the installation's credentials.
    const int colon = path.indexOf(QLatin1Char(':'));
    if (colon > 1 && path.mid(colon + 1).startsWith(QLatin1Char('/'))) {
        const DbCredentials cred = GetDbCredentials();
        conn->SetParam("User_Name", cred.User);
        conn->SetParam("Password", cred.Password);
        return conn;
    }
    conn->SetParam("User_Name", "SYSDBA");
    return conn;
}

} // namespace testsupport
