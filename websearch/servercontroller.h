#pragma once
// The server controller of `quorbis`: reads the port, lays out the start folders and connection
// files, and ties the HTTP application layer to the program: every request's "user" field picks
// the customer whose folders its session uses, and every new session gets its own folders.
#include <QString>
#include <functional>
#include <memory>

#include "websearch/serverfolders.h"
#include "websearch/usersession.h"
#include "websearch/webapp.h"

// What quorbis keeps per web session: its folders and, once a page needs the database, its data
// module. An idle session gives the module back (its attachments and result rows) and keeps only
// what must outlive it: the count of failed borrower look-ups.
class QuorbisSession : public SessionData {
public:
    ~QuorbisSession() override;
    ::Folders Folders;
    QString Customer; // the customer subfolder's name, empty for the start folders
    std::unique_ptr<TIWUserSession> Module;
    AddressFailures *Failures = nullptr; // the server's count of failed look-ups per address

    void Release();
    // The session's failed borrower look-ups: the module's NoTried, or what it left when it was
    // given back (read without making a module).
    int &NoTried();
    int KeptNoTried = 0;
};

// Settings of the server that the command line may change.
struct QuorbisOptions {
    int newSessionsPerMinute = 60; // per client address; 0: no limit
    int lockAddressAfter = 10;     // failed borrower look-ups per address; 0: never
    int releaseIdleAfterSeconds = 60;
    int maxSessions = 10000;
    int maxConnectionsPerAddress = HttpLimits().maxConnectionsPerAddress; // 0: no cap
    int maxConnections = HttpLimits().maxConnections;
    TrustedProxies trustedProxies;                                         // none by default
};

class TIWServerController {
public:
    static inline const QString ApplicationName = QStringLiteral("zEZ_Eraver");
    static inline const QString Description = QStringLiteral("Inventory search for phones");
    // Seconds an attachment of the shared pool is kept without use.
    static constexpr int PoolIdleSeconds = 30;

    // programFolder: folder of the program file; programFileName: its name (decides the port key).
    TIWServerController(const QString &programFolder, const QString &programFileName,
                        const QString &computerName = GetComputerName(), const QuorbisOptions &options = {});

    int Port() const { return port_; }
    const Folders &StartFolders() const { return start_; }
    WebApp &App() { return app_; }
    AddressFailures &Failures() { return failures_; }

    // The page every new session opens on (the search page once it exists).
    static void RegisterMainForm(std::function<std::unique_ptr<WebPage>(WebSession &)> factory);
    // New pages by kind, for forms posted to a session that has gone.
    static void RegisterPageKinds(std::function<std::unique_ptr<WebPage>(WebSession &, const QString &)> factory);

private:
    WebApp::Routing BeforeDispatch(const WebRequest &request) const;
    void NewSession(WebSession &session);
    void CheckAvailable(const QString &customer) const;

    Folders start_;
    QStringList reservedCustomers_;
    int port_;
    AddressFailures failures_;
    WebApp app_;
};

// The folders of the session whose request the calling thread serves (null outside a request).
QuorbisSession *ActiveQuorbisSession();
// The data module of that session, made on first use with the session's folders; throws (the
// request then gets the error page) when it cannot be made or outside a request.
TIWUserSession *ActiveUserSession();

// A plain page for sessions until the search page is registered.
std::unique_ptr<WebPage> MakePlaceholderSearchPage(WebSession &session);
