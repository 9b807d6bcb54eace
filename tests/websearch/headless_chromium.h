#pragma once
// Debian's chromium, headless, driven over its DevTools protocol through the pipe form of the
// remote debugging interface (NUL-separated JSON on file descriptors 3 and 4): one browser per
// test suite, a browser context of its own (own cookies, so a web session of its own) per tab.
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

namespace websearchtest {

class HeadlessChromium {
public:
    // The chromium program, or "" when it is not installed.
    static QString Program();

    HeadlessChromium();
    ~HeadlessChromium();
    bool Started() const { return pid_ > 0 && connected_; }

    // A command; the "result" object of its answer, or an object with "error" on failure or
    // when no answer comes within a bound (a broken browser must not hang the test run).
    QJsonObject Send(const QString &method, const QJsonObject &params = {}, const QString &sessionId = {});
    // Load events of a tab's pages received so far (its session has the Page domain enabled).
    int Loads(const QString &sessionId) const { return loads_.value(sessionId); }
    // Reads what the browser sends until the tab has had more load events than seen; false when
    // none comes within the wait.
    bool WaitForLoad(const QString &sessionId, int seen, int waitMs);

private:
    bool ReadMessage(QJsonObject *message, int waitMs);
    // Counts the load events among the messages read.
    void Note(const QJsonObject &message);
    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    bool connected_ = false;
    int nextId_ = 1;
    QByteArray pending_;
    QHash<QString, int> loads_;
    QTemporaryDir profile_;
};

// A page of its own browser context at a 320 x 640 phone viewport.
class ChromiumTab {
public:
    explicit ChromiumTab(HeadlessChromium &browser);
    ~ChromiumTab();
    bool Ok() const { return !sessionId_.isEmpty(); }

    // Opens the address and waits until the page has loaded.
    bool Navigate(const QString &url);
    // The value of a script expression (returned by value); invalid on failure.
    QJsonValue Eval(const QString &expression);
    // Types text into the field with that name, as a keyboard would.
    bool Type(const QString &fieldName, const QString &text);
    // Forgets the cookies of the tab's browser context (the next request starts a new web
    // session); true when none is left.
    bool ClearCookies();
    // Clicks the element the selector finds and waits for the next page to load.
    bool ClickAndWait(const QString &selector);
    bool Screenshot(const QString &path);

private:
    bool WaitForNewPage();
    HeadlessChromium &browser_;
    QString contextId_, targetId_, sessionId_;
};

// Folder where the tests keep their screenshots, below the build folder.
QString ArtefactFolder();

} // namespace websearchtest
