#pragma once
// The work of the service installer, the small program that the monitor runs through pkexec to
// install or remove a service with administrator rights. Only the monitor's services are
// accepted; a module's unit is written in the form of the web search server's unit (one template
// for all), under a name of the monitor's own (services::UnitOfService) so that the package's unit
// of the service's name stays as it is, and runs the module's program from the installer's own
// folder as the user who asked; Firebird's packaged unit is only enabled or disabled.
#include <QString>
#include <QStringList>

struct ServiceInstallRequest {
    QString Action;        // services::InstallAction or services::UninstallAction
    QString ServiceName;
    QString ProgramFolder; // the installer's own folder, never one its caller names
    QString UnitFolder = QStringLiteral("/etc/systemd/system/");
    QString Systemctl = QStringLiteral("systemctl");
    qint64 AskingUid = -1; // the user pkexec reports (PKEXEC_UID); -1 when none
    int TimeoutMs = 120000;
};

// Reads the installer's command line (without the program name): exactly an action and a service
// name. Returns "" when they are acceptable, else the reason.
QString ParseInstallerArguments(const QStringList &arguments, ServiceInstallRequest &request);

// The installer's --help: what it does, how it is called, the services and the files it writes.
QString InstallerHelpText();

// Carries out the request; returns "" on success, else the reason (nothing is half done that a
// later uninstall could not undo).
QString RunServiceInstaller(const ServiceInstallRequest &request);

// The unit of a module service: the template's settings, with the description, ExecStart the
// program, WorkingDirectory its folder, User and Group the given ones, the system's folders
// read-only (ProtectSystem=full) and the template's folder settings (ProtectHome, ReadWritePaths,
// StateDirectory) left out, as the user's folders may lie anywhere; the template's comments are
// left out too.
QString ModuleUnitText(const QString &templateText, const QString &description, const QString &programPath,
                       const QString &user, const QString &group);

// The unit template (the web search server's unit, carried in the program).
QString ModuleUnitTemplate();
