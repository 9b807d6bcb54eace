/*
 * Installs a handler that records each output request and takes the next queued answer, and puts
 * the previous handler back on destruction.
 */
#include "support/output_options_recorder.h"

namespace testsupport {

OutputOptionsRecorder::OutputOptionsRecorder()
{
    previous_ = SetOutputOptionsHandler([this](const OutputOptionsRequest &request, QWidget *) {
        requests << request;
        // An empty optional stands for cancelling, as QueueCancel's does.
        if (answers_.empty())
            return std::optional<OutputChoice>();
        const std::optional<OutputChoice> answer = answers_.front();
        answers_.pop_front();
        return answer;
    });
}

OutputOptionsRecorder::~OutputOptionsRecorder() { SetOutputOptionsHandler(std::move(previous_)); }

} // namespace testsupport
