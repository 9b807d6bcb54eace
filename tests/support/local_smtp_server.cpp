/*
 * Runs a Python SMTP server as a child process and lets a test steer it through pipes and files.
 * The constructor makes certificates where the mode needs them, starts the process and learns the
 * port from its first output line. Events and Messages read files in dir_, while WaitForHeldData
 * and ReleaseData talk over the child's standard output and input. Output read so far gathers in
 * output_, so a line that came before the wait is still found.
 */
#include "local_smtp_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace testsupport {

namespace {

// File names in the arguments are relative to folder. An openssl that cannot start, takes over 60
// s, crashes or exits with anything but 0 gives false alike.
bool RunOpenssl(const QStringList &arguments, const QString &folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("openssl", arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

namespace {

// The CA and the server's certificate, made once a test program: two new keys for every server
// only made each test wait.
TestCertificates MadeCertificates()
{
    // Declared before made, so the folder exists when the lambda runs; both last until the program
    // ends.
    static QTemporaryDir dir;
    // The lambda runs on the first call only, and a failure is kept too: later calls get the same
    // ok == false without another try.
    static const TestCertificates made = [] {
        TestCertificates c;
        const QString d = dir.path() + QLatin1Char('/');
        QFile ext(d + "server.ext");
        if (!dir.isValid() || !ext.open(QIODevice::WriteOnly))
            return c;
        // A client that connects by address checks it against the IP entry here.
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        // Closing flushes the text to disk before openssl reads it.
        ext.close();
        // P-256 keys: openssl makes one at once, where an RSA key can take it a good part of a second.
        const QStringList newKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        // With -x509 the CA signs itself; the server's request below lacks it and is signed by the
        // CA in the third run.
        const QStringList caRequest = QStringList{"req", "-x509"} + newKey
            + QStringList{"-days", "2", "-subj", "/CN=Test CA", "-keyout", "ca.key", "-out", "ca.pem"};
        const QStringList serverRequest = QStringList{"req"} + newKey
            + QStringList{"-subj", "/CN=127.0.0.1", "-keyout", "server.key", "-out", "server.csr"};
        // The order matters: signing reads the files of both earlier runs. The paths are filled in
        // even on failure, so callers have to look at ok.
        c.ok = RunOpenssl(caRequest, d) && RunOpenssl(serverRequest, d)
            && RunOpenssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                           "-days", "2", "-extfile", "server.ext", "-out", "server.pem"}, d);
        c.caFile = d + "ca.pem";
        c.certFile = d + "server.pem";
        c.keyFile = d + "server.key";
        return c;
    }();
    return made;
}

} // namespace

TestCertificates MakeTestCertificates(const QString &folder)
{
    const TestCertificates made = MadeCertificates();
    TestCertificates c;
    const QString d = QDir(folder).absolutePath() + "/";
    c.caFile = d + "ca.pem";
    c.certFile = d + "server.pem";
    c.keyFile = d + "server.key";
    // QFile::copy does not overwrite, so a folder that already holds one of these names gives ok
    // == false.
    c.ok = made.ok && QFile::copy(made.caFile, c.caFile) && QFile::copy(made.certFile, c.certFile) &&
           QFile::copy(made.keyFile, c.keyFile);
    return c;
}

LocalSmtpServer::LocalSmtpServer(const Options &options)
{
    QStringList arguments{QStringLiteral(VESTAREL_SOURCE_DIR "/tests/support/smtp_server.py"), "--dir", dir_.path(),
                          "--mode", options.mode, "--user", options.user, "--password", options.password};
    // For example, holdData {1, 3} becomes "--hold 1,3".
    if (!options.holdData.isEmpty()) {
        QStringList numbers;
        for (const int n : options.holdData)
            numbers << QString::number(n);
        arguments << "--hold" << numbers.join(',');
    }
    if (options.mode == "tls" || options.mode == "starttls") {
        QDir(dir_.path()).mkdir("certs");
        certs_ = MakeTestCertificates(dir_.path() + "/certs");
        if (!certs_.ok) {
            error_ = "openssl could not make the test certificates";
            return;
        }
        arguments << "--cert" << certs_.certFile << "--key" << certs_.keyFile;
    }
    // Kept apart so that error text cannot get between the READY and HELD lines on standard
    // output.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // Debian's interpreter: another python3 earlier on PATH may lack aiosmtpd.
    process_.start("/usr/bin/python3", arguments);
    if (!process_.waitForStarted(10000)) {
        error_ = "cannot start /usr/bin/python3";
        return;
    }
    QByteArray out;
    const QDeadlineTimer deadline(20000);
    // Ends at the first full line, after 20 s, or when the process has gone; the short waits let
    // each of these be noticed.
    while (!out.contains('\n') && !deadline.hasExpired() && process_.state() == QProcess::Running) {
        process_.waitForReadyRead(200);
        out += process_.readAllStandardOutput();
    }
    if (out.startsWith("READY ")) {
        // "READY 40123\n" has its line end at 11, so the 5 characters from 6 on give port 40123.
        // What follows may already hold a HELD line and is kept.
        const qsizetype end = out.indexOf('\n');
        port_ = out.mid(6, end - 6).trimmed().toInt();
        output_ = out.mid(end + 1);
    }
    // Also covers a number that cannot be read, as toInt then gives 0.
    if (port_ <= 0)
        error_ = "the SMTP test server did not start: " + QString::fromUtf8(out + process_.readAllStandardError());
}

LocalSmtpServer::~LocalSmtpServer()
{
    // Waits after the kill so that the process is gone before dir_ removes the folder it writes
    // to.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QStringList LocalSmtpServer::Events() const
{
    QFile f(dir_.path() + "/events.log");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QList<QByteArray> LocalSmtpServer::Messages() const
{
    QList<QByteArray> messages;
    // Stops at the first missing number: with msg-1 and msg-2 there and no msg-3, two messages are
    // returned.
    for (int n = 1;; ++n) {
        QFile f(dir_.path() + QString("/msg-%1.eml").arg(n));
        if (!f.open(QIODevice::ReadOnly))
            break;
        messages << f.readAll();
    }
    return messages;
}

bool LocalSmtpServer::WaitForHeldData(int n, int timeoutMs)
{
    // The closing line end keeps "HELD 1" from matching "HELD 12"; the test below also asks for
    // the start of a line.
    const QByteArray line = "HELD " + QByteArray::number(n) + "\n";
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
    QObject::connect(&process_, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    for (;;) {
        // Read and searched before the checks below, so a line that came earlier, or together with
        // the timeout or the process's end, still counts.
        output_ += process_.readAllStandardOutput();
        if (output_.startsWith(line) || output_.contains("\n" + line))
            return true;
        if (!deadline.isActive() || process_.state() != QProcess::Running)
            return false;
        loop.exec();
    }
}

void LocalSmtpServer::ReleaseData(int n)
{
    // Waits for the write because the caller may not return to an event loop that would send it.
    process_.write("RELEASE " + QByteArray::number(n) + "\n");
    process_.waitForBytesWritten(5000);
}

} // namespace testsupport
