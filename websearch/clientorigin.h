#pragma once
// Who a request comes from. Without a reverse proxy it is the connection's peer, whatever the
// request's headers say. Behind a TLS proxy that the administrator names as trusted, every
// connection comes from the proxy: the client is then the address the proxy appended to
// "X-Forwarded-For", and the scheme the one it put in "X-Forwarded-Proto". The per-address limits
// act on the client found this way, and the session cookie is marked Secure over https.
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct ClientOrigin {
    QString address;
    QString scheme; // "http" or "https"
};

class TrustedProxies {
public:
    // An address ("127.0.0.1", "::1") or a network ("10.1.0.0/16"); false when it is neither.
    bool Add(const QString &text);
    bool IsEmpty() const { return networks_.isEmpty(); }
    bool Contains(const QString &address) const;

    // peer: the connection's peer address; forwardedFor: the values of every "X-Forwarded-For"
    // header in the order received; forwardedProto: the "X-Forwarded-Proto" value. From a peer
    // that is not trusted both headers are ignored. From a trusted one the client is the
    // right-most entry that is not itself a trusted proxy (entries to its left are the client's
    // own word). An entry may carry a port or stand in brackets; a header that does not parse
    // gives the peer.
    ClientOrigin Resolve(const QString &peer, const QStringList &forwardedFor, const QString &forwardedProto) const;

private:
    QList<QPair<QHostAddress, int>> networks_;
};
