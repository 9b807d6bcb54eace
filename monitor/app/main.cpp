// ovintrop: the server monitor, "Brevant Server Monitor".
#include "core/db/fbenv.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"
#include "core/values/stopsignals.h"
#include "core/widgets/application.h"
#include "core/widgets/messageboxes.h"
#include "monitor/monitorform.h"
#include "monitor/service/services.h"

namespace {

QString Description()
{
    return QStringLiteral(
               "Brevant Server Monitor, for the computer that serves the databases: installs, starts,\n"
               "stops and uninstalls the services below (installing and removing through %1,\n"
               "run with pkexec), shows their states every 3 seconds, shows the database server's\n"
               "active sessions and session log, and edits the settings of the server and of the\n"
               "web modules.\n\n")
               .arg(services::InstallerProgram) +
        services::ServicesHelpText() +
        QStringLiteral(
            "\nFiles of the program folder:\n"
            "  datadir.txt     line 1: the database folder (\"host:/path/\" for a Firebird server)\n"
            "  dbauth.ini      the database user, unless ISC_USER and ISC_PASSWORD are set\n"
            "  %1        its presence makes this computer the database server program's\n"
            "  brunmoss.ini, brunmossip.txt   the server program's settings (\"Options\")\n"
            "  web_search.ini  the web modules' ports (\"Web Modules\")\n"
            "  data/db/servlog.ini   connection file of the server program's servlog.fdb,\n"
            "                  pointed at the database folder at every start\n")
            .arg(services::ServerProgram);
}

} // namespace

int main(int argc, char **argv)
{
    ExitOnHelpOption(argc, argv, QStringLiteral("ovintrop"), QStringLiteral("the window"), Description());
    // Before the engine loads (the session tabs open databases): a stop signal closes the window.
    StopSignals stopSignals;
    TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("ovintrop"));
    const ProgramCommandLine line = ReadProgramCommandLine(app, QStringLiteral("the window"), Description());
    const QString &grabFile = line.GrabFile;

    InstallMessageBoxes();
    const QString &programFolder = line.ProgramFolder;
    // The server program's log database opens embedded, beside the other programs of the installation.
    // Its locks follow the database folder it serves (line 1 of "datadir.txt").
    QString appDir = programFolder;
    AddTrailingSlash(appDir);
    fbenv::PrepareProgramFolder(
        programFolder,
        ServingDatabaseFolder(appDir, ReadTextLines(appDir + QStringLiteral("datadir.txt")), GetComputerName()));

    TMonitorForm form(programFolder);
    gFolders = form.MonitorFolders();
    stopSignals.Watch([&form](int) {
        QMetaObject::invokeMethod(&form, [&form] { EndProgramQuietly([&form] { return &form; }); }, Qt::QueuedConnection);
    });
    // The picture shows the services' states: it is taken once the first poll after the show ended.
    if (!grabFile.isEmpty())
        QObject::connect(
            &form, &TMonitorForm::StatesPolled, &form,
            [&form, grabFile] { GrabWindowAndEnd(&form, grabFile, 0, false); }, Qt::SingleShotConnection);
    form.show();
    const int result = app.exec();
    stopSignals.EndWatch();
    return result;
}
