/*
 * Starts a child process, waits for it in one of two ways depending on the calling thread, and
 * gathers exit code and output into a CommandResult. A program that does not start gives the
 * defaults, Started false and ExitCode -1.
 */
#include "monitor/service/commandrunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include "core/values/childprocess.h"

CommandResult RunCommand(const QString &program, const QStringList &arguments, int timeoutMs)
{
    CommandResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A program that reads its input meets end of file at once instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    StartsWithDefaultSignals(process);
    process.start();
    if (!process.waitForStarted(timeoutMs))
        return result;
    result.Started = true;

    const bool onApplicationThread =
        QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    bool finished = false;
    if (onApplicationThread) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        limit.start(timeoutMs);
        // If the program has already ended, no later finished signal would quit the loop and it
        // would run to the limit.
        if (process.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        finished = process.state() == QProcess::NotRunning;
    } else {
        finished = process.waitForFinished(timeoutMs);
    }
    if (!finished) {
        result.TimedOut = true;
        process.kill();
        process.waitForFinished(2000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.ExitCode = process.exitCode();
    }
    result.Output = process.readAllStandardOutput();
    result.Errors = process.readAllStandardError();
    return result;
}
