#include "stderr_capture.h"

#include <cstdio>
#include <unistd.h>

namespace websearchtest {

StderrCapture::StderrCapture()
{
    if (!file_.open())
        return;
    std::fflush(stderr);
    saved_ = ::dup(2);
    ::dup2(file_.handle(), 2);
}

StderrCapture::~StderrCapture()
{
    if (saved_ < 0)
        return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    // Shown after the test, so that a failing run still has its log.
    std::fputs(Text().toUtf8().constData(), stderr);
}

QString StderrCapture::Text()
{
    std::fflush(stderr);
    QFile reader(file_.fileName());
    return reader.open(QIODevice::ReadOnly) ? QString::fromUtf8(reader.readAll()) : QString();
}

} // namespace websearchtest
