// The desk's warning, option and kit dialogs, shown for real: how each ends, what it shows, and
// the kit dialog's members and warnings over the sample library.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

#include "circulation/deskdialogs.h"
#include "circulation/kitform.h"
#include "core/widgets/radiogroup.h"
#include "core/widgets/shell.h"
#include "support/jpeg_bytes.h"
#include "support/sample_library.h"
#include "support/screenshot.h"
#include "support/sound_recorder.h"

namespace {

// Runs act on the modal dialog of class T as soon as it is shown.
template <class T> void WhenShown(std::function<void(T *)> act)
{
    // A zero timeout doesn't run act here. It queues act for the next event loop, which is the one
    // the modal dialog runs while it blocks. WhenShown must therefore be called before the call
    // that opens the dialog. The lambda copies act because WhenShown has returned by the time the
    // timer fires.
    QTimer::singleShot(0, [act] {
        auto *form = qobject_cast<T *>(QApplication::activeModalWidget());
        // The cast gives null when no modal dialog is up or it is of another class. The assertion
        // then leaves just this lambda, so act never gets a null pointer.
        ASSERT_NE(form, nullptr);
        act(form);
    });
}

// Reads column 0 from top to bottom. Each row must have an item there, since the pointer is used
// unchecked. A grid without rows gives an empty list.
QStringList PlusColumn(QTableWidget *grid)
{
    QStringList marks;
    for (int r = 0; r < grid->rowCount(); ++r)
        marks << grid->item(r, 0)->text();
    return marks;
}

class DeskDialogsTest : public testsupport::SampleLibraryTest {
protected:
    testsupport::SoundRecorder sounds;
};

TEST(DeskDialogs, AskOverrideAnswersYesOnlyForOkWithTheOverrideChosen)
{
    struct Case {
        const char *name;
        int choice;
        bool closeBox;
        bool expected;
    };
    // The override counts only when choice 1 and OK come together, so each of the other two rows
    // breaks one of these conditions.
    const Case cases[] = {
        {"OK with the override", 1, false, true},
        {"OK with no action", 0, false, false},
        {"the close box after choosing the override", 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that the check below can expect exactly one sound instead of
        // a growing list.
        testsupport::SoundRecorder sounds;
        // The dialog belongs to AskOverride, so its text is copied out while it is still on the
        // screen. Capturing by reference works because AskOverride doesn't return before the
        // dialog has ended.
        QString shown;
        WhenShown<TAction3Form>([&](TAction3Form *f) {
            shown = f->MsgLabel->text();
            f->ActionRG->SetItemIndex(c.choice);
            if (c.closeBox)
                f->close();
            else
                f->OKBtn->click();
        });
        EXPECT_EQ(AskOverride("Max # of Items (3) exceeded!"), c.expected);
        EXPECT_EQ(shown, "Max # of Items (3) exceeded!");
        EXPECT_EQ(sounds.sounds, QStringList{"error.wav"});
    }
}

TEST(DeskDialogs, TheCheckOutWarningWithoutABorrowerName)
{
    // Shown without blocking, so the form can be driven directly and needs no WhenShown.
    TAction2Form form;
    form.Title = "Laptop";
    form.Patron = "";
    form.show();
    // The empty name leaves its place blank between the colon and the full stop; the rest of the
    // sentence stays.
    EXPECT_EQ(form.MsgLabel->text(), "\"Laptop\"\nis loaned by : .");
    EXPECT_EQ(form.windowTitle(), "WARNING! This item cannot be checked out.");
    EXPECT_EQ(form.ActionRG->ItemIndex(), 0);
    form.ActionRG->SetItemIndex(1);
    form.close();
    // Choice 1 was still selected when the form closed, so the 0 shows that the answer depends on
    // OK and not on the radio group alone.
    EXPECT_EQ(form.Answer(), 0); // closed without OK

    WhenShown<TAction2Form>([](TAction2Form *f) {
        f->ActionRG->SetItemIndex(1);
        f->OKBtn->click();
    });
    EXPECT_EQ(DeskAskCheckOutWarning("Drill", "Anna Berg", nullptr), 1);
    WhenShown<TAction1Form>([](TAction1Form *f) {
        EXPECT_EQ(f->MsgLabel->text(), "'This item is marked as Checked In!'");
        f->ActionRG->SetItemIndex(1);
        f->OKBtn->click();
    });
    EXPECT_EQ(DeskAskCheckInWarning(nullptr), 1);
}

TEST(DeskDialogs, TheInformationBoxHelpsOnlyWithALinkAndEndsOnlyWithOk)
{
    QList<QUrl> opened;
    // The replacement records links instead of opening them. It refers to the local list, so it
    // must be uninstalled before the test ends.
    const auto previous = SetUrlOpenFunction([&](const QUrl &u) {
        opened << u;
        return true;
    });
    int result = -1;
    WhenShown<TMsgForm>([&](TMsgForm *f) {
        EXPECT_FALSE(f->windowFlags() & Qt::WindowCloseButtonHint);
        f->HelpBtn->click(); // an empty link: nothing
        // QDialog turns the Escape key into reject(), so calling it stands for the key press.
        f->reject();         // Escape: the box stays
        EXPECT_TRUE(f->isVisible());
        f->HelpLink = "http://example.org/help.htm";
        f->HelpBtn->click();
        EXPECT_TRUE(f->isVisible());
        f->OKBtn->click();
    });
    result = ShowInfoBox("You entered: X", "");
    // Restored before the checks, because a failing ASSERT_EQ below leaves the test at once and
    // would skip it.
    SetUrlOpenFunction(previous);
    EXPECT_EQ(result, int(QDialog::Accepted));
    // Must be an ASSERT, as opened[0] is read next. A count of 1 after two clicks on Help also
    // proves that the click with the empty link opened nothing.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), "http://example.org/help.htm");
}

TEST(DeskDialogs, TheOptionsDialogReadsBackOnlyOnOk)
{
    // Both variables go in as the dialog's starting state and come back as its result: 0 and true
    // must appear as item 0 and a checked box.
    int scanMode = 0;
    bool notes = true;
    WhenShown<TOptIOForm>([](TOptIOForm *f) {
        EXPECT_EQ(f->windowTitle(), "Check In/Out Options (temporary settings)");
        EXPECT_EQ(f->ScanModeRG->ItemIndex(), 0);
        EXPECT_TRUE(f->ShowNotesFieldCB->isChecked());
        f->ScanModeRG->SetItemIndex(1);
        f->ShowNotesFieldCB->setChecked(false);
        f->CancelBtn->click();
    });
    EXPECT_FALSE(DeskAskOptions(scanMode, notes, nullptr));
    // The dialog's controls were changed to 1 and unchecked before Cancel, so unchanged variables
    // prove that those edits were dropped.
    EXPECT_EQ(scanMode, 0);
    EXPECT_TRUE(notes);
    WhenShown<TOptIOForm>([](TOptIOForm *f) {
        f->ScanModeRG->SetItemIndex(1);
        f->ShowNotesFieldCB->setChecked(false);
        f->OKBtn->click();
    });
    EXPECT_TRUE(DeskAskOptions(scanMode, notes, nullptr));
    EXPECT_EQ(scanMode, 1);
    EXPECT_FALSE(notes);
}

TEST(DeskDialogs, InstalledAnswersReplaceTheDialogsButNotTheSound)
{
    testsupport::SoundRecorder sounds;
    DeskDialogs answers;
    QStringList asked;
    // Only Override is filled in, as it is the one answer this test asks for.
    answers.Override = [&](const QString &m) {
        asked << m;
        return true;
    };
    const DeskDialogs previous = SetDeskDialogs(answers);
    // No WhenShown is queued, since the installed function answers at once and no dialog should
    // open. Its true is handed back as the result.
    EXPECT_TRUE(DeskAskOverride("rule", nullptr));
    SetDeskDialogs(previous);
    EXPECT_EQ(asked, QStringList{"rule"});
    EXPECT_EQ(sounds.sounds, QStringList{"error.wav"});
}

TEST_F(DeskDialogsTest, KitMembersAndWarningsByOperation)
{
    // No item is put into this kit, which gives the last case its empty grid.
    Sql("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE, LOANED) VALUES (102, 'Empty kit', 'K00102', '')");
    struct Case {
        const char *name;
        QString kit;
        bool kitLoaned;
        char op; // L loan, R return, S reservation, N renewal
        QStringList loaned;    // LOANED of 400, 401, 402
        QStringList underKit;  // KIT_ID_LOAN of 400, 401, 402
        QStringList plus;
        QString msg1, msg2;
        bool yes;
        QString itemId;
    };
    const QString loanQ = "Are you sure you want to loan this kit?";
    const QString returnQ = "Are you sure you want to return this kit?";
    // In these rows a loan marks members whose LOANED is empty, a return or renewal marks those
    // whose KIT_ID_LOAN is this kit, and a reservation marks all. ItemId is the first marked
    // member: with 401 out, a loan gives "+", "", "+" and 400; with all out it is empty. A WARNING
    // text goes with a hidden yes button, yet the marks and ItemId are still filled in.
    const Case cases[] = {
        {"loan with one member out", "101", false, 'L', {"", "Y", ""}, {"", "", ""}, {"+", "", "+"}, loanQ,
         "Some items in the kit were LOANED separately.", true, "400"},
        {"loan with every member out", "101", false, 'L', {"Y", "Y", "Y"}, {"", "", ""}, {"", "", ""},
         "WARNING! All items in the kit were LOANED separately.", "", false, ""},
        {"loan of a kit marked loaned", "101", true, 'L', {"", "", ""}, {"", "", ""}, {"+", "+", "+"},
         "WARNING! This kit is already loaned.", "", false, "400"},
        {"return with one member lent on its own", "101", true, 'R', {"Y", "Y", ""}, {"101", "", ""},
         {"+", "", ""}, returnQ, "Some items in the kit were RETURNED separately.", true, "400"},
        {"return of a kit not marked loaned", "101", false, 'R', {"Y", "Y", "Y"}, {"101", "101", "101"},
         {"+", "+", "+"}, "WARNING! This kit is already returned.", "", false, "400"},
        {"reservation: every member", "101", true, 'S', {"Y", "", ""}, {"101", "", ""}, {"+", "+", "+"},
         "Are you sure you want to reserve this kit?", "", true, "400"},
        {"renewal of a kit not marked loaned", "101", false, 'N', {"Y", "Y", "Y"}, {"101", "101", ""},
         {"+", "+", ""}, "WARNING! This kit is not Loaned.", "", false, "400"},
        {"a kit without members", "102", false, 'L', {"", "", ""}, {"", "", ""}, {}, loanQ, "", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rewrites all three members on each pass, so no case inherits the state of the one
        // before. Index i stands for item 400 + i. An empty underKit entry is stored as NULL,
        // because toInt() would turn it into kit 0.
        for (int i = 0; i < 3; ++i)
            Sql("UPDATE ITEMS SET LOANED = ?, KIT_ID_LOAN = ? WHERE ID = ?",
                {c.loaned[i], c.underKit[i].isEmpty() ? QVariant() : QVariant(c.underKit[i].toInt()), 400 + i});
        TKitForm form;
        form.KitId = c.kit;
        form.KitName = "Camera kit";
        form.KitBarcode = "K00101";
        form.KitLoaned = c.kitLoaned;
        // Exactly one of the four flags is true in each case, taken from op.
        form.IsLoan = c.op == 'L';
        form.IsReturn = c.op == 'R';
        form.IsReservation = c.op == 'S';
        form.IsRenewal = c.op == 'N';
        // The fields above must be set before this, because the grid and messages checked below
        // are built from them.
        form.show();
        EXPECT_EQ(PlusColumn(form.StringGrid1), c.plus);
        EXPECT_EQ(form.Msg1L->text(), c.msg1);
        EXPECT_EQ(form.Msg2L->text(), c.msg2);
        // isVisible() is true only if the parent window is shown too, so this check has to follow
        // show().
        EXPECT_EQ(form.BitBtn1->isVisible(), c.yes);
        EXPECT_EQ(form.BitBtn2->text(), c.yes ? "No" : "Cancel");
        EXPECT_EQ(form.ItemId, c.itemId);
        // The status follows the kit's own flag and not its members: with all three members out
        // and kitLoaned false it still reads NOT LOANED.
        EXPECT_EQ(form.KitStatusL->text(), c.kitLoaned ? "LOANED" : "NOT LOANED");
        EXPECT_EQ(form.StringGrid1->horizontalHeaderItem(1)->text(), "ITEM_NAME");
        EXPECT_EQ(form.StringGrid1->horizontalHeaderItem(4)->text(), "LOANED");
    }
}

TEST_F(DeskDialogsTest, KitRowsWithAPictureAreTallAndAnEmptyKitIdShowsNothing)
{
    QFile f(gFolders.GraphicDir + "camera.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testsupport::JpegBytes(40, 30));
    // Closing flushes the bytes to disk, so the picture is complete before the form looks for it.
    f.close();
    Sql("UPDATE INVENTORY SET IMAGE = 'camera.jpg' WHERE IDNO = 40");
    TKitForm form;
    form.KitId = "101";
    form.IsLoan = true;
    form.show();
    ASSERT_EQ(form.StringGrid1->rowCount(), 3);
    EXPECT_EQ(form.StringGrid1->rowHeight(0), 64);
    // Only the inventory record with IDNO 40 was given the picture, so the second row keeps a
    // lower height.
    EXPECT_LT(form.StringGrid1->rowHeight(1), 64);
    EXPECT_EQ(form.StringGrid1->item(0, 4)->text(), "N");
    EXPECT_EQ(form.StringGrid1->selectionMode(), QAbstractItemView::NoSelection);

    TKitForm empty;
    empty.IsLoan = true;
    empty.show();
    EXPECT_EQ(empty.StringGrid1->rowCount(), 0);
    EXPECT_TRUE(empty.KitNameL->text().isEmpty());
}

TEST_F(DeskDialogsTest, TheDeskAsksTheRealKitDialog)
{
    TKitRequest request;
    request.KitId = "101";
    request.KitName = "Camera kit";
    request.IsReturn = true;
    request.KitLoaned = true;
    // Only the third member is out under kit 101, so the first one a return can mark is 402, the
    // ItemId expected below.
    Sql("UPDATE ITEMS SET LOANED = 'Y', KIT_ID_LOAN = 101 WHERE ID = 402");
    WhenShown<TKitForm>([](TKitForm *f) {
        EXPECT_EQ(f->windowTitle(), "Return Kit");
        f->BitBtn2->click(); // "No"
    });
    EXPECT_FALSE(DeskAskKit(request, nullptr));
    EXPECT_EQ(request.ItemId, "402"); // read back in any case
    WhenShown<TKitForm>([](TKitForm *f) { f->BitBtn1->click(); });
    // The same request serves again after the "No", and this time the yes button makes the answer
    // true.
    EXPECT_TRUE(DeskAskKit(request, nullptr));
}

TEST_F(DeskDialogsTest, ScreenshotsOfTheDialogs)
{
    const QString dir = ScreenshotDir();
    TAction1Form a1;
    a1.show();
    // These checks prove only that each picture was saved; how the dialogs look is left to whoever
    // views the files.
    EXPECT_TRUE(testsupport::SaveScreenshot(a1.grab(), dir + "desk-action1.png"));
    TAction2Form a2;
    a2.Title = "Laptop";
    a2.Patron = "Anna Berg";
    a2.show();
    EXPECT_TRUE(testsupport::SaveScreenshot(a2.grab(), dir + "desk-action2.png"));
    TAction3Form a3;
    a3.MsgLabel->setText("Max # of Items (3) exceeded! \nThe borrower should return some items first.");
    a3.show();
    EXPECT_TRUE(testsupport::SaveScreenshot(a3.grab(), dir + "desk-action3.png"));
    TMsgForm msg;
    msg.MsgLabel->setText("You entered: X123\nProbably, you are entering barcode numbers manually.\nTry to change "
                          "your Barcode Scanning Mode in Options.\nClick Help to review instruction.");
    msg.show();
    EXPECT_TRUE(testsupport::SaveScreenshot(msg.grab(), dir + "desk-info.png"));
    TOptIOForm opt;
    // The form is opened directly and not through DeskAskOptions, so the test chooses the scan
    // mode itself.
    opt.ScanModeRG->SetItemIndex(0);
    opt.show();
    EXPECT_TRUE(testsupport::SaveScreenshot(opt.grab(), dir + "desk-options.png"));
    // One member out makes the kit dialog show both its question and the note on separately loaned
    // items, so the picture includes both labels.
    Sql("UPDATE ITEMS SET LOANED = 'Y' WHERE ID = 401");
    TKitForm kit;
    kit.KitId = "101";
    kit.KitName = "Camera kit";
    kit.KitBarcode = "K00101";
    kit.IsLoan = true;
    kit.show();
    // Lets pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(kit.grab(), dir + "desk-kit.png"));
}

} // namespace
