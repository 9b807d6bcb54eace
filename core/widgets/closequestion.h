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

// A dialog whose OK saves ("Save && Close") going with another result over changed boxes: the
// same question; Yes turns the result into OK, so that the dialog saves as its OK does (and stays
// when that save is refused). False when the dialog stays (Cancel).
bool MaySaveAndClose(const QString &unsaved, int &result);
