#pragma once
// What the tests of a tool dying inside the engine's shared mutexes share: the tool (isql-fb, as
// the README's recipe starts it) with the library that kills it (tests/shim/die_at_lock.cpp,
// preloaded ahead of the programs' mutex library, kills the tool at the lock VESTAREL_DIE_AT_LOCK
// names), how many deaths a test makes, and the wait of a child write for the test's word to go
// on.
#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include "core/files/credentials.h"

namespace testsupport {

inline QString DieAtLockLibrary() { return QCoreApplication::applicationDirPath() + "/libvestarel-test-dieatlock.so"; }

// The tool; "" when it is not installed (the test skips).
inline QString RecipeTool() { return QStandardPaths::findExecutable("isql-fb"); }

// The environment the README's recipe gives a tool: the engine's configuration folder, the
// programs' mutex library preloaded and the databases' lock folder, with the installation's
// database credential.
inline QProcessEnvironment RecipeEnvironment(const QString &configFolder, const QString &library,
                                             const QString &lockFolder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const DbCredentials credentials = GetDbCredentials();
    env.insert("ISC_USER", credentials.User);
    env.insert("ISC_PASSWORD", credentials.Password);
    env.insert("LD_PRELOAD", library);
    env.insert("FIREBIRD", configFolder);
    env.insert("FIREBIRD_LOCK", lockFolder);
    return env;
}

// Starts the tool on database, fed script, to die at its lock n: env is the recipe's (the
// programs' configuration and lock folder, their mutex library preloaded), the killing library
// goes ahead of it. Whether it started.
inline bool StartDyingTool(QProcess &tool, QProcessEnvironment env, const QString &database, const QByteArray &script, int n)
{
    env.insert("LD_PRELOAD", DieAtLockLibrary() + " " + env.value("LD_PRELOAD"));
    env.insert("VESTAREL_DIE_AT_LOCK", QString::number(n));
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(RecipeTool(), {"-q", database});
    if (!tool.waitForStarted())
        return false;
    tool.write(script + "QUIT;\n");
    tool.closeWriteChannel();
    return true;
}

// 3 in the suite; VESTAREL_RECIPE_DEATHS (about 30) for a thorough run by hand.
inline int RecipeDeaths()
{
    return qEnvironmentVariableIsSet("VESTAREL_RECIPE_DEATHS") ? qEnvironmentVariableIntValue("VESTAREL_RECIPE_DEATHS") : 3;
}

// In a child write: waits for the test to make the file (a bounded poll: a test that has gone
// ends the child too); whether it came.
inline bool WaitForFile(const QString &path)
{
    for (int i = 0; i < 60000 && !QFileInfo::exists(path); ++i)
        QThread::msleep(10);
    return QFileInfo::exists(path);
}

} // namespace testsupport
