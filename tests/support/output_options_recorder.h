#pragma once
// Answers "Output Options" in tests (print/outputoptions.h) and keeps what it was asked:
// a queued destination, most often a PDF file, without a dialog. With no answer queued it cancels.
#include <QList>
#include <deque>
#include <optional>

#include "print/outputoptions.h"

namespace testsupport {

class OutputOptionsRecorder {
public:
    OutputOptionsRecorder();
    ~OutputOptionsRecorder();

    void QueueFile(const QString &path) { answers_.push_back(OutputChoice{ReportDestination::File, path}); }
    void QueuePreview() { answers_.push_back(OutputChoice{ReportDestination::Preview, {}}); }
    void QueuePrinter() { answers_.push_back(OutputChoice{ReportDestination::Printer, {}}); }
    void QueueCancel() { answers_.push_back(std::nullopt); }

    QList<OutputOptionsRequest> requests;

private:
    std::deque<std::optional<OutputChoice>> answers_;
    OutputOptionsHandler previous_;
};

} // namespace testsupport
