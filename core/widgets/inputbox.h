#pragma once
// The one-line question of the windows ("Enter Database Name"), behind a seam: a test installs a
// handler that records the question and types the answer (tests/support/input_recorder.h).
#include <QString>
#include <functional>

class QWidget;

// Asks with caption, prompt and the default text in value; true and the typed text in value on
// OK, false and value unchanged on Cancel.
bool InputQuery(const QString &caption, const QString &prompt, QString &value, QWidget *parent = nullptr);

// The typed text on OK, the default on Cancel.
QString InputBox(const QString &caption, const QString &prompt, const QString &defaultValue, QWidget *parent = nullptr);

using InputHandler = std::function<bool(const QString &caption, const QString &prompt, QString &value)>;

// Installs a handler in place of the real dialog; an empty one restores it. Returns the previous.
InputHandler SetInputHandler(InputHandler handler);
