#pragma once
// The local SMTP server of the e-mail tests (tests/support/smtp_server.py on Debian's aiosmtpd),
// started on 127.0.0.1 on a free port and stopped with the object. It records what it received
// into its own folder. A server that cannot start fails the test that asked for it.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A test CA and a certificate for 127.0.0.1 signed by it, put in a folder (made with openssl once a
// test program).
struct TestCertificates {
    QString caFile, certFile, keyFile;
    bool ok = false;
};
TestCertificates MakeTestCertificates(const QString &folder);

class LocalSmtpServer {
public:
    struct Options {
        QString mode = "plain"; // plain, tls, starttls, authnotls, silent
        QString user{}, password{}; // the one login it accepts
        // The DATA of these messages (numbered from 1 as their DATA arrives) waits until
        // ReleaseData: a test acts while exactly that message is in transfer.
        QList<int> holdData{};
    };
    explicit LocalSmtpServer(const Options &options);
    LocalSmtpServer() : LocalSmtpServer(Options{}) {}
    ~LocalSmtpServer();

    bool Started() const { return port_ > 0; }
    QString StartError() const { return error_; }
    int Port() const { return port_; }
    QString CaFile() const { return certs_.caFile; }

    QStringList Events() const;                     // the lines of events.log
    QList<QByteArray> Messages() const;             // accepted messages, in order
    // Runs the event loop until the DATA of message n is held (false if it is not within the bound).
    bool WaitForHeldData(int n, int timeoutMs = 30000);
    // Lets the held message n go on (or keeps it from waiting if its DATA has not come yet).
    void ReleaseData(int n);

private:
    QTemporaryDir dir_;
    QProcess process_;
    TestCertificates certs_;
    int port_ = 0;
    QString error_;
    QByteArray output_; // what the server printed after "READY"
};

} // namespace testsupport
