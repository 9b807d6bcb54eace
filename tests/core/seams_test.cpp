// The seams that stand between the windows and what a test cannot click or hear: message boxes
// (and how the real ones show line breaks), file and folder dialogs, input boxes and sounds.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/library_fixture.h"
#include "core/widgets/beep.h"
#include "core/widgets/filedialogs.h"
#include "core/widgets/inputbox.h"
#include "core/widgets/messageboxes.h"
#include "core/widgets/sounds.h"
#include "core/values/messages.h"
#include "support/file_dialog_recorder.h"
#include "support/input_recorder.h"
#include "support/screenshot.h"
#include "support/sound_recorder.h"

namespace {

// Qt gives the label that holds a message box's text this object name; findChild returns null if
// no label has it.
QLabel *TextLabel(QMessageBox &box) { return box.findChild<QLabel *>("qt_msgbox_label"); }

TEST(MessageBoxTest, CarriageReturnsBreakTheLines)
{
    const auto one = CreateMessageBox(MsgKind::Information, "First line", MbOK, nullptr);
    one->adjustSize();
    // The height of one line is the measure for the cases below. They ask for nine tenths of the
    // multiple, which leaves room for spacing that does not grow with the lines: at 20 pixels a
    // line, three lines need at least 54.
    const int oneLine = TextLabel(*one)->sizeHint().height();
    struct Case {
        const char *text;
        int lines;
    };
    // "\r\n" has to count as one break, not two, while "\r\r" is two breaks with an empty line
    // between them.
    const Case cases[] = {
        {"First line\rSecond line", 2},
        {"First line\r\nSecond line", 2},
        {"First line\nSecond line", 2},
        {"First line\r\rThird line", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto box = CreateMessageBox(MsgKind::Information, c.text, MbOK, nullptr);
        box->adjustSize();
        // The box's own text is checked, so the carriage returns must be converted before the text
        // is set: three lines hold two '\n' and no '\r'.
        EXPECT_EQ(box->text().count('\n'), c.lines - 1);
        EXPECT_FALSE(box->text().contains('\r'));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // The label really grows a line for each break.
        EXPECT_GE(TextLabel(*box)->sizeHint().height(), oneLine * c.lines * 9 / 10);
    }
    const auto shown = CreateMessageBox(MsgKind::Warning, "Line one\rLine two", MbYes | MbNo, nullptr);
    shown->adjustSize();
    const QString dir = testsupport::BinDir() + "/../screenshots/";
    // mkpath also succeeds when the folder is already there, so repeated runs work; without the
    // folder the picture could not be saved.
    QDir().mkpath(dir);
    EXPECT_TRUE(testsupport::SaveScreenshot(shown->grab(), dir + "message-box-two-lines.png"));
}

// The same texts as one line of a log: a break is a blank, so that no sentence runs into the next
// ("changes.Share") and no line is printed over another on a terminal.
TEST(MessageBoxTest, ALogLineHasABlankForEachBreak)
{
    // "\r\n" gives a single blank here as well, and a text without a break comes back unchanged.
    const struct {
        const char *text, *line;
    } cases[] = {
        {"lose each other's changes.\rShare the database", "lose each other's changes. Share the database"},
        {"First line\r\nSecond line", "First line Second line"},
        {"First line\nSecond line", "First line Second line"},
        {"One line", "One line"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogLineOf(c.text), c.line) << c.text;
}

TEST(MessageBoxTest, KindsAndButtons)
{
    // Passing 0 for the buttons still gives an OK button, so that the box can be closed.
    const auto error = CreateMessageBox(MsgKind::Error, "x", 0, nullptr);
    EXPECT_EQ(error->windowTitle(), "Error");
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_EQ(error->standardButtons(), QMessageBox::Ok);
    const auto question = CreateMessageBox(MsgKind::Confirmation, "x", MbYes | MbNo | MbCancel, nullptr);
    EXPECT_EQ(question->windowTitle(), "Confirm");
    EXPECT_EQ(question->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // A message that quotes typed text shows it as it stands.
    const auto quoted = CreateMessageBox(MsgKind::Error, "<b>O'Neil</b>", MbOK, nullptr);
    // With Qt's automatic format the tags would be taken as markup and vanish from the message.
    EXPECT_EQ(quoted->textFormat(), Qt::PlainText);
}

TEST(FileDialogSeamTest, TheRecorderSeesTheRequestAndAnswers)
{
    testsupport::FileDialogRecorder dialogs;
    // Answers are used up in the order they were queued, one for each call, whatever kind of
    // dialog asks. QueueAnswers hands its whole list to a single call.
    dialogs.QueueAnswer("/tmp/list.txt");
    dialogs.QueueCancel();
    dialogs.QueueAnswers({"/tmp/a.txt", "/tmp/b.txt"});
    dialogs.QueueAnswer("/tmp/backup");
    EXPECT_EQ(GetOpenFileName(nullptr, "Load List Items from Text File", "/data/db/", "Text File|*.txt", ".txt"),
              "/tmp/list.txt");
    EXPECT_EQ(GetSaveFileName(nullptr, "Save List Items to Text File", "/data/db/", "Text File|*.txt", ".txt"), "");
    EXPECT_EQ(GetOpenFileNames(nullptr, "", "/data/db/"), QStringList({"/tmp/a.txt", "/tmp/b.txt"}));
    EXPECT_EQ(GetExistingDirectory(nullptr, "", "/backup/"), "/tmp/backup");
    // An empty queue counts as Cancel, and the call is still recorded, which is why five requests
    // are expected for four answers.
    EXPECT_EQ(GetOpenFileName(nullptr, "", ""), "") << "no answer left: cancelled";

    ASSERT_EQ(dialogs.requests.size(), 5);
    EXPECT_EQ(dialogs.requests[0].Kind, FileDialogKind::Open);
    EXPECT_EQ(dialogs.requests[0].Caption, "Load List Items from Text File");
    EXPECT_EQ(dialogs.requests[0].Dir, "/data/db/");
    // The recorder gets the filter as the caller wrote it; the change to Qt's form belongs to the
    // real dialog.
    EXPECT_EQ(dialogs.requests[0].Filter, "Text File|*.txt");
    EXPECT_EQ(dialogs.requests[0].DefaultExt, ".txt");
    EXPECT_EQ(dialogs.requests[1].Kind, FileDialogKind::Save);
    EXPECT_EQ(dialogs.requests[2].Kind, FileDialogKind::OpenMany);
    EXPECT_EQ(dialogs.requests[3].Kind, FileDialogKind::Folder);
}

TEST(FileDialogSeamTest, FiltersInTheSystemsFormBecomeQtFilters)
{
    EXPECT_EQ(QtFileFilter("Text File|*.txt"), "Text File (*.txt)");
    // Label and pattern alternate between the bars, and each pair becomes one Qt filter. "*.*"
    // turns into "*", since Qt's pattern with a dot would leave out names without one.
    EXPECT_EQ(QtFileFilter("PDF Files|*.pdf|HTML Files|*.html|All Files|*.*"),
              "PDF Files (*.pdf);;HTML Files (*.html);;All Files (*)");
    // Semicolons between patterns become blanks. A text without a bar is passed on as it is.
    EXPECT_EQ(QtFileFilter("Pictures|*.jpg;*.jpeg"), "Pictures (*.jpg *.jpeg)");
    EXPECT_EQ(QtFileFilter("*.eit"), "*.eit");
    EXPECT_EQ(QtFileFilter(""), "");
}

TEST(FileDialogSeamTest, TheRealDialogStartsWhereAskedAndGivesTheChosenFile)
{
    QTemporaryDir dir;
    // The file has to exist, because a dialog for opening does not accept a name it cannot find.
    QFile(dir.path() + "/names.fld").open(QIODevice::WriteOnly);
    QString seen;
    // GetOpenFileName blocks until the dialog closes, so the timer is set beforehand and fires
    // inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = dialog->directory().absolutePath() + "|" + dialog->nameFilters().join(";;") + "|" + dialog->defaultSuffix();
        dialog->selectFile(dir.path() + "/names.fld");
        // QFileDialog's accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const QString chosen = GetOpenFileName(nullptr, "Load", dir.path(), "Field Names File|*.fld", "fld");
    EXPECT_EQ(seen, dir.path() + "|Field Names File (*.fld)|fld");
    EXPECT_EQ(chosen, dir.path() + "/names.fld");
}

TEST(InputBoxSeamTest, TheRecorderTypesOrCancels)
{
    testsupport::InputRecorder input;
    input.QueueAnswer("Branch Library");
    input.QueueCancel();
    // The empty name is also what the box is offered as its default, hence the "" that starts the
    // recorded defaults.
    QString name;
    EXPECT_TRUE(InputQuery("Enter Database Name", "Database Name", name));
    EXPECT_EQ(name, "Branch Library");
    EXPECT_EQ(InputBox("Rename", "New name", "old"), "old") << "Cancel gives the default";
    // Unlike the file dialog recorder, this one takes an empty queue as Enter, not as Cancel;
    // InputBox gives the default either way.
    EXPECT_EQ(InputBox("Rename", "New name", "kept"), "kept") << "no answer left: Enter on the default";
    EXPECT_EQ(input.captions, QStringList({"Enter Database Name", "Rename", "Rename"}));
    EXPECT_EQ(input.prompts, QStringList({"Database Name", "New name", "New name"}));
    EXPECT_EQ(input.defaults, QStringList({"", "old", "kept"}));
}

TEST(InputBoxSeamTest, TheRealBoxShowsThePromptsLineBreaks)
{
    QString label;
    // As with the file dialog, the timer must be set before the blocking call, or nothing would
    // fill in and close the box.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        label = dialog->findChild<QLabel *>()->text();
        dialog->findChild<QLineEdit *>()->setText("typed");
        // The pointer is a plain QWidget, which has no accept of its own, so the slot is called by
        // name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QString value = "start";
    EXPECT_TRUE(InputQuery("Caption", "Line one\rLine two", value));
    // The typed text replaces "start", the value the variable held on the way in.
    EXPECT_EQ(value, "typed");
    EXPECT_EQ(label, "Line one\nLine two");
}

TEST(SoundSeamTest, TheRecorderHearsTheSoundsAndBeeps)
{
    testsupport::SoundRecorder recorder;
    PlayOkSound();
    PlayErrorSound();
    PlayProgramSound("scan.wav");
    MessageBeep();
    // The sounds are recorded by file name in the order played. The beep is only counted and does
    // not appear among them.
    EXPECT_EQ(recorder.sounds, QStringList({"ok.wav", "error.wav", "scan.wav"}));
    EXPECT_EQ(recorder.beeps, 1);
}

} // namespace
