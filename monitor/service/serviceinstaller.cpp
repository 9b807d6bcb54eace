/*
 * Turns a request to install, uninstall, move or remove a service into systemctl calls and changes
 * to one unit file, and reports the outcome as a string that is empty on success.
 * ParseInstallerArguments fills in the action and the service name; RunServiceInstaller checks the
 * action and hands the request to an Installer, which picks the path by service and action. An
 * install looks up the asking user's account, checks the program, builds the unit's text with
 * ModuleUnitText and writes it. Systemd is told to reload after a unit file changes and before the
 * new unit is enabled, because it works from what it last loaded.
 */
#include "monitor/service/serviceinstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <grp.h>
#include <pwd.h>
#include <vector>

#include "monitor/service/commandrunner.h"
#include "monitor/service/services.h"

namespace {

// Specifiers ("%n") are expanded in every value of a unit, variables ("$X") in command lines.
QString UnitValue(QString value)
{
    // "/srv/50%off" becomes "/srv/50%%off", which systemd reads back as the folder's real name.
    return value.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

QString UnitCommand(const QString &program)
{
    // The quotes keep a path with spaces one word: /opt/my $app/x is written as "/opt/my $$app/x".
    // Quotes and backslashes are not escaped here, so the folder has to pass IsPlainPath first.
    QString value = UnitValue(program);
    value.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

// A folder name that a unit can carry without quoting rules of its own.
bool IsPlainPath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    // A line break would end the setting and start another one in the unit, so control characters
    // are refused along with the quote and the backslash. Spaces, percent and dollar signs may
    // pass, as UnitValue and UnitCommand deal with them.
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            return false;
    return true;
}

// Any name but the first two gets the SmartPhone text; Run turns away names without a program
// before Install calls this.
QString DescriptionOf(const QString &serviceName)
{
    if (serviceName == services::ServerService)
        return QStringLiteral("Brevant Server (") + services::ServerProgram + QLatin1Char(')');
    if (serviceName == services::WebSearchService)
        return QStringLiteral("Brevant WebSearch Module (") + services::WebSearchProgram + QLatin1Char(')');
    return QStringLiteral("Brevant SmartPhone Search Module (") + services::SmartPhoneProgram + QLatin1Char(')');
}

struct Account {
    QString User;
    QString Group;
};

// The user's name and primary group; empty when the system does not know the user.
Account AccountOf(qint64 uid)
{
    // getpwuid_r stores the strings that pw points to in this buffer, so it must live until they
    // are copied into the QStrings.
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd *found = nullptr;
    // For an unknown user id the call can return 0 and leave found null, so both are tested.
    if (getpwuid_r(uid_t(uid), &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    Account account;
    account.User = QString::fromLocal8Bit(found->pw_name);
    group gr{};
    group *foundGroup = nullptr;
    std::vector<char> groupBuffer(16384);
    // A group id without an entry leaves Group empty while User is set; Install refuses such an
    // account too.
    if (getgrgid_r(found->pw_gid, &gr, groupBuffer.data(), groupBuffer.size(), &foundGroup) == 0 && foundGroup)
        account.Group = QString::fromLocal8Bit(foundGroup->gr_name);
    return account;
}

// Carries out one request. Run chooses the path; the steps share the request, the unit name worked
// out once in the constructor (ovintrop-zEZ_Eraver.service for zEZ_Eraver) and the Systemctl
// helper.
class Installer {
public:
    explicit Installer(const ServiceInstallRequest &r) : r_(r), unit_(services::UnitOfService(r.ServiceName)) {}

    QString Run()
    {
        // Firebird is settled here, before the test for a program, because ProgramOfService gives
        // "" for it. Any action but install means disable at this point; ParseInstallerArguments
        // refuses the two old-unit actions for Firebird.
        if (r_.ServiceName == services::FirebirdService)
            return Systemctl({r_.Action == services::InstallAction ? QStringLiteral("enable") : QStringLiteral("disable"),
                              QStringLiteral("--now"), unit_});
        // Unknown names stop here, before a unit file is written, moved or removed for them.
        if (services::ProgramOfService(r_.ServiceName).isEmpty())
            return QStringLiteral("Unknown service: ") + r_.ServiceName;
        if (r_.Action == services::MoveOldAction || r_.Action == services::RemoveOldAction)
            return MoveOrRemoveOld();
        return r_.Action == services::InstallAction ? Install() : Uninstall();
    }

private:
    // All checks come before the first write, so a refused request leaves the unit folder and
    // systemd as they were.
    QString Install()
    {
        if (r_.AskingUid < 0)
            return QStringLiteral("No asking user: the installer runs through pkexec.");
        if (r_.AskingUid == 0)
            return QStringLiteral("A service never runs as root; ask as the user who runs it.");
        const Account account = AccountOf(r_.AskingUid);
        if (account.User.isEmpty() || account.Group.isEmpty())
            return QStringLiteral("Unknown user id ") + QString::number(r_.AskingUid);

        QString folder = r_.ProgramFolder;
        // With the slash added, "/opt/brevant" and "/opt/brevant/" both give the program
        // "/opt/brevant/quorbis".
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        if (!IsPlainPath(folder))
            return QStringLiteral("The program folder's name cannot stand in a unit: ") + folder;
        const QString program = folder + services::ProgramOfService(r_.ServiceName);
        const QFileInfo info(program);
        // A link could point anywhere, and its target could change after the check.
        if (info.isSymLink())
            return QStringLiteral("The program is a link, not a file of the program folder: ") + program;
        // isFile follows links and would accept a link to a file, which is why the link test comes
        // first.
        if (!info.isFile())
            return QStringLiteral("The program is not in the program folder: ") + program;

        QString templateText = ModuleUnitTemplate();
        if (templateText.isEmpty())
            return QStringLiteral("The unit template is missing.");
        const QString text = ModuleUnitText(templateText, DescriptionOf(r_.ServiceName), program, account.User, account.Group);
        // QSaveFile writes to a temporary file and puts it in place at commit, so systemd never
        // finds a half-written unit and a failed write leaves an existing one unchanged.
        QSaveFile file(UnitPath());
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
            return QStringLiteral("Cannot write ") + UnitPath() + QStringLiteral(": ") + file.errorString();
        // Mode 0644, whatever the process's umask made of the new file.
        QFile::setPermissions(UnitPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

        // The reload makes the new file known; enabling runs only when it succeeded, and the first
        // error is kept for the caller.
        QString error = Systemctl({QStringLiteral("daemon-reload")});
        if (error.isEmpty())
            error = Systemctl({QStringLiteral("enable"), QStringLiteral("--now"), unit_});
        if (!error.isEmpty()) {
            // Nothing stays of a failed install: no unit that a later look would take for one.
            Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), unit_});
            QFile::remove(UnitPath());
            Systemctl({QStringLiteral("daemon-reload")});
        }
        // This is the error that stopped the install; the results of the undo steps above are not
        // reported.
        return error;
    }

    // The unit an earlier monitor wrote under the service's own name: only one the installer
    // wrote (its first line says so) is touched. Moved, it keeps its text under the monitor's own
    // name and is enabled and started again when it was enabled; the package's unit of the old
    // name then shows again.
    QString MoveOrRemoveOld()
    {
        const QString old = QDir(r_.UnitFolder).filePath(services::OldUnitOfService(r_.ServiceName));
        const QString oldUnit = services::OldUnitOfService(r_.ServiceName);
        const QFileInfo info(old);
        if (info.isSymLink() || !info.isFile() || !services::IsInstallersUnit(old))
            return old + QStringLiteral(" is not a unit of the server monitor; it is left as it is.");
        const bool move = r_.Action == services::MoveOldAction;
        // A move must not replace a unit that is already there. exists() is false for a link whose
        // target is gone, so links are asked for separately.
        if (move && (QFileInfo::exists(UnitPath()) || QFileInfo(UnitPath()).isSymLink()))
            return UnitPath() + QStringLiteral(" exists already; remove the old unit instead.");
        // Must be asked before the disable below, which would change the answer. An empty string
        // means that systemctl ended with 0, which is how is-enabled says yes.
        const bool wasEnabled = Systemctl({QStringLiteral("is-enabled"), QStringLiteral("--quiet"), oldUnit}).isEmpty();
        // Done while the file still has its old name, so that systemctl can find the unit to stop
        // it and take away its links. The result is dropped: the file is moved or removed either
        // way.
        Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), oldUnit});
        if (move ? !QFile::rename(old, UnitPath()) : !QFile::remove(old))
            return (move ? QStringLiteral("Cannot move ") : QStringLiteral("Cannot remove ")) + old;
        // Reloading makes systemd forget the old name and learn the new one. A unit that was not
        // enabled is moved but stays disabled and stopped.
        QString error = Systemctl({QStringLiteral("daemon-reload")});
        if (error.isEmpty() && move && wasEnabled)
            error = Systemctl({QStringLiteral("enable"), QStringLiteral("--now"), unit_});
        return error;
    }

    QString Uninstall()
    {
        // Stopping fails for a unit that is already gone; the file is removed all the same.
        const QString stopError = Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), unit_});
        // While a unit file or a link is there, removing it decides the outcome and a failed stop
        // is ignored. Without one, the stop's error is the only thing to report.
        if (QFileInfo::exists(UnitPath()) || QFileInfo(UnitPath()).isSymLink()) {
            if (!QFile::remove(UnitPath()))
                return QStringLiteral("Cannot remove ") + UnitPath();
        } else if (!stopError.isEmpty()) {
            return stopError;
        }
        return Systemctl({QStringLiteral("daemon-reload")});
    }

    QString UnitPath() const { return QDir(r_.UnitFolder).filePath(unit_); }

    // Returns "" on success, so callers test a step with isEmpty(), and otherwise the command and
    // the reason, as in "systemctl daemon-reload: no answer in time". The limit holds for each
    // call, not for the request as a whole.
    QString Systemctl(const QStringList &arguments) const
    {
        const CommandResult r = RunCommand(r_.Systemctl, arguments, r_.TimeoutMs);
        if (r.Succeeded())
            return {};
        QString why = r.TimedOut ? QStringLiteral("no answer in time")
                                 : !r.Started ? QStringLiteral("could not be started")
                                              : QString::fromLocal8Bit(r.Errors).trimmed();
        return QStringLiteral("systemctl ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") + why;
    }

    // A reference, not a copy: the request must outlive the Installer, as it does in
    // RunServiceInstaller.
    const ServiceInstallRequest &r_;
    const QString unit_;
};

} // namespace

// The request is changed only when both words are acceptable; on an error it keeps its former
// values.
QString ParseInstallerArguments(const QStringList &arguments, ServiceInstallRequest &request)
{
    static const QString usage =
        QStringLiteral("Usage: ") + services::InstallerProgram + QStringLiteral(" install|uninstall|move-old|remove-old SERVICE");
    if (arguments.size() != 2)
        return usage;
    const QString &action = arguments.at(0);
    if (action != services::InstallAction && action != services::UninstallAction && action != services::MoveOldAction &&
        action != services::RemoveOldAction)
        return usage;
    const QString &name = arguments.at(1);
    const bool old = action == services::MoveOldAction || action == services::RemoveOldAction;
    // Firebird has no program of its own, so it is let through by name, but only for install and
    // uninstall: there is no old unit of it to move or remove.
    if ((old || name != services::FirebirdService) && services::ProgramOfService(name).isEmpty())
        return QStringLiteral("Unknown service: ") + name;
    request.Action = arguments.at(0);
    request.ServiceName = name;
    return {};
}

// The services' list is added after arg has filled in the program name, so its text is not
// searched for place marks.
QString InstallerHelpText()
{
    // help2man makes the manual page's synopsis of the "Usage:" and "or:" lines.
    return QStringLiteral("Usage: %1 install|uninstall|move-old|remove-old SERVICE\n"
                          "  or:  %1 --help | --version\n"
                          "\n"
                          "Installs or removes one service of the server monitor (ovintrop) with administrator\n"
                          "rights; the monitor runs it through pkexec. \"install\" writes the service's unit\n"
                          "/etc/systemd/system/ovintrop-SERVICE.service, which runs the service's program from\n"
                          "this program's own folder as the user who asked (PKEXEC_UID), and enables and starts\n"
                          "it; \"uninstall\" stops, disables and removes it. A unit of the service's own name,\n"
                          "such as the package's zEZ_Eraver.service, is never written or changed. Firebird's\n"
                          "packaged unit is only enabled or disabled. A failed install leaves no unit behind.\n"
                          "\"move-old\" and \"remove-old\" move to that name, or remove, a unit that an earlier\n"
                          "monitor wrote as /etc/systemd/system/SERVICE.service (known by its first line), which\n"
                          "hides the package's unit of that name. No other service is accepted, and no file is\n"
                          "read but the program that the unit is to run and such an earlier unit.\n"
                          "\n")
               .arg(services::InstallerProgram) +
           services::ServicesHelpText();
}

QString RunServiceInstaller(const ServiceInstallRequest &request)
{
    // A request can also be filled in without ParseInstallerArguments. Install is told apart from
    // uninstall by a plain either-or, so an unknown action would otherwise end as an uninstall.
    if (request.Action != services::InstallAction && request.Action != services::UninstallAction &&
        request.Action != services::MoveOldAction && request.Action != services::RemoveOldAction)
        return QStringLiteral("Unknown action: ") + request.Action;
    return Installer(request).Run();
}

// Works in two passes: the template's lines are copied, with the installer's own settings replaced
// where they stand, and then the settings the template did not have are inserted under their
// sections.
QString ModuleUnitText(const QString &templateText, const QString &description, const QString &programPath,
                       const QString &user, const QString &group)
{
    const QString folder = QFileInfo(programPath).path();
    // The settings this installer decides; a template without one of them still gets it, so that
    // no unit runs as root or another program by default.
    const QList<std::pair<QString, QString>> own = {
        {QStringLiteral("Description"), UnitValue(description)},
        {QStringLiteral("User"), UnitValue(user)},
        {QStringLiteral("Group"), UnitValue(group)},
        {QStringLiteral("WorkingDirectory"), UnitValue(folder)},
        {QStringLiteral("ExecStart"), UnitCommand(programPath)},
        // The program folder and the data it names are the asking user's, wherever they lie (an
        // installed copy keeps them in the user's home): the system's own folders stay read-only,
        // the rest of the template's sandbox comes along.
        {QStringLiteral("ProtectSystem"), QStringLiteral("full")},
    };
    // The template's folder settings, which name the package's folders.
    const QStringList dropped = {QStringLiteral("ProtectHome"), QStringLiteral("ReadWritePaths"),
                                 QStringLiteral("StateDirectory"), QStringLiteral("StateDirectoryMode")};
    QStringList written;
    // The mark has to stay the first line, because IsInstallersUnit reads no further; without it
    // move-old and remove-old would not take the file for the installer's.
    QStringList out{services::InstallerUnitMark + QStringLiteral("; its uninstall removes it.")};
    for (const QString &raw : templateText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        // Drops blank lines at the top and all but one of a run, which leaving out comments and
        // settings would otherwise leave behind.
        if (line.isEmpty() && (out.size() == 1 || out.last().isEmpty()))
            continue;
        // A section line such as "[Service]" has no "=", so the tests for one below let it through
        // unchanged.
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (dropped.contains(key) && line.contains(QLatin1Char('=')))
            continue;
        bool replaced = false;
        for (const auto &[name, value] : own)
            if (key == name && line.contains(QLatin1Char('='))) {
                // Only the first line of a key is replaced and repeats are dropped: "ExecStart="
                // followed by "ExecStart=/usr/bin/x" leaves one ExecStart, the installer's.
                if (!written.contains(name))
                    out << name + QLatin1Char('=') + value;
                written << name;
                replaced = true;
            }
        if (!replaced)
            out << line;
    }
    // Counts the settings put under the current section so that they keep the order of the list.
    // With "[Service]" at index 5, a missing User goes to 6 and a missing Group to 7.
    int inserted = 0;
    QString lastSection;
    for (const auto &[name, value] : own) {
        if (written.contains(name))
            continue;
        const QString section = name == QLatin1String("Description") ? QStringLiteral("[Unit]") : QStringLiteral("[Service]");
        // Description is the only entry for "[Unit]" and stands first; the count starts again when
        // the section changes.
        if (section != lastSection)
            inserted = 0;
        lastSection = section;
        int at = out.indexOf(section);
        // A section the template lacks is added at the end after a blank line, and at is set to
        // the index of its heading.
        if (at < 0) {
            out << QString() << section;
            at = int(out.size()) - 1;
        }
        out.insert(at + 1 + inserted++, name + QLatin1Char('=') + value);
    }
    // The text ends in exactly one line break, however many blank lines closed the template.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// An empty result means that the template could not be read, and Install then refuses to go on.
QString ModuleUnitTemplate()
{
    // Registers the compiled-in resource, which does not happen by itself when it is linked from a
    // static library. The macro cannot be used inside a namespace, so this function has to stay
    // outside one.
    Q_INIT_RESOURCE(service);
    QFile file(QStringLiteral(":/monitor/zEZ_Eraver.service"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
