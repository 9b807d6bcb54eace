#pragma once
// Memo columns hold UTF-8 text whatever character set they were declared with (older databases
// declared them otherwise), so every reader of a memo takes its text through GetMemoText.
#include <QString>

class Field;

// "" for an invalid field; a memo's raw bytes decoded as UTF-8; any other column as text.
QString GetMemoText(const Field &field);
