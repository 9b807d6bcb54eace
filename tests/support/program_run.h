#pragma once
// Built programs run offscreen on their own engine configuration, as on a user's machine: started
// for a test to drive, or run with "--grab FILE" (the program shows its main window, saves a
// picture of it and ends).
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace testsupport {

struct ProgramRun {
    bool Finished = false;
    QProcess::ExitStatus Status = QProcess::CrashExit;
    int ExitCode = -1;
    QString Errors; // what it wrote to standard error
};

// Starts a built program offscreen in workDir, on its own engine configuration.
void StartOffscreen(QProcess &process, const QString &program, const QString &workDir, const QStringList &arguments,
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment());

// Runs a built program offscreen with "--grab picture" and the further arguments, until it ends.
ProgramRun RunForPicture(const QString &program, const QString &workDir, const QString &picture,
                         QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                         const QStringList &moreArguments = {});

// The run ended of itself, normally and with exit code 0 (its standard error shown otherwise), and
// left a picture at least 600 pixels wide.
::testing::AssertionResult EndedWithPicture(const ProgramRun &run, const QString &picture);

// Copies a picture into the build folder's screenshots, replacing an older one.
bool KeepScreenshot(const QString &picture, const QString &name);

} // namespace testsupport
