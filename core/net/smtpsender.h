#pragma once
// E-mail through an SMTP server, over libcurl, one connection per message. The peer's certificate
// and host name are always verified (against the system CAs, plus an optional CA file for
// in-house servers). With a login and without implicit TLS, STARTTLS is required: the login is
// never sent in the clear. The password goes only to libcurl's password option, and only the
// server's lines are reported, never ours (they would carry the login).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

struct SmtpSettings {
    QString server;
    int port = 25;
    bool useSsl = false;   // TLS from the first byte (smtps); otherwise STARTTLS when offered
    int loginType = 0;     // 0: no AUTH; 1: user and password
    QString user, password;
    QString signon;        // the name given in EHLO
    QString caFile;        // extra trusted CA certificates (PEM); empty: the system's only
    int connectTimeoutSeconds = 30;
    int lowSpeedSeconds = 60; // a transfer that moves nothing for this long ends
};

struct SmtpMessage {
    QString from, replyTo, to;
    QString subject, body;
};

enum class SmtpOutcome { Sent, CouldNotConnect, Failed };

struct SmtpResult {
    SmtpOutcome outcome = SmtpOutcome::Failed;
    QString error;     // curl's text, or our reason
    QString lastReply; // the server's last line
    bool Sent() const { return outcome == SmtpOutcome::Sent; }
};

// An address usable in the envelope and the headers: not empty, no line break, control
// character or angle bracket.
bool IsUsableEmailAddress(const QString &address);

// The message text: headers (the subject encoded when not ASCII, without line breaks), a UTF-8
// quoted-printable body, CRLF line ends. Dots are left to libcurl.
QByteArray BuildSmtpMessage(const SmtpMessage &message, const QDateTime &date);

// Sends one message on one connection. serverLine receives each line the server sends.
SmtpResult SendSmtpMessage(const SmtpSettings &settings, const SmtpMessage &message, const QDateTime &date,
                           const std::function<void(const QString &)> &serverLine = {});
