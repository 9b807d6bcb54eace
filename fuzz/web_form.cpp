// What the web search server decodes of a request beyond its head: the query and a posted form
// (percent escapes, "+", UTF-8), the Cookie header, and who the client is from the peer and the
// forwarding headers of the trusted proxies. The input is the form, the Cookie header, the
// forwarding lines (peer, X-Forwarded-Proto, then one X-Forwarded-For value a line) and the
// proxies as an administrator writes them, split by lines "=====". No decoded field may keep a
// control character, and the client found is the peer or a well-formed address.
#include <QHostAddress>

#include "websearch/clientorigin.h"
#include "websearch/webform.h"
#include "fuzzsupport.h"

namespace {

bool HasControls(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzzsupport::Parts(data, size, 4);
    WebForm form;
    form.AddUrlEncoded(parts[0]);
    for (const auto &field : form.Fields())
        if (HasControls(field.first) || HasControls(field.second))
            abort();
    if (!form.IsEmpty())
        form.Value(form.Fields().first().first);
    ParseCookieHeader(parts[1]).value(QStringLiteral("QSID"));

    TrustedProxies proxies;
    for (const QByteArray &line : parts[3].split('\n'))
        proxies.Add(QString::fromUtf8(line));
    for (const char *fixed : {"127.0.0.1", "10.0.0.0/8", "::1", "fd00::/8"})
        proxies.Add(QString::fromLatin1(fixed));
    QList<QByteArray> lines = parts[2].split('\n');
    const QString peer = QString::fromLatin1(lines.value(0));
    const QString proto = QString::fromLatin1(lines.value(1));
    QStringList forwardedFor;
    for (const QByteArray &line : lines.mid(2, 16))
        forwardedFor << QString::fromLatin1(line);
    const ClientOrigin origin = proxies.Resolve(peer, forwardedFor, proto);
    if (origin.address != peer && QHostAddress(origin.address).isNull())
        abort();
    if (origin.scheme != QLatin1String("http") && origin.scheme != QLatin1String("https"))
        abort();
    return 0;
}
