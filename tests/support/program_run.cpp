/*
 * Starts built programs offscreen, judges how they ended and helps tests with their files.
 * RunForPicture starts a program through StartOffscreen, waits for it and gathers the outcome in a
 * ProgramRun, which EndedWithPicture turns into a test result; StartedAs joins the two for a given
 * user. The remaining functions stand alone: they link or copy files, keep pictures, look for open
 * files and wait for a condition.
 */
#include "support/program_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <unistd.h>

#include "support/kept_attachments.h"
#include "support/library_fixture.h"

namespace testsupport {

void StartOffscreen(QProcess &process, const QString &program, const QString &workDir, const QStringList &arguments,
                    QProcessEnvironment env, const LinuxUser *user)
{
    ReleaseKeptAttachments(); // the program may take its database folder's own lock folder
    // A FIREBIRD the environment holds (the test program's own among them) is left there, as a
    // user's shell may hold one: the programs run their engine on their own configuration.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (user)
        RunAs(process, *user);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir);
    process.start(program, arguments);
}

ProgramRun RunForPicture(const QString &program, const QString &workDir, const QString &picture,
                         QProcessEnvironment env, const QStringList &moreArguments, const LinuxUser *user)
{
    QProcess process;
    StartOffscreen(process, program, workDir, QStringList{"--grab", picture} + moreArguments, env, user);
    ProgramRun run;
    // A failed start returns here with only StartError set; the other fields keep their defaults.
    run.Started = process.waitForStarted();
    if (!run.Started) {
        run.StartError = process.errorString();
        return run;
    }
    run.Finished = process.waitForFinished(120000);
    if (!run.Finished) {
        // Killed and waited for, so that the status and error output below are final. Finished
        // stays false, which tells a run stopped after 120 s from one that crashed by itself.
        process.kill();
        process.waitForFinished();
    }
    run.Status = process.exitStatus();
    run.ExitCode = process.exitCode();
    run.Errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

::testing::AssertionResult EndedWithPicture(const ProgramRun &run, const QString &picture)
{
    // Checked from the earliest failure on, so the message names the cause: a program that never
    // started would also have left no picture.
    if (!run.Started)
        return ::testing::AssertionFailure() << "the program could not be started: " << run.StartError.toStdString();
    if (!run.Finished)
        return ::testing::AssertionFailure() << "the program did not end";
    if (run.Status != QProcess::NormalExit || run.ExitCode != 0)
        return ::testing::AssertionFailure() << "the program ended with status " << run.Status << " and exit code "
                                             << run.ExitCode << ": " << run.Errors.toStdString();
    const QImage image(picture);
    // Null for a missing file as well as for one that is not a readable picture.
    if (image.isNull())
        return ::testing::AssertionFailure() << "no picture in " << picture.toStdString();
    if (image.width() < 600)
        return ::testing::AssertionFailure() << "the picture is " << image.width() << " pixels wide";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult StartedAs(const LinuxUser &user, const QString &home, const QString &folder,
                                     const QString &program)
{
    // home has to end with a slash, as the name is simply appended.
    const QString picture = home + "start.png";
    const ProgramRun run = RunForPicture(program.isEmpty() ? BinDir() + "/vestarel" : program, home, picture,
                                         UserSession(home), {"--program-folder", folder}, &user);
    return EndedWithPicture(run, picture);
}

bool LinkOrCopy(const QString &from, const QString &to)
{
    // A hard link fails across file systems, for example; the copy then takes over. Neither
    // replaces an existing file at to.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(from));
}

bool KeepScreenshot(const QString &picture, const QString &name)
{
    const QString dir = BinDir() + "/../screenshots/";
    QDir().mkpath(dir);
    // Removed first because QFile::copy refuses to overwrite.
    QFile::remove(dir + name);
    return QFile::copy(picture, dir + name);
}

bool HasFileOpen(qint64 pid, const QString &file)
{
    // A file this process cannot see (in another process's mount namespace) by the path given.
    const QFileInfo info(file);
    // The links in /proc name the resolved path, so a path through a symbolic link has to be
    // resolved before comparing.
    const QString wanted = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    // System entries too: a filter of plain entries alone never lists the links.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // When the folder cannot be read the list is empty and the answer is false.
    for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (!wanted.isEmpty() && fd.symLinkTarget() == wanted)
            return true;
    return false;
}

bool UntilReadyOrEnded(QProcess &process, const std::function<bool()> &ready, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    // ready() is asked before the other checks, so it is asked at least once and counts even when
    // the process has already ended.
    while (!ready()) {
        if (process.state() == QProcess::NotRunning || waited.hasExpired(timeoutMs))
            return false;
        // Serves as the pause between two questions, and returns early when the process ends.
        process.waitForFinished(20);
    }
    return true;
}

} // namespace testsupport
