#pragma once
// Built programs run offscreen on their own engine configuration, as on a user's machine: started
// for a test to drive, or run with "--grab FILE" (the program shows its main window, saves a
// picture of it and ends).
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

#include "support/linux_user.h"

namespace testsupport {

struct ProgramRun {
    bool Started = false;  // false when it could not be run at all (StartError says why)
    QString StartError;
    bool Finished = false;
    QProcess::ExitStatus Status = QProcess::CrashExit;
    int ExitCode = -1;
    QString Errors; // what it wrote to standard error
};

// Starts a built program offscreen in workDir, on its own engine configuration; as user when one
// is given.
void StartOffscreen(QProcess &process, const QString &program, const QString &workDir, const QStringList &arguments,
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                    const LinuxUser *user = nullptr);

// Runs a built program offscreen with "--grab picture" and the further arguments, until it ends;
// as user when one is given.
ProgramRun RunForPicture(const QString &program, const QString &workDir, const QString &picture,
                         QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                         const QStringList &moreArguments = {}, const LinuxUser *user = nullptr);

// The desktop program (the build's, or program where user runs another copy of it) started as user
// on its program folder, from user's home with a session of the user's: it showed its main window
// (picture in home) and ended.
::testing::AssertionResult StartedAs(const LinuxUser &user, const QString &home, const QString &folder,
                                     const QString &program = {});

// The run started, ended of itself, normally and with exit code 0 (its standard error shown
// otherwise), and left a picture at least 600 pixels wide.
::testing::AssertionResult EndedWithPicture(const ProgramRun &run, const QString &picture);

// Asks ready() again and again until it holds, the process has ended, or timeoutMs have gone: a
// program a test started may take many seconds to answer on a busy machine, and one that ended
// will not. Whether ready() held.
bool UntilReadyOrEnded(QProcess &process, const std::function<bool()> &ready, int timeoutMs = 120000);

// Whether the process pid has file open (its descriptors are links to the files they hold; a
// descriptor of another user's process is not seen).
bool HasFileOpen(qint64 pid, const QString &file);

// A built program (or any file of the build) at to: a hard link where the file system allows, the
// same file without copying its many megabytes, else a copy with the same permissions.
bool LinkOrCopy(const QString &from, const QString &to);

// Copies a picture into the build folder's screenshots, replacing an older one.
bool KeepScreenshot(const QString &picture, const QString &name);

} // namespace testsupport
