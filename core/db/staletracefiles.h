#pragma once
// The engine's trace configuration files ("fb_trace_XXXXXX" in a lock folder): the first process
// that uses the engine there makes one, and the last one to end cleanly removes it; a process that
// is killed or crashes leaves its file behind, and the next one to come makes another. Such files
// are removed at start where that is safe: a file the engine's trace storage ("fb12_trace") names,
// one a living process holds open, one with content or of another user (unless run by root) stays.
#include <QString>
#include <QStringList>

// Removes the stale trace files of lockFolder; the names of the files removed.
QStringList RemoveStaleTraceFiles(const QString &lockFolder);
