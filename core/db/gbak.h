#pragma once
// Runs Firebird's backup tool gbak as a child process: an argument list and no shell, the
// database credential in its environment (never on its command line) and the engine
// configuration of this installation, so that gbak can open an embedded database that our
// programs hold open too. The event loop keeps running while it works.
#include <QString>
#include <QStringList>
#include <functional>

// gbak of the program folder when it holds one, else the first on PATH; "" when there is none.
QString FindGbak(const QString &appDir);

// What a run does when a stop signal comes while gbak works: a restore finishes (gbak has dropped
// the database it replaces), a backup, which can be made again, is ended when it has not finished
// by the time the program must end (StopSignals::WorkMustEndBy), or not started after it.
enum class GbakOnStop { Finish, End };

// RunGbak's answer when a stop signal ended gbak or kept it from starting.
inline constexpr int kGbakStopped = -2;

// Runs gbak with args in workDir and waits, letting events run (also when the application was
// told to quit meanwhile: it returns once gbak has ended). Returns its exit code, -1 when it could
// not be started or crashed, kGbakStopped (above). *output receives what gbak wrote to its
// standard output and error, or why it could not run.
int RunGbak(const QString &gbak, const QStringList &args, const QString &workDir, QString *output = nullptr,
            GbakOnStop onStop = GbakOnStop::Finish);

// What a failed run of gbak says first, for the message that tells the failure: its first
// "ERROR:" line (a verbose run says much before it), else its first line; "" for no output.
QString GbakErrorLine(const QString &output);

// Receives each line gbak writes while it runs, in every RunGbak of the process (the desktop
// program's progress window shows the last one). Returns the previous receiver; an empty one
// stops it.
using GbakLineHandler = std::function<void(const QString &line)>;
GbakLineHandler SetGbakLineHandler(GbakLineHandler handler);
