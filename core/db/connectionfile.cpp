#include "core/db/connectionfile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <time.h>
#include <utility>
#include <vector>

#include "core/files/credentials.h"
#include "core/db/dbconnection.h"
#include "core/files/inifile.h"
#include "core/values/names.h"

namespace {
bool SettingsLocked(const QString &settingsDir)
{
    return QFileInfo::exists(settingsDir + QLatin1String(names::BackupLockFile));
}

using Params = std::vector<std::pair<QString, QString>>;

// What tells one version of a file from another: a rewrite changes its times (or, saved as a
// new file renamed over it, its inode) even when its size stays.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::atomic<qint64> gSettleMs{2000};

// A section of a connection file as last read, and the file's stamp then.
struct ReadSection {
    FileStamp stamp;
    std::optional<Params> params; // none: no such section
};

// The sections read so far, by file and section: the web search server opens a connection for
// every page, and reading the file each time cost more than the page's query.
struct ReadSections {
    std::mutex mutex;
    QHash<QString, ReadSection> read;
};

ReadSections &Sections()
{
    static ReadSections sections;
    return sections;
}

// The section's keys and values in file order, read from the file when it changed since the
// last read; none when the file or the section is missing.
std::optional<Params> SectionOf(const QString &iniFile, const QString &section)
{
    struct stat st {};
    if (::stat(QFile::encodeName(iniFile).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const FileStamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    const QString key = iniFile + QLatin1Char('\n') + section;
    ReadSections &sections = Sections();
    {
        std::lock_guard<std::mutex> lock(sections.mutex);
        const auto it = sections.read.constFind(key);
        if (it != sections.read.constEnd() && it->stamp == stamp)
            return it->params;
    }
    std::optional<Params> params;
    const TIniFile ini(iniFile);
    if (ini.SectionExists(section)) {
        params.emplace();
        for (const QString &name : ini.ReadSection(section))
            params->emplace_back(name, ini.ReadString(section, name));
    }
    // The file's times tick with the kernel's clock, some milliseconds at a time (on some file
    // systems seconds): a file written just now could be written again with the same stamp, so
    // what was read is kept only once the file is older than that.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto ms = [](const timespec &t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
    if (ms(now) - std::max(ms(st.st_mtim), ms(st.st_ctim)) >= gSettleMs) {
        std::lock_guard<std::mutex> lock(sections.mutex);
        if (sections.read.size() > 1000) // one a database of each customer: keep it small
            sections.read.clear();
        sections.read.insert(key, {stamp, params});
    }
    return params;
}
} // namespace

ConnectionFileState LoadConnectionFile(DbConnection &connection, const QString &settingsDir, const QString &iniName)
{
    if (SettingsLocked(settingsDir))
        return ConnectionFileState::Locked;
    const QString iniFile = settingsDir + iniName;
    const QString section = QFileInfo(iniName).completeBaseName() + QStringLiteral(".fdb");
    if (connection.ConnectionName != section)
        connection.ConnectionName = section;
    const std::optional<Params> params = SectionOf(iniFile, section);
    if (!params)
        return ConnectionFileState::Missing;
    connection.ClearParams();
    for (const auto &[key, value] : *params)
        connection.SetParam(key, value);
    const DbCredentials credentials = GetDbCredentials();
    connection.SetParam(QStringLiteral("User_Name"), credentials.User);
    connection.SetParam(QStringLiteral("Password"), credentials.Password);
    return ConnectionFileState::Loaded;
}

void PointAtDatabase(DbConnection &connection, const QString &location)
{
    PointAtDatabase(connection, location, GetDbCredentials());
}

void PointAtDatabase(DbConnection &connection, const QString &location, const DbCredentials &credentials)
{
    connection.SetParam(QStringLiteral("Database"), location);
    connection.SetParam(QStringLiteral("User_Name"), credentials.User);
    connection.SetParam(QStringLiteral("Password"), credentials.Password);
}

void SetConnectionFileSettleMs(qint64 ms) { gSettleMs = ms; }

QString ConnectionFileKey(const QString &settingsDir, const QString &iniName)
{
    const QFileInfo info(settingsDir + iniName);
    return info.absoluteFilePath() + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) +
           QLatin1Char('|') + QString::number(info.size()) + (SettingsLocked(settingsDir) ? QStringLiteral("|locked") : QString());
}
