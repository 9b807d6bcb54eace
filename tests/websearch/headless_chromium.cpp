/*
 * Starts a Chromium child process and drives it with JSON commands over a pair of pipes, each
 * message ended by a zero byte. A tab's actions all go through the browser object's Send, which
 * writes one command and reads until the answer with the same id comes. Messages met on the way
 * are dropped, except that load events are counted per session. Page changes are recognised from a
 * marker set on the old document together with those counts. The read buffer, the counts and the
 * command ids are shared by all tabs without a lock, so one thread at a time may use a browser and
 * its tabs.
 */
#include "headless_chromium.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace websearchtest {

namespace {

constexpr int kAnswerMs = 60000; // a generous bound for a loaded test machine

} // namespace

QString HeadlessChromium::Program() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

HeadlessChromium::HeadlessChromium()
{
    const QString program = Program();
    if (program.isEmpty() || !profile_.isValid())
        return;
    const QStringList args = {program,
                              "--headless",
                              "--no-sandbox",
                              "--disable-gpu",
                              "--disable-quic",
                              "--no-first-run",
                              "--disable-background-networking",
                              "--disable-component-update",
                              "--disable-sync",
                              "--no-proxy-server",
                              "--user-data-dir=" + profile_.path() + "/profile",
                              "--window-size=320,640",
                              "--remote-debugging-pipe",
                              "about:blank"};
    // argv holds bare pointers into these arrays, so they must stay alive and unchanged until
    // execv. Both lists are built before fork because the child may not allocate memory.
    std::vector<QByteArray> argBytes;
    for (const QString &a : args)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray logPath = (profile_.path() + "/chromium.log").toLocal8Bit();

    // The close-on-exec flag shuts the original pipe ends when the browser starts. A leftover
    // write end of its own input there would keep it from ever seeing that input end.
    int toB[2], fromB[2];
    if (pipe2(toB, O_CLOEXEC) != 0 || pipe2(fromB, O_CLOEXEC) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls until exec: the test process has threads.
        const int in = dup(toB[0]);
        // The ends are duplicated first because they may already be 3 or 4. With toB[0] == 3,
        // dup2(3, 3) would do nothing and leave close-on-exec set, so the browser would start
        // without its input.
        const int out = dup(fromB[1]);
        dup2(in, 3);
        dup2(out, 4);
        const int log = open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // process.
        _exit(127);
    }
    // The parent must drop the child's ends: while it held fromB[1] open, read could never report
    // that the browser has gone.
    close(toB[0]);
    close(fromB[1]);
    toBrowser_ = toB[1];
    fromBrowser_ = fromB[0];
    if (pid_ < 0)
        return;
    // A full round trip shows that the browser is up; Send reports every failure under the "error"
    // key.
    connected_ = !Send(QStringLiteral("Browser.getVersion")).contains(QStringLiteral("error"));
}

HeadlessChromium::~HeadlessChromium()
{
    if (pid_ > 0) {
        // Written directly, since Send would wait for an answer. The child then gets 20 seconds to
        // leave before it is killed, and waitpid collects it either way. The reading end stays
        // open until then, so the browser can still write while it shuts down.
        if (connected_) {
            QJsonObject closeCmd{{"id", nextId_++}, {"method", "Browser.close"}};
            const QByteArray bytes = QJsonDocument(closeCmd).toJson(QJsonDocument::Compact) + '\0';
            [[maybe_unused]] const ssize_t n = write(toBrowser_, bytes.constData(), size_t(bytes.size()));
        }
        close(toBrowser_);
        int status = 0;
        QDeadlineTimer deadline(20000);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (deadline.hasExpired()) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            QThread::msleep(50);
        }
    }
    if (fromBrowser_ >= 0)
        close(fromBrowser_);
}

// Takes one message from the buffer, reading more only when no complete one is there. From
// {"id":1}, a zero byte and {"me, it finds the end at 8, removes 9 bytes and keeps the last four
// for the next call. False means the time ran out, the pipe closed or reading failed.
bool HeadlessChromium::ReadMessage(QJsonObject *message, int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        const qsizetype end = pending_.indexOf('\0');
        if (end >= 0) {
            *message = QJsonDocument::fromJson(pending_.left(end)).object();
            pending_.remove(0, end + 1);
            return true;
        }
        pollfd p{fromBrowser_, POLLIN, 0};
        // A negative time would make poll wait without limit.
        const int left = int(std::max<qint64>(0, deadline.remainingTime()));
        if (poll(&p, 1, left) <= 0)
            return false;
        char buf[65536];
        const ssize_t n = read(fromBrowser_, buf, sizeof buf);
        if (n <= 0)
            return false;
        pending_.append(buf, n);
    }
}

QJsonObject HeadlessChromium::Send(const QString &method, const QJsonObject &params, const QString &sessionId)
{
    if (pid_ <= 0)
        return {{"error", "no browser"}};
    const int id = nextId_++;
    QJsonObject cmd{{"id", id}, {"method", method}, {"params", params}};
    if (!sessionId.isEmpty())
        cmd.insert("sessionId", sessionId);
    // JSON text writes a zero character as an escape, so the byte added here can only be the end
    // of the message.
    const QByteArray bytes = QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\0';
    // A pipe may accept just part of a long command.
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = write(toBrowser_, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n <= 0)
            return {{"error", "write failed"}};
        sent += n;
    }
    QDeadlineTimer deadline(kAnswerMs);
    QJsonObject message;
    while (ReadMessage(&message, int(std::max<qint64>(1, deadline.remainingTime())))) {
        // Counted before the id check, because a load event can arrive while an answer is awaited
        // and would otherwise be lost to WaitForLoad.
        Note(message);
        if (message.value("id").toInt() != id)
            continue; // an event, or the answer to an earlier command
        if (message.contains("error"))
            return {{"error", message.value("error")}};
        return message.value("result").toObject();
    }
    return {{"error", "no answer"}};
}

void HeadlessChromium::Note(const QJsonObject &message)
{
    if (message.value("method").toString() == QLatin1String("Page.loadEventFired"))
        ++loads_[message.value("sessionId").toString()];
}

// seen is a count taken earlier. If it was 2 and a Send since then read another load event, the
// count is 3 and this returns without reading.
bool HeadlessChromium::WaitForLoad(const QString &sessionId, int seen, int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    QJsonObject message;
    while (Loads(sessionId) <= seen) {
        if (!ReadMessage(&message, int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
        Note(message);
    }
    return true;
}

// ---- tab ----

ChromiumTab::ChromiumTab(HeadlessChromium &browser) : browser_(browser)
{
    contextId_ = browser_.Send("Target.createBrowserContext").value("browserContextId").toString();
    targetId_ = browser_.Send("Target.createTarget", {{"url", "about:blank"}, {"browserContextId", contextId_}})
                    .value("targetId")
                    .toString();
    if (targetId_.isEmpty())
        return;
    // In flat mode a session's messages carry sessionId at the top level, where Send puts it and
    // Note looks for it.
    const QString session =
        browser_.Send("Target.attachToTarget", {{"targetId", targetId_}, {"flatten", true}}).value("sessionId").toString();
    if (session.isEmpty())
        return;
    browser_.Send("Emulation.setDeviceMetricsOverride",
                  {{"width", 320}, {"height", 640}, {"deviceScaleFactor", 1}, {"mobile", true}}, session);
    // Load events are sent only once the Page domain is enabled; WaitForNewPage relies on them.
    browser_.Send("Page.enable", {}, session);
    sessionId_ = session;
}

ChromiumTab::~ChromiumTab()
{
    if (!targetId_.isEmpty())
        browser_.Send("Target.closeTarget", {{"targetId", targetId_}});
    if (!contextId_.isEmpty())
        browser_.Send("Target.disposeBrowserContext", {{"browserContextId", contextId_}});
}

// A failed command and a script that throws both give Undefined, which callers see as false or an
// empty string.
QJsonValue ChromiumTab::Eval(const QString &expression)
{
    const QJsonObject r = browser_.Send("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, sessionId_);
    if (r.contains("error") || r.contains("exceptionDetails"))
        return QJsonValue(QJsonValue::Undefined);
    return r.value("result").toObject().value("value");
}

bool ChromiumTab::WaitForNewPage()
{
    // The marker set on the old document disappears with it; then the new one must finish. A
    // document completes before its load event is sent: one not complete at a look sends it later.
    QDeadlineTimer deadline(kAnswerMs);
    while (!deadline.hasExpired()) {
        // The count must be taken before the look: Eval may itself read the load event, and a
        // later count would include it and wait for another that never comes.
        const int seen = browser_.Loads(sessionId_);
        const QJsonValue v = Eval("window.__oldPage === undefined && document.readyState === 'complete'");
        if (v.toBool())
            return true;
        if (!browser_.WaitForLoad(sessionId_, seen, int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    return false;
}

// A failed load comes back as errorText inside a normal result, hence the two checks. A URL that
// differs only in its fragment keeps the document and its marker, so the wait runs out and gives
// false.
bool ChromiumTab::Navigate(const QString &url)
{
    Eval("window.__oldPage = true");
    const QJsonObject r = browser_.Send("Page.navigate", {{"url", url}}, sessionId_);
    if (r.contains("error") || r.contains("errorText"))
        return false;
    return WaitForNewPage();
}

// True only if the field reads back exactly the text, so a page that alters the input gives false.
// fieldName goes into the script unescaped and must not contain quotes.
bool ChromiumTab::Type(const QString &fieldName, const QString &text)
{
    const QString select = QStringLiteral("document.querySelector('input[name=\"%1\"]')").arg(fieldName);
    if (!Eval(QStringLiteral("(() => { const e = %1; if (!e) return false; e.focus(); e.select(); return true; })()").arg(select))
             .toBool())
        return false;
    // Replaces the selection with the text, as typing does.
    browser_.Send("Input.insertText", {{"text", text}}, sessionId_);
    return Eval(select + ".value").toString() == text;
}

bool ChromiumTab::ClearCookies()
{
    if (browser_.Send("Network.clearBrowserCookies", {}, sessionId_).contains("error"))
        return false;
    const QJsonObject left = browser_.Send("Network.getAllCookies", {}, sessionId_);
    return !left.contains("error") && left.value("cookies").toArray().isEmpty();
}

bool ChromiumTab::ClickAndWait(const QString &selector)
{
    // Wrapping the selector in a JSON array and cutting off the brackets yields a quoted script
    // string: a[name="x"] becomes "a[name=\"x\"]". The marker is set in the same script, before
    // the click, so it cannot land on the new document.
    const QString script = QStringLiteral("(() => { const e = document.querySelector(%1); if (!e) return false; "
                                          "window.__oldPage = true; e.click(); return true; })()")
                               .arg(QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact))
                                        .mid(1)
                                        .chopped(1));
    if (!Eval(script).toBool())
        return false;
    return WaitForNewPage();
}

bool ChromiumTab::Screenshot(const QString &path)
{
    // An error answer has no data, so the decoded image is empty and no file is created.
    const QJsonObject r = browser_.Send("Page.captureScreenshot", {{"format", "png"}}, sessionId_);
    const QByteArray png = QByteArray::fromBase64(r.value("data").toString().toLatin1());
    if (png.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(png) == png.size();
}

QString ArtefactFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts/websearch/");
}

} // namespace websearchtest
