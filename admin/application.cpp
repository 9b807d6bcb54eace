/*
 * Reports errors and puts messages on screen for the program. An exception that escapes an event
 * handler is caught in notify, turned into text by ExceptionText and passed to ShowError.
 * InstallMessageBoxes registers the handler that shows messages as modal boxes, so it has to run
 * before a message can appear that way.
 */
#include "admin/application.h"

#include <QMessageBox>

#include "core/dberror.h"
#include "core/messages.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

// Qt does not support exceptions passing through its event loop, so they end here; false reports
// the event as not handled.
bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

QString ExceptionText(std::exception_ptr error)
{
    // Rethrowing reveals the type behind the pointer, which must not be null. DbError is tested
    // first so that its Message() is preferred to what().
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
    if (error)
        ShowError(ExceptionText(error));
}

void InstallMessageBoxes()
{
    SetMessageHandler([](MsgKind kind, const QString &text, int buttons) -> int {
        QMessageBox box(QApplication::activeWindow());
        switch (kind) {
        case MsgKind::Error:
            box.setIcon(QMessageBox::Critical);
            box.setWindowTitle(QStringLiteral("Error"));
            break;
        case MsgKind::Warning:
            box.setIcon(QMessageBox::Warning);
            box.setWindowTitle(QStringLiteral("Warning"));
            break;
        case MsgKind::Information:
            box.setIcon(QMessageBox::Information);
            box.setWindowTitle(QStringLiteral("Information"));
            break;
        case MsgKind::Confirmation:
            box.setIcon(QMessageBox::Question);
            box.setWindowTitle(QStringLiteral("Confirm"));
            break;
        }
        box.setText(text);
        const std::pair<int, QMessageBox::StandardButton> map[] = {
            {MbOK, QMessageBox::Ok},         {MbCancel, QMessageBox::Cancel}, {MbYes, QMessageBox::Yes},
            {MbNo, QMessageBox::No},         {MbAbort, QMessageBox::Abort},   {MbRetry, QMessageBox::Retry},
            {MbIgnore, QMessageBox::Ignore},
        };
        QMessageBox::StandardButtons standard;
        for (const auto &[ours, theirs] : map)
            if (buttons & ours)
                standard |= theirs;
        box.setStandardButtons(standard ? standard : QMessageBox::Ok);
        const int answer = box.exec();
        // Translates the pressed button back. With MbYes | MbNo, pressing Yes gives MbYes; an
        // answer matching no entry gives MbNo, since MbCancel was not offered.
        for (const auto &[ours, theirs] : map)
            if (answer == theirs)
                return ours;
        // The close box: the answer that changes nothing.
        for (int b : {MbCancel, MbNo, MbOK})
            if (buttons & b)
                return b;
        return MbOK;
    });
}
