/*
 * Turns a plain request address into a signed one. The missing parameters are added and separators
 * escaped first, then the address is split, its parameters are sorted, and the signature is
 * computed over exactly the text that is sent. Any change to the query after that step would
 * invalidate the signature.
 */
#include "items/model/awssign.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <algorithm>

#include "core/values/clock.h"
#include "core/values/cp1252.h"
#include "items/model/lookupsettings.h"

namespace {

// "2024-03-05T14%3A07%3A09Z": the colons already escaped.
QByteArray Timestamp()
{
    return Clock::Now().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH'%3A'mm'%3A'ss'Z'")).toLatin1();
}

} // namespace

QByteArray SignAwsUrl(const QByteArray &url, const QByteArray &accessKeyId, const QByteArray &secretKey)
{
    QByteArray text = url;
    // An address that already names a key keeps it, so the parameter is not sent twice.
    if (!text.contains("&AWSAccessKeyId="))
        text += "&AWSAccessKeyId=" + accessKeyId;
    text += "&Timestamp=" + Timestamp() + "&SignatureMethod=HmacSHA256&Version=2009-01-01";
    // Escaping must come before sorting and hashing, as both work on the escaped bytes.
    text.replace(",", "%2C");
    text.replace(";", "%3B");

    const QByteArray scheme = "http://";
    if (!text.startsWith(scheme))
        return {};
    const qsizetype slash = text.indexOf('/', scheme.size());
    if (slash < 0)
        return {};
    const qsizetype question = text.indexOf('?', slash);
    if (question < 0)
        return {};
    const QByteArray host = text.mid(scheme.size(), slash - scheme.size());
    const QByteArray path = text.mid(slash, question - slash);

    // Parameters are whole "name=value" texts; "&&" gives an empty one, a trailing "&" none.
    QList<QByteArray> params = text.mid(question + 1).split('&');
    if (!params.isEmpty() && params.last().isEmpty())
        params.removeLast();
    // Ordinal order of the whole texts (QByteArray compares bytes), equal ones in their order.
    std::stable_sort(params.begin(), params.end());
    const QByteArray query = params.join('&');

    const QByteArray toSign = "GET\n" + host + "\n" + path + "\n" + query;
    QByteArray signature = QMessageAuthenticationCode::hash(toSign, secretKey, QCryptographicHash::Sha256).toBase64();
    // Base64 can contain "+" and "=", which have a meaning of their own in a query.
    signature.replace("+", "%2B");
    signature.replace("=", "%3D");
    return scheme + host + path + "?" + query + "&Signature=" + signature;
}

QString SignAwsUrl(const QString &url, const LookupSettings &settings)
{
    return FromCp1252(SignAwsUrl(ToCp1252(url), ToCp1252(settings.AccessKeyId), ToCp1252(settings.SecretKey)));
}
