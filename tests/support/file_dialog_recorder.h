#pragma once
// Answers the file and folder dialogs in tests (core/widgets/filedialogs.h) and keeps what they
// were asked.
#include <QList>
#include <QStringList>
#include <deque>

#include "core/widgets/filedialogs.h"

namespace testsupport {

class FileDialogRecorder {
public:
    FileDialogRecorder();
    ~FileDialogRecorder();

    // Answers given in order: a path, several paths (OpenMany) or a cancel. When none are left the
    // dialog is cancelled.
    void QueueAnswer(const QString &path) { answers_.push_back({path}); }
    void QueueAnswers(const QStringList &paths) { answers_.push_back(paths); }
    void QueueCancel() { answers_.push_back({}); }

    QList<FileDialogRequest> requests;

private:
    std::deque<QStringList> answers_;
    FileDialogHandler previous_;
};

} // namespace testsupport
