#include "core/db/gbak.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <utility>

#include "core/files/credentials.h"
#include "core/db/connectionfault.h"
#include "core/db/fbenv.h"
#include "core/db/serverwatch.h"
#include "core/db/sharedreads.h"
#include "core/db/statementcache.h"
#include "core/values/childprocess.h"
#include "core/values/stopsignals.h"

QString FindGbak(const QString &appDir)
{
    const QFileInfo own(appDir + QStringLiteral("gbak"));
    if (!appDir.isEmpty() && own.isFile() && own.isExecutable())
        return own.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("gbak"));
}

namespace {
GbakLineHandler &LineHandler()
{
    static GbakLineHandler handler;
    return handler;
}
} // namespace

GbakLineHandler SetGbakLineHandler(GbakLineHandler handler) { return std::exchange(LineHandler(), std::move(handler)); }

int RunGbak(const QString &gbak, const QStringList &args, const QString &workDir, QString *output, GbakOnStop onStop)
{
    const auto pastStop = [onStop] {
        const auto by = StopSignals::WorkMustEndBy();
        return onStop == GbakOnStop::End && by && std::chrono::steady_clock::now() >= *by;
    };
    const QString stopped = QStringLiteral("gbak was not let finish: the program was stopped (a stop signal).");
    if (gbak.isEmpty()) {
        if (output)
            *output = QStringLiteral("gbak not found");
        return -1;
    }
    if (pastStop()) {
        if (output)
            *output = stopped;
        return kGbakStopped;
    }
    // gbak attaches on its own: a restore must not meet tables held by this process's reads.
    EndSharedReads();
    ReleaseCachedStatements();
    QProcess process;
    process.setProgram(gbak);
    process.setArguments(args);
    if (!workDir.isEmpty() && QFileInfo(workDir).isDir())
        process.setWorkingDirectory(workDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const DbCredentials credentials = GetDbCredentials();
    env.insert(QStringLiteral("ISC_USER"), credentials.User);
    env.insert(QStringLiteral("ISC_PASSWORD"), credentials.Password);
    // gbak opens the same files as this process: it must see the same locks, and its death must not
    // hold them.
    fbenv::ShareEngineEnvironment(env);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    StartsWithDefaultSignals(process, fbenv::EngineDescriptor());

    QEventLoop loop;
    bool failedToStart = false;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            failedToStart = true;
            loop.quit();
        }
    });
    // Read as it comes so that the pipe never fills.
    QByteArray text;
    qsizetype reported = 0; // text before this offset has gone to the line handler
    const auto passLines = [&] {
        for (qsizetype end = text.indexOf('\n', reported); end >= 0; end = text.indexOf('\n', reported)) {
            const QString line = QString::fromLocal8Bit(text.mid(reported, end - reported)).trimmed();
            reported = end + 1;
            if (!line.isEmpty() && LineHandler())
                LineHandler()(line);
        }
    };
    QObject::connect(&process, &QProcess::readyRead, &process, [&] {
        text += process.readAll();
        passLines();
    });
    process.start();
    // A forced end of the program takes a backup's gbak with it, rather than leave it writing on.
    const StopSignals::Leftover child = onStop == GbakOnStop::End
                                            ? StopSignals::Leftover::Child(pid_t(process.processId()))
                                            : StopSignals::Leftover();
    // The loop wakes now and then to see whether a stop signal has ended the time for a backup.
    QTimer look;
    look.setInterval(100);
    QObject::connect(&look, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start();
    bool cut = false;
    // gbak waits on a server without a time limit as the programs' own calls do: while it says
    // nothing, its server is asked as the server watch asks (serverwatch.h), and a server that
    // does not answer ends the run with words.
    QString server;
    for (const QString &arg : args)
        if (!arg.startsWith(QLatin1Char('-')) && !ServerOfLocation(arg).isEmpty())
            server = arg;
    QElapsedTimer quiet;
    quiet.start();
    qsizetype heard = 0;
    bool unanswered = false;
    while (!failedToStart && process.state() != QProcess::NotRunning) {
        if (pastStop()) {
            process.kill();
            process.waitForFinished(-1);
            cut = true;
            break;
        }
        const serverwatch::Timing timing = serverwatch::CurrentTiming();
        if (text.size() != heard) {
            heard = text.size();
            quiet.restart();
        } else if (!server.isEmpty() && quiet.elapsed() >= timing.waitMs) {
            if (!serverwatch::ServerAnswers(server, timing.answerMs)) {
                process.kill();
                process.waitForFinished(-1);
                unanswered = true;
                break;
            }
            quiet.restart();
        }
        // Once the application has been told to quit, no event loop runs until the main one
        // returns: gbak is then waited for here, a little at a time.
        if (loop.exec() < 0)
            process.waitForFinished(100);
    }
    text += process.readAll();
    passLines();
    if (unanswered) {
        if (output)
            *output = QString::fromLocal8Bit(text).trimmed() + QStringLiteral("\nERROR: ") + UnreachableText(server);
        return -1;
    }
    if (cut) {
        if (output)
            *output = QString::fromLocal8Bit(text).trimmed() + QLatin1Char('\n') + stopped;
        return kGbakStopped;
    }
    if (failedToStart || process.exitStatus() != QProcess::NormalExit) {
        if (output)
            *output = process.errorString();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(text).trimmed();
    return process.exitCode();
}

QString GbakErrorLine(const QString &output)
{
    QString first;
    for (const QString &raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.contains(QLatin1String("ERROR:")))
            return line;
        if (first.isEmpty())
            first = line;
    }
    return first;
}
