#include "core/widgets/closequestion.h"

#include <QDialog>

#include "core/values/messages.h"

bool MayCloseUnsaved(const QString &unsaved, const std::function<bool()> &save, const QString &leaving)
{
    const int answer = ShowMessage(
        MsgKind::Confirmation, unsaved + QStringLiteral("\rDo you want to save the changes before %1?").arg(leaving),
        MbYes | MbNo | MbCancel);
    if (answer == MbNo)
        return true;
    // A save that did not happen keeps the window, and the changes with it.
    return answer == MbYes && save();
}

bool MaySaveAndClose(const QString &unsaved, int &result)
{
    bool save = false;
    if (!MayCloseUnsaved(unsaved, [&save] {
            save = true;
            return true;
        }))
        return false;
    // After No the caller's result stays as it was.
    if (save)
        result = QDialog::Accepted;
    return true;
}
