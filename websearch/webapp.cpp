/*
 * Serves the pages of the web search over HTTP and keeps one session, with its current page, for
 * each visitor's cookie. A request passes from the server's handler, set in Install, to Handle,
 * which finds or makes the session, hands the fields to its page as an event when their mark fits,
 * and answers with what the page renders. Callbacks supply the pages and the application's own
 * checks; what they throw while a request is served becomes an error or notice page. A sweeper
 * thread ends timed-out sessions and lets idle ones release what they hold. A session's lock
 * guards its page, and the server and the sweeper's flag have mutexes of their own.
 */
#include "websearch/webapp.h"

#include <QRandomGenerator>
#include <chrono>
#include <QUrl>
#include <cstdio>
#include <malloc.h>

#include "core/values/clock.h"
#include "core/values/messages.h"
#include "websearch/html.h"

namespace {

// Per thread, since requests run side by side; null on a thread outside a CurrentScope, and then
// WebSession::Current() is null too.
thread_local WebSession *t_current = nullptr;

// Sets the thread's current session for the length of a request.
class CurrentScope {
public:
    // Keeps the previous pointer, so that scopes may nest and an early return or an exception
    // still restores it.
    explicit CurrentScope(WebSession *s) : previous_(t_current) { t_current = s; }
    ~CurrentScope() { t_current = previous_; }

private:
    WebSession *previous_;
};

// The page mark the layer wrote into a form or link; -1 when absent or not a number.
int SafeMark(const WebForm &fields)
{
    // Page serials start at 1, so the -1 of a missing or garbled mark never equals the current
    // page's serial and no event is dispatched for it.
    bool ok = false;
    const int mark = fields.Value(QStringLiteral("_pg")).toInt(&ok);
    return ok ? mark : -1;
}

// Fills the whole answer. "no-store" matters because the same address "/" shows different pages as
// the session moves on, so a stored copy would be out of date.
void SendHtml(HttpResponse &res, int status, const QString &html)
{
    res.status = status;
    res.SetHeader("Cache-Control", "no-store");
    res.SetHeader("X-Content-Type-Options", "nosniff");
    res.SetHeader("X-Frame-Options", "DENY");
    res.contentType = "text/html; charset=utf-8";
    res.body = html.toUtf8().toStdString();
}

QString ErrorHtml(int status, const QString &text)
{
    // The exact codes must stand before the ">= 500" test, or 501 and 503 would get its general
    // heading: 500 and 502 reach that test, while 400 falls through to "Bad request".
    const QString heading = status == 404   ? QStringLiteral("Page not found")
                            : status == 405 ? QStringLiteral("Method not allowed")
                            : status == 413 ? QStringLiteral("Request too large")
                            : status == 414 ? QStringLiteral("Address too long")
                            : status == 431 ? QStringLiteral("Request too large")
                            : status == 501 ? QStringLiteral("Not supported")
                            : status == 503 ? QStringLiteral("The server is busy")
                            : status >= 500 ? QStringLiteral("The request could not be served")
                                            : QStringLiteral("Bad request");
    return ErrorPageHtml(heading, text);
}

void SendError(HttpResponse &res, int status, const QString &text)
{
    SendHtml(res, status, ErrorHtml(status, text));
}

QStringList HeaderValues(const HttpRequest &req, const char *name)
{
    // A header may occur several times in a request; the values keep the order in which the server
    // lists them.
    QStringList values;
    for (const std::string &value : req.HeaderValues(name))
        values << QString::fromLatin1(value);
    return values;
}

// A plain "try again shortly" page: the session stays as it is, so its link goes back to it.
void SendUnavailable(HttpResponse &res, const WebUnavailable &e)
{
    // The cause goes to the log alone, at most once a minute for the same cause; the visitor sees
    // the heading and text.
    WebLogThrottled(e.Cause, QStringLiteral("request refused: %1").arg(e.Cause));
    res.SetHeader("Retry-After", "30");
    SendHtml(res, 503, NoticePageHtml(e.Heading, e.Text));
}

QString QueryPart(const std::string &target)
{
    const auto q = target.find('?');
    // Cuts at the first '?', so later ones stay part of the query: "/?a=1?b" gives "a=1?b". The
    // text is still percent-encoded.
    return q == std::string::npos ? QString() : QString::fromStdString(target.substr(q + 1));
}

} // namespace

// ---- ids and log ----

QString NewSessionId()
{
    // Eight words of 32 bits from the system's generator are 256 random bits; their 32 bytes
    // become 64 lowercase hex digits, the very form IsWellFormedSessionId accepts.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

bool IsWellFormedSessionId(const QString &id)
{
    // Change the length here together with NewSessionId: a mismatch would make Handle ignore its
    // own cookies and open a new session for each request.
    if (id.size() != 64)
        return false;
    for (const QChar c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

WebUnavailable WebUnavailable::Backup(const QString &cause)
{
    return WebUnavailable(QStringLiteral("The database is being backed up"),
                          QStringLiteral("Please, try again shortly."), cause);
}

WebUnavailable WebUnavailable::Busy(const QString &cause)
{
    return WebUnavailable(QStringLiteral("The server is busy"), QStringLiteral("Please, try again shortly."), cause);
}

WebUnavailable WebUnavailable::Unreachable(const QString &cause)
{
    // The database's location is the administrator's, not the public's: the page does not name it.
    return WebUnavailable(QStringLiteral("The database cannot be reached"),
                          QStringLiteral("The search could not be made just now. Please, try again shortly."), cause);
}

namespace {

// When each key of WebLogThrottled was last logged.
struct WebLogThrottle {
    // Guards the map, since requests and the sweeper log from different threads.
    std::mutex mutex;
    std::map<QString, std::chrono::steady_clock::time_point> last;
};

WebLogThrottle &Throttle()
{
    // Made at the first call, which C++ guarantees to happen once even when several threads arrive
    // together.
    static WebLogThrottle throttle;
    return throttle;
}

} // namespace

void ForgetWebLogThrottle()
{
    WebLogThrottle &throttle = Throttle();
    std::lock_guard<std::mutex> lock(throttle.mutex);
    throttle.last.clear();
}

// Logs a text at most once a minute for its key; a different text under the same key is dropped
// too. The time is noted only when a line is logged, so a steady stream still shows: of messages
// at 0, 30 and 61 seconds, the first and the last are written.
void WebLogThrottled(const QString &key, const QString &text)
{
    WebLogThrottle &throttle = Throttle();
    auto &last = throttle.last;
    // The steady clock does not jump when the system's time is set, which could otherwise silence
    // a key for long.
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(throttle.mutex);
        auto it = last.find(key);
        if (it != last.end() && now - it->second < std::chrono::minutes(1))
            return;
        last[key] = now;
        // The 1001st key empties the table, its own entry included, so a key may then log once
        // more before its minute is over.
        if (last.size() > 1000) // causes carry folder names: keep the table small
            last.clear();
    }
    // Written after the table is unlocked, so that slow output does not hold up threads that only
    // check their key.
    WebLog(text);
}

void WebLog(const QString &text)
{
    static std::mutex logMutex;
    const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + " quorbis: " +
                            LogLineOf(text).toUtf8() + "\n";
    // One lock around the write and the flush keeps lines of different threads from mixing.
    std::lock_guard<std::mutex> lock(logMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// ---- session and context ----

WebSession *WebSession::Current() { return t_current; }

// Returns the opening of a form, which the caller fills and closes. Handle compares "_pg" with the
// session's serial to recognise the page shown now; "_pf" names the kind of page, from which
// RestorePage can make one again when the session has gone.
QString WebContext::FormStart() const
{
    QString html = QStringLiteral("<form method=\"post\" action=\"/\" accept-charset=\"UTF-8\">"
                                  "<input type=\"hidden\" name=\"_pg\" value=\"%1\" />")
                       .arg(session_.pageSerial_);
    const QString kind = session_.page_ ? session_.page_->Kind() : QString();
    if (!kind.isEmpty())
        html += QStringLiteral("<input type=\"hidden\" name=\"_pf\" value=\"%1\" />").arg(HtmlEscape(kind));
    return html;
}

// Names and values are percent-encoded one by one, so that an '&' or '=' inside them does not
// split the query: "a b&c" becomes "a%20b%26c". The whole is escaped for HTML last, as it goes
// into an attribute.
QString WebContext::LinkHref(const QList<QPair<QString, QString>> &fields) const
{
    QString href = QStringLiteral("/?_pg=%1").arg(session_.pageSerial_);
    for (const auto &f : fields)
        href += QLatin1Char('&') + QString::fromLatin1(QUrl::toPercentEncoding(f.first)) + QLatin1Char('=') +
                QString::fromLatin1(QUrl::toPercentEncoding(f.second));
    return HtmlEscape(href);
}

// ---- application ----

WebApp::WebApp() = default;

// The threads must be joined before their members go: destroying a std::thread that is still
// joinable ends the process.
WebApp::~WebApp() { Stop(); }

// Connects the server to this object. The callbacks hold "this", so the server must not serve
// beyond the object's life; Stop, called by the destructor, sees to that.
void WebApp::Install()
{
    server_->Handler = [this](const HttpRequest &req, HttpResponse &res) {
        try {
            Handle(req, res);
        } catch (const WebUnavailable &e) {
            // A fresh response drops whatever headers and body Handle had set before it threw.
            res = HttpResponse();
            SendUnavailable(res, e);
        } catch (const std::exception &e) {
            // The exception's text is for the log; the page gets the general heading without it.
            WebLog(QStringLiteral("request failed: %1").arg(QString::fromUtf8(e.what())));
            res = HttpResponse();
            SendError(res, 500, {});
        } catch (...) {
            WebLog(QStringLiteral("request failed"));
            res = HttpResponse();
            SendError(res, 500, {});
        }
    };
    server_->ErrorBody = [](int status) { return ErrorHtml(status, {}).toUtf8().toStdString(); };
    server_->Uncapped = [this](const std::string &peer) { return Proxies.Contains(QString::fromStdString(peer)); };
    server_->Log = [](const std::string &key, const std::string &text) {
        WebLogThrottled(QString::fromStdString(key), QString::fromStdString(text));
    };
}

std::shared_ptr<WebSession> WebApp::Lookup(const QString &id)
{
    std::shared_ptr<WebSession> expired; // destroyed after the table is unlocked
    return table_.Touch(id, Clock::NowMSecs(), IdleMs(), &expired);
}

std::shared_ptr<WebSession> WebApp::FindSession(const QString &id) const { return table_.Find(id); }

int WebApp::SessionCount() const { return table_.Count(); }

int WebApp::KeptConnections()
{
    // Listen creates the server under this mutex, and the count may be asked for from another
    // thread; before that it is 0.
    std::lock_guard<std::mutex> lock(serverMutex_);
    return server_ ? server_->KeptConnections() : 0;
}

int WebApp::OpenConnections()
{
    std::lock_guard<std::mutex> lock(serverMutex_);
    return server_ ? server_->OpenConnections() : 0;
}

// Takes timed-out sessions in batches until one comes back short. With exactly kBatch expired, a
// second, empty round ends the loop.
int WebApp::EndExpiredSessions()
{
    int ended = 0;
    for (;;) {
        // Destroyed batch by batch outside the table's lock, so that no request waits on them.
        const std::vector<std::shared_ptr<WebSession>> batch = table_.TakeExpired(Clock::NowMSecs(), IdleMs());
        ended += int(batch.size());
        if (int(batch.size()) < SessionTable::kBatch)
            return ended;
    }
}

// One round of the sweeper, also forgetting what the limit on new sessions no longer needs;
// returns how many sessions ended.
int WebApp::Sweep()
{
    const int ended = EndExpiredSessions();
    newSessions_.Prune();
    if (ended > 0)
        WebLog(QStringLiteral("%1 idle session(s) ended").arg(ended));
    return ended;
}

// Lets ReleaseIdle give back what sessions hold after ReleaseAfterSeconds without a request, while
// the sessions themselves stay open. Does nothing when that time is 0 or less or no callback is
// set.
int WebApp::ReleaseIdleSessions()
{
    if (ReleaseAfterSeconds <= 0 || !ReleaseIdle)
        return 0;
    int released = 0;
    for (;;) {
        const std::vector<SessionTable::Due> due = table_.DueForRelease(Clock::NowMSecs(),
                                                                        qint64(ReleaseAfterSeconds) * 1000);
        int releasedNow = 0;
        for (const SessionTable::Due &d : due) {
            WebSession &session = *d.session;
            // Tried, not waited for: a long request would otherwise hold up the sweeper and all
            // its other work.
            std::unique_lock<std::mutex> busy(session.lock_, std::try_to_lock);
            if (!busy.owns_lock())
                continue; // a request is running: it is not idle
            CurrentScope current(&session);
            try {
                ReleaseIdle(session);
            } catch (const std::exception &e) {
                WebLog(QStringLiteral("releasing an idle session failed: %1").arg(QString::fromUtf8(e.what())));
            }
            // Marked even when the callback threw, so that this counts as progress and one failing
            // session does not stop the pass. The session's lock is still held here.
            table_.MarkReleased(d.session, d.lastAccessMs);
            ++releasedNow;
        }
        released += releasedNow;
        // Sessions busy with a request stay at the front: a batch of them alone ends the pass.
        if (int(due.size()) < SessionTable::kBatch || releasedNow == 0)
            break;
    }
    // What the sessions gave back lies in the allocator's arenas of many worker threads, which
    // keep it from the system; hand it back so that the process shrinks with its idle sessions.
    if (released > 0)
        malloc_trim(0);
    return released;
}

// Makes room for one new session; false when the table has none to give up. The ended session is
// destroyed on return.
bool WebApp::EndLongestIdleSession()
{
    qint64 idleMs = 0;
    const std::shared_ptr<WebSession> ended = table_.TakeLongestIdle(Clock::NowMSecs(), &idleMs);
    if (!ended)
        return false;
    // A session past its time-out would have ended anyway, so only an early end is worth a line.
    if (idleMs < IdleMs())
        WebLogThrottled(QStringLiteral("max sessions"),
                        QStringLiteral("%1 sessions are open, the most allowed: the session idle longest (%2 s) ended "
                                       "for a new one")
                            .arg(MaxSessions)
                            .arg(idleMs / 1000));
    return true;
}

// Makes a session with its first page and enters it in the table. A refusal returns null with the
// status and text for the error page; WebUnavailable passes through to the caller.
std::shared_ptr<WebSession> WebApp::CreateSession(const QString &key, QString *error, int *status)
{
    // A full table gives up its longest-idle session rather than refusing everyone new: sessions
    // cost a cookie to make, so a few addresses could otherwise fill it for ten minutes at a time.
    // The session idle longest is the first to go either way: one past its time-out is simply
    // ended early, so the full table needs no sweep of its own here.
    while (SessionCount() >= MaxSessions) {
        if (!EndLongestIdleSession()) {
            WebLogThrottled(
                QStringLiteral("max sessions busy"),
                QStringLiteral("request refused: %1 sessions are open and all are serving requests").arg(MaxSessions));
            *status = 503;
            *error = QStringLiteral("Too many sessions. Please, try again later.");
            return nullptr;
        }
    }
    auto session = std::make_shared<WebSession>(NewSessionId(), key);
    // Held until return and then taken anew by Handle; a std::mutex cannot be locked twice by one
    // thread, so Handle must not lock it before this call ends.
    std::lock_guard<std::mutex> sessionLock(session->lock_);
    CurrentScope current(session.get());
    try {
        // Runs before MainForm, so that the first page finds the session already set up.
        if (NewSession)
            NewSession(*session);
        if (MainForm)
            session->page_ = MainForm(*session);
    } catch (const WebUnavailable &) {
        // Goes on to the handler in Install, which answers with the 503 notice and Retry-After
        // instead of a plain 500.
        throw;
    } catch (const std::exception &e) {
        WebLog(QStringLiteral("session could not be created: %1").arg(QString::fromUtf8(e.what())));
        *status = 500;
        *error = QStringLiteral("The session could not be started.");
        return nullptr;
    }
    session->pageSerial_ = 1;
    // Entered last, so a session whose start failed never takes a place in the table.
    table_.Insert(session, Clock::NowMSecs());
    return session;
}

// Answers one request. The order counts: method, path, routing and availability are settled before
// a session is made, so a refused request leaves none behind. From the session's lock on, requests
// of the same session run one after the other.
void WebApp::Handle(const HttpRequest &req, HttpResponse &res)
{
    const QString method = QString::fromStdString(req.method);
    const QString path = QString::fromStdString(req.path);
    if (method != QLatin1String("GET") && method != QLatin1String("POST") && method != QLatin1String("HEAD")) {
        res.SetHeader("Allow", "GET, HEAD, POST");
        SendError(res, 405, {});
        return;
    }
    // The start address skips the cookie look-up, so it opens a new session even for a visitor who
    // has one.
    const bool start = path == QLatin1String("/$/start");
    if (path != QLatin1String("/") && !start) {
        SendError(res, 404, {});
        return;
    }
    if (QuorbisHttpServer::ShortOfDescriptors())
        throw WebUnavailable::Busy(QStringLiteral("out of file handles (connection answered busy)"));

    WebRequest request;
    request.method = method;
    request.path = path;
    // The limit on new sessions and the cookie's Secure flag go by this origin, not by the
    // connection's raw address.
    const ClientOrigin origin = Proxies.Resolve(QString::fromStdString(req.remoteAddr),
                                                HeaderValues(req, "X-Forwarded-For"),
                                                QString::fromStdString(req.Header("X-Forwarded-Proto")));
    request.remoteAddr = origin.address;
    request.scheme = origin.scheme;
    request.query.AddUrlEncoded(QueryPart(req.target).toUtf8());
    if (method == QLatin1String("POST")) {
        // Compared in lower case and by its beginning, as the header may carry more, such as ";
        // charset=UTF-8". For other types the fields come from the server's multipart parsing and
        // the body is not read here.
        const QString type = QString::fromStdString(req.Header("Content-Type")).toLower();
        if (type.startsWith(QLatin1String("application/x-www-form-urlencoded"))) {
            request.form.AddUrlEncoded(QByteArray::fromStdString(req.body));
        } else {
            for (const auto &f : req.multipartFields)
                request.form.Add(QString::fromUtf8(f.first), QString::fromUtf8(f.second));
        }
    }

    Routing routing;
    if (BeforeDispatch)
        routing = BeforeDispatch(request);
    // A status of 0 means the request goes on.
    if (routing.rejectStatus) {
        SendError(res, routing.rejectStatus, routing.rejectText);
        return;
    }

    std::shared_ptr<WebSession> session;
    bool staleCookie = false; // a cookie of a session that has gone (restart, idle time-out)
    if (!start) {
        const QString id = ParseCookieHeader(QByteArray::fromStdString(req.Header("Cookie")))
                               .value(QString::fromLatin1(CookieName));
        // A malformed cookie counts as none: the table is not asked and staleCookie stays false.
        if (IsWellFormedSessionId(id)) {
            session = Lookup(id);
            staleCookie = !session;
            // Without a key in the routing the session is kept whatever its own key. After the
            // reset staleCookie is still false, so a form of the one customer is not restored in
            // the new session for the other.
            if (session && routing.sessionKey && *routing.sessionKey != session->Key())
                session.reset(); // another customer: a session of its own
        }
    }
    const QString key = session ? session->Key() : routing.sessionKey.value_or(QString());
    // Asked before a session is made and outside any session's lock; an exception from it ends the
    // request here.
    if (CheckAvailable)
        CheckAvailable(key);

    bool fresh = false;
    if (!session) {
        // A look costs nothing: no session is made for it.
        if (method == QLatin1String("HEAD")) {
            SendHtml(res, 200, {});
            return;
        }
        // Counts only requests that need a new session, so visitors who return their cookie are
        // not slowed by others at the same address.
        if (!newSessions_.Allow(request.remoteAddr)) {
            WebLogThrottled(QStringLiteral("new sessions ") + request.remoteAddr,
                            QStringLiteral("request refused: %1 opened more than %2 sessions in a minute")
                                .arg(request.remoteAddr)
                                .arg(newSessions_.PerMinute()));
            res.SetHeader("Retry-After", "60");
            SendHtml(res, 503,
                     NoticePageHtml(QStringLiteral("The server is busy"),
                                    QStringLiteral("Too many new sessions from your address. Please, try again in a minute.")));
            return;
        }
        QString error;
        int status = 500;
        session = CreateSession(key, &error, &status);
        if (!session) {
            SendError(res, status, error);
            return;
        }
        fresh = true;
        // Over https (behind a trusted TLS proxy) the browser must never send the cookie in clear.
        const QString secure = request.scheme == QLatin1String("https") ? QStringLiteral("; Secure") : QString();
        // Without Expires or Max-Age the browser keeps the cookie only for its own session;
        // HttpOnly hides it from the page's scripts.
        res.SetHeader("Set-Cookie", QStringLiteral("%1=%2; Path=/; HttpOnly; SameSite=Lax%3")
                                         .arg(QLatin1String(CookieName), session->Id(), secure)
                                         .toStdString());
    }

    // Declared after the shared pointer and so released before it: the mutex still exists at that
    // point even if the table has meanwhile dropped the session.
    std::lock_guard<std::mutex> sessionLock(session->lock_);
    CurrentScope current(session.get());
    if (!session->page_) {
        SendError(res, 500, {});
        return;
    }
    WebContext ctx(*session, request);
    const WebForm &fields = method == QLatin1String("POST") ? request.form : request.query;
    bool dispatch = false;
    // The mark is not compared for a new session: a form of the old one may carry 1, which is the
    // new serial too. If no page is restored, the main page is shown and the fields are ignored.
    if (fresh) {
        // A form of a session that has gone is served on the new one, by a page of its kind.
        if (staleCookie && method == QLatin1String("POST") && RestorePage && fields.Has(QStringLiteral("_pf"))) {
            if (auto page = RestorePage(*session, fields.Value(QStringLiteral("_pf")))) {
                session->page_ = std::move(page);
                dispatch = true;
            }
        }
    } else if (method != QLatin1String("HEAD")) {
        // Fields of a page shown earlier (the browser's back button, a second tab) are not handed
        // to the current page: it shows itself again as it is.
        dispatch = SafeMark(fields) == session->pageSerial_;
    }
    // For example, a form marked 3 whose event leads to a new page raises the serial to 4; sent
    // again, it no longer fits and page 4 is merely shown. An event that stays on its page keeps
    // the serial, so the form can be sent again.
    if (dispatch) {
        session->page_->HandleEvent(ctx, fields);
        // The next page is put in place only after HandleEvent has returned, because the
        // assignment destroys the page that was running it.
        if (auto next = ctx.TakeNext()) {
            session->page_ = std::move(next);
            ++session->pageSerial_;
        }
    }
    SendHtml(res, 200, session->page_->Render(ctx));
}

// Binds the port, creating the server at the first call; a later try after a failed bind uses the
// same one. Once Stop has been called it refuses, as nothing here clears stopRequested_.
bool WebApp::Listen(const QString &host, int port, int *bound)
{
    std::lock_guard<std::mutex> lock(serverMutex_);
    if (stopRequested_)
        return false;
    if (!server_) {
        server_ = std::make_unique<QuorbisHttpServer>(Limits);
        Install();
    }
    *bound = server_->BindAndListen(host.toStdString(), port);
    return *bound > 0;
}

// Serves on a thread of its own and returns the bound port, or -1. Binding happens before the
// threads start, so a failure leaves nothing to join.
int WebApp::Start(const QString &host, int port)
{
    int bound = -1;
    if (!Listen(host, port, &bound))
        return -1;
    StartSweeper();
    serveThread_ = std::thread([this] { server_->Serve(); });
    return bound;
}

// Serves on the calling thread and returns when Serve ends; false when the port could not be
// bound. The sweeper runs on until Stop.
bool WebApp::Run(const QString &host, int port)
{
    int bound = -1;
    if (!Listen(host, port, &bound))
        return false;
    StartSweeper();
    server_->Serve();
    return true;
}

void WebApp::StartSweeper()
{
    {
        std::lock_guard<std::mutex> lock(sweepMutex_);
        stopping_ = false;
    }
    sweeper_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(sweepMutex_);
        while (!stopping_) {
            // Waits up to five seconds with the mutex released; a chance early wake only brings
            // the round forward.
            sweepWake_.wait_for(lock, std::chrono::seconds(5));
            if (stopping_)
                break;
            // Unlocked during the work, so that Stop can set its flag meanwhile; the loop's
            // condition sees it after the lock is taken again, even though the notification came
            // while nobody waited.
            lock.unlock();
            Sweep();
            ReleaseIdleSessions();
            if (Housekeeping)
                Housekeeping();
            lock.lock();
        }
    });
}

// Ends serving first and the sweeper after it; may be called again, as joined threads are no
// longer joinable.
void WebApp::Stop()
{
    {
        std::lock_guard<std::mutex> lock(serverMutex_);
        // Set under the mutex Listen holds: a Listen under way finishes first and its server is
        // then stopped, and a later one sees the flag.
        stopRequested_ = true;
        if (server_)
            server_->Stop();
    }
    // Joined after serverMutex_ is released, so that a request still running can ask for the
    // connection counts without a deadlock.
    if (serveThread_.joinable())
        serveThread_.join();
    {
        std::lock_guard<std::mutex> lock(sweepMutex_);
        // Set under the mutex, so it cannot fall between the sweeper's check and its wait, which
        // would delay the end by up to five seconds.
        stopping_ = true;
    }
    sweepWake_.notify_all();
    if (sweeper_.joinable())
        sweeper_.join();
}
