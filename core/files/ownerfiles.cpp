#include "core/files/ownerfiles.h"

#include <QFile>
#include <sys/stat.h>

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
