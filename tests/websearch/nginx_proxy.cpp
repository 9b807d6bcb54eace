/*
 * Runs nginx as a child process in front of loopback servers and supplies a curl client to talk to
 * it. The NginxProxy constructor works in a fixed order: certificates, port, configuration file,
 * process, then waiting until the port accepts connections; the first step that fails leaves a
 * text in problem_ and started_ false. LoopbackClient keeps one curl handle for its whole life, so
 * cookies from one Request go out with the next, while buffers and extra headers are set anew for
 * each call.
 */
#include "nginx_proxy.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <curl/curl.h>

#include "http_client.h"
#include "support/local_smtp_server.h"
#include "support/program_run.h"

namespace websearchtest {

namespace {

// Tests only that the port accepts a TCP connection within 200 ms; no TLS handshake takes place.
bool Answers(int port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    return s.waitForConnected(200);
}

// Write callback for both body and headers. curl treats any return value other than the number of
// bytes given as an error and aborts the transfer.
size_t Collect(char *data, size_t size, size_t count, void *to)
{
    static_cast<QByteArray *>(to)->append(data, qsizetype(size * count));
    return size * count;
}

} // namespace

bool NginxProxy::Available() { return QFileInfo(Program()).isExecutable(); }

NginxProxy::NginxProxy(int backendPort) : NginxProxy(std::vector<int>{backendPort}, {}) {}

// backendPorts must hold at least one port, because front() is read even when an upstream is used.
// balance has an effect only with two or more.
NginxProxy::NginxProxy(const std::vector<int> &backendPorts, const QString &balance)
{
    const QString dir = dir_.path();
    // The test CA's certificate for 127.0.0.1, which the clients trust through Certificate().
    if (!testsupport::MakeTestCertificates(dir).ok) {
        problem_ = QStringLiteral("openssl could not make the test certificates");
        return;
    }
    port_ = FreeLoopbackPort();
    // One server is passed to as it stands; several through an upstream that keeps connections
    // alive for less time than the servers do, so that it never sends on one they have closed.
    QString upstream, target = QStringLiteral("http://127.0.0.1:%1").arg(backendPorts.front()), keepAlive;
    if (backendPorts.size() > 1) {
        upstream = QStringLiteral("  upstream web {\n    %1\n").arg(balance);
        for (const int p : backendPorts)
            upstream += QStringLiteral("    server 127.0.0.1:%1;\n").arg(p);
        upstream += QStringLiteral("    keepalive 8;\n    keepalive_timeout 4s;\n  }\n");
        target = QStringLiteral("http://web");
        // nginx reuses upstream connections only over HTTP/1.1 with the Connection header cleared;
        // otherwise the keepalive lines above would do nothing.
        keepAlive = QStringLiteral("      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n");
    }
    // With daemon off and no master process, nginx_ is the serving process itself, so ending it
    // ends the proxy. The temporary paths lie in the test's folder because the default ones may
    // not be writable for an ordinary user. With one backend %3 and %5 are empty and %4 is the
    // server's own address.
    const QString conf = QStringLiteral(R"(daemon off;
master_process off;
pid %1/nginx.pid;
error_log %1/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path %1/body;
  proxy_temp_path %1/proxy;
  fastcgi_temp_path %1/fastcgi;
  uwsgi_temp_path %1/uwsgi;
  scgi_temp_path %1/scgi;
%3  server {
    listen 127.0.0.1:%2 ssl;
    ssl_certificate %1/server.pem;
    ssl_certificate_key %1/server.key;
    location / {
      proxy_pass %4;
%5      proxy_set_header Host $host;
      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
      proxy_set_header X-Forwarded-Proto $scheme;
    }
  }
}
)")
                             .arg(dir)
                             .arg(port_)
                             .arg(upstream, target, keepAlive);
    QFile file(dir + "/nginx.conf");
    if (!file.open(QIODevice::WriteOnly) || file.write(conf.toUtf8()) < 0) {
        problem_ = QStringLiteral("cannot write nginx.conf");
        return;
    }
    file.close();
    nginx_.setProcessChannelMode(QProcess::MergedChannels);
    // -e names the error log for the time before the configuration is read, so that early errors
    // also land in the file shown in problem_.
    nginx_.start(Program(), {"-p", dir + "/", "-c", dir + "/nginx.conf", "-e", dir + "/error.log"});
    started_ = testsupport::UntilReadyOrEnded(nginx_, [this] { return Answers(port_); }, 60000);
    if (!started_) {
        QFile log(dir + "/error.log");
        log.open(QIODevice::ReadOnly);
        problem_ = QStringLiteral("nginx did not start: ") + QString::fromLocal8Bit(nginx_.readAll() + log.readAll());
    }
}

// Asks nginx to end, gives it 5 seconds, then kills it. The process is waited for here, before
// dir_ removes the folder it works in.
NginxProxy::~NginxProxy()
{
    if (nginx_.state() == QProcess::NotRunning)
        return;
    nginx_.terminate();
    if (!nginx_.waitForFinished(5000)) {
        nginx_.kill();
        nginx_.waitForFinished(5000);
    }
}

LoopbackClient::LoopbackClient(const QString &sourceAddress, const QString &caFile)
    : curl_(curl_easy_init()), source_(sourceAddress.toLatin1()), ca_(QFile::encodeName(caFile))
{
    CURL *c = static_cast<CURL *>(curl_);
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory
    curl_easy_setopt(c, CURLOPT_INTERFACE, source_.constData());
    // Keeps a proxy named in the environment from being used for loopback addresses.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    if (!ca_.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca_.constData());
}

LoopbackClient::~LoopbackClient() { curl_easy_cleanup(static_cast<CURL *>(curl_)); }

LoopbackClient::Answer LoopbackClient::Request(const QString &url, const QByteArray &body, const QStringList &extraHeaders)
{
    CURL *c = static_cast<CURL *>(curl_);
    const QByteArray address = url.toUtf8();
    QByteArray received, head;
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Collect);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &head);
    // Null and empty differ: the default argument is null and gives a GET, while QByteArray("")
    // gives a POST without content.
    if (body.isNull()) {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        // The size has to be set before COPYPOSTFIELDS, which copies that many bytes; without it
        // curl would stop at the first NUL.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
        curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.constData());
    }
    curl_slist *headers = nullptr;
    for (const QString &h : extraHeaders)
        headers = curl_slist_append(headers, h.toLatin1().constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    Answer answer;
    if (curl_easy_perform(c) == CURLE_OK)
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    // curl keeps only the pointer to the list, so the handle, which lives on, must let go of it
    // before it is freed.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    answer.body = QString::fromUtf8(received);
    // If several cookies are set, the last line wins. The 11 is the length of "set-cookie:".
    for (const QByteArray &line : head.split('\n'))
        if (line.toLower().startsWith("set-cookie:"))
            answer.setCookie = QString::fromLatin1(line.mid(11).trimmed());
    return answer;
}

} // namespace websearchtest
