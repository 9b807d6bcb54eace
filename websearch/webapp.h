#pragma once
// The small HTTP application layer of the web search server over its HTTP server: a table of browser
// sessions keyed by a random id in an HttpOnly cookie, one current page per session to which form
// posts and links are dispatched, one lock per session so that a session's handlers never run in
// parallel, and the idle time-out. What a session holds beyond its page (folders, database
// access) belongs to the program and is attached through the hooks.
#include <QDateTime>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "websearch/addresslimits.h"
#include "websearch/clientorigin.h"
#include "websearch/httpserver.h"
#include "websearch/sessiontable.h"
#include "websearch/webform.h"

class WebSession;
class WebContext;

// One page of the application. The layer renders the session's current page after every request
// and hands it the fields of the forms and links it wrote (see WebContext).
class WebPage {
public:
    virtual ~WebPage() = default;
    // A form post or a link aimed at this page; may call ctx.Show() to move to another page.
    virtual void HandleEvent(WebContext &ctx, const WebForm &fields) = 0;
    // The whole HTML document of the page in its present state.
    virtual QString Render(WebContext &ctx) = 0;
    // A name for the kind of page, written into its forms: a form posted after its session has
    // gone (a restart, the idle time-out) is handed to a new page of the same kind.
    virtual QString Kind() const { return {}; }
};

// Thrown by a page or the program when the request cannot be served now but can shortly (the
// database is being backed up or cannot be reached, the server is out of attachments or files):
// the client gets a plain 503 page saying so, and the log names the cause.
class WebUnavailable : public std::runtime_error {
public:
    WebUnavailable(const QString &heading, const QString &text, const QString &cause)
        : std::runtime_error(cause.toStdString()), Heading(heading), Text(text), Cause(cause)
    {
    }
    static WebUnavailable Backup(const QString &cause);
    static WebUnavailable Busy(const QString &cause);
    // The database could not be reached for a search (its server down or the attachment lost).
    static WebUnavailable Unreachable(const QString &cause);
    QString Heading;
    QString Text;
    QString Cause;
};

// No turn on the database came within the wait (QueryGate): the server is busy. The search page
// tells it beside the typed text instead of answering 503.
class TurnWaitedOut : public WebUnavailable {
public:
    explicit TurnWaitedOut(const QString &cause) : WebUnavailable(Busy(cause)) {}
};

// What a program keeps per session besides the page (destroyed with the session).
class SessionData {
public:
    virtual ~SessionData() = default;
};

// A request as the pages see it.
struct WebRequest {
    QString method;
    QString path;
    WebForm query;   // fields of the address
    WebForm form;    // fields of a posted body
    QString remoteAddr; // the client's address: the peer, or what a trusted proxy names
    QString scheme = QStringLiteral("http"); // "https" behind a trusted TLS proxy
};

class WebSession {
public:
    WebSession(const QString &id, const QString &key) : id_(id), key_(key) {}
    QString Id() const { return id_; }
    // What the program chose the session for (the customer of "user"); fixed for its life.
    QString Key() const { return key_; }

    std::unique_ptr<SessionData> Data;
    template <class T>
    T *DataAs() const { return dynamic_cast<T *>(Data.get()); }

    WebPage *CurrentPage() const { return page_.get(); }
    int PageSerial() const { return pageSerial_; }

    // The session whose request the calling thread serves (null outside a request).
    static WebSession *Current();

private:
    friend class WebApp;
    friend class WebContext;
    friend class SessionTable;
    QString id_;
    QString key_;
    std::mutex lock_;                 // held while a request of this session runs
    // Guarded by the session table's mutex:
    qint64 lastAccessMs_ = 0;                 // UTC milliseconds of its last request
    bool released_ = false;                   // idle resources given back
    std::list<WebSession *>::iterator place_; // in the table's order of last requests
    std::unique_ptr<WebPage> page_;
    int pageSerial_ = 0;
};

// Handed to the pages while one request runs.
class WebContext {
public:
    WebContext(WebSession &session, const WebRequest &request) : session_(session), request_(request) {}
    WebSession &Session() { return session_; }
    const WebRequest &Request() const { return request_; }

    // Makes the page current once the handler returns (the page shown before is released).
    void Show(std::unique_ptr<WebPage> page) { next_ = std::move(page); }

    // Opening tag of a form that posts to this session's page, with the hidden page mark.
    QString FormStart() const;
    // Address of a link to this page carrying the given fields (escaped for an attribute).
    QString LinkHref(const QList<QPair<QString, QString>> &fields) const;

    std::unique_ptr<WebPage> TakeNext() { return std::move(next_); }

private:
    WebSession &session_;
    const WebRequest &request_;
    std::unique_ptr<WebPage> next_;
};

class WebApp {
public:
    // Which session a request asks for, decided before dispatch: refuse it with a status and a
    // text, or name the session key it needs (nullopt: whichever session its cookie names).
    struct Routing {
        int rejectStatus = 0;
        QString rejectText;
        std::optional<QString> sessionKey;
    };

    WebApp();
    ~WebApp();
    WebApp(const WebApp &) = delete;
    WebApp &operator=(const WebApp &) = delete;

    // Hooks, set before Start.
    std::function<Routing(const WebRequest &)> BeforeDispatch;
    // Fills a new session's Data; an exception refuses the session (error page). Cheap: what a
    // session needs of the database is opened by its pages when they first use it.
    std::function<void(WebSession &)> NewSession;
    // The page every new session opens on.
    std::function<std::unique_ptr<WebPage>(WebSession &)> MainForm;
    // A new page of the kind a form names (WebPage::Kind), for a form posted to a session that
    // has gone; null when there is none of that kind.
    std::function<std::unique_ptr<WebPage>(WebSession &, const QString &kind)> RestorePage;
    // Throws WebUnavailable when the sessions of a key (the customer, "" for the start folders)
    // cannot be served now; runs before every page request, of open and of new sessions.
    std::function<void(const QString &key)> CheckAvailable;
    // Gives back what an idle session holds (database attachments, result rows); the session
    // lock is held. Its pages rebuild what they need at their next request.
    std::function<void(WebSession &)> ReleaseIdle;
    // Runs every few seconds beside the sweep of idle sessions.
    std::function<void()> Housekeeping;

    static constexpr int IdleMinutes = 10;
    static constexpr const char *CookieName = "QSID";
    // Open sessions at most; a new one beyond it ends the session idle longest.
    int MaxSessions = 10000;
    // Seconds without requests after which ReleaseIdle runs (0: never).
    int ReleaseAfterSeconds = 60;
    // Connection handling; set before Start.
    HttpLimits Limits;
    // New sessions a minute per client address (0: no limit).
    NewSessionLimit &NewSessions() { return newSessions_; }
    // Reverse proxies whose forwarding headers name the client; none by default. Set before Start.
    TrustedProxies Proxies;

    // Binds (port 0: any free port) and serves on a thread of its own; returns the port or -1.
    int Start(const QString &host, int port);
    // Binds and serves on the calling thread until Stop(); false when the port cannot be bound.
    bool Run(const QString &host, int port);
    void Stop();

    // Ends the sessions idle for IdleMinutes or longer (by Clock::Now); returns how many.
    int Sweep();
    // Runs ReleaseIdle for sessions idle ReleaseAfterSeconds or longer that have not given back
    // their resources yet (a session busy with a request is left); returns how many.
    int ReleaseIdleSessions();
    int SessionCount() const;
    // Connections kept alive after an answer, waiting for their next request (tests).
    int KeptConnections();
    // Connections open, from accept to close (tests).
    int OpenConnections();
    std::shared_ptr<WebSession> FindSession(const QString &id) const;
    // Sessions the table has looked at to find those to end or give back (tests).
    qint64 SessionsVisited() const { return table_.Visited(); }

private:
    void Install();
    void Handle(const HttpRequest &req, HttpResponse &res);
    std::shared_ptr<WebSession> Lookup(const QString &id);
    std::shared_ptr<WebSession> CreateSession(const QString &key, QString *error, int *status);
    // Makes room for a new session in a full table: ends the session idle longest that is not
    // serving a request (logged unless its time was up anyway); false when every session is
    // serving one.
    bool EndLongestIdleSession();
    // Ends the sessions past the idle time-out; how many.
    int EndExpiredSessions();
    void StartSweeper();
    static constexpr qint64 IdleMs() { return qint64(IdleMinutes) * 60 * 1000; }

    bool Listen(const QString &host, int port, int *bound);

    std::mutex serverMutex_; // server_ is made by Start or Run, and Stop may come from another thread
    std::unique_ptr<QuorbisHttpServer> server_;
    bool stopRequested_ = false;
    NewSessionLimit newSessions_{0};
    std::thread serveThread_;
    std::thread sweeper_;
    std::mutex sweepMutex_;
    std::condition_variable sweepWake_;
    bool stopping_ = false;

    SessionTable table_;
};

// A new session id: 32 bytes of the system's secure random source, as 64 hexadecimal digits.
QString NewSessionId();
bool IsWellFormedSessionId(const QString &id);

// One line on standard error with the time (the service manager keeps it).
void WebLog(const QString &text);
// The same, at most once a minute for one key (a cause that repeats with every request).
void WebLogThrottled(const QString &key, const QString &text);
// Forgets when each key was last logged, so the next line of every key is logged (a test's start).
void ForgetWebLogThrottle();
