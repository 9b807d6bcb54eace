/*
 * Ties the web application to the inventory's folders and data modules. The controller works out
 * the port, folders and limits once, then hands the application callbacks that run per request or
 * per session. A request's "user" field becomes the session key, the key selects the folders
 * stored in the session's data, and the data module is made from those folders when a page first
 * asks for it. An idle session gives its module back and gets a new one at the next use. The page
 * factories belong to the whole process, under one mutex, so pages can register without a
 * controller.
 */
#include "websearch/servercontroller.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <mutex>

#include "core/db/fbenv.h"
#include "core/values/names.h"
#include "core/datamodule/settingsfolder.h"
#include "websearch/connectionpool.h"

#include "websearch/html.h"
#include "websearch/serverport.h"

namespace {

std::mutex g_mainFormMutex;
std::function<std::unique_ptr<WebPage>(WebSession &)> g_mainForm;
std::function<std::unique_ptr<WebPage>(WebSession &, const QString &)> g_pageKinds;

// Returns a copy, so the factory runs after the lock is released; one that registered a form while
// the mutex was held would deadlock.
std::function<std::unique_ptr<WebPage>(WebSession &)> MainFormFactory()
{
    std::lock_guard<std::mutex> lock(g_mainFormMutex);
    return g_mainForm ? g_mainForm : MakePlaceholderSearchPage;
}

// Null when no factory is registered or the factory does not know the kind, so the caller has to
// allow for it.
std::unique_ptr<WebPage> PageOfKind(WebSession &session, const QString &kind)
{
    std::function<std::unique_ptr<WebPage>(WebSession &, const QString &)> factory;
    {
        std::lock_guard<std::mutex> lock(g_mainFormMutex);
        factory = g_pageKinds;
    }
    return factory ? factory(session, kind) : nullptr;
}

// Stands in for the search page: shows which folders the session serves.
class PlaceholderSearchPage : public WebPage {
public:
    void HandleEvent(WebContext &, const WebForm &) override {}
    QString Render(WebContext &ctx) override
    {
        QString body = QStringLiteral("<h3>") + HtmlEscape(TIWServerController::Description) + QStringLiteral("</h3>");
        if (const auto *s = ctx.Session().DataAs<QuorbisSession>())
            body += QStringLiteral("<p>") + HtmlEscape(s->Customer) + QStringLiteral("</p>");
        body += ctx.FormStart() + QStringLiteral("<input type=\"text\" name=\"IWEdit1\" /></form>");
        return HtmlDocument(TIWServerController::Description, body);
    }
};

} // namespace

QuorbisSession::~QuorbisSession() = default;

// The reference points into the module while there is one, so it must not be kept across Release
// or the making of a module.
int &QuorbisSession::NoTried() { return Module ? Module->NoTried : KeptNoTried; }

void QuorbisSession::Release()
{
    if (!Module)
        return;
    // Copied before the module goes: a count of 2 is kept here and ActiveUserSession puts 2 into
    // the next module, so idling does not reset it.
    KeptNoTried = Module->NoTried;
    Module.reset();
}

std::unique_ptr<WebPage> MakePlaceholderSearchPage(WebSession &) { return std::make_unique<PlaceholderSearchPage>(); }

void TIWServerController::RegisterMainForm(std::function<std::unique_ptr<WebPage>(WebSession &)> factory)
{
    std::lock_guard<std::mutex> lock(g_mainFormMutex);
    g_mainForm = std::move(factory);
}

void TIWServerController::RegisterPageKinds(std::function<std::unique_ptr<WebPage>(WebSession &, const QString &)> factory)
{
    std::lock_guard<std::mutex> lock(g_mainFormMutex);
    g_pageKinds = std::move(factory);
}

TIWServerController::TIWServerController(const QString &programFolder, const QString &programFileName,
                                         const QString &computerName, const QuorbisOptions &options)
    : failures_(options.lockAddressAfter)
{
    QString appDir = programFolder;
    if (!appDir.endsWith(QLatin1Char('/')))
        appDir += QLatin1Char('/');
    port_ = ReadServerPort(appDir, programFileName);
    start_ = ServerStartFolders(appDir, computerName);
    reservedCustomers_ = ReservedCustomerNames(start_);
    // The data module of the desktop program is left to it: the data folder's copy of "blank.ini".
    PrepareSettingsFolder(start_, false);

    app_.MaxSessions = options.maxSessions;
    app_.Limits.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    app_.Limits.maxConnections = options.maxConnections;
    app_.Proxies = options.trustedProxies;
    app_.ReleaseAfterSeconds = options.releaseIdleAfterSeconds;
    app_.NewSessions().SetPerMinute(options.newSessionsPerMinute);
    // The callbacks that capture this hold the controller's address, so it must stay in place as
    // long as the application can call them.
    app_.BeforeDispatch = [this](const WebRequest &r) { return BeforeDispatch(r); };
    app_.NewSession = [this](WebSession &s) { NewSession(s); };
    // The factory is looked up at each call, so a form registered after the controller was built
    // is still used.
    app_.MainForm = [](WebSession &s) { return MainFormFactory()(s); };
    app_.RestorePage = [](WebSession &s, const QString &kind) { return PageOfKind(s, kind); };
    app_.CheckAvailable = [this](const QString &customer) { CheckAvailable(customer); };
    app_.Housekeeping = [] { ConnectionPool::Instance().CloseIdle(PoolIdleSeconds); };
    app_.ReleaseIdle = [](WebSession &s) {
        if (auto *data = s.DataAs<QuorbisSession>())
            data->Release();
    };
}

// Returns normally when the database may be used and throws while the backup's lock file exists.
// An empty customer means the start folders.
void TIWServerController::CheckAvailable(const QString &customer) const
{
    const QString dbDir = customer.isEmpty() ? start_.DbDir : CustomerFolders(start_.AppDir, customer, QString()).DbDir;
    if (QFileInfo::exists(dbDir + QString::fromLatin1(names::BackupLockFile))) {
        // Kept attachments would hold up the desktop program's restore.
        ConnectionPool::Instance().CloseIdle();
        throw WebUnavailable::Backup(QStringLiteral("database being backed up (lock file in %1)").arg(dbDir));
    }
}

WebApp::Routing TIWServerController::BeforeDispatch(const WebRequest &request) const
{
    WebApp::Routing routing;
    const QString user = request.query.Value(QStringLiteral("user"));
    if (user.isEmpty())
        return routing; // the same as no field: the session keeps its folders
    // A name becomes the session key only after this check; NewSession builds folders from the key
    // without checking it again.
    if (!IsAcceptableCustomer(start_.AppDir, user, reservedCustomers_)) {
        routing.rejectStatus = 400;
        routing.rejectText = QStringLiteral("Unknown user.");
        return routing;
    }
    routing.sessionKey = user;
    return routing;
}

void TIWServerController::NewSession(WebSession &session)
{
    auto data = std::make_unique<QuorbisSession>();
    // All sessions share the controller's one failure record, so it has to outlive them.
    data->Failures = &failures_;
    if (session.Key().isEmpty()) {
        data->Folders = start_;
    } else {
        data->Customer = session.Key();
        data->Folders = CustomerFolders(start_.AppDir, session.Key(), GetComputerName());
        PrepareSettingsFolder(data->Folders, false);
        // The engine has one lock folder for the whole server: a customer's database folder
        // takes it too (a link), so that a program started on that folder shares its locks. One
        // with a lock folder of its own is refused when it opens.
        fbenv::ShareLockFolder(data->Folders.DbLocation);
    }
    // Handed over last: if preparing the folders throws, the session is not left with half-filled
    // data.
    session.Data = std::move(data);
}

QuorbisSession *ActiveQuorbisSession()
{
    WebSession *s = WebSession::Current();
    return s ? s->DataAs<QuorbisSession>() : nullptr;
}

// Never returns null: without a session it throws. The session owns the module and Release
// destroys it, so callers should ask again rather than keep the pointer; the search page compares
// serials to notice a new module.
TIWUserSession *ActiveUserSession()
{
    QuorbisSession *s = ActiveQuorbisSession();
    if (!s)
        throw DbError(QStringLiteral("no web session on this thread"));
    if (!s->Module) {
        s->Module = std::make_unique<TIWUserSession>(s->Folders);
        s->Module->NoTried = s->KeptNoTried;
    }
    return s->Module.get();
}
