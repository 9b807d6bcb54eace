#pragma once
// The libcurl set-up that every web download of the programs shares: http and https only (also
// when following a redirect, at most 10), TLS checks on, the cookie engine on for the request,
// and the system's proxy named explicitly so that libcurl's own reading of the environment cannot
// disagree with it. Callers add their time bounds and where the bytes go.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <curl/curl.h>
#include <memory>
#include <mutex>

// libcurl's global set-up, made once a process before its first handle.
void InitCurlOnce();

// A stop asked of a running request (Perform) from another thread: the request wakes at once
// instead of at its next look.
class CurlStop {
public:
    void Request();
    bool Requested() const { return stop_.load(); }
    void Reset() { stop_ = false; }

private:
    friend class CurlRequest;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    CURLM *waiting_ = nullptr; // the running request's multi handle, woken by Request
};

class CurlRequest {
public:
    CurlRequest(const QString &url, bool followRedirects);
    CurlRequest(const CurlRequest &) = delete;
    CurlRequest &operator=(const CurlRequest &) = delete;

    // Null when libcurl could not start a request.
    CURL *Handle() const { return curl_.get(); }
    // Runs the request; the answer's status afterwards.
    CURLcode Perform();
    // The same, until stop is requested, also while no byte arrives; a stop ends the request
    // with CURLE_ABORTED_BY_CALLBACK.
    CURLcode Perform(CurlStop &stop);
    long Status() const;

private:
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl_;
    // libcurl keeps pointers to these, so they live as long as the request.
    QByteArray address_, proxyHost_, proxyUser_, proxyPassword_;
};
