#include "websearch/webapp.h"

#include <QRandomGenerator>
#include <QUrl>
#include <cstdio>
#include <httplib.h>

#include "core/clock.h"
#include "websearch/html.h"

namespace {

thread_local WebSession *t_current = nullptr;

// Sets the thread's current session for the length of a request.
class CurrentScope {
public:
    explicit CurrentScope(WebSession *s) : previous_(t_current) { t_current = s; }
    ~CurrentScope() { t_current = previous_; }

private:
    WebSession *previous_;
};

// The page mark the layer wrote into a form or link; -1 when absent or not a number.
int SafeMark(const WebForm &fields)
{
    bool ok = false;
    const int mark = fields.Value(QStringLiteral("_pg")).toInt(&ok);
    return ok ? mark : -1;
}

void SendHtml(httplib::Response &res, int status, const QString &html)
{
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_content(html.toUtf8().toStdString(), "text/html; charset=utf-8");
}

void SendError(httplib::Response &res, int status, const QString &text)
{
    const QString heading = status == 404   ? QStringLiteral("Page not found")
                            : status == 405 ? QStringLiteral("Method not allowed")
                            : status >= 500 ? QStringLiteral("The request could not be served")
                                            : QStringLiteral("Bad request");
    SendHtml(res, status, ErrorPageHtml(heading, text));
}

QString QueryPart(const std::string &target)
{
    const auto q = target.find('?');
    return q == std::string::npos ? QString() : QString::fromStdString(target.substr(q + 1));
}

} // namespace

// ---- ids and log ----

QString NewSessionId()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

bool IsWellFormedSessionId(const QString &id)
{
    if (id.size() != 64)
        return false;
    for (const QChar c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

void WebLog(const QString &text)
{
    static std::mutex logMutex;
    const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + " quorbis: " +
                            text.toUtf8() + "\n";
    std::lock_guard<std::mutex> lock(logMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// ---- session and context ----

WebSession *WebSession::Current() { return t_current; }

QString WebContext::FormStart() const
{
    return QStringLiteral("<form method=\"post\" action=\"/\" accept-charset=\"UTF-8\">"
                          "<input type=\"hidden\" name=\"_pg\" value=\"%1\" />")
        .arg(session_.pageSerial_);
}

QString WebContext::LinkHref(const QList<QPair<QString, QString>> &fields) const
{
    QString href = QStringLiteral("/?_pg=%1").arg(session_.pageSerial_);
    for (const auto &f : fields)
        href += QLatin1Char('&') + QString::fromLatin1(QUrl::toPercentEncoding(f.first)) + QLatin1Char('=') +
                QString::fromLatin1(QUrl::toPercentEncoding(f.second));
    return HtmlEscape(href);
}

// ---- application ----

WebApp::WebApp() : server_(std::make_unique<httplib::Server>()) { Install(); }

WebApp::~WebApp() { Stop(); }

void WebApp::Install()
{
    server_->set_payload_max_length(1 << 20);
    server_->set_keep_alive_timeout(5);
    server_->set_read_timeout(10);
    // GET, HEAD and POST of every path go through one handler (the library reads a post's body
    // only for its routed handlers); other methods are refused before routing.
    auto guarded = [this](const httplib::Request &req, httplib::Response &res) {
        try {
            Handle(req, res);
        } catch (const std::exception &e) {
            WebLog(QStringLiteral("request failed: %1").arg(QString::fromUtf8(e.what())));
            SendError(res, 500, {});
        } catch (...) {
            WebLog(QStringLiteral("request failed"));
            SendError(res, 500, {});
        }
    };
    server_->Get(".*", guarded);
    server_->Post(".*", guarded);
    server_->set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        if (req.method == "GET" || req.method == "HEAD" || req.method == "POST")
            return httplib::Server::HandlerResponse::Unhandled;
        res.set_header("Allow", "GET, HEAD, POST");
        SendError(res, 405, {});
        return httplib::Server::HandlerResponse::Handled;
    });
    // Answers the library gives itself (a request it cannot parse) get our error page too.
    server_->set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty())
            SendError(res, res.status, {});
    });
    server_->set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        SendError(res, 500, {});
    });
}

bool WebApp::Expired(const QDateTime &lastAccess, const QDateTime &now)
{
    return lastAccess.msecsTo(now) >= qint64(IdleMinutes) * 60 * 1000;
}

std::shared_ptr<WebSession> WebApp::Lookup(const QString &id)
{
    std::shared_ptr<WebSession> expired; // destroyed after the table is unlocked
    std::lock_guard<std::mutex> lock(tableMutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end())
        return nullptr;
    const QDateTime now = Clock::Now();
    if (Expired(it->second->lastAccess_, now)) {
        expired = std::move(it->second);
        sessions_.erase(it);
        return nullptr;
    }
    it->second->lastAccess_ = now;
    return it->second;
}

std::shared_ptr<WebSession> WebApp::FindSession(const QString &id) const
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second;
}

int WebApp::SessionCount() const
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    return int(sessions_.size());
}

int WebApp::Sweep()
{
    std::vector<std::shared_ptr<WebSession>> ended;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        const QDateTime now = Clock::Now();
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if (Expired(it->second->lastAccess_, now)) {
                ended.push_back(std::move(it->second));
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (!ended.empty())
        WebLog(QStringLiteral("%1 idle session(s) ended").arg(ended.size()));
    return int(ended.size());
}

std::shared_ptr<WebSession> WebApp::CreateSession(const QString &key, QString *error, int *status)
{
    if (SessionCount() >= MaxSessions && Sweep() == 0 && SessionCount() >= MaxSessions) {
        *status = 503;
        *error = QStringLiteral("Too many sessions. Please, try again later.");
        return nullptr;
    }
    auto session = std::make_shared<WebSession>(NewSessionId(), key);
    std::lock_guard<std::mutex> sessionLock(session->lock_);
    CurrentScope current(session.get());
    try {
        if (NewSession)
            NewSession(*session);
        if (MainForm)
            session->page_ = MainForm(*session);
    } catch (const std::exception &e) {
        WebLog(QStringLiteral("session could not be created: %1").arg(QString::fromUtf8(e.what())));
        *status = 500;
        *error = QStringLiteral("The session could not be started.");
        return nullptr;
    }
    session->pageSerial_ = 1;
    std::lock_guard<std::mutex> lock(tableMutex_);
    session->lastAccess_ = Clock::Now();
    sessions_[session->id_] = session;
    return session;
}

void WebApp::Handle(const httplib::Request &req, httplib::Response &res)
{
    const QString method = QString::fromStdString(req.method);
    const QString path = QString::fromStdString(req.path);
    if (method != QLatin1String("GET") && method != QLatin1String("POST") && method != QLatin1String("HEAD")) {
        res.set_header("Allow", "GET, HEAD, POST");
        SendError(res, 405, {});
        return;
    }
    const bool start = path == QLatin1String("/$/start");
    if (path != QLatin1String("/") && !start) {
        SendError(res, 404, {});
        return;
    }

    WebRequest request;
    request.method = method;
    request.path = path;
    request.remoteAddr = QString::fromStdString(req.remote_addr);
    request.query.AddUrlEncoded(QueryPart(req.target).toUtf8());
    if (method == QLatin1String("POST")) {
        const std::string type = req.get_header_value("Content-Type");
        if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
            request.form.AddUrlEncoded(QByteArray::fromStdString(req.body));
        } else if (req.is_multipart_form_data()) {
            for (const auto &f : req.files)
                if (f.second.filename.empty())
                    request.form.Add(QString::fromUtf8(f.first), QString::fromUtf8(f.second.content));
        }
    }

    Routing routing;
    if (BeforeDispatch)
        routing = BeforeDispatch(request);
    if (routing.rejectStatus) {
        SendError(res, routing.rejectStatus, routing.rejectText);
        return;
    }

    std::shared_ptr<WebSession> session;
    if (!start) {
        const QString id = ParseCookieHeader(QByteArray::fromStdString(req.get_header_value("Cookie")))
                               .value(QString::fromLatin1(CookieName));
        if (IsWellFormedSessionId(id)) {
            session = Lookup(id);
            if (session && routing.sessionKey && *routing.sessionKey != session->Key())
                session.reset(); // another customer: a session of its own
        }
    }
    bool fresh = false;
    if (!session) {
        QString error;
        int status = 500;
        session = CreateSession(routing.sessionKey.value_or(QString()), &error, &status);
        if (!session) {
            SendError(res, status, error);
            return;
        }
        fresh = true;
        res.set_header("Set-Cookie", QStringLiteral("%1=%2; Path=/; HttpOnly; SameSite=Lax")
                                         .arg(QLatin1String(CookieName), session->Id())
                                         .toStdString());
    }

    std::lock_guard<std::mutex> sessionLock(session->lock_);
    CurrentScope current(session.get());
    if (!session->page_) {
        SendError(res, 500, {});
        return;
    }
    WebContext ctx(*session, request);
    // Fields of a page shown earlier (the browser's back button, a second tab) are not handed
    // to the current page: it shows itself again as it is.
    const WebForm &fields = method == QLatin1String("POST") ? request.form : request.query;
    const bool ours = SafeMark(fields) == session->pageSerial_;
    if (!fresh && ours && method != QLatin1String("HEAD")) {
        session->page_->HandleEvent(ctx, fields);
        if (auto next = ctx.TakeNext()) {
            session->page_ = std::move(next);
            ++session->pageSerial_;
        }
    }
    SendHtml(res, 200, session->page_->Render(ctx));
}

int WebApp::Start(const QString &host, int port)
{
    int bound = -1;
    if (port == 0)
        bound = server_->bind_to_any_port(host.toStdString());
    else if (server_->bind_to_port(host.toStdString(), port))
        bound = port;
    if (bound <= 0)
        return -1;
    StartSweeper();
    serveThread_ = std::thread([this] { server_->listen_after_bind(); });
    return bound;
}

bool WebApp::Run(const QString &host, int port)
{
    if (!server_->bind_to_port(host.toStdString(), port))
        return false;
    StartSweeper();
    server_->listen_after_bind();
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
            sweepWake_.wait_for(lock, std::chrono::seconds(30));
            if (stopping_)
                break;
            lock.unlock();
            Sweep();
            lock.lock();
        }
    });
}

void WebApp::Stop()
{
    server_->stop();
    if (serveThread_.joinable())
        serveThread_.join();
    {
        std::lock_guard<std::mutex> lock(sweepMutex_);
        stopping_ = true;
    }
    sweepWake_.notify_all();
    if (sweeper_.joinable())
        sweeper_.join();
}
