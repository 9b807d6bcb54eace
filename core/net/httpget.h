#pragma once
// A plain HTTP GET for the programs' small downloads (cover images), through libcurl: redirects
// followed, cookies kept for the request, the system's proxy used with basic authentication,
// and a bound on the time it may take.
#include <QByteArray>
#include <QString>

struct HttpProxy {
    QString host;
    int port = 0;
    QString user;
    QString password;
    bool IsSet() const { return !host.isEmpty(); }
};

// The proxy the system names for an address (http_proxy, https_proxy and no_proxy on Linux);
// none for loopback addresses.
HttpProxy SystemHttpProxy(const QString &url);

struct HttpGetResult {
    bool ok = false;     // a 2xx answer arrived in time
    long status = 0;
    QByteArray body;
    QString error;
};

HttpGetResult HttpGet(const QString &url, int timeoutSeconds = 30);
