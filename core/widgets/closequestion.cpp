#include "core/widgets/closequestion.h"

#include "core/values/messages.h"

bool MayCloseUnsaved(const QString &unsaved, const std::function<bool()> &save)
{
    const int answer = ShowMessage(MsgKind::Confirmation,
                                   unsaved + QStringLiteral("\rDo you want to save the changes before closing?"),
                                   MbYes | MbNo | MbCancel);
    if (answer == MbNo)
        return true;
    // A save that did not happen keeps the window, and the changes with it.
    return answer == MbYes && save();
}
