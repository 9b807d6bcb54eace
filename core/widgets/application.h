#pragma once
// The application object of the programs with windows (`vestarel`, `pallumet`, `ovintrop`). An
// exception that escapes a window's handler is shown in the standard error box and the program
// goes on: one failed action never ends it.
#include <QApplication>
#include <exception>
#include <functional>

class QThreadPool;

class TApplication : public QApplication {
    Q_OBJECT
public:
    // Sets the painting helpers below.
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Qt's painting hands a fill of more than about a hundred rows (a frame's or a grid's line the
// height of a window is one) to the threads of the global pool, a few dozen rows to each. At one
// thread a processor every repaint woke them all for microseconds of work each: nearly a third of a
// desk's processor time, and bursts of runnable threads beside the server where workstations
// share a machine. One helper keeps those fills off the window's thread and the rest asleep.
// The programs with windows call it through TApplication; tests and benches that show windows
// call it after making their application, so that they paint as the programs do.
void UseOnePaintingHelper();
// The threads for a window's blocking work (a page or a cover fetched over the network): a pool
// of the application's own, apart from the global pool the painting uses, so that a fetch waiting
// for an answer never holds up a repaint. Made with the first call; the application object owns
// it and waits for its work when it ends.
QThreadPool *BlockingWorkThreads();

// The text of the standard error box for an exception.
QString ExceptionText(std::exception_ptr error);
// Shows the standard error box for an exception (the application's handler).
void HandleException(std::exception_ptr error);

// The quiet end of a program asked to stop (a stop signal): nothing asks the user anything more,
// the open windows close as by Cancel or Close (the topmost first), then the main window closes
// as if the user had closed it, and the message loop ends. mainWindow gives the main window, or
// none while the program is still starting (it is then closed once it is shown).
void EndProgramQuietly(std::function<QWidget *()> mainWindow);
// Whether the program is ending quietly: questions answer Cancel unseen.
bool ProgramEnding();
// Forgets a quiet end (a test's program goes on).
void ClearProgramEnding();

// The command line of a program with windows: --help (description, then the options), --version,
// --program-folder DIR (where the program keeps its files, core/files/programfolder.h) and --grab
// FILE ("Save a picture of <what> and end.").
struct ProgramCommandLine {
    QString GrabFile;      // "" without --grab
    QString ProgramFolder; // the program folder in use, made when it was missing
};
ProgramCommandLine ReadProgramCommandLine(QCoreApplication &app, const QString &what, const QString &description = QString());
// Prints that help or the version and ends the program with 0 when the command line asks for it
// (-h, --help, -v, --version). Called before the application with windows is made, so that neither
// needs a display.
void ExitOnHelpOption(int argc, char **argv, const QString &name, const QString &what, const QString &description);
// Saves a picture of the window after delayMs and ends the program with 0, or 2 when the
// picture could not be saved; with failOnOpenBox, a message box still open then (the start
// reported something) ends it with 3.
void GrabWindowAndEnd(QWidget *window, const QString &file, int delayMs, bool failOnOpenBox);
