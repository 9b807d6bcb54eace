// ovintrop: the server monitor, "Brevant Server Monitor".
#include "core/fbenv.h"
#include "core/widgets/application.h"
#include "core/widgets/messageboxes.h"
#include "monitor/monitorform.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("ovintrop"));
    const QString grabFile = ProgramGrabFile(app, QStringLiteral("the window"));

    InstallMessageBoxes();
    const QString programFolder = QCoreApplication::applicationDirPath();
    // The server program's log database opens embedded, beside the other programs of the installation.
    fbenv::PrepareProgramFolder(programFolder);

    TForm1 form(programFolder);
    gFolders = form.MonitorFolders();
    form.show();
    if (!grabFile.isEmpty())
        GrabWindowAndEnd(&form, grabFile, 500, false);
    return app.exec();
}
