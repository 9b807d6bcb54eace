#include "core/db/gbak.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <utility>

#include "core/files/credentials.h"
#include "core/db/fbenv.h"
#include "core/db/sharedreads.h"
#include "core/db/statementcache.h"
#include "core/values/childprocess.h"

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

int RunGbak(const QString &gbak, const QStringList &args, const QString &workDir, QString *output)
{
    if (gbak.isEmpty()) {
        if (output)
            *output = QStringLiteral("gbak not found");
        return -1;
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
    StartsWithDefaultSignals(process);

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
    if (!failedToStart && process.state() != QProcess::NotRunning)
        loop.exec();
    text += process.readAll();
    passLines();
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
