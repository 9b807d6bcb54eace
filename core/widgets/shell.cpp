#include "core/widgets/shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/values/childprocess.h"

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
    // The desktop's opener started as every child of ours is, not with our blocked stop signals
    // (Qt's start of it would hand them on to the browser or viewer it starts).
    if (const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open")); !opener.isEmpty())
        return StartDetachedProcess(opener, {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    return QDesktopServices::openUrl(url);
}

bool ShellStartProgram(const QString &program)
{
    if (ProgramStarter())
        return ProgramStarter()(program);
    const QFileInfo info(program);
    return StartDetachedProcess(program, {}, info.absolutePath());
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
