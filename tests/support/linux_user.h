#pragma once
// Another Linux user of this machine, for tests that run programs of two users side by side. The
// tests run as root where they can; a child process then switches to a system user (nobody,
// daemon) with the groups the test gives it, before it runs the program. Where the tests do not
// run as root they cannot switch users, and such tests skip.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.h"

class QProcess;

namespace testsupport {

class ChildWrite;

struct LinuxUser {
    QString Name;
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::vector<gid_t> Groups; // further groups, besides Gid
    mode_t Umask = 022;        // as a desktop session has it
};

// The system user name with its own group and the further groups given; nothing when the tests
// cannot switch users (not root) or there is no such user.
std::optional<LinuxUser> SystemUser(const char *name, std::vector<gid_t> groups = {});

// "nobody" and "daemon", who share the group "nogroup" (daemon as a further group); nothing when
// the tests cannot switch users.
struct TwoUsers {
    LinuxUser First, Second;
    gid_t SharedGroup = 0;
};
std::optional<TwoUsers> TwoSystemUsers();

// The process runs as user once started (set before it starts).
void RunAs(QProcess &process, const LinuxUser &user);
// The same in a session of the user's with home (UserSession).
void RunAs(QProcess &process, const LinuxUser &user, const QString &home);

// Whether user may search every folder of path and do what mode asks of its file (access(2)'s
// R_OK, W_OK, X_OK), asked of a child process that has become user.
bool UserMay(const LinuxUser &user, const QString &path, int mode);

// The built program at path (one of the build's bin folder, or the test program itself) as users
// run it: the program itself where each of users may run it, else a copy, with the files that come
// with it, in a folder of this test process that every user may enter (the build may lie in a
// folder only its owner enters, as a clone in root's home or a mktemp -d folder does). "" when
// neither serves, and why in *why.
QString ProgramForUsers(const QString &path, const std::vector<LinuxUser> &users, QString *why);

// A session of user with home as its HOME and data folder: no XDG folders, no FIREBIRD, no
// database credential of the test's in the environment.
QProcessEnvironment UserSession(const QString &home);

// Makes path (and its parents up to, not including, root) a folder user owns with mode, so that
// user can reach and write it.
bool MakeUserFolder(const QString &path, const LinuxUser &user, mode_t mode = 0700);

// A program folder of user's, home + name + "/" (home made too), with "datadir.txt" when lines
// are given and the connection file's template, as a user sets one up.
QString UserProgramFolder(const LinuxUser &user, const QString &home, const QString &name, const QStringList &lines);

// A test of two users' programs side by side: "first" and "second" (TwoSystemUsers); skipped
// where the tests cannot switch users or the users cannot reach the programs or the test's
// folder. The test's folder is opened to them so that they reach homes of their own in it (Home);
// they run the desktop program and the test program's child writes as Desktop() and
// TestProgram() name them (ProgramForUsers).
class TwoUsersTest : public TempDirTest {
protected:
    void SetUp() override;
    QString Home(const LinuxUser &user) const { return Path() + user.Name + "/"; }
    const QString &Desktop() const { return desktop_; }
    const QString &TestProgram() const { return testProgram_; }
    // The desktop program's start as user on folder, from user's home (StartedAs).
    ::testing::AssertionResult StartedAs(const LinuxUser &user, const QString &folder) const;
    // A child write of the test program's run as user in a session of user's (not started yet).
    void RunAs(ChildWrite &child, const LinuxUser &user) const;

    std::optional<LinuxUser> first, second;
    gid_t shareGroup = 0; // a group both belong to

private:
    QString desktop_, testProgram_;
};

} // namespace testsupport
