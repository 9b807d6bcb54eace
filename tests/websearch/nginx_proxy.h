#pragma once
// A TLS reverse proxy in front of a loopback server, as a site served over https runs it: Debian's
// nginx started by the test in the foreground with its own configuration, pid and temporary files
// in a temporary folder, a self-signed certificate for 127.0.0.1 made with openssl, listening on
// a free loopback port (never port 80), and passing the client's address and scheme on in
// X-Forwarded-For and X-Forwarded-Proto. Stopped by its process when the object goes. In front of
// several servers it passes requests on through an upstream with the balancing directive given
// and connections kept alive, as README's "Web search behind HTTPS" sets it up.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <vector>

namespace websearchtest {

class NginxProxy {
public:
    static QString Program() { return QStringLiteral("/usr/sbin/nginx"); }
    static bool Available();

    explicit NginxProxy(int backendPort);
    // balance: the upstream's directive ("hash $binary_remote_addr consistent;", "least_conn;").
    NginxProxy(const std::vector<int> &backendPorts, const QString &balance);
    ~NginxProxy();
    NginxProxy(const NginxProxy &) = delete;
    NginxProxy &operator=(const NginxProxy &) = delete;

    // Whether it answers on its port; why not, otherwise.
    bool Started() const { return started_; }
    QString Problem() const { return problem_; }
    int Port() const { return port_; }
    QString BaseUrl() const { return QStringLiteral("https://127.0.0.1:%1/").arg(port_); }
    // The certificate of the CA that signed the proxy's, for the client to trust.
    QString Certificate() const { return dir_.path() + QStringLiteral("/ca.pem"); }

private:
    QTemporaryDir dir_;
    QProcess nginx_;
    int port_ = 0;
    bool started_ = false;
    QString problem_;
};

// A client on the loopback range that binds its own source address (127.0.0.x) before
// connecting, trusts one certificate and keeps its cookies, like one phone's browser.
class LoopbackClient {
public:
    LoopbackClient(const QString &sourceAddress, const QString &caFile = {});
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient &) = delete;
    LoopbackClient &operator=(const LoopbackClient &) = delete;

    struct Answer {
        long status = 0; // 0: no answer
        QString body;
        QString setCookie;
    };
    // GET, or POST with a url-encoded body when body is not null; extraHeaders "Name: value".
    Answer Request(const QString &url, const QByteArray &body = {}, const QStringList &extraHeaders = {});

private:
    void *curl_;
    QByteArray source_, ca_;
};

} // namespace websearchtest
