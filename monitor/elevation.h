#pragma once
// Running the service installer with administrator rights: pkexec asks for them (the system's
// prompt) and starts the installer, and the monitor does not wait for it. pkexec only ever runs an
// installer that no one but root can change, since whoever could change it would be running code
// as root.
#include <QString>
#include <QStringList>
#include <functional>

// True when path (after its links are followed) and every folder above it belong to root and no
// group or other user may write them; otherwise false and why says which one fails.
bool OnlyRootCanChange(const QString &path, QString *why = nullptr);

// Starts pkexec with the installer and its parameters, detached; false when the installer may not
// be run that way (an error box says why) or pkexec could not be started. A refused prompt is not
// seen here: the next state poll shows what happened.
bool RunElevated(const QString &file, const QStringList &parameters);

// How programs are started detached (tests record the call instead).
using DetachedStartFunction = std::function<bool(const QString &program, const QStringList &arguments)>;
DetachedStartFunction SetDetachedStartFunction(DetachedStartFunction f);
