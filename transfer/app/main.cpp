// pallumet: the data transfer tool. One window; "Close" (or closing the window) ends the program.
#include <QApplication>
#include <QTimer>
#include <memory>

#include "core/db/fbenv.h"
#include "core/values/stopsignals.h"
#include "core/widgets/application.h"
#include "core/widgets/messageboxes.h"
#include "transfer/transferform.h"
#include "transfer/transfersettings.h"

namespace {

const QString kDescription = QStringLiteral(
    "Data transfer from Tallisk to Brevant Manager: copies the records of the older program's dBase\n"
    "tables (its DATA folder, listed by MASTER.DBF, each table with its \".lab\" file of field labels)\n"
    "into a database of the system: items and borrowers into the staging tables, loans into LOAN.\n\n"
    "Files of the program folder:\n"
    "  pallumet.txt    the source and target folders, tables and mapping of the last session\n"
    "  loanerr.txt     the loans that could not be imported (appended)\n"
    "  importerr.txt   the source values that could not be read, and stopped imports (appended)\n"
    "  importresume.ini  where a stopped import goes on when it is started again on the same file\n"
    "  *.map           mapping files, loaded on request\n"
    "The target is a database folder holding Db.fdb, whose connection file is found one level above\n"
    "it (data/db/db.ini), or a program folder holding datadir.txt: its database, on a Firebird server\n"
    "(\"host:/path/\") or local, as the desktop program started there opens it. Without a saved target,\n"
    "a datadir.txt of this program folder that names a server chooses this folder. The database user is\n"
    "ISC_USER/ISC_PASSWORD, else dbauth.ini (owner-only) of the program folder.\n"
    "SIGTERM, SIGINT or SIGHUP stops an import as \"Abort\" does and ends the program.");

} // namespace

int main(int argc, char **argv)
{
    ExitOnHelpOption(argc, argv, QStringLiteral("pallumet"), QStringLiteral("the window"), kDescription);
    // Before the engine loads: the embedded engine would take the stop signals for itself.
    StopSignals stopSignals;
    TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pallumet"));
    const ProgramCommandLine line = ReadProgramCommandLine(app, QStringLiteral("the window"), kDescription);
    const QString &grabFile = line.GrabFile;

    InstallMessageBoxes();
    const QString &programFolder = line.ProgramFolder;
    // The desktop program may have the same database open: both run the embedded engine in the
    // mode that lets several processes share a file, with the locks of the target's folder.
    fbenv::PrepareProgramFolder(programFolder, TargetDatabaseFolder(StartTargetFolder(programFolder)));

    TTransferForm form(programFolder);
    stopSignals.Watch([&form](int) {
        QMetaObject::invokeMethod(&form, [&form] { form.StopRequested(); }, Qt::QueuedConnection);
    });
    // Shown from the event loop, so that a box the start opens runs inside it. The start runs with
    // the first show; the picture shows its outcome as soon as it has run. A box the start opened
    // is still open then (no one answers it): the look that comes first in the box's own loop
    // ends the program with 3.
    QTimer::singleShot(0, &form, [&form, grabFile] {
        if (grabFile.isEmpty()) {
            form.show();
            return;
        }
        auto boxOpen = std::make_shared<bool>(false);
        QTimer::singleShot(0, &form, [boxOpen] {
            if (QApplication::activeModalWidget()) {
                *boxOpen = true;
                QCoreApplication::exit(3);
            }
        });
        form.show();
        if (!*boxOpen)
            GrabWindowAndEnd(&form, grabFile, 0, true);
    });
    const int result = app.exec();
    stopSignals.EndWatch();
    return result;
}
