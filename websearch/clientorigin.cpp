#include "websearch/clientorigin.h"

namespace {

// An address in the form the limits count it: an IPv4 client of a dual-stack socket as IPv4.
QString Canonical(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).toString() : address.toString();
}

bool IsPort(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port >= 0 && port <= 65535 && !text.startsWith(QLatin1Char('+'));
}

// An entry of "X-Forwarded-For": a bare address as nginx writes it, or one with a port or in
// brackets as other proxies write them ("198.51.100.7:1234", "[2001:db8::1]:443"); false when it
// is none of these.
bool ParseForwardedEntry(const QString &entry, QHostAddress *address)
{
    QString text = entry;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !(rest.startsWith(QLatin1Char(':')) && IsPort(rest.mid(1))))
            return false;
        text = text.mid(1, close - 1);
    } else if (text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        if (!IsPort(text.mid(colon + 1)))
            return false;
        text = text.left(colon);
    }
    return address->setAddress(text);
}

} // namespace

bool TrustedProxies::Add(const QString &text)
{
    const QString t = text.trimmed();
    if (t.contains(QLatin1Char('/'))) {
        const auto network = QHostAddress::parseSubnet(t);
        if (network.first.isNull())
            return false;
        networks_.append(network);
        return true;
    }
    QHostAddress address;
    if (!address.setAddress(t))
        return false;
    networks_.append({address, address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32});
    return true;
}

bool TrustedProxies::Contains(const QString &address) const
{
    if (networks_.isEmpty())
        return false;
    QHostAddress a;
    if (!a.setAddress(address))
        return false;
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    if (mapped)
        a = QHostAddress(v4);
    for (const auto &network : networks_)
        if (a.isInSubnet(network))
            return true;
    return false;
}

ClientOrigin TrustedProxies::Resolve(const QString &peer, const QStringList &forwardedFor,
                                     const QString &forwardedProto) const
{
    ClientOrigin origin{peer, QStringLiteral("http")};
    if (!Contains(peer))
        return origin;
    const QString proto = forwardedProto.trimmed().toLower();
    if (proto == QLatin1String("https"))
        origin.scheme = proto;

    QStringList entries;
    for (const QString &header : forwardedFor)
        for (const QString &entry : header.split(QLatin1Char(',')))
            entries << entry.trimmed();
    QString client;
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        QHostAddress address;
        if (!ParseForwardedEntry(entries.at(i), &address))
            return origin; // not what a proxy writes: the header is not believed at all
        client = Canonical(address);
        if (!Contains(client))
            break;
    }
    if (!client.isEmpty())
        origin.address = client;
    return origin;
}
