#pragma once
// The services the server monitor looks after, by the names their units carry, and the program
// each one runs from the program folder. The installer accepts these names and no others.
#include <QString>

namespace services {

// The database server program of the installation and its service.
inline const QString ServerService = QStringLiteral("Vodirirodad_Idadad");
inline const QString ServerProgram = QStringLiteral("drummark");
// Firebird's own packaged unit, used where no server program is installed and the databases lie on
// this Firebird server.
inline const QString FirebirdService = QStringLiteral("firebird3.0");
// The WebSearch module (a program of its own) and the SmartPhone module (the web search server).
inline const QString WebSearchService = QStringLiteral("VE_Zarazo");
inline const QString WebSearchProgram = QStringLiteral("lunquist");
inline const QString SmartPhoneService = QStringLiteral("zEZ_Eraver");
inline const QString SmartPhoneProgram = QStringLiteral("quorbis");

// The small program that installs and removes the services with administrator rights.
inline const QString InstallerProgram = QStringLiteral("ovintrop-install");
inline const QString InstallAction = QStringLiteral("install");
inline const QString UninstallAction = QStringLiteral("uninstall");
// A unit that an earlier monitor wrote under the service's own name (OldUnitOfService), which
// hides the package's unit of that name: moved to the monitor's own name, or removed.
inline const QString MoveOldAction = QStringLiteral("move-old");
inline const QString RemoveOldAction = QStringLiteral("remove-old");
// The first line of every unit the installer writes, by which it knows its own.
inline const QString InstallerUnitMark = QStringLiteral("# Written by ovintrop-install of the server monitor");

// The program file of a service whose unit the installer writes; "" for Firebird's packaged unit
// and for names that are none of these.
QString ProgramOfService(const QString &serviceName);

// The systemd unit of a service. Firebird's is its package's own; the units the installer writes
// carry the installer's prefix ("ovintrop-zEZ_Eraver.service"), so that they never hide a unit of
// the service's own name that a package ships (the web search server's package runs its unit as
// its service user with options of its own, and a unit of the same name in /etc would replace it).
// A name that already ends in ".service" is a unit's and stays as it is.
QString UnitOfService(const QString &serviceName);
// The unit an earlier monitor wrote for a module service: the service's own name.
QString OldUnitOfService(const QString &serviceName);
// True when the file is a unit the installer wrote (its first line is the mark).
bool IsInstallersUnit(const QString &path);

// The services as the help of the monitor and of the installer lists them: a line each, with
// the program it runs.
QString ServicesHelpText();

} // namespace services
