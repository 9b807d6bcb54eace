// ovintrop: the server monitor, "Brevant Server Monitor".
#include <QCommandLineParser>
#include <QTimer>

#include "core/credentials.h"
#include "core/fbenv.h"
#include "core/widgets/application.h"
#include "core/widgets/messageboxes.h"
#include "monitor/monitorform.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("ovintrop"));
    QCommandLineParser parser;
    QCommandLineOption grabOption(QStringLiteral("grab"), QStringLiteral("Save a picture of the window and end."),
                                  QStringLiteral("file"));
    parser.addOption(grabOption);
    parser.addHelpOption();
    parser.process(app);

    InstallMessageBoxes();
    const QString programFolder = QCoreApplication::applicationDirPath();
    SetCredentialsFolder(programFolder);
    // The server program's log database opens embedded, beside the other programs of the installation.
    fbenv::PrepareEmbeddedEngine(programFolder + QStringLiteral("/firebird"));

    TForm1 form(programFolder);
    gFolders = form.MonitorFolders();
    form.show();
    if (parser.isSet(grabOption)) {
        const QString file = parser.value(grabOption);
        QTimer::singleShot(500, &form, [&form, file] { QCoreApplication::exit(form.grab().save(file, "PNG") ? 0 : 2); });
    }
    return app.exec();
}
