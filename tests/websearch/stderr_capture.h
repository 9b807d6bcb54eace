#pragma once
// Catches what the server writes to standard error (its log) while it lives, so that a test can
// tell what was logged.
#include <QString>
#include <QTemporaryFile>

namespace websearchtest {

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    // Everything written so far.
    QString Text();

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

} // namespace websearchtest
