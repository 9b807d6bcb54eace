#include "core/files/ownerfiles.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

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
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The rights a new file gets under the process's mask (read and write less the mask).
QFileDevice::Permissions NewFilePermissions()
{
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

bool ShareNewFilesWithGroupOf(const QString &folder)
{
    struct stat st {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        !(st.st_mode & S_IWGRP))
        return false;
    const mode_t mask = CurrentMask();
    ::umask(mask & ~mode_t(070));
    return (mask & 070) != 0;
}

bool CopyAsNewFile(const QString &from, const QString &to)
{
    if (QFileInfo::exists(to) || !QFile::copy(from, to))
        return false;
    QFile::setPermissions(to, NewFilePermissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

OwnerOnlyFiles::OwnerOnlyFiles() : saved_(::umask(077)) {}

OwnerOnlyFiles::~OwnerOnlyFiles() { ::umask(saved_); }

bool CopyFileOwnerOnly(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(to);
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
    if (!out.flush()) {
        out.close();
        out.remove();
        return false;
    }
    return true;
}
