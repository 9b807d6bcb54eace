/*
 * Runs a private X server and a second copy of the test program on it, and carries input one way
 * and state lines the other. The server has to be up first, because the display name read from its
 * output goes into the environment of xdotool and of the child. Mouse and keys then reach the
 * child through the X server, and the child answers with marked lines on its standard output. What
 * was read but not yet used stays in a buffer between calls.
 */
#include "support/x_display.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <cstdio>

namespace testsupport {

XDisplay::~XDisplay()
{
    // Asked to end first, so that the X server can remove its own lock and socket; it is killed
    // only after ten seconds.
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(10000))
            server_.kill();
        // Returns at once when the server has already ended; after a kill it collects the process
        // before QProcess is destroyed.
        server_.waitForFinished(10000);
    }
}

bool XDisplay::Start(int width, int height)
{
    // -displayfd: the server takes the first free display number and writes it, once it listens.
    server_.setProgram(QStringLiteral("Xvfb"));
    // Descriptor 1 is the server's standard output, which Start reads below. The default size
    // gives "1024x768x24". With -noreset the server keeps its state when its last client leaves,
    // as each xdotool run does.
    server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    server_.start();
    if (!server_.waitForStarted(10000)) {
        error_ = QStringLiteral("Xvfb did not start (is the package xvfb installed?): ") + server_.errorString();
        return false;
    }
    QByteArray out;
    const QDeadlineTimer deadline(30000);
    // The newline marks the number as complete; without it, the first part of a number could be
    // taken for the whole.
    while (!out.contains('\n')) {
        if (server_.state() == QProcess::NotRunning || deadline.hasExpired()) {
            error_ = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(server_.readAllStandardError());
            return false;
        }
        // Waits at most a second at a time, so that an ended server is noticed long before the
        // deadline.
        server_.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
        out += server_.readAllStandardOutput();
    }
    // Output "99\n" becomes ":99".
    name_ = QLatin1Char(':') + QString::fromLatin1(out.left(out.indexOf('\n')).trimmed());
    return true;
}

bool XDisplay::Input(const QStringList &arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForStarted(10000)) {
        error_ = QStringLiteral("xdotool did not start (is the package xdotool installed?)");
        return false;
    }
    tool.waitForFinished(30000);
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        error_ = QStringLiteral("xdotool ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(tool.readAllStandardError());
        return false;
    }
    return true;
}

// The name is copied here, so the display must have been started before the child object is made.
XChild::XChild(const XDisplay &display, const QString &gtestName) : display_(display.Name()), test_(gtestName) {}

XChild::~XChild()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

bool XChild::Start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process_.setProcessEnvironment(env);
    // The same executable runs again. The test is disabled, so ordinary runs pass over it and only
    // this flag with the filter runs it.
    process_.setProgram(QCoreApplication::applicationFilePath());
    process_.setArguments(
        {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test_});
    process_.start();
    return process_.waitForStarted(10000);
}

// Lines that come before the wanted one are used up and remain only in the transcript, so states
// must be awaited in the order the child writes them.
QStringList XChild::WaitForLine(const QString &word, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pending_ += process_.readAllStandardOutput();
        qsizetype end;
        // Only whole lines are taken; a part without its newline stays in pending_ for the next
        // read or the next call.
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
            pending_.remove(0, end + 1);
            transcript_ += line + QLatin1Char('\n');
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // "@ ready 140 112" awaited with "ready" gives "ready", "140", "112".
            if (!words.isEmpty() && words.first() == QLatin1String("@") && words.value(1) == word)
                return words.mid(1);
        }
        // Checked after the lines read so far, so a line written just before the child ended is
        // still found.
        if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) {
            transcript_ += QString::fromLocal8Bit(process_.readAllStandardError());
            return {};
        }
        process_.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
    }
}

void XChild::Tell(const QString &line)
{
    // "@ " marks the child's own lines among the test framework's.
    std::printf("@ %s\n", line.toUtf8().constData());
    // Standard output to a pipe is buffered in blocks; unflushed, the line would stay in the child
    // while the parent waits.
    std::fflush(stdout);
}

} // namespace testsupport
