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

// What quorbis keeps per web session: its folders and, once a page needs it, its data module.
class QuorbisSession : public SessionData {
public:
    ~QuorbisSession() override;
    ::Folders Folders;
    QString Customer; // the customer subfolder's name, empty for the start folders
    std::unique_ptr<TIWUserSession> Module;
};

class TIWServerController {
public:
    static inline const QString ApplicationName = QStringLiteral("zEZ_Eraver");
    static inline const QString Description = QStringLiteral("Inventory search for phones");

    // programFolder: folder of the program file; programFileName: its name (decides the port key).
    TIWServerController(const QString &programFolder, const QString &programFileName,
                        const QString &computerName = GetComputerName());

    int Port() const { return port_; }
    const Folders &StartFolders() const { return start_; }
    WebApp &App() { return app_; }

    // The page every new session opens on (the search page once it exists).
    static void RegisterMainForm(std::function<std::unique_ptr<WebPage>(WebSession &)> factory);

private:
    WebApp::Routing BeforeDispatch(const WebRequest &request) const;
    void NewSession(WebSession &session) const;

    Folders start_;
    int port_;
    WebApp app_;
};

// The folders of the session whose request the calling thread serves (null outside a request).
QuorbisSession *ActiveQuorbisSession();
// The data module of that session, made on first use with the session's folders; throws (the
// request then gets the error page) when it cannot be made or outside a request.
TIWUserSession *ActiveUserSession();

// A plain page for sessions until the search page is registered.
std::unique_ptr<WebPage> MakePlaceholderSearchPage(WebSession &session);
