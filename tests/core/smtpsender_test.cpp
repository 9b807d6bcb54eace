// The SMTP sender against a local server: the message as delivered, one connection each, TLS with
// peer verification, STARTTLS required with a login, and the login kept out of every report.
#include "core/net/smtpsender.h"
#include "support/local_smtp_server.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

using testsupport::LocalSmtpServer;

namespace {

// The non-ASCII letter makes the logins below depend on the password being sent in the encoding
// the server expects.
const QString kPassword = QStringLiteral("S3cret-pässword");

// Leaves TLS, login and CA file at their defaults, so each test switches on only what it needs.
// The five-second limits keep a stuck exchange from holding up the run.
SmtpSettings SettingsFor(const LocalSmtpServer &server)
{
    SmtpSettings s;
    s.server = "127.0.0.1";
    s.port = server.Port();
    s.signon = "desk one";
    s.connectTimeoutSeconds = 5;
    s.lowSpeedSeconds = 5;
    return s;
}

// The fields are filled by position: From, Reply-To, recipient, subject and body. The body uses
// bare \n.
SmtpMessage MessageTo(const QString &to)
{
    return {"library@example.org", "desk@example.org", to, "Overdue items", "Dear reader,\nplease return."};
}

// Undoes the quoted-printable transfer encoding. "=C3" becomes the single byte 0xC3, and "="
// before CRLF is a soft line break that vanishes. An "=" with fewer than two characters after it
// is copied as it is.
QByteArray DecodeQuotedPrintable(const QByteArray &in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) == '=' && i + 2 < in.size() && in.mid(i + 1, 2) == "\r\n") {
            // Together with the loop's own step this passes over all three characters of the
            // sequence.
            i += 2;
        } else if (in.at(i) == '=' && i + 2 < in.size()) {
            out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += in.at(i);
        }
    }
    return out;
}

// Returns the value of the first header with this name, including folded continuation lines, which
// start with a space or tab. The line breaks inside a folded value stay in the result, while the
// final \r is left out. An absent header gives an empty array.
QByteArray Header(const QByteArray &message, const QByteArray &name)
{
    const QRegularExpression re("^" + QRegularExpression::escape(QString::fromLatin1(name))
                                    + ": ((?:.*)(?:\\r\\n[ \\t].*)*)\\r$",
                                QRegularExpression::MultilineOption);
    const auto m = re.match(QString::fromUtf8(message));
    return m.hasMatch() ? m.captured(1).toUtf8() : QByteArray();
}

QByteArray Body(const QByteArray &message)
{
    // The first empty line ends the headers; 4 is the length of the CRLF pair found.
    return message.mid(message.indexOf("\r\n\r\n") + 4);
}

// The forms a password can take on the wire or in a report.
QList<QByteArray> SecretForms(const QString &user, const QString &password)
{
    // Base64 works on bytes, so the password is turned into UTF-8 first; "ä" gives two bytes.
    const QByteArray p = password.toUtf8();
    return {p, p.toBase64(), ("\0" + user.toUtf8() + "\0" + p).toBase64(),
            (QByteArray(1, '\0') + user.toUtf8() + QByteArray(1, '\0') + p).toBase64()};
}

} // namespace

// Sends three messages one after another and compares what the server recorded with what was asked
// for, both as SMTP commands and as decoded content.
TEST(SmtpSender, PlainServerGetsOneConnectionPerMessageWithItsHeadersAndBody)
{
    LocalSmtpServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    SmtpSettings settings = SettingsFor(server);
    // A fixed offset of 3600 seconds makes the expected Date header end in +0100 whatever the
    // machine's time zone.
    const QDateTime date(QDate(2026, 3, 4), QTime(9, 5, 7), QTimeZone(3600));
    const QStringList to{"ann@example.org", "bob@example.org", "cy@example.org"};
    for (const QString &address : to) {
        SmtpMessage m = MessageTo(address);
        // The line break tries to smuggle in a Bcc header; it must arrive as one space within the
        // subject.
        m.subject = QStringLiteral("Größe Café\r\nBcc: someone@example.org");
        // A line holding a lone dot ends the data in SMTP, so this body arrives whole only if
        // leading dots are escaped on the way.
        m.body = QStringLiteral("Größe Café\n.a line with a dot\n.\nend");
        QStringList lines;
        const SmtpResult r = SendSmtpMessage(settings, m, date, [&](const QString &l) { lines << l; });
        ASSERT_TRUE(r.Sent()) << r.error.toStdString();
        EXPECT_TRUE(lines.first().startsWith("220")) << lines.join('|').toStdString();
        EXPECT_TRUE(lines.contains("250 Message accepted")) << lines.join('|').toStdString();
    }
    const QStringList events = server.Events();
    // One CONNECT for each of the three messages shows that no connection is reused.
    EXPECT_EQ(events.count("CONNECT"), 3);
    EXPECT_EQ(events.count("EHLO desk one"), 3);
    EXPECT_FALSE(events.join('\n').contains("AUTH"));
    const QList<QByteArray> messages = server.Messages();
    ASSERT_EQ(messages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QByteArray &msg = messages.at(i);
        EXPECT_TRUE(events.contains("RCPT " + to.at(i)));
        EXPECT_EQ(Header(msg, "To"), to.at(i).toUtf8());
        EXPECT_EQ(Header(msg, "From"), "library@example.org");
        EXPECT_EQ(Header(msg, "Reply-To"), "desk@example.org");
        EXPECT_EQ(Header(msg, "Date"), "Wed, 04 Mar 2026 09:05:07 +0100");
        EXPECT_TRUE(Header(msg, "Message-ID").endsWith("@example.org>"));
        EXPECT_EQ(Header(msg, "Content-Type"), "text/plain; charset=UTF-8");
        EXPECT_EQ(Header(msg, "Content-Transfer-Encoding"), "quoted-printable");
        EXPECT_TRUE(Header(msg, "Bcc").isEmpty()) << "a subject's line break must not start a header";
        const QByteArray subject = Header(msg, "Subject");
        ASSERT_TRUE(subject.startsWith("=?UTF-8?B?")) << subject.constData();
        QByteArray decoded;
        // A long subject is folded into several encoded words, one a line. Trimming removes the
        // folding white space, 10 is the length of "=?UTF-8?B?" and 2 that of "?=". The bytes are
        // joined before they are read as UTF-8, so a letter split between two words would still
        // decode.
        for (const QByteArray &word : subject.split('\n'))
            decoded += QByteArray::fromBase64(word.trimmed().mid(10).chopped(2));
        EXPECT_EQ(QString::fromUtf8(decoded), QStringLiteral("Größe Café Bcc: someone@example.org"));
        // Each bare \n has become CRLF, and the last line has gained a line end.
        EXPECT_EQ(QString::fromUtf8(DecodeQuotedPrintable(Body(msg))),
                  QStringLiteral("Größe Café\r\n.a line with a dot\r\n.\r\nend\r\n"));
    }
}

// The two attempts differ only in caFile, so the first one's failure comes from the certificate
// check and not from the login or the port.
TEST(SmtpSender, ImplicitTlsVerifiesThePeerAgainstTheConfiguredCa)
{
    LocalSmtpServer server({"tls", "desk", kPassword});
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    SmtpSettings settings = SettingsFor(server);
    settings.useSsl = true;
    settings.loginType = 1;
    settings.user = "desk";
    settings.password = kPassword;

    const SmtpResult untrusted = SendSmtpMessage(settings, MessageTo("ann@example.org"), QDateTime::currentDateTime());
    EXPECT_EQ(untrusted.outcome, SmtpOutcome::CouldNotConnect) << untrusted.error.toStdString();
    EXPECT_TRUE(server.Messages().isEmpty());

    settings.caFile = server.CaFile();
    const SmtpResult trusted = SendSmtpMessage(settings, MessageTo("ann@example.org"), QDateTime::currentDateTime());
    EXPECT_TRUE(trusted.Sent()) << trusted.error.toStdString();
    EXPECT_TRUE(server.Events().contains("LOGIN-OK desk"));
    // A count of one covers both attempts: the untrusted one delivered nothing.
    EXPECT_EQ(server.Messages().size(), 1);
}

// useSsl stays at its default here: the connection begins in the clear and is upgraded before the
// login. The CA file is needed for this upgrade too.
TEST(SmtpSender, StartTlsCarriesTheLogin)
{
    LocalSmtpServer server({"starttls", "desk", kPassword});
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    SmtpSettings settings = SettingsFor(server);
    settings.loginType = 1;
    settings.user = "desk";
    settings.password = kPassword;
    settings.caFile = server.CaFile();
    QStringList lines;
    const SmtpResult r = SendSmtpMessage(settings, MessageTo("ann@example.org"), QDateTime::currentDateTime(),
                                         [&](const QString &l) { lines << l; });
    EXPECT_TRUE(r.Sent()) << r.error.toStdString();
    EXPECT_TRUE(server.Events().contains("LOGIN-OK desk"));
    EXPECT_EQ(server.Messages().size(), 1);
    // The progress lines are searched even though the login succeeds, since a log of the exchange
    // could show the credentials.
    for (const QByteArray &secret : SecretForms("desk", kPassword))
        EXPECT_FALSE(lines.join('\n').toUtf8().contains(secret));
}

TEST(SmtpSender, LoginWithoutTlsOnOfferIsRefusedBeforeAuth)
{
    LocalSmtpServer server({"authnotls", "desk", kPassword});
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    SmtpSettings settings = SettingsFor(server);
    settings.loginType = 1;
    settings.user = "desk";
    settings.password = kPassword;
    const SmtpResult r = SendSmtpMessage(settings, MessageTo("ann@example.org"), QDateTime::currentDateTime());
    // The outcome is Failed rather than CouldNotConnect, because the server was reached and the
    // sender itself gave up.
    EXPECT_EQ(r.outcome, SmtpOutcome::Failed);
    EXPECT_TRUE(r.error.contains("TLS")) << r.error.toStdString();
    // Joining the events finds AUTH anywhere in an entry, where contains() on the list would match
    // only whole entries.
    EXPECT_FALSE(server.Events().join('\n').contains("AUTH"));
    EXPECT_TRUE(server.Messages().isEmpty());

    // Without a login the same server takes the message in the clear, and no AUTH is sent
    // even with a user id.
    settings.loginType = 0;
    EXPECT_TRUE(SendSmtpMessage(settings, MessageTo("ann@example.org"), QDateTime::currentDateTime()).Sent());
    EXPECT_FALSE(server.Events().join('\n').contains("AUTH"));
}

TEST(SmtpSender, RefusedLoginFailsWithTheServersTextAndNoSecretInIt)
{
    // The server expects a different password, so TLS succeeds and only the login is refused.
    LocalSmtpServer server({"starttls", "desk", "another"});
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    SmtpSettings settings = SettingsFor(server);
    settings.loginType = 1;
    settings.user = "desk";
    settings.password = kPassword;
    settings.caFile = server.CaFile();
    QStringList lines;
    const SmtpResult r = SendSmtpMessage(settings, MessageTo("ann@example.org"), QDateTime::currentDateTime(),
                                         [&](const QString &l) { lines << l; });
    EXPECT_EQ(r.outcome, SmtpOutcome::Failed);
    // 535 is the SMTP reply for rejected credentials; the caller gets the server's own words.
    EXPECT_TRUE(r.lastReply.startsWith("535")) << r.lastReply.toStdString();
    EXPECT_TRUE(server.Events().contains("LOGIN-FAILED desk"));
    EXPECT_TRUE(server.Messages().isEmpty());
    // Gathers every text the sender hands back, so one search covers the progress lines, the error
    // and the last reply.
    const QByteArray reported = (lines.join('\n') + r.error + r.lastReply).toUtf8();
    for (const QByteArray &secret : SecretForms("desk", kPassword))
        EXPECT_FALSE(reported.contains(secret));
}

// The user is left unset while a login is still asked for; the server accepts only the name
// "anonymous", so success shows that the sender filled it in.
TEST(SmtpSender, EmptyUserLogsInAsAnonymous)
{
    LocalSmtpServer server({"starttls", "anonymous", kPassword});
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    SmtpSettings settings = SettingsFor(server);
    settings.loginType = 1;
    settings.password = kPassword;
    settings.caFile = server.CaFile();
    EXPECT_TRUE(SendSmtpMessage(settings, MessageTo("ann@example.org"), QDateTime::currentDateTime()).Sent());
    EXPECT_TRUE(server.Events().contains("LOGIN-OK anonymous"));
}

// Covers two ways of not getting through, a port where nothing listens and a server that never
// speaks. Both must give CouldNotConnect, not Failed.
TEST(SmtpSender, ClosedPortAndSilentServerCannotConnect)
{
    int closedPort = 0;
    {
        // Borrows a port number from a server that is gone by the end of this block, which avoids
        // guessing a free one.
        LocalSmtpServer gone;
        ASSERT_TRUE(gone.Started()) << gone.StartError().toStdString();
        closedPort = gone.Port();
    }
    SmtpSettings settings;
    settings.server = "127.0.0.1";
    settings.port = closedPort;
    // The shortest waits the settings allow: the silent server is given up after them.
    settings.connectTimeoutSeconds = 1;
    settings.lowSpeedSeconds = 1;
    EXPECT_EQ(SendSmtpMessage(settings, MessageTo("ann@example.org"), QDateTime::currentDateTime()).outcome,
              SmtpOutcome::CouldNotConnect);

    LocalSmtpServer silent({"silent"});
    ASSERT_TRUE(silent.Started()) << silent.StartError().toStdString();
    settings.port = silent.Port();
    EXPECT_EQ(SendSmtpMessage(settings, MessageTo("ann@example.org"), QDateTime::currentDateTime()).outcome,
              SmtpOutcome::CouldNotConnect);
}

// Line breaks, control characters and angle brackets in an address could alter the SMTP command it
// is placed in, so such addresses are refused, as are blank ones.
TEST(SmtpSender, UnusableAddressesFailWithoutConnecting)
{
    struct Case {
        QString to;
        bool usable;
    } cases[] = {
        {"ann@example.org", true},  {"", false},
        {"  ", false},              {"ann@example.org\r\nRCPT TO:<x@y>", false},
        {"ann@example.org\n", false}, {"<ann@example.org>", false},
        {"ann\t@example.org", false}, {QString("ann") + QChar(0x7f) + "@example.org", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsUsableEmailAddress(c.to), c.usable) << c.to.toStdString();

    // The server runs although nothing should reach it: its event list is what proves that no
    // connection was made.
    LocalSmtpServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    const SmtpResult r = SendSmtpMessage(SettingsFor(server), MessageTo("ann@example.org>\r\nDATA"),
                                         QDateTime::currentDateTime());
    EXPECT_EQ(r.outcome, SmtpOutcome::Failed);
    SmtpMessage badFrom = MessageTo("ann@example.org");
    // The sender's address is checked as well as the recipient's, which is valid here.
    badFrom.from = "x@y\r\n";
    EXPECT_EQ(SendSmtpMessage(SettingsFor(server), badFrom, QDateTime::currentDateTime()).outcome, SmtpOutcome::Failed);
    EXPECT_FALSE(server.Events().contains("CONNECT"));
}
