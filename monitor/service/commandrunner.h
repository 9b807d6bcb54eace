#pragma once
// Runs a program with an argument list (never through a shell) under a time limit. On the thread
// of a running application the event loop keeps turning while it waits, so a window repaints and
// its timers run; key and mouse input wait until the command is done, so that no handler starts in
// the middle of another.
#include <QByteArray>
#include <QString>
#include <QStringList>

struct CommandResult {
    bool Started = false;
    bool TimedOut = false; // cut off at the time limit (the program was killed)
    int ExitCode = -1;     // -1 unless the program ended on its own
    QByteArray Output;
    QByteArray Errors;
    bool Succeeded() const { return Started && !TimedOut && ExitCode == 0; }
};

CommandResult RunCommand(const QString &program, const QStringList &arguments, int timeoutMs);
