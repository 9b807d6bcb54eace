#pragma once
// The settings of the web lookups that an installation supplies: the product web service's host
// and the account's keys, the value of the "^1" marker of request addresses, and the host of the
// public Z39.50 gateway. The keys are secrets, so they live in a settings file of the
// installation that only its owner may read ("lookup.ini" beside "dbauth.ini"), are empty unless
// set there, and are never logged or shown.
#include <QString>

struct LookupSettings {
    QString ServiceHost;      // host of the product web service whose requests are signed
    QString AccessKeyId;
    QString SecretKey;
    QString MarkerValue;      // what the first "^1" of a request address becomes
    QString Z3950GatewayHost; // downloads from this host get the longer wait
    // The web address the title-search tab opens first ("" by default: only the local
    // "searchpg.htm"); the local page stands in when it cannot be fetched.
    QString StartPage;
};

inline constexpr const char *kLookupSettingsFileName = "lookup.ini";

// Reads settingsFile now: section [Lookup], keys ServiceHost, AccessKeyId, SecretKey, Marker,
// Z3950Gateway and StartPage. Everything is empty when the file is missing or others than its owner may read it.
LookupSettings ReadLookupSettings(const QString &settingsFile);
// The installation's settings: "lookup.ini" in the program folder of this process.
LookupSettings ReadLookupSettings();
