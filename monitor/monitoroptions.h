#pragma once
// The settings files the server monitor edits in the program folder: "brunmoss.ini" and
// "brunmossip.txt" of the database server program, and "web_search.ini" of the two web modules.
// Each is lines of key=value (the address list one address a line); a key whose value is empty is
// left out, and every save rewrites the whole file.
#include <QString>
#include <QStringList>

struct ServerOptions {
    QString Port;
    QString SessionTimeout; // minutes, as typed; "" when none
    int IPAddrMode = 0;     // 0: allow all addresses; 1: only those of AllowedAddresses
    QStringList AllowedAddresses;
};

struct WebOptions {
    QString WebSearchPort;  // "Port"
    QString SmartPhonePort; // "iPort"
};

// Reads "brunmoss.ini" and then "brunmossip.txt"; false (and o unchanged) when "brunmoss.ini" does
// not exist. A time-out that is 0 or no number reads as "".
bool LoadServerOptions(const QString &appDir, ServerOptions &o);
// Reads "web_search.ini"; a key that is missing leaves its value unchanged.
bool LoadWebOptions(const QString &appDir, WebOptions &o);

// Write the files; on failure failedFile names the file that could not be written and the files
// after it are not written (each is replaced whole or not at all).
bool SaveServerOptions(const QString &appDir, const ServerOptions &o, QString *failedFile = nullptr);
bool SaveWebOptions(const QString &appDir, const WebOptions &o, QString *failedFile = nullptr);
