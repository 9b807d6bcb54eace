/*
 * Installs a message handler that records each message, calls onMessage and picks an answer, then
 * restores the previous handler on destruction.
 */
#include "support/message_recorder.h"

namespace testsupport {

MessageRecorder::MessageRecorder()
{
    previous_ = SetMessageHandler([this](MsgKind kind, const QString &text, int buttons) {
        texts << text;
        kinds << kind;
        if (onMessage)
            onMessage(text);
        // Looked at after onMessage, which may thus still queue the answer.
        if (!answers_.empty()) {
            int a = answers_.front();
            answers_.pop_front();
            return a;
        }
        // This order decides: Yes and No offered gives Yes.
        for (int b : {MbOK, MbYes, MbCancel, MbNo, MbClose})
            if (buttons & b)
                return b;
        return int(MbOK);
    });
}

MessageRecorder::~MessageRecorder() { SetMessageHandler(previous_); }

} // namespace testsupport
