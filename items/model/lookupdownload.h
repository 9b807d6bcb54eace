#pragma once
// The attempts of a lookup's download of one page into the result file, as the lookup window and
// the single-item lookups make them: a wait before each request (longer for the Z39.50 gateway),
// the page fetched on a worker thread, a stall time-out that restarts with every arrival, and a
// count of failed attempts. Waits and transfers let the window's events run, and Abort() ends
// either at once.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "items/model/lookuptimings.h"

class PageDownload;
class QEventLoop;
class QTimer;

class TLookupDownload : public QObject {
    Q_OBJECT
public:
    explicit TLookupDownload(QObject *parent = nullptr);
    ~TLookupDownload() override;

    // The waits, bounds and attempts of the next Fetch.
    LookupTimings Timings;
    // A reply of fewer than 20 bytes is no page: the lookup window counts it twice with an empty
    // box (true); the single-item lookups count it once, without a box.
    bool ShortReplyBox = false;
    // Redirects are followed unless switched off.
    void SetFollowRedirects(bool follow);

    QTimer *StallTimer = nullptr; // restarted by every arrival; firing counts a failed attempt
    QTimer *WaitTimer = nullptr;  // the wait before each request
    int Tag = 0;                  // failed attempts of the running Fetch
    bool IsTimeout = false;       // the last attempt failed
    qint64 ResultFileSize = 0;    // bytes of the last attempt so far
    // The status texts of the attempts: "" as each starts, "Received n bytes." as bytes arrive.
    std::function<void(const QString &)> OnStatus;

    // Fetches url into file in attempts until one brings a page, Timings.Attempts failed ones
    // are counted, or an abort; every error shows an information box. True when a page arrived.
    bool Fetch(const QString &url, const QString &file, bool gatewayWait);
    // Lets the window's events run for ms (an abort ends the wait).
    void Wait(int ms);
    // Ends a running wait or transfer at once; no attempt follows until ClearAbort().
    void Abort();
    void ClearAbort() { abort_ = false; }
    bool Aborted() const { return abort_; }

private:
    void Status(const QString &text);

    std::unique_ptr<PageDownload> http_;
    QEventLoop *waitLoop_ = nullptr;
    bool abort_ = false;
};
