/*
 * Text work only, with no request made: a typed value is reduced or passed on by search type, set
 * into a site's template, and the finished address is compared with the configured hosts.
 */
#include "items/model/lookupaddress.h"

QString ReduceSearchValue(const QString &value)
{
    QString out;
    for (const QChar c : value.toUpper()) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            out += c;
    }
    return out;
}

QString SearchValueFor(const QString &searchType, const QString &value, bool singleItemLookup)
{
    if (singleItemLookup || searchType == QLatin1String("isbnBook"))
        return ReduceSearchValue(value);
    return value;
}

QString BuildRequestAddress(const QString &addressTemplate, const QString &value, const QString &markerValue)
{
    QString address = addressTemplate;
    const qsizetype marker = address.indexOf(QLatin1String("^1"));
    if (marker >= 0)
        address.replace(marker, 2, markerValue);
    // The value goes in last, so a "^1" or "@" inside it stays as typed: "t=^1&q=@" with marker
    // "m" and value "7@8" gives "t=m&q=7@8".
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at >= 0)
        address.replace(at, 1, value);
    else
        address += value;
    return address;
}

bool IsProductServiceAddress(const QString &address, const QString &serviceHost)
{
    if (serviceHost.isEmpty())
        return false;
    return address.toLower().startsWith(QLatin1String("http://") + serviceHost.toLower() + QLatin1String("/onca/xml?"));
}

bool IsZ3950GatewayAddress(const QString &address, const QString &gatewayHost)
{
    // Every text contains the empty text, so without the first test an unset host would match all
    // addresses.
    return !gatewayHost.isEmpty() && address.contains(gatewayHost, Qt::CaseInsensitive);
}
