#include "admin/program.h"

#include <QPushButton>
#include <utility>

#include "admin/aboutbox.h"
#include "admin/adminform.h"
#include "admin/databaseactions.h"
#include "admin/dmadapter.h"
#include "admin/model/firststart.h"
#include "admin/registerwindows.h"
#include "core/datamodule/datamod.h"
#include "core/db/connectionfault.h"
#include "core/db/fbenv.h"
#include "core/files/credentials.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "core/values/stopsignals.h"
#include "core/widgets/application.h"
#include "core/widgets/librarydialogs.h"
#include "core/widgets/messageboxes.h"

namespace {

const QString kDescription = QStringLiteral(
    "Brevant Calibration Manager, the desktop program: the inventory of items and their copies, the\n"
    "borrowers, the check-out/check-in desk, loans, fines, reservations, reports, labels and backups.\n\n"
    "Files of the program folder:\n"
    "  datadir.txt     line 1: the database folder (default db/; \"host:/path/\" for a Firebird server),\n"
    "                  line 2: the data folder of the settings (default data/)\n"
    "  dbauth.ini      the database user, unless ISC_USER and ISC_PASSWORD are set (owner-only)\n"
    "  db/, data/, backup/, restore/, firebird/   the databases, the settings, the backups, the copies\n"
    "                  of the databases a restore replaced, the engine's configuration");

} // namespace

bool PrepareInstallation(const QString &appDir)
{
    InitFolders(gFolders, appDir);
    // Several programs of the installation open one embedded file: the engine runs in
    // SuperClassic mode from the installation's own configuration folder.
    fbenv::PrepareProgramFolder(AppDir);
    QString error;
    while (!EnsureInstallationDatabases(&error)) {
        if (ShowMessage(MsgKind::Error, error, MbRetry | MbClose) != MbRetry)
            return false;
        // The message may have asked to mend "dbauth.ini" or the environment first.
        ResetDbCredentials();
    }
    return true;
}

int RunDesktopProgram(int argc, char **argv)
{
    ExitOnHelpOption(argc, argv, QStringLiteral("vestarel"), QStringLiteral("the main window"), kDescription);
    // Before the engine loads: a stop signal ends the program as a user closing it would.
    StopSignals stopSignals;
    TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("vestarel"));
    const ProgramCommandLine line = ReadProgramCommandLine(app, QStringLiteral("the main window"), kDescription);
    const QString &grabFile = line.GrabFile;

    stopSignals.Watch([](int) {
        QMetaObject::invokeMethod(qApp, [] { EndProgramQuietly([]() -> QWidget * { return AdminForm; }); },
                                  Qt::QueuedConnection);
    });
    InstallMessageBoxes();
    // Without a person at the screen a box of the start would wait for ever: its text goes to
    // standard error and Close answers it.
    const MessageHandler boxes = grabFile.isEmpty() ? MessageHandler() : SetMessageHandler({});
    RegisterAdminWindows();
    if (!PrepareInstallation(line.ProgramFolder))
        return 1;

    // The splash: no OK button, no icon growth.
    AboutBox = new TAboutBox(nullptr);
    AboutBox->BitBtn1->hide();
    AboutBox->AutoClose = false;
    AboutBox->ExplodeIcon = false;
    AboutBox->show();
    QCoreApplication::processEvents();

    // The main window never opens on a data module without its column lists.
    if (!RunWithServerRetry(CurrentDatabaseLocation, [] { CreateDataModule(SplashStatus); }, MbClose)) {
        delete std::exchange(AboutBox, nullptr);
        delete std::exchange(DM, nullptr);
        return 1;
    }
    if (boxes)
        SetMessageHandler(boxes);
    InstallLibraryDialogs(*DM);
    InstallDatabaseActions();
    QCoreApplication::processEvents();

    // Its first show writes into the splash and frees it.
    AdminForm = new TAdminForm();
    AdminForm->show();

    // Once the start has settled (its timers of 100 ms have run and the figures and messages they
    // asked for have come), so that the picture shows the started window; after a second when it
    // has not by then (a start that waits for a login).
    if (!grabFile.isEmpty()) {
        GrabWindowAndEnd(AdminForm, grabFile, 1000, false);
        QObject::connect(AdminForm, &TAdminForm::StartSettled, AdminForm,
                         [file = grabFile] { GrabWindowAndEnd(AdminForm, file, 0, false); });
    }
    // A stop that came during the start may have closed the main window already.
    const int result = AdminForm->isVisible() ? app.exec() : 0;
    stopSignals.EndWatch();
    delete AdminForm;
    delete AboutBox;
    delete DM;
    return result;
}
