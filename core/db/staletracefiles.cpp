#include "core/db/staletracefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The files of folder that some process this user may look at holds open.
QSet<QString> FilesHeldOpenIn(const QString &folder)
{
    QSet<QString> held;
    const QString prefix = folder + QLatin1Char('/');
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        QDirIterator fds(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"), QDir::Files | QDir::System);
        while (fds.hasNext()) {
            const QString target = QFile::symLinkTarget(fds.next());
            if (target.startsWith(prefix))
                held.insert(target);
        }
    }
    return held;
}

} // namespace

QStringList RemoveStaleTraceFiles(const QString &lockFolder)
{
    const QString folder = QFileInfo(lockFolder).canonicalFilePath();
    if (folder.isEmpty())
        return {};
    // Another user's file stays: that user's processes are out of sight. Root sees every process,
    // and the engine run by root gives its files to the user "firebird".
    QStringList candidates;
    const uid_t me = ::geteuid();
    for (const QFileInfo &file :
         QDir(folder).entryInfoList({QStringLiteral("fb_trace_??????")}, QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat st {};
        if (::lstat(QFile::encodeName(file.filePath()).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size != 0 || (st.st_uid != me && me != 0))
            continue;
        candidates << file.fileName();
    }
    if (candidates.isEmpty())
        return {};
    // The file the engine's trace storage names is the one the next process opens by that name
    // ("fb12_trace" is Firebird 3's storage, "fb_trace" an older engine's).
    QByteArray storage;
    for (const char *name : {"fb12_trace", "fb_trace"}) {
        QFile map(folder + QLatin1Char('/') + QLatin1String(name));
        if (map.open(QIODevice::ReadOnly))
            storage += map.read(1 << 20);
    }
    const QSet<QString> held = FilesHeldOpenIn(folder);
    QStringList removed;
    for (const QString &name : candidates) {
        const QString path = folder + QLatin1Char('/') + name;
        if (storage.contains(QFile::encodeName(name)) || held.contains(path))
            continue;
        if (QFile::remove(path))
            removed << name;
    }
    return removed;
}
