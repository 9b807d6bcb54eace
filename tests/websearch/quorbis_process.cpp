/*
 * Runs one server process for a test and watches it from outside, through page requests and its
 * log. The constructor starts the process without waiting for it, so a test calls Answers before
 * it relies on the port. Standard error goes to a file, which Log reads afresh at each call.
 */
#include "quorbis_process.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include "http_client.h"

namespace websearchtest {

namespace {

QProcessEnvironment LoggedIn(const QString &user, const QString &password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no user given, an ISC_USER or ISC_PASSWORD the test inherited stays in force.
    if (!user.isEmpty()) {
        env.insert("ISC_USER", user);
        env.insert("ISC_PASSWORD", password);
    }
    return env;
}

} // namespace

QuorbisProcess::QuorbisProcess(const QString &programFolder, const QString &user, const QString &password)
    : QuorbisProcess(programFolder, LoggedIn(user, password))
{}

// port_ is declared before log_, so it is set when the log's name needs it; programFolder must end
// in a slash.
QuorbisProcess::QuorbisProcess(const QString &programFolder, const QProcessEnvironment &env)
    : port_(FreeLoopbackPort()), log_(programFolder + QStringLiteral("quorbis-%1.log").arg(port_))
{
    process_.setProcessEnvironment(env);
    process_.setStandardErrorFile(log_);
    process_.start(QuorbisPath(), {"--program-folder", programFolder, "--listen", "127.0.0.1", "--port",
                                   QString::number(port_), "--new-sessions-per-minute", "0"});
}

QuorbisProcess::~QuorbisProcess()
{
    process_.terminate();
    if (!process_.waitForFinished(30000))
        process_.kill();
}

bool QuorbisProcess::Answers(int seconds)
{
    // Answers(120) makes up to 12000 tries with 10 ms pauses; the requests' own time comes on top.
    for (int i = 0; i < seconds * 100; ++i) {
        Browser b(port_);
        if (b.Get("/").status == 200)
            return true;
        QThread::msleep(10);
    }
    return false;
}

int QuorbisProcess::LogMatches(const QString &pattern) const { return int(Log().count(QRegularExpression(pattern))); }

bool QuorbisProcess::WaitForLog(const QString &pattern, int count)
{
    for (int i = 0; i < 12000 && LogMatches(pattern) < count; ++i)
        QThread::msleep(10);
    // Counted again, so that a match written during the last pause is not missed.
    return LogMatches(pattern) >= count;
}

QString QuorbisProcess::Log() const
{
    QFile f(log_);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace websearchtest
