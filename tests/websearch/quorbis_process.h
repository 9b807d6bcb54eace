#pragma once
// One `quorbis` process of a test on a program folder, on a free loopback port, its log in the
// folder; asked to end (SIGTERM, then killed) when the object goes.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace websearchtest {

class QuorbisProcess {
public:
    // Logged in with the installation's database credential, or as the given database user.
    explicit QuorbisProcess(const QString &programFolder, const QString &user = {}, const QString &password = {});
    // Started with env as its environment.
    QuorbisProcess(const QString &programFolder, const QProcessEnvironment &env);
    ~QuorbisProcess();
    int Port() const { return port_; }
    // Answers a page within the seconds.
    bool Answers(int seconds);
    // Lines of its log that match the pattern.
    int LogMatches(const QString &pattern) const;
    // Waits (bounded) until its log holds this many lines that match the pattern.
    bool WaitForLog(const QString &pattern, int count);
    QString Log() const;

private:
    int port_;
    QString log_;
    QProcess process_;
};

} // namespace websearchtest
