#pragma once
// The short warning sound of the system, behind a seam: a test cannot hear a beep, so it installs
// a handler that counts them.
#include <functional>

// Sounds the default message beep (or calls the installed handler).
void MessageBeep();

// Installs a handler in place of the system beep; an empty one restores it. Returns the previous.
std::function<void()> SetBeepHandler(std::function<void()> handler);
