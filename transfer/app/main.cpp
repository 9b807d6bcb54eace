// pallumet: the data transfer tool. One window; "Close" (or closing the window) ends the program.
#include <QTimer>

#include "core/fbenv.h"
#include "core/widgets/application.h"
#include "core/widgets/messageboxes.h"
#include "transfer/transferform.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pallumet"));
    const QString grabFile = ProgramGrabFile(app, QStringLiteral("the window"));

    InstallMessageBoxes();
    const QString programFolder = QCoreApplication::applicationDirPath();
    // The desktop program may have the same database open: both run the embedded engine in the
    // mode that lets several processes share a file.
    fbenv::PrepareProgramFolder(programFolder);

    TForm1 form(programFolder);
    // The start runs with the first show; the picture shows its outcome.
    if (!grabFile.isEmpty())
        GrabWindowAndEnd(&form, grabFile, 500, true);
    // Shown from the event loop, so that a box the start opens runs inside it.
    QTimer::singleShot(0, &form, [&form] { form.show(); });
    return app.exec();
}
