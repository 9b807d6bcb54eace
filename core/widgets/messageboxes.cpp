/*
 * Turns a message request into a Qt box and the pressed button back into the program's own value.
 * The kButtons table serves both directions: CreateMessageBox goes through it from the caller's
 * mask to Qt's buttons, and the installed handler from Qt's answer to the value returned.
 */
#include "core/widgets/messageboxes.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

#include "core/files/textfile.h"

namespace {
// A button needs a row here both to be shown and to be recognised as an answer.
const std::pair<int, QMessageBox::StandardButton> kButtons[] = {
    {MbOK, QMessageBox::Ok},         {MbCancel, QMessageBox::Cancel}, {MbYes, QMessageBox::Yes},
    {MbNo, QMessageBox::No},         {MbAbort, QMessageBox::Abort},   {MbRetry, QMessageBox::Retry},
    {MbIgnore, QMessageBox::Ignore}, {MbClose, QMessageBox::Close},
};
} // namespace

std::unique_ptr<QMessageBox> CreateMessageBox(MsgKind kind, const QString &text, int buttons, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    switch (kind) {
    case MsgKind::Error:
        box->setIcon(QMessageBox::Critical);
        box->setWindowTitle(QStringLiteral("Error"));
        break;
    case MsgKind::Warning:
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(QStringLiteral("Warning"));
        break;
    case MsgKind::Information:
        box->setIcon(QMessageBox::Information);
        box->setWindowTitle(QStringLiteral("Information"));
        break;
    case MsgKind::Confirmation:
        box->setIcon(QMessageBox::Question);
        box->setWindowTitle(QStringLiteral("Confirm"));
        break;
    }
    // Plain text: a message may quote a value typed by a user, which must never be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(NormalizeLineBreaks(text));
    QMessageBox::StandardButtons standard;
    // MbYes | MbNo collects Yes and No; a mask that matches no row leaves the set empty, and the
    // box gets OK.
    for (const auto &[ours, theirs] : kButtons)
        if (buttons & ours)
            standard |= theirs;
    box->setStandardButtons(standard ? standard : QMessageBox::Ok);
    return box;
}

void InstallMessageBoxes()
{
    SetMessageHandler([](MsgKind kind, const QString &text, int buttons) -> int {
        const auto box = CreateMessageBox(kind, text, buttons, QApplication::activeWindow());
        const int answer = box->exec();
        for (const auto &[ours, theirs] : kButtons)
            if (answer == theirs)
                return ours;
        // The close box: the answer that changes nothing.
        for (int b : {MbCancel, MbClose, MbNo, MbOK})
            if (buttons & b)
                return b;
        // Left for a mask with none of the four values above, such as MbAbort | MbRetry.
        return MbOK;
    });
}
