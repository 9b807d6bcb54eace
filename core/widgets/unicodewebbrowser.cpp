/*
 * Turns each document into bytes, keeps them and shows their decoded text in a QTextBrowser.
 * Loading from strings, streams and files ends in ShowDocument, which stores the bytes, has
 * LoadWebImages fetch what is not cached and then fills the browser. The save methods write the
 * stored bytes or encode their text anew. Fetching runs a nested event loop, so other events, even
 * the deletion of this object, can come in the middle of a load.
 */
#include "core/widgets/unicodewebbrowser.h"

#include "core/values/cp1252.h"
#include "core/net/httpget.h"
#include "core/files/textfile.h"
#include "core/widgets/shell.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextOption>
#include <QThread>

namespace {

// One opener serves all instances; it is returned by reference so that SetUrlOpener can replace it
// in place.
TUnicodeWebBrowser::UrlOpener &Opener()
{
    static TUnicodeWebBrowser::UrlOpener opener = [](const QUrl &url) { ShellOpenUrl(url); };
    return opener;
}

constexpr int kMaxCachedImages = 64;

} // namespace

// The browser is the QObject parent and deletes this object with itself.
TUnicodeWebBrowser::TUnicodeWebBrowser(QTextBrowser *browser) : QObject(browser), FWebBrowser(browser)
{
    Q_ASSERT(browser);
    // The browser still emits anchorClicked with this off, but no longer loads the target itself,
    // which leaves the decision to OnAnchorClicked.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    // Lines break between words only: a narrow pane never splits a name ("Cordl|ess"); a word
    // wider than the pane scrolls instead.
    browser->setWordWrapMode(QTextOption::WordWrap);
    connect(browser, &QTextBrowser::anchorClicked, this, &TUnicodeWebBrowser::OnAnchorClicked);
}

TUnicodeWebBrowser::UrlOpener TUnicodeWebBrowser::SetUrlOpener(UrlOpener opener)
{
    UrlOpener old = Opener();
    Opener() = std::move(opener);
    return old;
}

QByteArray TUnicodeWebBrowser::Preamble(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: return QByteArray("\xEF\xBB\xBF", 3);
    case TextEncoding::Unicode: return QByteArray("\xFF\xFE", 2);
    case TextEncoding::BigEndianUnicode: return QByteArray("\xFE\xFF", 2);
    case TextEncoding::Ansi: break;
    }
    return {};
}

// Adds no signature; callers put Preamble in front. "A" becomes 41 00 as Unicode and 00 41 as
// BigEndianUnicode.
QByteArray TUnicodeWebBrowser::Encode(const QString &text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: return text.toUtf8();
    case TextEncoding::Unicode: return QStringEncoder(QStringEncoder::Utf16LE).encode(text);
    case TextEncoding::BigEndianUnicode: return QStringEncoder(QStringEncoder::Utf16BE).encode(text);
    case TextEncoding::Ansi: break;
    }
    return ToCp1252(text);
}

QString TUnicodeWebBrowser::DecodeWithSignature(const QByteArray &bytes)
{
    // The signature is cut off before decoding, so that it does not end up in the text: FF FE 41
    // 00 gives "A".
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    return DecodeTextFile(bytes); // handles the UTF-8 signature
}

void TUnicodeWebBrowser::LoadFromString(const QString &html, TextEncoding encoding)
{
    // The text takes the way through bytes so that SaveToStream can later write it in this
    // encoding, signature included.
    QByteArray bytes = Preamble(encoding) + Encode(html, encoding);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(buffer);
}

void TUnicodeWebBrowser::LoadFromStream(QIODevice &stream)
{
    if (!FWebBrowser)
        return;
    // A stream that is already open is read from its present position, not from its start.
    if (!stream.isOpen() && !stream.open(QIODevice::ReadOnly))
        return;
    ShowDocument(stream.readAll());
}

void TUnicodeWebBrowser::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (f.open(QIODevice::ReadOnly))
        LoadFromStream(f);
}

void TUnicodeWebBrowser::NavigateToURL(const QString &url)
{
    if (!FWebBrowser)
        return;
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    if (scheme == "about") {
        // Every "about" address loads an empty document, which counts as loaded from then on.
        ShowDocument({});
    } else if (u.isLocalFile()) {
        LoadFromFile(u.toLocalFile());
    } else {
        // QTextBrowser shows no web pages; the desktop's browser does.
        Opener()(u);
    }
}

bool TUnicodeWebBrowser::NavigateToLocalFile(const QString &fileName)
{
    // The result tells only that the name is an existing file. If it cannot be opened,
    // LoadFromFile leaves the previous document in place.
    if (!QFileInfo(fileName).isFile())
        return false;
    NavigateToURL(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()).toString());
    return true;
}

void TUnicodeWebBrowser::SaveToStream(QIODevice &stream)
{
    if (!hasDocument_)
        return;
    if (!stream.isOpen() && !stream.open(QIODevice::WriteOnly))
        return;
    stream.write(document_);
}

void TUnicodeWebBrowser::SaveToStream(QIODevice &stream, TextEncoding encoding)
{
    if (!hasDocument_)
        return;
    if (!stream.isOpen() && !stream.open(QIODevice::WriteOnly))
        return;
    // Encodes the decoded text, so the signature of the loaded bytes is replaced and not doubled;
    // document_ keeps its own encoding.
    stream.write(Preamble(encoding) + Encode(SaveToString(), encoding));
}

bool TUnicodeWebBrowser::SaveToFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    SaveToStream(f);
    return true;
}

bool TUnicodeWebBrowser::SaveToFile(const QString &fileName, TextEncoding encoding)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    SaveToStream(f, encoding);
    return true;
}

QString TUnicodeWebBrowser::SaveToString() const
{
    return hasDocument_ ? DecodeWithSignature(document_) : QString();
}

void TUnicodeWebBrowser::ShowDocument(const QByteArray &bytes)
{
    document_ = bytes;
    hasDocument_ = true;
    const QString html = DecodeWithSignature(bytes);
    // The guard has to be a local: LoadWebImages can return after this object was deleted, and
    // members may not be read then.
    QPointer<TUnicodeWebBrowser> self(this);
    const QStringList webImages = LoadWebImages(html);
    if (!self || !FWebBrowser)
        return; // the window was closed while the images came in
    QTextDocument *doc = FWebBrowser->document();
    FWebBrowser->setHtml(html);
    // The page was laid out without its web images; it is laid out again, at their sizes, only
    // when it shows one (most pages show none, or only local files, which the layout found).
    bool added = false;
    for (const QString &url : webImages) {
        const auto image = webImages_.constFind(url);
        if (image == webImages_.cend())
            continue; // not fetched: the page shows it as the browser does a missing image
        doc->addResource(QTextDocument::ImageResource, QUrl(url), image.value());
        added = true;
    }
    if (added)
        doc->markContentsDirty(0, doc->characterCount());
    emit DocumentComplete();
}

// QTextBrowser fetches no web images: the cover links of the record views (web addresses when
// covers are not cached) are fetched here, all at once on a worker thread, while the window
// keeps running; the wait is bounded by the download time limit.
QStringList TUnicodeWebBrowser::LoadWebImages(const QString &html)
{
    static const QRegularExpression imgSrc(R"(<img\s[^>]*?src\s*=\s*["']?(https?://[^"'\s>]+))",
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList shown, wanted;
    for (auto it = imgSrc.globalMatch(html); it.hasNext();) {
        // The address must match the one the document asks for after its HTML parser has resolved
        // the entities: "a?x=1&amp;y=2" becomes "a?x=1&y=2".
        const QString url = it.next().captured(1).replace("&amp;", "&");
        if (shown.contains(url))
            continue;
        shown << url;
        if (!webImages_.contains(url))
            wanted << url;
    }
    if (wanted.isEmpty())
        return shown;

    QPointer<TUnicodeWebBrowser> self(this);
    // The workers write to these two locals by reference, so all of them must have finished before
    // this function returns.
    QMutex mutex;
    QHash<QString, QImage> fetched;
    // Copied so that the workers never touch this object, which may be deleted while they run.
    const int timeout = imageTimeoutSeconds_;
    QEventLoop loop;
    int running = 0;
    for (const QString &url : wanted) {
        QThread *worker = QThread::create([url, timeout, &mutex, &fetched] {
            const HttpGetResult got = HttpGet(url, timeout);
            QImage image;
            if (got.ok)
                image.loadFromData(got.body);
            // The lock covers only the insert; downloading and decoding run side by side.
            QMutexLocker lock(&mutex);
            fetched.insert(url, image);
        });
        ++running;
        // With loop as context the lambda runs in this thread, once loop.exec handles events. So
        // running needs no lock, and a worker that ends before the others are started cannot bring
        // the count to 0 too early.
        connect(worker, &QThread::finished, &loop, [&running, &loop, worker] {
            worker->deleteLater();
            if (--running == 0)
                loop.quit();
        });
        worker->start();
    }
    loop.exec();
    if (!self)
        return shown;

    if (webImages_.size() + fetched.size() > kMaxCachedImages)
        webImages_.clear();
    // A failed download or an unreadable image arrives as a null image. It is not cached, so the
    // next page showing that address tries again.
    for (auto it = fetched.cbegin(); it != fetched.cend(); ++it)
        if (!it.value().isNull())
            webImages_.insert(it.key(), it.value());
    return shown;
}

void TUnicodeWebBrowser::OnAnchorClicked(const QUrl &url)
{
    if (linkHandler_ && linkHandler_(url))
        return;
    // Only a bare fragment scrolls within the page: "#top" does, while "page.htm#top" has a path
    // and goes to the opener.
    if (url.scheme().isEmpty() && url.hasFragment() && url.path().isEmpty()) {
        if (FWebBrowser)
            FWebBrowser->scrollToAnchor(url.fragment());
        return;
    }
    Opener()(url);
}
