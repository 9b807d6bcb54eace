/*
 * Runs a download as a plain blocking call on top of events: Fetch starts the transfer and sits in
 * a local event loop until the Finished signal ends it, and Wait does the same with a timer.
 * Because events run meanwhile, Abort can be called from the window during either; it sets abort_,
 * which Fetch tests after each loop returns. The flag outlasts the call, so ClearAbort must come
 * before the next Fetch.
 */
#include "items/model/lookupdownload.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <utility>

#include "core/values/messages.h"
#include "core/net/pagedownload.h"

namespace {

// A reply shorter than this is no page: the attempt failed.
constexpr qint64 kShortReplyBytes = 20;

} // namespace

TLookupDownload::TLookupDownload(QObject *parent) : QObject(parent), http_(std::make_unique<PageDownload>())
{
    StallTimer = new QTimer(this);
    StallTimer->setSingleShot(true);
    StallTimer->setInterval(Timings.StallMs);
    WaitTimer = new QTimer(this);
    WaitTimer->setSingleShot(true);
}

TLookupDownload::~TLookupDownload()
{
    // Ends a running wait or transfer while http_ still exists, as Abort calls into it.
    Abort();
    http_.reset();
}

void TLookupDownload::SetFollowRedirects(bool follow) { http_->FollowRedirects = follow; }

void TLookupDownload::Status(const QString &text)
{
    if (OnStatus)
        OnStatus(text);
}

void TLookupDownload::Abort()
{
    // Set before the loops are ended, so that Fetch finds it as soon as control returns and starts
    // no further attempt.
    abort_ = true;
    http_->Interrupt();
    if (waitLoop_) {
        WaitTimer->stop();
        waitLoop_->quit();
    }
}

void TLookupDownload::Wait(int ms)
{
    QEventLoop loop;
    const QMetaObject::Connection c = connect(WaitTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QEventLoop *outer = std::exchange(waitLoop_, &loop);
    WaitTimer->start(ms);
    loop.exec();
    waitLoop_ = outer;
    disconnect(c);
}

bool TLookupDownload::Fetch(const QString &url, const QString &file, bool gatewayWait)
{
    http_->Limits.TimeLimitMs = Timings.TimeLimitMs;
    http_->Limits.MaxBytes = Timings.MaxBytes;
    // Every fetch counts afresh: a count left from the last one would cut its attempts.
    Tag = 0;
    // Starts as true only to let the loop below be entered for the first attempt.
    IsTimeout = true;
    QEventLoop loop;
    bool ok = false;
    QString error;
    const QMetaObject::Connection stall = connect(StallTimer, &QTimer::timeout, this, [this] {
        ++Tag;
        IsTimeout = true;
        http_->Interrupt();
    });
    const QMetaObject::Connection transfer = connect(http_.get(), &PageDownload::Transfer, this, [this](qint64 bytes) {
        Status(QStringLiteral("Received ") + QString::number(bytes) + QStringLiteral(" bytes."));
        // StallMs bounds the silence between two arrivals, not the whole transfer.
        StallTimer->start(Timings.StallMs);
        ResultFileSize = bytes;
    });
    const QMetaObject::Connection finished =
        connect(http_.get(), &PageDownload::Finished, &loop, [&](bool done, const QString &text) {
            ok = done;
            error = text;
            loop.quit();
        });
    while (IsTimeout && Tag < Timings.Attempts && !abort_) {
        Status(QString());
        ResultFileSize = 0;
        Wait(gatewayWait ? Timings.GatewayWaitMs : Timings.WaitMs);
        // An abort during the wait came before this request existed, so the request must not be
        // started at all.
        if (abort_)
            break;
        // A failed attempt must not leave an earlier page behind to be read as this one's result.
        QFile::remove(file);
        StallTimer->start(Timings.StallMs);
        http_->Start(url, file);
        loop.exec();
        StallTimer->stop();
        if (abort_)
            break;
        if (!ok) {
            ShowMessage(MsgKind::Information, error);
            ++Tag;
            IsTimeout = true;
        } else if (http_->BytesReceived() < kShortReplyBytes) {
            // With Attempts at 4, a run of short replies ends after two requests when
            // ShortReplyBox is set and after four when it is not.
            ++Tag;
            if (ShortReplyBox) {
                // Counted again as an error of empty text.
                ShowMessage(MsgKind::Information, QString());
                ++Tag;
            }
            IsTimeout = true;
        } else {
            IsTimeout = false;
            Tag = 0;
        }
    }
    StallTimer->stop();
    // The timer and http_ outlive this call; a stall connection left in place would count each
    // later stall once more.
    disconnect(stall);
    disconnect(transfer);
    disconnect(finished);
    return !IsTimeout && !abort_;
}
