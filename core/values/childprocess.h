#pragma once
// Every program the programs start (gbak, systemctl, pkexec, the desktop's opener of files and
// links) starts through here. The programs block their stop signals in every thread
// (core/values/stopsignals.h), and a child keeps a blocked mask and ignored signals through fork
// and exec: gbak or systemctl would then not end at SIGTERM, and one that a program's end left
// behind would run on. A child starts instead as from a shell: nothing blocked, the stop signals
// and SIGPIPE at their default handling.
#include <QString>
#include <QStringList>

class QProcess;

// Makes process start its program that way; before its start(). keepOpen, a descriptor of this
// process made to close at exec, stays open in the program (a path "/proc/self/fd/N" it is given).
void StartsWithDefaultSignals(QProcess &process, int keepOpen = -1);

// Starts program with arguments in workingDirectory (this process's when empty), not waited for
// and not ended with this process, that way; false when it could not be started.
bool StartDetachedProcess(const QString &program, const QStringList &arguments,
                          const QString &workingDirectory = QString());
