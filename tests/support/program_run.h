#pragma once
// Runs a built program offscreen with "--grab FILE": it shows its main window, saves a picture
// of it and ends. The program uses its own engine configuration, as on a user's machine.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace testsupport {

struct ProgramRun {
    bool Finished = false;
    QProcess::ExitStatus Status = QProcess::CrashExit;
    int ExitCode = -1;
    QString Errors; // what it wrote to standard error
};

ProgramRun RunForPicture(const QString &program, const QString &workDir, const QString &picture,
                         QProcessEnvironment env = QProcessEnvironment::systemEnvironment());

// Copies a picture into the build folder's screenshots, replacing an older one.
bool KeepScreenshot(const QString &picture, const QString &name);

} // namespace testsupport
