#include "core/db/fbenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/files/credentials.h"

namespace fbenv {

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

bool PrepareEmbeddedEngine(const QString &configDir)
{
    if (!qEnvironmentVariableIsEmpty("FIREBIRD"))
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
    const QByteArray wanted = "# Written by the program: lets several programs open one embedded database.\n"
                              "ServerMode = SuperClassic\n"
                              "LockAcquireSpins = 1000\n";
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
    qputenv("FIREBIRD", QDir(configDir).absolutePath().toLocal8Bit());
    return true;
}

QString ConfigDir() { return qEnvironmentVariable("FIREBIRD"); }

void PrepareProgramFolder(const QString &programFolder)
{
    SetCredentialsFolder(programFolder);
    PrepareEmbeddedEngine(QDir(programFolder).filePath(QStringLiteral("firebird")));
}

} // namespace fbenv
