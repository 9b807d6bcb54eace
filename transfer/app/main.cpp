// pallumet: the data transfer tool. One window; "Close" (or closing the window) ends the program.
#include <QCommandLineParser>
#include <QTimer>

#include "core/credentials.h"
#include "core/fbenv.h"
#include "core/widgets/application.h"
#include "core/widgets/messageboxes.h"
#include "transfer/transferform.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pallumet"));
    QCommandLineParser parser;
    const QCommandLineOption grabOption(QStringLiteral("grab"), QStringLiteral("Save a picture of the window and end."),
                                        QStringLiteral("file"));
    parser.addOption(grabOption);
    parser.addHelpOption();
    parser.process(app);

    InstallMessageBoxes();
    const QString programFolder = QCoreApplication::applicationDirPath();
    SetCredentialsFolder(programFolder);
    // The desktop program may have the same database open: both run the embedded engine in the
    // mode that lets several processes share a file.
    fbenv::PrepareEmbeddedEngine(programFolder + QStringLiteral("/firebird"));

    TForm1 form(programFolder);
    if (parser.isSet(grabOption)) {
        const QString file = parser.value(grabOption);
        // The start runs with the first show; the picture shows its outcome. A message box still
        // open then (the start reported something) ends the program with 3.
        QTimer::singleShot(500, &form, [&form, file] {
            if (QApplication::activeModalWidget())
                QCoreApplication::exit(3);
            else
                QCoreApplication::exit(form.grab().save(file, "PNG") ? 0 : 2);
        });
    }
    // Shown from the event loop, so that a box the start opens runs inside it.
    QTimer::singleShot(0, &form, [&form] { form.show(); });
    return app.exec();
}
