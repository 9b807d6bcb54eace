/*
 * Drives three dialogs as a user would, by setting their boxes and clicking their buttons, then
 * checks what the caller gets back. Modal calls block until the dialog closes, so WhenShown queues
 * an action beforehand that runs inside the dialog's own event loop. Dialogs shown with show()
 * return at once and are checked directly from the test body. Properties that choose a mode or
 * name a file are set before the dialog is shown.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "core/widgets/backuplogform.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/newlibform.h"
#include "support/library_fixture.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/text_fit.h"

namespace {

// Acts on the modal dialog as soon as its event loop runs; if the action leaves it open, it is
// rejected so that no test can hang on it.
template <class Dialog>
void WhenShown(std::function<void(Dialog *)> act)
{
    // The zero timer fires only once an event loop runs, so this must be called before the
    // blocking call. The lambda keeps its own copy of act, because WhenShown has returned by then.
    QTimer::singleShot(0, [act] {
        auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (d)
            act(d);
        // Looks at the top-level widgets again rather than using d, which may be null or already
        // closed by act.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *open = qobject_cast<Dialog *>(w); open && open->isVisible())
                open->reject();
        // Checked last, so a missing dialog is reported after the clean-up.
        EXPECT_NE(d, nullptr) << "no modal dialog was shown";
    });
}

struct ConfirmCase {
    const char *name;
    bool tick;
    std::function<void(TConfirmForm *)> close;
    bool expected;
};

TEST(ConfirmActionTest, OkCountsOnlyWithTheBoxTicked)
{
    const ConfirmCase cases[] = {
        {"OK without tick", false, [](TConfirmForm *f) { f->OKBtn->click(); }, false},
        {"OK with tick", true, [](TConfirmForm *f) { f->OKBtn->click(); }, true},
        {"Cancel with tick", true, [](TConfirmForm *f) { f->CancelBtn->click(); }, false},
        {"close box with tick", true, [](TConfirmForm *f) { f->close(); }, false},
        {"close box without tick", false, [](TConfirmForm *f) { f->close(); }, false},
    };
    for (const ConfirmCase &c : cases) {
        SCOPED_TRACE(c.name);
        QString shownPrompt;
        // Starts as true so that the later EXPECT_FALSE passes only if the action ran and found
        // the box unticked.
        bool shownTicked = true;
        // Capturing by reference holds here because ConfirmAction returns only after the dialog
        // has closed, while these locals still live.
        WhenShown<TConfirmForm>([&](TConfirmForm *f) {
            shownPrompt = f->Label1->text();
            shownTicked = f->CheckBox1->isChecked();
            if (c.tick)
                f->CheckBox1->click();
            c.close(f);
        });
        EXPECT_EQ(ConfirmAction("Delete ALL records?"), c.expected);
        EXPECT_EQ(shownPrompt, "Delete ALL records?");
        EXPECT_FALSE(shownTicked);
    }
}

TEST(NewLibFormTest, CreateModeProposesAFileNameAndRefusesAnEmptyName)
{
    TNewLibForm form;
    form.IsNew = true;
    form.GetUniqueDbName = [] { return QString("db2.fdb"); };
    form.show();
    EXPECT_EQ(form.windowTitle(), "Create New Database");
    EXPECT_EQ(form.FileNameEd->text(), "db2.fdb");
    EXPECT_FALSE(form.FileNameEd->isEnabled());
    EXPECT_TRUE(form.FileNameEd->isReadOnly());
    EXPECT_TRUE(form.NoteLbl->isVisible());
    EXPECT_EQ(form.CreateBtn->text(), "Create");
    // Uses a fresh form for each font size, since FontLarge is set before show(); the outer form
    // stays open for the clicks below.
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large font" : "normal font");
        TNewLibForm shown;
        shown.IsNew = true;
        shown.FontLarge = large;
        shown.show();
        EXPECT_EQ(testsupport::CutTextReport(&shown), "");
        if (!large) {
            EXPECT_TRUE(testsupport::SaveScreenshot(shown.grab(),
                                                    testsupport::BinDir() + "/../screenshots/create_new_database.png"));
        }
    }

    form.CreateBtn->click();
    EXPECT_TRUE(form.isVisible());
    // Rejected is also a dialog's initial result, so the visibility check above is what shows that
    // the click did not close it.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(form.FileNameEd->text(), "db2.fdb");

    form.LibNameEd->setText("Workshop");
    form.CreateBtn->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(NewLibFormTest, RenameModeKeepsTheCallersBoxes)
{
    TNewLibForm form;
    form.LibNameEd->setText("Main");
    form.FileNameEd->setText("db.fdb");
    // IsNew is left at its default here, which gives the rename wording and hides the note.
    WhenShown<TNewLibForm>([](TNewLibForm *f) {
        EXPECT_EQ(f->windowTitle(), "Edit Database Name");
        EXPECT_EQ(f->CreateBtn->text(), "Change");
        EXPECT_FALSE(f->NoteLbl->isVisible());
        f->LibNameEd->setText("Tools");
        f->CreateBtn->click();
    });
    ASSERT_EQ(form.exec(), QDialog::Accepted);
    // The form lives on the stack, so its boxes can still be read after exec() has returned.
    EXPECT_EQ(form.LibNameEd->text(), "Tools");
    EXPECT_EQ(form.FileNameEd->text(), "db.fdb");
}

class BackupLogFormTest : public testsupport::TempDirTest {};

TEST_F(BackupLogFormTest, ShowsTheLogOrAnEmptyMemoWhenItIsMissing)
{
    TBackupLogForm missing;
    missing.setWindowTitle("Restore Log");
    missing.LogFile = Path() + "last_restore.log";
    missing.show();
    EXPECT_EQ(missing.Memo1->toPlainText(), "");
    // A title set by the caller survives show(); the second form below sets none and gets "Backup
    // Log".
    EXPECT_EQ(missing.windowTitle(), "Restore Log");
    EXPECT_TRUE(missing.Memo1->isReadOnly());

    TBackupLogForm present;
    present.LogFile = WriteFile("last_backup.log", "gbak: writing data\r\ngbak: closing file\r\n");
    present.show();
    EXPECT_EQ(present.windowTitle(), "Backup Log");
    // The file's CRLF line ends come back as single \n, and the final line end is kept.
    EXPECT_EQ(present.Memo1->toPlainText(), "gbak: writing data\ngbak: closing file\n");
}

} // namespace
