#pragma once
// The message seam (core/values/messages.h) shown as real Qt boxes, for the programs with windows. Texts
// written for Windows boxes break their lines with "\r" or "\r\n"; a Qt box would run such lines
// together, so the boxes show them as line breaks.
#include <QString>
#include <memory>

#include "core/values/messages.h"

class QMessageBox;
class QWidget;

// The box a message is shown in: icon and title by kind, the text as plain text with its line
// breaks, the buttons asked for (OK when none).
std::unique_ptr<QMessageBox> CreateMessageBox(MsgKind kind, const QString &text, int buttons, QWidget *parent);

// Installs the real boxes as the message handler (the programs do, tests never).
void InstallMessageBoxes();
