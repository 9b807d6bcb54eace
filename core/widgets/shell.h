#pragma once
// The desktop's "open" verb: web pages go to the user's browser and the update program starts on
// its own. Both go through replaceable functions so that tests see what would be opened without a
// browser or a new process.
#include <QString>
#include <QUrl>
#include <functional>

using UrlOpenFunction = std::function<bool(const QUrl &)>;
using ProgramStartFunction = std::function<bool(const QString &program)>;

// Opens an address in the desktop's browser; false when nothing could open it.
bool ShellOpenUrl(const QUrl &url);
// Starts a program without waiting for it (an argument list, never a shell); false when it did
// not start.
bool ShellStartProgram(const QString &program);

UrlOpenFunction SetUrlOpenFunction(UrlOpenFunction f);
ProgramStartFunction SetProgramStartFunction(ProgramStartFunction f);
