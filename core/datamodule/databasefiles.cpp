/*
 * Copies settings files and view templates between folders, picks free names for backups and for
 * copies kept before a restore, and carries an OPTIONS row from one database to another. The
 * copying functions keep whatever the target folder already holds. Folder arguments are joined to
 * file names as plain text, so target and backup folders must end with a slash. A file copy that
 * fails is passed over without a report.
 */
#include "core/datamodule/databasefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/db/dbconnection.h"
#include "core/files/ownerfiles.h"
#include "core/values/names.h"

namespace {

// An empty skip leaves nothing out; otherwise the name is compared without regard to case. Hidden
// files are copied too. Group sharing is applied only to a file copied just now, so one that was
// already there keeps its permissions.
void CopyFilesExcept(const QString &fromDir, const QString &toDir, const QString &skip)
{
    const QDir from(fromDir);
    for (const QString &name : from.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!skip.isEmpty() && name.compare(skip, Qt::CaseInsensitive) == 0)
            continue;
        const QString target = toDir + name;
        if (!QFileInfo::exists(target) && QFile::copy(from.filePath(name), target))
            ShareWithGroupIfShared(target);
    }
}

} // namespace

void CopyFolderFiles(const QString &fromDir, const QString &toDir)
{
    CopyFilesExcept(fromDir, toDir, QString());
}

void CopyViewTemplates(const QString &fromDir, const QString &toDir)
{
    const QString css = QStringLiteral("style.css");
    if (!QFileInfo::exists(toDir + css) && QFile::copy(fromDir + css, toDir + css))
        ShareWithGroupIfShared(toDir + css);
    const QDir from(fromDir);
    // Goes one level deep: folders inside a subfolder are not copied, and hidden subfolders are
    // not listed.
    for (const QString &sub : from.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // QFile::copy does not create folders, so the target subfolder has to exist first.
        MakeFolder(toDir + sub);
        CopyFolderFiles(fromDir + sub + QLatin1Char('/'), toDir + sub + QLatin1Char('/'));
    }
}

QString TemplateSettingsDir(const QString &dataDir)
{
    const QString blank = dataDir + QStringLiteral("blank/");
    return QFileInfo(blank).isDir() ? blank : dataDir + QStringLiteral("db/");
}

void CopyTemplateSettings(const QString &dataDir, const QString &toDir)
{
    // A lock file left in the template would stop every connection of the new database from
    // reading its parameters.
    CopyFilesExcept(TemplateSettingsDir(dataDir), toDir, QLatin1String(names::BackupLockFile));
}

// Q_INIT_RESOURCE must stand in a function outside any namespace, which is why this one is not in
// the anonymous namespace above.
static void InitSettingsResource() { Q_INIT_RESOURCE(settings); }

QString ShippedSettingsPath(const QString &name)
{
    InitSettingsResource();
    return QStringLiteral(":/settings/") + name;
}

void CopyShippedSettings(const QStringList &names, const QString &toDir)
{
    for (const QString &name : names) {
        const QString target = toDir + name;
        // Not the resources' read-only mode: what a new file gets (a shared settings folder's
        // group may write it too).
        CopyAsNewFile(ShippedSettingsPath(name), target);
    }
}

BackupNames MakeBackupNames(const QString &backupDir, const QString &base, const QDate &today)
{
    const QString date = today.toString(QStringLiteral("yyyyMMdd"));
    // For base "db" on 5 March 2024 this gives db_20240305.fdb; the second backup of that day
    // becomes db20240305_2.fdb, with the underscore moved behind the date. Only the .fdb is looked
    // for, and the zip takes the same stem.
    BackupNames n{base + QLatin1Char('_') + date + QStringLiteral(".fdb"), base + QLatin1Char('_') + date + QStringLiteral(".zip")};
    if (!QFileInfo::exists(backupDir + n.Backup))
        return n;
    for (int i = 2; i <= 99; ++i) {
        const QString stem = base + date + QLatin1Char('_') + QString::number(i);
        n = {stem + QStringLiteral(".fdb"), stem + QStringLiteral(".zip")};
        if (!QFileInfo::exists(backupDir + n.Backup))
            break;
    }
    return n;
}

QString MakeCopyName(const QString &folder, const QString &base, const QString &ext)
{
    // With db_1.fdb and db_2.fdb in the folder, the result is db_3.fdb.
    for (int i = 1; i <= 998; ++i) {
        const QString name = base + QLatin1Char('_') + QString::number(i) + ext;
        if (!QFileInfo::exists(folder + name))
            return name;
    }
    return base + QStringLiteral("_1000") + ext;
}

void WriteOptionsByPosition(DbConnection &connection, const QVariantList &saved)
{
    if (saved.isEmpty())
        return;
    const QStringList columns = connection.TableColumns(QStringLiteral("OPTIONS"));
    // The shorter side decides: surplus saved values are dropped, and surplus columns are not
    // named in the statement, so an UPDATE leaves them as they are.
    const int n = std::min<int>(int(columns.size()), int(saved.size()));
    QStringList quoted, marks, sets;
    QVariantList values;
    for (int i = 0; i < n; ++i) {
        const QString col = QLatin1Char('"') + QString(columns[i]).replace(QLatin1Char('"'), QStringLiteral("\"\""))
            + QLatin1Char('"');
        quoted << col;
        marks << QStringLiteral("?");
        sets << col + QStringLiteral(" = ?");
        values << saved[i];
    }
    if (n == 0)
        return;
    // The UPDATE has no WHERE because OPTIONS is treated as a one-row table. Both statements name
    // the columns in the same order, so one list of values serves either.
    const QVariant count = connection.QueryValue(QStringLiteral("SELECT COUNT(*) FROM OPTIONS"));
    if (count.toLongLong() > 0)
        connection.Execute(QStringLiteral("UPDATE OPTIONS SET ") + sets.join(QStringLiteral(", ")), values);
    else
        connection.Execute(QStringLiteral("INSERT INTO OPTIONS (") + quoted.join(QStringLiteral(", "))
                           + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                           values);
}
