#include "websearch/servercontroller.h"

#include <QRegularExpression>
#include <mutex>

#include "websearch/html.h"
#include "websearch/serverport.h"

namespace {

std::mutex g_mainFormMutex;
std::function<std::unique_ptr<WebPage>(WebSession &)> g_mainForm;

std::function<std::unique_ptr<WebPage>(WebSession &)> MainFormFactory()
{
    std::lock_guard<std::mutex> lock(g_mainFormMutex);
    return g_mainForm ? g_mainForm : MakePlaceholderSearchPage;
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

std::unique_ptr<WebPage> MakePlaceholderSearchPage(WebSession &) { return std::make_unique<PlaceholderSearchPage>(); }

void TIWServerController::RegisterMainForm(std::function<std::unique_ptr<WebPage>(WebSession &)> factory)
{
    std::lock_guard<std::mutex> lock(g_mainFormMutex);
    g_mainForm = std::move(factory);
}

TIWServerController::TIWServerController(const QString &programFolder, const QString &programFileName,
                                         const QString &computerName)
{
    QString appDir = programFolder;
    if (!appDir.endsWith(QLatin1Char('/')))
        appDir += QLatin1Char('/');
    port_ = ReadServerPort(appDir, programFileName);
    start_ = ServerStartFolders(appDir, computerName);
    PrepareConnectionFiles(start_);

    app_.BeforeDispatch = [this](const WebRequest &r) { return BeforeDispatch(r); };
    app_.NewSession = [this](WebSession &s) { NewSession(s); };
    app_.MainForm = [](WebSession &s) { return MainFormFactory()(s); };
}

WebApp::Routing TIWServerController::BeforeDispatch(const WebRequest &request) const
{
    WebApp::Routing routing;
    const QString user = request.query.Value(QStringLiteral("user"));
    if (user.isEmpty())
        return routing; // the same as no field: the session keeps its folders
    if (!IsAcceptableCustomer(start_.AppDir, user)) {
        routing.rejectStatus = 400;
        routing.rejectText = QStringLiteral("Unknown user.");
        return routing;
    }
    routing.sessionKey = user;
    return routing;
}

void TIWServerController::NewSession(WebSession &session) const
{
    auto data = std::make_unique<QuorbisSession>();
    if (session.Key().isEmpty()) {
        data->Folders = start_;
    } else {
        data->Customer = session.Key();
        data->Folders = CustomerFolders(start_.AppDir, session.Key(), GetComputerName());
        PrepareConnectionFiles(data->Folders);
    }
    session.Data = std::move(data);
}

QuorbisSession *ActiveQuorbisSession()
{
    WebSession *s = WebSession::Current();
    return s ? s->DataAs<QuorbisSession>() : nullptr;
}

TIWUserSession *ActiveUserSession()
{
    QuorbisSession *s = ActiveQuorbisSession();
    if (!s)
        throw DbError(QStringLiteral("no web session on this thread"));
    if (!s->Module)
        s->Module = std::make_unique<TIWUserSession>(s->Folders);
    return s->Module.get();
}
