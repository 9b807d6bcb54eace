#pragma once
// The request addresses of the lookups, built from a site's address template, and the tests that
// decide how an address is fetched (signed for the product web service, a longer wait for the
// Z39.50 gateway).
#include <QString>

// The search value as upper case with only 0-9 and A-Z left: "0-306-40615-x" gives "030640615X".
QString ReduceSearchValue(const QString &value);

// The value inserted into a template: the lookup window reduces it for "isbnBook" only, the
// single-item lookups for every search type.
QString SearchValueFor(const QString &searchType, const QString &value, bool singleItemLookup);

// The address of a template: the first "^1" becomes markerValue, then value (inserted unchanged,
// not percent-encoded) replaces the first "@", or is appended when there is none.
QString BuildRequestAddress(const QString &addressTemplate, const QString &value, const QString &markerValue);

// Whether address, lower-cased, begins with "http://", the service host and "/onca/xml?". An empty
// host matches no address.
bool IsProductServiceAddress(const QString &address, const QString &serviceHost);

// Whether a download address names the Z39.50 gateway's host (letter case ignored); an empty host
// matches no address.
bool IsZ3950GatewayAddress(const QString &address, const QString &gatewayHost);
