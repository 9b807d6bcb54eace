#pragma once
// Answers the program's message boxes in tests and keeps what they said.
#include <QStringList>
#include <deque>
#include <functional>

#include "core/values/messages.h"

namespace testsupport {

class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();

    // Answers given in order; when none are left, the first offered of OK/Yes/Cancel/No/Close is chosen.
    void QueueAnswer(int button) { answers_.push_back(button); }

    // Called with each message before it is answered (a test brings a server back before Retry).
    std::function<void(const QString &)> onMessage;

    QStringList texts;
    QList<MsgKind> kinds;

private:
    std::deque<int> answers_;
    MessageHandler previous_;
};

} // namespace testsupport
