/*
 * Fetches one address over HTTP or HTTPS and returns status, body and error text in one result.
 * HttpGet blocks its caller until the transfer ends, while AppendBody gathers the body piece by
 * piece. The system's proxy is looked up once per call, for the address given, and stays in force
 * through redirects.
 */
#include "core/httpget.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QUrl>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

// libcurl's global setup serves the whole process; call_once makes threads that arrive together
// wait until it is done.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t AppendBody(char *data, size_t size, size_t count, void *userp)
{
    static_cast<QByteArray *>(userp)->append(data, qsizetype(size * count));
    // Any other count would make libcurl abort the transfer.
    return size * count;
}

bool IsLoopbackHost(const QString &host)
{
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

HttpProxy SystemHttpProxy(const QString &url)
{
    const QUrl u(url);
    if (IsLoopbackHost(u.host()))
        return {};
    // The first HTTP proxy in the list wins; entries of other kinds are passed over.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(u));
    for (const QNetworkProxy &p : proxies) {
        if (p.type() == QNetworkProxy::HttpProxy || p.type() == QNetworkProxy::HttpCachingProxy)
            return {p.hostName(), p.port(), p.user(), p.password()};
    }
    return {};
}

HttpGetResult HttpGet(const QString &url, int timeoutSeconds)
{
    InitCurlOnce();
    HttpGetResult result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.error = "cannot start the HTTP client";
        return result;
    }
    CURL *c = curl.get();
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read or written
    // Keeps libcurl from using signals for its timeouts, which would not suit a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A timeout of 60 allows 15 seconds to connect and 60 in all; 5 sets both to 5.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(qMin(timeoutSeconds, 15)));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/5.0 (compatible)");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &result.body);

    // The proxy is always set explicitly, so that libcurl's own reading of the environment
    // cannot disagree with the system setting.
    const HttpProxy proxy = SystemHttpProxy(url);
    const QByteArray proxyHost = proxy.host.toUtf8();
    const QByteArray proxyUser = proxy.user.toUtf8();
    const QByteArray proxyPassword = proxy.password.toUtf8();
    if (proxy.IsSet()) {
        curl_easy_setopt(c, CURLOPT_PROXY, proxyHost.constData());
        curl_easy_setopt(c, CURLOPT_PROXYPORT, long(proxy.port));
        curl_easy_setopt(c, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        if (!proxy.user.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
            curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        }
    } else {
        // An empty name turns proxies off; an unset option would let environment variables choose
        // one.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }

    const CURLcode code = curl_easy_perform(c);
    // Asked before the error check, so a transfer that breaks off after the headers still reports
    // its status.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    if (code != CURLE_OK) {
        result.error = QString::fromUtf8(curl_easy_strerror(code));
        // A body cut short is not handed out.
        result.body.clear();
        return result;
    }
    // A 404 keeps its body, but ok is false and the error reads "HTTP 404".
    result.ok = result.status >= 200 && result.status < 300;
    if (!result.ok)
        result.error = QString("HTTP %1").arg(result.status);
    return result;
}
