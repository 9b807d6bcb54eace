#pragma once
// Closing a window that holds changes not yet saved. Whatever closes it (its "Close" button,
// Escape, the title bar's close box), the window asks this one question before it goes, so that
// nothing typed is dropped without a word.
#include <QString>
#include <functional>

// `unsaved`: a sentence naming what is not saved ("Quick Edit has changes that are not saved.").
// The user is asked whether to save before closing (Yes/No/Cancel): Yes runs `save` (false when
// nothing was saved: refused, failed, or a dialog of the save cancelled), No leaves the changes
// unsaved, Cancel keeps the window. True when the window may close. `leaving` names what is about
// to happen instead of closing ("another row is shown"): the same question stands before it.
bool MayCloseUnsaved(const QString &unsaved, const std::function<bool()> &save,
                     const QString &leaving = QStringLiteral("closing"));
