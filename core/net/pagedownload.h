#pragma once
// The download of a whole web page into a file, for the lookups that hand pages to their
// extraction scripts: it runs on a worker thread so that the window keeps answering, reports the
// bytes received as they arrive (the window's stall timer restarts on each report) and can be
// interrupted at once. Every request is bounded in time and size, so that a server that trickles
// or sends without end cannot hold a search; a status outside 2xx is an error.
#include <QObject>
#include <QString>
#include <atomic>

#include "core/net/curlrequest.h"
#include <thread>

struct PageDownloadLimits {
    int TimeLimitMs = 60000;
    qint64 MaxBytes = 16 * 1024 * 1024;
};

class PageDownload : public QObject {
    Q_OBJECT
public:
    explicit PageDownload(QObject *parent = nullptr);
    ~PageDownload() override;

    // Redirects are followed (http and https only, at most 10) unless switched off.
    bool FollowRedirects = true;
    PageDownloadLimits Limits;

    // Fetches url with GET into file (emptied first) on a worker thread; false while one runs.
    bool Start(const QString &url, const QString &file);
    // Ends the running transfer within a few milliseconds; it then finishes as an error whose
    // WasInterrupted() is true.
    void Interrupt();
    bool IsRunning() const { return running_; }
    bool WasInterrupted() const { return interrupted_; }
    qint64 BytesReceived() const { return bytes_; }

signals:
    // Bytes written to the file so far (sent on the thread that started the download).
    void Transfer(qint64 bytes);
    // ok: a 2xx answer written whole; else error holds the reason.
    void Finished(bool ok, const QString &error);

private:
    void Run(const QString &url, const QString &file);

    std::thread worker_;
    bool running_ = false;
    CurlStop interrupt_;
    bool interrupted_ = false;
    std::atomic<qint64> bytes_{0};
};
