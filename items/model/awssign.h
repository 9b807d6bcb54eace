#pragma once
// Requests to the product web service must be signed with the account's secret key: SignAwsUrl
// adds the access key identifier, a UTC timestamp (from the clock seam) and the signature method,
// puts the query into canonical order and appends an HMAC-SHA256 signature. The signed address
// carries the access key identifier, so like the secret it is never logged or shown: windows show
// the unsigned address.
#include <QByteArray>
#include <QString>

struct LookupSettings;

// The signed form of url, an 8-bit text; empty unless url has the form "http://" host "/" path
// "?" query (an "https://" address is not one: the service is asked over "http://").
QByteArray SignAwsUrl(const QByteArray &url, const QByteArray &accessKeyId, const QByteArray &secretKey);

// The same for an address of the windows: signed as Windows-1252 bytes and converted back.
QString SignAwsUrl(const QString &url, const LookupSettings &settings);
