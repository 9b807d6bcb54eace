#pragma once
// What the tests of a tool dying inside the engine's shared mutexes share: the library that kills
// it (tests/shim/die_at_lock.cpp, preloaded ahead of the programs' mutex library, kills the tool
// at the lock VESTAREL_DIE_AT_LOCK names), how many deaths a test makes, and the wait of a child
// write for the test's word to go on.
#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QThread>

namespace testsupport {

inline QString DieAtLockLibrary() { return QCoreApplication::applicationDirPath() + "/libvestarel-test-dieatlock.so"; }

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
