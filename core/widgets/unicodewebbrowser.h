#pragma once
// Shows HTML that the program builds in memory (record views, logs) in a QTextBrowser, loaded
// from and saved to strings, streams and files in a chosen encoding with its signature bytes.
// The control does not follow links itself: the window may take a link first (local files of
// the record views), and web addresses go to the desktop's browser.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QIODevice;
#include <QTextBrowser>

enum class TextEncoding { Ansi, Utf8, Unicode, BigEndianUnicode };

class TUnicodeWebBrowser : public QObject {
    Q_OBJECT
public:
    // Opens an address outside the program (the desktop's browser, mail program or file viewer).
    using UrlOpener = std::function<void(const QUrl &)>;
    // Returns true when the window has handled the link itself.
    using LinkHandler = std::function<bool(const QUrl &)>;

    explicit TUnicodeWebBrowser(QTextBrowser *browser);

    QTextBrowser *WebBrowser() const { return FWebBrowser; }

    void LoadFromString(const QString &html, TextEncoding encoding);
    void LoadFromString(const QString &html) { LoadFromString(html, TextEncoding::Ansi); }
    void LoadFromStream(QIODevice &stream);
    void LoadFromFile(const QString &fileName);
    void NavigateToURL(const QString &url);
    bool NavigateToLocalFile(const QString &fileName);

    // The document as it was loaded, signature bytes included; nothing when none is loaded.
    void SaveToStream(QIODevice &stream);
    void SaveToStream(QIODevice &stream, TextEncoding encoding);
    bool SaveToFile(const QString &fileName);
    bool SaveToFile(const QString &fileName, TextEncoding encoding);
    QString SaveToString() const;

    void SetLinkHandler(LinkHandler handler) { linkHandler_ = std::move(handler); }
    // Bound on the wait for the web images of a page, in seconds.
    void SetImageTimeout(int seconds) { imageTimeoutSeconds_ = seconds; }

    static QByteArray Preamble(TextEncoding encoding);
    static QByteArray Encode(const QString &text, TextEncoding encoding);
    // Decodes bytes by their signature; without one as UTF-8 when valid, else Windows-1252.
    static QString DecodeWithSignature(const QByteArray &bytes);
    // Installs the opener of outside addresses (tests record them); returns the previous one.
    static UrlOpener SetUrlOpener(UrlOpener opener);

signals:
    void DocumentComplete();

private:
    void ShowDocument(const QByteArray &bytes);
    // Fetches the page's web images not yet cached; returns every web image address it shows.
    QStringList LoadWebImages(const QString &html);
    void OnAnchorClicked(const QUrl &url);

    QPointer<QTextBrowser> FWebBrowser;
    QByteArray document_;
    bool hasDocument_ = false;
    LinkHandler linkHandler_;
    int imageTimeoutSeconds_ = 10;
    QHash<QString, QImage> webImages_;
};
