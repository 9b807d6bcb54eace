#include "support/linux_user.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/textfile.h"
#include "support/library_fixture.h"

namespace testsupport {

std::optional<LinuxUser> SystemUser(const char *name, std::vector<gid_t> groups)
{
    if (::geteuid() != 0)
        return std::nullopt;
    const passwd *pw = ::getpwnam(name);
    if (!pw)
        return std::nullopt;
    return LinuxUser{QString::fromLocal8Bit(name), pw->pw_uid, pw->pw_gid, std::move(groups), 022};
}

std::optional<TwoUsers> TwoSystemUsers()
{
    const group *nogroup = ::getgrnam("nogroup");
    if (!nogroup)
        return std::nullopt;
    const auto first = SystemUser("nobody");
    const auto second = SystemUser("daemon", {nogroup->gr_gid});
    if (!first || !second)
        return std::nullopt;
    return TwoUsers{*first, *second, nogroup->gr_gid};
}

void RunAs(QProcess &process, const LinuxUser &user, const QString &home)
{
    process.setProcessEnvironment(UserSession(home));
    RunAs(process, user);
}

void RunAs(QProcess &process, const LinuxUser &user)
{
    process.setChildProcessModifier([user] {
        std::vector<gid_t> groups = user.Groups;
        groups.push_back(user.Gid);
        // After fork: only calls that are safe there; a failed switch must not run as root.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(user.Gid) != 0 || ::setuid(user.Uid) != 0)
            ::_exit(126);
        ::umask(user.Umask);
    });
}

QProcessEnvironment UserSession(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "FIREBIRD",
                             "FIREBIRD_LOCK", "ISC_USER", "ISC_PASSWORD", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

bool MakeUserFolder(const QString &path, const LinuxUser &user, mode_t mode)
{
    if (!QDir().mkpath(path))
        return false;
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), user.Uid, user.Gid) == 0 && ::chmod(name.constData(), mode) == 0;
}

QString UserProgramFolder(const LinuxUser &user, const QString &home, const QString &name, const QStringList &lines)
{
    const QString folder = home + name + QLatin1Char('/');
    if (!MakeUserFolder(home, user) || !MakeUserFolder(folder, user))
        return {};
    if (!lines.isEmpty() && !WriteTextLines(folder + QStringLiteral("datadir.txt"), lines))
        return {};
    if (!QFile::copy(BinDir() + QStringLiteral("/db.ini"), folder + QStringLiteral("db.ini")))
        return {};
    for (const QString &file : QDir(folder).entryList(QDir::Files))
        if (::chown(QFile::encodeName(folder + file).constData(), user.Uid, user.Gid) != 0)
            return {};
    return folder;
}

void TwoUsersTest::SetUp()
{
    const auto users = TwoSystemUsers();
    if (!users)
        GTEST_SKIP() << "the tests cannot switch users (not root, or no nobody/daemon/nogroup)";
    first = users->First;
    second = users->Second;
    shareGroup = users->SharedGroup;
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0755), 0);
}

} // namespace testsupport
