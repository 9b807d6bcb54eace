#include "support/program_run.h"

#include <QDir>
#include <QFile>

#include "support/library_fixture.h"

namespace testsupport {

void StartOffscreen(QProcess &process, const QString &program, const QString &workDir, const QStringList &arguments,
                    QProcessEnvironment env)
{
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("FIREBIRD");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir);
    process.start(program, arguments);
}

ProgramRun RunForPicture(const QString &program, const QString &workDir, const QString &picture,
                         QProcessEnvironment env)
{
    QProcess process;
    StartOffscreen(process, program, workDir, {"--grab", picture}, env);
    ProgramRun run;
    run.Finished = process.waitForFinished(120000);
    if (!run.Finished) {
        process.kill();
        process.waitForFinished();
    }
    run.Status = process.exitStatus();
    run.ExitCode = process.exitCode();
    run.Errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

bool KeepScreenshot(const QString &picture, const QString &name)
{
    const QString dir = BinDir() + "/../screenshots/";
    QDir().mkpath(dir);
    QFile::remove(dir + name);
    return QFile::copy(picture, dir + name);
}

} // namespace testsupport
