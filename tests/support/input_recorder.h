#pragma once
// Answers the input boxes in tests (core/widgets/inputbox.h) and keeps what they asked.
#include <QStringList>
#include <deque>
#include <optional>

#include "core/widgets/inputbox.h"

namespace testsupport {

class InputRecorder {
public:
    InputRecorder();
    ~InputRecorder();

    // Answers given in order: a typed text (OK) or a cancel. When none are left the default text
    // is taken with OK, as a user pressing Enter would.
    void QueueAnswer(const QString &text) { answers_.push_back(text); }
    void QueueCancel() { answers_.push_back(std::nullopt); }

    QStringList captions;
    QStringList prompts;
    QStringList defaults;

private:
    std::deque<std::optional<QString>> answers_;
    InputHandler previous_;
};

} // namespace testsupport
