#include "core/widgets/shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace {
UrlOpenFunction &UrlOpener()
{
    static UrlOpenFunction f;
    return f;
}
ProgramStartFunction &ProgramStarter()
{
    static ProgramStartFunction f;
    return f;
}
} // namespace

bool ShellOpenUrl(const QUrl &url)
{
    if (UrlOpener())
        return UrlOpener()(url);
    return QDesktopServices::openUrl(url);
}

bool ShellStartProgram(const QString &program)
{
    if (ProgramStarter())
        return ProgramStarter()(program);
    const QFileInfo info(program);
    return QProcess::startDetached(program, {}, info.absolutePath());
}

UrlOpenFunction SetUrlOpenFunction(UrlOpenFunction f)
{
    std::swap(UrlOpener(), f);
    return f;
}

ProgramStartFunction SetProgramStartFunction(ProgramStartFunction f)
{
    std::swap(ProgramStarter(), f);
    return f;
}
