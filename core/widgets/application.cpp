/*
 * Catches what window handlers throw, sets up the thread pools, reads the command line and carries
 * out the quiet end. Exceptions go from notify through HandleException to the error box. The quiet
 * end is driven by a timer and the flag gEnding: EndProgramQuietly sets it, ProgramEnding reports
 * it, and ClearProgramEnding makes the timer drop itself at its next turn.
 */
#include "core/widgets/application.h"

#include <QCommandLineParser>
#include <QDialog>
#include <QThreadPool>
#include <QTimer>

#include "core/db/dberror.h"
#include "core/files/programfolder.h"
#include "core/values/messages.h"
#include "core/values/programversion.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    UseOnePaintingHelper();
}

void UseOnePaintingHelper()
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

QThreadPool *BlockingWorkThreads()
{
    // The first call must come after the application object is made, since that object becomes the
    // pool's parent.
    static QThreadPool *const pool = new QThreadPool(QCoreApplication::instance());
    return pool;
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Stopped here because Qt's event loop is not made for exceptions passing through it; the
        // event then counts as not handled.
        HandleException(std::current_exception());
        return false;
    }
}

QString ExceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DbError &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

void HandleException(std::exception_ptr error)
{
    // std::rethrow_exception must not be given a null pointer, so no error means no box.
    if (error)
        ShowError(ExceptionText(error));
}

namespace {

bool gEnding = false;

} // namespace

bool ProgramEnding()
{
    return gEnding;
}

void ClearProgramEnding()
{
    gEnding = false;
}

void EndProgramQuietly(std::function<QWidget *()> mainWindow)
{
    // A second call would otherwise start a second timer beside the first.
    if (gEnding)
        return;
    gEnding = true;
    // One window a turn: closing a modal window returns from its loop, and the code that opened it
    // must run on before the next one goes.
    auto *turns = new QTimer(qApp);
    turns->setInterval(20);
    QObject::connect(turns, &QTimer::timeout, turns, [turns, mainWindow = std::move(mainWindow)] {
        if (!gEnding) {
            turns->deleteLater();
            return;
        }
        // Asked anew each turn, as the main window may not exist yet when the end is requested.
        QWidget *main = mainWindow();
        QWidget *next = QApplication::activeModalWidget();
        if (!next) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w != main && w->isVisible()) {
                    next = w;
                    break;
                }
            }
        }
        // A window that stays open despite this is met again at the next turn, 20 ms later; the
        // main window waits until no other is visible.
        if (next) {
            if (auto *dialog = qobject_cast<QDialog *>(next))
                dialog->reject();
            else
                next->close();
            return;
        }
        if (!main || !main->isVisible())
            return;
        // Stopped before close(), so that no further turn fires if closing runs an event loop.
        // deleteLater, not delete, since this lambda belongs to the timer.
        turns->stop();
        turns->deleteLater();
        main->close();
        QCoreApplication::quit();
    });
    turns->start();
}

ProgramCommandLine ReadProgramCommandLine(QCoreApplication &app, const QString &what, const QString &description)
{
    app.setApplicationVersion(ProgramVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const QCommandLineOption grabOption(QStringLiteral("grab"),
                                        QStringLiteral("Save a picture of %1 and end.").arg(what),
                                        QStringLiteral("file"));
    const QCommandLineOption folderOption(
        QStringLiteral("program-folder"),
        QStringLiteral("Keep the databases, settings and backups in <folder> (default: beside the program, or "
                       "$XDG_DATA_HOME/vestarel for an installed copy)."),
        QStringLiteral("folder"));
    parser.addOption(grabOption);
    parser.addOption(folderOption);
    parser.addHelpOption();
    parser.addVersionOption();
    // process() itself ends the program for help, version or an unknown option; the lines below
    // run only for a normal start.
    parser.process(app);
    ProgramCommandLine line;
    line.GrabFile = parser.isSet(grabOption) ? parser.value(grabOption) : QString();
    line.ProgramFolder = ResolveProgramFolder(QCoreApplication::applicationDirPath(), parser.value(folderOption));
    return line;
}

void ExitOnHelpOption(int argc, char **argv, const QString &name, const QString &what, const QString &description)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "-v" || arg == "--version") {
            QCoreApplication app(argc, argv);
            app.setApplicationName(name);
            ReadProgramCommandLine(app, what, description); // prints the help or the version and exits with 0
        }
    }
}

void GrabWindowAndEnd(QWidget *window, const QString &file, int delayMs, bool failOnOpenBox)
{
    // With the window as its context, the shot is dropped if the window is destroyed before
    // delayMs is over.
    QTimer::singleShot(delayMs, window, [window, file, failOnOpenBox] {
        if (failOnOpenBox && QApplication::activeModalWidget())
            QCoreApplication::exit(3);
        else
            QCoreApplication::exit(window->grab().save(file, "PNG") ? 0 : 2);
    });
}
