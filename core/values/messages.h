#pragma once
// Message boxes as seen from code that must not depend on widgets. The desktop program installs
// a handler that shows real boxes; the servers leave the default (standard error); tests install
// a recorder that answers as a user would.
#include <QString>
#include <functional>

enum class MsgKind { Error, Warning, Information, Confirmation };

// Buttons as a bit set; the answer is one of them.
enum MsgButton : int {
    MbOK = 1,
    MbCancel = 2,
    MbYes = 4,
    MbNo = 8,
    MbAbort = 16,
    MbRetry = 32,
    MbIgnore = 64,
    MbClose = 128,
};

using MessageHandler = std::function<int(MsgKind kind, const QString &text, int buttons)>;

// Shows a message and returns the button chosen.
int ShowMessage(MsgKind kind, const QString &text, int buttons = MbOK);

// The standard error box ("ERROR! ..." texts are passed whole by the callers).
void ShowError(const QString &text);

// A message as one line of a log: its line breaks (a carriage return breaks a box's lines) become
// blanks, so that no sentence runs into the next and no line is printed over another.
QString LogLineOf(const QString &text);

// Installs a handler; returns the previous one so that a test can restore it.
MessageHandler SetMessageHandler(MessageHandler handler);
