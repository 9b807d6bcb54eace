/*
 * Sets the rights of the files and folders the programs make, in two directions: private files are
 * narrowed to their owner, and things made in a shared folder are opened to its group. A folder
 * has to be noted through ShareFilesWithGroupIn first; until then ShareWithGroupIfShared leaves
 * its contents alone. MakeFolder and CopyAsNewFile create first and share afterwards. The list of
 * shared folders belongs to the whole process and is guarded by one mutex.
 */
#include "core/files/ownerfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read without changing it: setting the mask to read it would let another thread's file be made
// under the wrong one meanwhile.
mode_t CurrentMask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The mask is written in octal, so "0022" is read as 022.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
    // Without that line the mask can only be learnt by setting another one, so it is put back at
    // once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The rights a new file gets under the process's mask (read and write less the mask).
QFileDevice::Permissions NewFilePermissions()
{
    // A mask of 022 leaves 0644: the owner reads and writes, group and others read.
    const mode_t mode = 0666 & ~CurrentMask();
    QFileDevice::Permissions p;
    const struct {
        mode_t bit;
        QFileDevice::Permissions rights;
    } bits[] = {{S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},
                {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
                {S_IRGRP, QFileDevice::ReadGroup},
                {S_IWGRP, QFileDevice::WriteGroup},
                {S_IROTH, QFileDevice::ReadOther},
                {S_IWOTH, QFileDevice::WriteOther}};
    for (const auto &b : bits)
        if (mode & b.bit)
            p |= b.rights;
    return p;
}

} // namespace

namespace {

std::mutex gSharedMutex;
QStringList gSharedFolders; // canonical, with "/"

// The "/" at the end of each noted folder keeps "/srv/set" from matching "/srv/settings/a.ini".
bool InSharedFolder(const QString &canonical)
{
    std::lock_guard<std::mutex> lock(gSharedMutex);
    for (const QString &folder : gSharedFolders)
        if (canonical.startsWith(folder))
            return true;
    return false;
}

} // namespace

bool ShareFilesWithGroupIn(const QString &folder)
{
    struct stat st {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        !(st.st_mode & S_IWGRP))
        return false;
    // Links are resolved here and in ShareWithGroupIfShared, so both paths compare in the same
    // form.
    const QString canonical = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    std::lock_guard<std::mutex> lock(gSharedMutex);
    if (!gSharedFolders.contains(canonical))
        gSharedFolders << canonical;
    return true;
}

void ShareWithGroupIfShared(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !InSharedFolder(canonical))
        return;
    const QByteArray name = QFile::encodeName(canonical);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || st.st_uid != ::geteuid())
        return;
    // A file of 0640 becomes 0660, a folder of 0700 becomes 0770.
    const mode_t wanted = st.st_mode | S_IRGRP | S_IWGRP | (S_ISDIR(st.st_mode) ? S_IXGRP : 0);
    // 07777 drops the file type bits but keeps setgid, which a shared folder needs.
    if (wanted != st.st_mode)
        ::chmod(name.constData(), wanted & 07777);
}

bool MakeFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The folders that are missing, outermost first.
    QStringList missing;
    // Collected before mkpath, because afterwards new folders cannot be told from old ones. The
    // root is its own parent, which ends the walk.
    for (QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo::exists(at);
         at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (at == QFileInfo(at).path())
            break;
    }
    const bool made = QDir().mkpath(path);
    for (const QString &folder : missing)
        ShareWithGroupIfShared(folder);
    return made && QFileInfo(path).isDir();
}

bool CopyAsNewFile(const QString &from, const QString &to)
{
    if (QFileInfo::exists(to) || !QFile::copy(from, to))
        return false;
    // The owner keeps read and write even when the mask would take them away.
    QFile::setPermissions(to, NewFilePermissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ShareWithGroupIfShared(to);
    return true;
}

// The mask belongs to the process, so files made by other threads meanwhile are narrowed too.
// Nested objects must end in reverse order to restore the right mask.
OwnerOnlyFiles::OwnerOnlyFiles() : saved_(::umask(077)) {}

OwnerOnlyFiles::~OwnerOnlyFiles() { ::umask(saved_); }

bool CopyFileOwnerOnly(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(to);
    // NewOnly fails on an existing target, so the removals below only touch a file made here.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 || out.write(buffer, n) != n) {
            out.close();
            out.remove();
            return false;
        }
    }
    // Buffered bytes may fail to be written only now, for example on a full disk.
    if (!out.flush()) {
        out.close();
        out.remove();
        return false;
    }
    return true;
}
