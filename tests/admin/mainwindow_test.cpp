// The main window: the button table and its mode fields, the child-window protocol with its
// 400 ms window code, the captions and tabs that follow the options, the splash and the first
// show, style sheets, web pages and the update program.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

#include "admin/aboutbox.h"
#include "admin/adminform.h"
#include "admin/dmadapter.h"
#include "admin/model/firststart.h"
#include "admin_fixture.h"
#include "core/datamodule/databasefiles.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/widgets/application.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/shell.h"
#include "support/laptop_screen.h"
#include "support/message_recorder.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/text_fit.h"

namespace {

// Drives the real main window against doubles of its child windows and checks what each action
// opens, refreshes, shows or saves. The fixture puts a recording opener behind the windows in its
// list; an opener notes window, modes and owner in one shared record and returns a dialog that
// ends at once with the behaviour set for that window. A test sets options, files and behaviours
// first, then lets the fixture build the window, because the first show already acts on them.
// After that it clicks buttons, calls the timer's step by hand or lets the timer fire, and reads
// the record, the timer and the recorded messages.
struct Opened {
    ChildWindow Window;
    TChildModes Modes;
    bool HadOwner;
};

// What a test double does when it is shown: the Tag it leaves, its result, whether it throws,
// and what it changes meanwhile.
struct DoubleBehaviour {
    // The window code the child leaves behind for the main window, which runs it when Timer1
    // fires: 47 leads on to the loans window, 0 only to a refresh.
    int Tag = 0;
    // Rejected by default, so a double counts as cancelled unless the test says otherwise. This
    // matters for the options window, whose changes are applied only after Accepted.
    int Result = QDialog::Rejected;
    bool Throws = false;
    // Runs inside exec, while the main window is still waiting for the child. It stands for what a
    // user changes in the open window, such as an option in DM. Empty means nothing is changed.
    std::function<void()> During;
};

// Its exec starts no event loop but returns or throws at once. A click that opens a child is
// therefore over when click() returns, and the test can look at the record on the next line.
class RecordingChild : public QDialog {
public:
    // The behaviour is held by value, so a later change to the fixture's table affects the next
    // child and not this one. A test must set it before the click.
    RecordingChild(QWidget *owner, DoubleBehaviour behaviour) : QDialog(owner), behaviour_(std::move(behaviour)) {}
    int exec() override
    {
        // The order counts: the change comes first, then the error, then the tag. A child that
        // throws has thus made its change but leaves no code, even when the test gave it a Tag.
        if (behaviour_.During)
            behaviour_.During();
        if (behaviour_.Throws)
            throw std::runtime_error("The window failed.");
        SetWindowTag(this, behaviour_.Tag);
        return behaviour_.Result;
    }

private:
    DoubleBehaviour behaviour_;
};

// Windows whose openers the fixture replaces. One that is missing here, as TPrintForm is, keeps
// the opener it had, so opening it leaves no entry in the record.
const ChildWindow kAllWindows[] = {
    ChildWindow::TCheckIOForm,    ChildWindow::TLibForm,        ChildWindow::TLibNewForm,   ChildWindow::TLibLostForm,
    ChildWindow::TPatronsForm,    ChildWindow::TPatronsNewForm, ChildWindow::TPatronsOldForm, ChildWindow::TLoansForm,
    ChildWindow::TStatForm,       ChildWindow::TCustomViewForm, ChildWindow::TLogForm,      ChildWindow::TAuditDlg,
    ChildWindow::TResetIdForm,    ChildWindow::TEditBasketsForm, ChildWindow::TMainCaliForm, ChildWindow::TOptionsForm,
    ChildWindow::TBackupLogForm,  ChildWindow::TAboutBox,       ChildWindow::TLabelForm,
};

class MainWindowTest : public testsupport::AdminFormTest {
protected:
    void SetUp() override
    {
        // Must come first: the next line already needs the data module.
        AdminFormTest::SetUp();
        // The callback belongs to this one TDM. A test that replaces DM has to set it again, or
        // switches of the database go unrecorded.
        DM->OnSetLibraryDB = [this](int index) { switchedTo << index; };
        for (ChildWindow w : kAllWindows) {
            // RegisterChildWindow hands back the opener it replaces; it is kept so that TearDown
            // can put it back for the tests that follow.
            previous_.push_back({w, RegisterChildWindow(w, [this, w](QWidget *owner, const TChildModes &modes) -> QDialog * {
                                     opened.push_back({w, modes, owner != nullptr});
                                     // Looking up a window without an entry creates a default one:
                                     // tag 0, Rejected, no error, no change. Tests need to
                                     // describe only the windows that should act differently.
                                     auto *child = new RecordingChild(owner, behaviours[int(w)]);
                                     lastChild = child;
                                     return child;
                                 })});
        }
    }
    void TearDown() override
    {
        // The window goes first, while the doubles, which capture this fixture, are still
        // registered and the base class has not yet torn anything down.
        form.reset();
        for (auto &[w, opener] : previous_)
            RegisterChildWindow(w, opener);
        // The style sheet belongs to the application and not to the window, so without this line a
        // skin set by one test would colour the next.
        qApp->setStyleSheet(QString());
        AdminFormTest::TearDown();
    }
    // DM is the data module of the running program; each test has its own.
    TAdminForm &Form()
    {
        // Built and shown at the first call only; later calls return the same window, even after
        // it was closed. Set options and files before that first call. For another start, reset
        // form and call again.
        if (!form) {
            form = std::make_unique<TAdminForm>();
            form->show();
        }
        return *form;
    }

    // Grows for the whole test, in the order of opening. Tests with several cases clear it before
    // each one, so that index 0 is that case's window.
    std::vector<Opened> opened;
    QList<int> switchedTo; // databases the main window switched to
    // Keyed by the number of the ChildWindow value and read at the moment a child is opened.
    QHash<int, DoubleBehaviour> behaviours;
    // Turns null by itself when the dialog is deleted, which is how the tests see that a closed or
    // failed child was freed.
    QPointer<QDialog> lastChild;
    std::unique_ptr<TAdminForm> form;
    // Collects the text and kind of each message under the same index. Members are destroyed in
    // reverse order, so it goes before form would; TearDown has already emptied form by then.
    testsupport::MessageRecorder messages;

private:
    std::vector<std::pair<ChildWindow, ChildOpener>> previous_;
};

TEST_F(MainWindowTest, DeskButtonsOpenTheDeskInTheirMode)
{
    struct Case {
        const char *button;
        int initOp;
        bool isInOut;
    };
    // The combined buttons share their InitOp with the matching check-out button: MaintInOutBtn
    // has 4 like MaintCheckOutBtn, and CalInOutBtn 6 like CalCheckOutBtn. Only IsInOut tells them
    // apart, so both fields are checked.
    const Case cases[] = {
        {"CheckOutBtn", 0, false},      {"CheckInBtn", 1, false},      {"RenewBtn", 2, false},
        {"ReserveBtn", 3, false},       {"MaintCheckOutBtn", 4, false}, {"MaintCheckInBtn", 5, false},
        {"CalCheckOutBtn", 6, false},   {"CalCheckInBtn", 7, false},   {"MaintInOutBtn", 4, true},
        {"CalInOutBtn", 6, true},
    };
    for (const Case &c : cases) {
        opened.clear();
        auto *button = Form().findChild<QPushButton *>(c.button);
        // findChild looks the button up by its object name and gives null for an unknown one. The
        // assertion ends the test there instead of clicking a null pointer.
        ASSERT_NE(button, nullptr) << c.button;
        button->click();
        ASSERT_EQ(opened.size(), 1u) << c.button;
        EXPECT_EQ(opened[0].Window, ChildWindow::TCheckIOForm);
        EXPECT_EQ(opened[0].Modes.InitOp, c.initOp) << c.button;
        EXPECT_EQ(opened[0].Modes.IsInOut, c.isInOut) << c.button;
        // The double left code 0, and the timer runs all the same: the refresh after a child
        // closes comes with its firing.
        EXPECT_TRUE(Form().Timer1->isActive());
    }
}

TEST_F(MainWindowTest, StartScreenOfTheDeskOpensItInCheckOutMode)
{
    DM->StartScreen = ssCheckInOut;
    Form();
    // The first show started Timer4 (no administrator id); its step runs here.
    EXPECT_TRUE(Form().Timer4->isActive());
    // Called directly, so the test need not wait for the timer and nothing else runs in between.
    Form().Timer4Timer();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].Window, ChildWindow::TCheckIOForm);
    EXPECT_EQ(opened[0].Modes.InitOp, 0);
    EXPECT_FALSE(opened[0].Modes.IsInOut);
}

TEST_F(MainWindowTest, ButtonsSetTheModeFieldsOfTheirWindows)
{
    // The modes function looks at the fields that matter for the button. The plain loans case has
    // no field of its own and is recognised by other modes being off. The field owned says whether
    // the child must be given an owner widget: the loans windows get none, the rest of the table
    // do.
    struct Case {
        const char *button;
        ChildWindow window;
        std::function<bool(const TChildModes &)> modes;
        bool owned;
    };
    const Case cases[] = {
        {"LoansBtn", ChildWindow::TLoansForm, [](const TChildModes &m) { return !m.IsOldLoans && !m.IsFines && !m.IsManageLoans; }, false},
        {"OldLoansBtn", ChildWindow::TLoansForm, [](const TChildModes &m) { return m.IsOldLoans; }, false},
        {"FinesBtn", ChildWindow::TLoansForm, [](const TChildModes &m) { return m.IsFines; }, false},
        {"ManageReservationsBtn", ChildWindow::TLoansForm, [](const TChildModes &m) { return m.IsManageReservations; }, false},
        {"AddItemsBtn", ChildWindow::TLibNewForm, [](const TChildModes &m) { return m.IsAddItems; }, true},
        {"NewItemsBtn", ChildWindow::TLibNewForm, [](const TChildModes &m) { return !m.IsAddItems; }, true},
        {"AddBorrowersBtn", ChildWindow::TPatronsNewForm, [](const TChildModes &m) { return m.IsAddPatrons; }, true},
        {"CalHistoryBtn", ChildWindow::TMainCaliForm, [](const TChildModes &m) { return m.IsCalibration; }, true},
        {"ViewRestoreLogBtn", ChildWindow::TBackupLogForm,
         [this](const TChildModes &m) { return m.LogFile == DbDir + "last_restore.log" && m.Caption == "Restore Log"; }, true},
    };
    for (const Case &c : cases) {
        opened.clear();
        Form().findChild<QPushButton *>(c.button)->click();
        ASSERT_EQ(opened.size(), 1u) << c.button;
        EXPECT_EQ(opened[0].Window, c.window) << c.button;
        EXPECT_TRUE(c.modes(opened[0].Modes)) << c.button;
        EXPECT_EQ(opened[0].HadOwner, c.owned) << c.button;
    }
}

TEST_F(MainWindowTest, OptionsDecideTabsButtonsAndSelector)
{
    // set changes the options of a fresh data module before the window exists; check then looks at
    // the window after its first show.
    struct Case {
        const char *what;
        std::function<void(TDM &)> set;
        std::function<void(TAdminForm &)> check;
    };
    // Asks by the page widget and not by a fixed number, so the check holds when tabs are moved.
    auto tabShown = [](TAdminForm &f, QWidget *tab) { return f.PageControl1->isTabVisible(f.PageControl1->indexOf(tab)); };
    const Case cases[] = {
        {"fines off",
         [](TDM &o) { o.UseFines = false; },
         [](TAdminForm &f) {
             // isHidden tells whether the button itself was hidden. isVisible would also be false
             // for a shown button on a tab page that is not in front.
             EXPECT_TRUE(f.ManageFinesBtn->isHidden());
             EXPECT_TRUE(f.FinesBtn->isHidden());
             // The reservation buttons move up into the places of the fines buttons.
             auto *main = qobject_cast<QGridLayout *>(f.MainTab->layout());
             auto *edit = qobject_cast<QGridLayout *>(f.EditTab->layout());
             // Neighbouring layout indexes mean that no gap is left: with the fines button between
             // them the distance would be 2, without it 1.
             EXPECT_EQ(main->indexOf(f.ManageReservationsBtn), main->indexOf(f.ManageLoansBtn) + 1);
             EXPECT_EQ(edit->indexOf(f.ReservationsBtn), edit->indexOf(f.OldLoansBtn) + 1);
         }},
        {"fines on",
         [](TDM &o) { o.UseFines = true; },
         [](TAdminForm &f) {
             EXPECT_FALSE(f.ManageFinesBtn->isHidden());
             EXPECT_FALSE(f.FinesBtn->isHidden());
         }},
        {"easy level, maintenance on, calibration off",
         [](TDM &o) {
             o.UserLevel = ulEasy;
             o.UseMaintenance = true;
         },
         [&](TAdminForm &f) {
             EXPECT_FALSE(tabShown(f, f.AddTab));
             EXPECT_TRUE(f.StatisticsBtn->isHidden());
             EXPECT_TRUE(tabShown(f, f.MaintenanceTab));
             EXPECT_FALSE(tabShown(f, f.CalibrationTab));
         }},
        {"easy level, calibration on",
         [](TDM &o) {
             o.UserLevel = ulEasy;
             o.UseCalibration = true;
         },
         [&](TAdminForm &f) {
             EXPECT_FALSE(tabShown(f, f.AddTab));
             EXPECT_FALSE(tabShown(f, f.MaintenanceTab));
             EXPECT_TRUE(tabShown(f, f.CalibrationTab));
         }},
        {"advanced level",
         [](TDM &o) { o.UserLevel = ulAdvanced; },
         [&](TAdminForm &f) {
             EXPECT_TRUE(tabShown(f, f.AddTab));
             EXPECT_FALSE(f.StatisticsBtn->isHidden());
         }},
        {"one database",
         [](TDM &o) { o.LibNameList = {"Main"}; },
         [](TAdminForm &f) {
             EXPECT_TRUE(f.LibraryCombo->isHidden());
             EXPECT_TRUE(f.LibLabel->isHidden());
         }},
        {"unknown default database",
         [](TDM &o) {
             o.LibNameList = {"Main", "Lab", "Shop"};
             o.DefaultLib = "Gone";
         },
         [this](TAdminForm &f) {
             EXPECT_FALSE(f.LibraryCombo->isHidden());
             EXPECT_EQ(f.LibraryCombo->count(), 3);
             EXPECT_EQ(f.LibraryCombo->currentIndex(), 0);
             // The list must hold exactly one entry. An unknown name falls back to the first
             // database, and the window switches to it once, not first to something else.
             EXPECT_EQ(switchedTo, QList<int>{0});
         }},
        {"known default database",
         [](TDM &o) {
             o.LibNameList = {"Main", "Lab", "Shop"};
             o.DefaultLib = "Shop";
         },
         [this](TAdminForm &f) {
             // "Shop" is the third name in the list, hence index 2 in the selector and in the
             // recorded switch.
             EXPECT_EQ(f.LibraryCombo->currentIndex(), 2);
             EXPECT_EQ(switchedTo, QList<int>{2});
         }},
        {"kits off",
         [](TDM &o) { o.UseBaskets = false; },
         [](TAdminForm &f) {
             EXPECT_TRUE(f.KitsBtn->isHidden());
             // Without the kits button the inventory button takes the same width as the borrowers
             // button; with it, the narrower 106 of the next case.
             EXPECT_EQ(f.InventoryBtn->width(), f.BorrowersBtn->width());
         }},
        {"kits on",
         [](TDM &o) { o.UseBaskets = true; },
         [](TAdminForm &f) {
             EXPECT_FALSE(f.KitsBtn->isHidden());
             EXPECT_EQ(f.InventoryBtn->width(), 106);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The window is destroyed before the data module it works with. A new TDM then brings back
        // the default options, so that a case does not inherit what the one before it set.
        form.reset();
        delete DM;
        DM = new TDM();
        DM->OnSetLibraryDB = [this](int index) { switchedTo << index; };
        // Drops the switches recorded for the case before, since the checks compare the whole
        // list.
        switchedTo.clear();
        c.set(*DM);
        c.check(Form());
    }
}

TEST_F(MainWindowTest, EveryCaptionOfEveryButtonTabFitsItsButton)
{
    // Kits change the width of the inventory button, so the captions are measured both ways. The
    // window without kits comes last and is the one in the pictures below.
    for (bool kits : {true, false}) {
        SCOPED_TRACE(kits ? "kits" : "no kits");
        form.reset();
        DM->UseBaskets = kits;
        // The optional buttons and tabs are switched on, so that their captions are measured too;
        // what is hidden would not be.
        DM->UseFines = true;
        DM->IsMainCaliSystem = true;
        DM->UseMaintenance = true;
        DM->UseCalibration = true;
        TAdminForm &f = Form();
        for (int i = 0; i < f.PageControl1->count(); ++i) {
            if (!f.PageControl1->isTabVisible(i))
                continue;
            // Only the current page of a tab widget is visible, so each page is brought to the
            // front before its texts are measured.
            f.PageControl1->setCurrentIndex(i);
            EXPECT_EQ(testsupport::CutTextReport(&f), "") << f.PageControl1->tabText(i).toStdString();
        }
        // The design's sizes stay the least the buttons take.
        EXPECT_GE(f.CheckOutBtn->width(), 130);
        EXPECT_GE(f.MaintInOutBtn->width(), 230);
        if (kits) {
            EXPECT_EQ(f.InventoryBtn->width(), 106);
        }
    }
    form->PageControl1->setCurrentWidget(form->BackupTab);
    // Lets the waiting layout and paint events run, so that the picture shows the page just
    // selected.
    QCoreApplication::processEvents();
    const QString dir = testsupport::BinDir() + "/../screenshots/";
    QDir().mkpath(dir);
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), dir + "main_window_backup_tab.png"));
    form->PageControl1->setCurrentWidget(form->MainTab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), dir + "main_window_main_tab.png"));
}

TEST_F(MainWindowTest, ChildLeavingCode47OpensTheLoansWindowAfter400ms)
{
    behaviours[int(ChildWindow::TLibForm)].Tag = 47;
    // Form() builds and shows the window before the spy is attached, so signals sent during the
    // first show are not counted.
    QSignalSpy refreshed(&Form(), &TAdminForm::StatisticsRefreshed);
    Form().InventoryBtn->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(lastChild.isNull()) << "the child is freed when it closes";
    EXPECT_TRUE(Form().Timer1->isActive());
    EXPECT_EQ(Form().Timer1->interval(), 400);
    // The child is already gone, so its code travels in the tag of the timer, which runs it later.
    EXPECT_EQ(WindowTag(Form().Timer1), 47);
    EXPECT_TRUE(opened.size() == 1u) << "nothing opens before the timer fires";

    // The code is run by the timer's own firing, which needs not be waited for in full.
    Form().Timer1->setInterval(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() >= 2u; }, 5000));
    EXPECT_EQ(opened[1].Window, ChildWindow::TLoansForm);
    EXPECT_FALSE(opened[1].Modes.IsOldLoans || opened[1].Modes.IsManageLoans) << "the plain loans window";
    EXPECT_GE(refreshed.count(), 1);
}

TEST_F(MainWindowTest, ChildLeavingCode0OnlyRefreshes)
{
    QSignalSpy refreshed(&Form(), &TAdminForm::StatisticsRefreshed);
    // The test waits for one signal more than this, so that only a refresh caused by the closed
    // child ends the wait.
    const int before = refreshed.count();
    // The refresh comes with the timer's firing, which needs not come after its full 400 ms.
    Form().Timer1->setInterval(1);
    Form().BorrowersBtn->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(WindowTag(Form().Timer1), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.count() > before; }, 5000));
    EXPECT_EQ(opened.size(), 1u);
    // One firing per closed child: a timer that kept running would go on refreshing the window.
    EXPECT_FALSE(Form().Timer1->isActive());
}

TEST_F(MainWindowTest, WindowCodesOpenWhatTheirButtonsOpen)
{
    // The same mode fields as in the button table, reached through a number instead of a click. A
    // function that returns true means the test expects no particular mode for that window.
    struct Case {
        int code;
        ChildWindow window;
        std::function<bool(const TChildModes &)> modes;
    };
    const Case cases[] = {
        {10, ChildWindow::TCheckIOForm, [](const TChildModes &m) { return m.InitOp == 0; }},
        {11, ChildWindow::TLoansForm, [](const TChildModes &m) { return m.IsManageLoans; }},
        {19, ChildWindow::TLoansForm, [](const TChildModes &m) { return m.IsManageFines; }},
        {21, ChildWindow::TLibNewForm, [](const TChildModes &m) { return m.IsAddItems; }},
        {31, ChildWindow::TPatronsNewForm, [](const TChildModes &m) { return m.IsAddPatrons; }},
        {43, ChildWindow::TLibLostForm, [](const TChildModes &) { return true; }},
        {46, ChildWindow::TPatronsOldForm, [](const TChildModes &) { return true; }},
        {50, ChildWindow::TLoansForm, [](const TChildModes &m) { return m.IsReservations; }},
        {65, ChildWindow::TAuditDlg, [](const TChildModes &) { return true; }},
        {72, ChildWindow::TBackupLogForm, [this](const TChildModes &m) { return m.LogFile == DbDir + "last_backup.log"; }},
        {17, ChildWindow::TLabelForm,
         [](const TChildModes &m) {
             return m.SQLQuery0 == "SELECT * FROM BORROWERS ORDER BY BARCODE" && m.TempLabelFile == "bcode_p" &&
                    m.ShowBarcodeScopeTab && !m.ShowTempTab && !m.ForceTemplateSave;
         }},
    };
    for (const Case &c : cases) {
        opened.clear();
        Form().OpenWindowByCode(c.code);
        ASSERT_EQ(opened.size(), 1u) << c.code;
        EXPECT_EQ(opened[0].Window, c.window) << c.code;
        EXPECT_TRUE(c.modes(opened[0].Modes)) << c.code;
    }
    opened.clear();
    // Codes without a window behind them are passed over: nothing opens and no error is raised.
    for (int code : {0, 1, 20, 52, 76})
        Form().OpenWindowByCode(code);
    EXPECT_TRUE(opened.empty());
}

TEST_F(MainWindowTest, ChildThatThrowsIsFreedAndTheWindowStaysUsable)
{
    behaviours[int(ChildWindow::TLoansForm)].Throws = true;
    // The tag is set on purpose although it is not left: the double throws before it would store
    // the 47.
    behaviours[int(ChildWindow::TLoansForm)].Tag = 47;
    try {
        // RunButton is called directly so that the exception reaches the catch below. A click
        // would send it through Qt's signal delivery, which is not made to carry exceptions.
        Form().RunButton(Form().LoansBtn);
        FAIL() << "the error goes on to the application's handler";
    } catch (...) {
        // Does what the application does with an error nobody caught: the exception's text becomes
        // one message of the kind Error.
        HandleException(std::current_exception());
    }
    EXPECT_TRUE(lastChild.isNull());
    // The timer is started on the way out of a failed child as well, so the figures are refreshed
    // even then.
    EXPECT_TRUE(Form().Timer1->isActive());
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], "The window failed.");
    EXPECT_EQ(messages.kinds[0], MsgKind::Error);
    EXPECT_TRUE(Form().isEnabled());
    // Still usable: the next button opens its window.
    opened.clear();
    Form().RenewBtn->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].Modes.InitOp, 2);
}

TEST_F(MainWindowTest, KitsRefreshAlsoAfterAnErrorAndOptionsOnlyOnOk)
{
    behaviours[int(ChildWindow::TEditBasketsForm)].Throws = true;
    QSignalSpy refreshed(&Form(), &TAdminForm::StatisticsRefreshed);
    const int before = refreshed.count();
    EXPECT_ANY_THROW(Form().RunButton(Form().KitsBtn));
    // Exactly one more, and already there when RunButton has thrown: the kits button refreshes at
    // once and not through the timer.
    EXPECT_EQ(refreshed.count(), before + 1);
    EXPECT_FALSE(Form().Timer1->isActive()) << "kits leave no window code";

    // Reads the tab anew at each call, so the same check serves after Cancel and after OK.
    auto maintenanceShown = [&] { return Form().PageControl1->isTabVisible(Form().PageControl1->indexOf(Form().MaintenanceTab)); };
    // The options window turns maintenance on; only OK applies it to the main window.
    behaviours[int(ChildWindow::TOptionsForm)].During = [] { DM->UseMaintenance = true; };
    behaviours[int(ChildWindow::TOptionsForm)].Result = QDialog::Rejected;
    Form().OptionsBtn->click();
    EXPECT_FALSE(maintenanceShown());
    behaviours[int(ChildWindow::TOptionsForm)].Result = QDialog::Accepted;
    Form().OptionsBtn->click();
    EXPECT_TRUE(maintenanceShown());
    // One kits window and two options windows; index 2 is the second options window.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_TRUE(opened[2].Modes.IsMainDatabase);
}

// Fines turned off and on again in the options: their buttons go and come back at OK, the
// reservation buttons taking their places meanwhile, as at the first show.
TEST_F(MainWindowTest, TheOptionsOkShowsOrHidesTheFinesButtonsAtOnce)
{
    // Starts with fines on, so the first round really hides the buttons and the second brings them
    // back in the same window.
    DM->UseFines = true;
    Form().show();
    auto *main = qobject_cast<QGridLayout *>(Form().MainTab->layout());
    auto *edit = qobject_cast<QGridLayout *>(Form().EditTab->layout());
    for (const bool fines : {false, true}) {
        SCOPED_TRACE(fines ? "fines on" : "fines off");
        behaviours[int(ChildWindow::TOptionsForm)].During = [fines] { DM->UseFines = fines; };
        behaviours[int(ChildWindow::TOptionsForm)].Result = QDialog::Accepted;
        Form().OptionsBtn->click();
        EXPECT_EQ(Form().ManageFinesBtn->isHidden(), !fines);
        EXPECT_EQ(Form().FinesBtn->isHidden(), !fines);
        // The order in the layout is loans, fines, reservations. With the fines button in its
        // place the reservations button is two indexes behind the loans button; without it, one.
        EXPECT_EQ(main->indexOf(Form().ManageReservationsBtn) - main->indexOf(Form().ManageLoansBtn), fines ? 2 : 1);
        EXPECT_EQ(edit->indexOf(Form().ReservationsBtn) - edit->indexOf(Form().OldLoansBtn), fines ? 2 : 1);
        if (!fines) {
            const QString dir = testsupport::BinDir() + "/../screenshots/";
            QDir().mkpath(dir);
            EXPECT_TRUE(testsupport::SaveScreenshot(Form().grab(), dir + "main_without_fines_after_options.png"));
        }
    }
}

TEST_F(MainWindowTest, ButtonOfAWindowWithoutOpenerIsDisabled)
{
    // Registered before the window is built, because its buttons are enabled or disabled by
    // whether an opener exists. TearDown puts the real opener back from the list saved in SetUp.
    RegisterChildWindow(ChildWindow::TAuditDlg, nullptr);
    Form();
    EXPECT_FALSE(Form().InventoryAuditBtn->isEnabled());
    EXPECT_TRUE(Form().InventoryBtn->isEnabled());
    EXPECT_FALSE(Form().BackupDatabaseBtn->isEnabled()) << "no action behind it yet";
    // Code 65 is the audit window's. Without an opener it does nothing, just like the disabled
    // button.
    Form().OpenWindowByCode(65);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(Form().Timer1->isActive()) << "nothing pretends to open";
}

TEST_F(MainWindowTest, SplashShowsStatusTextsAndIsGoneAfterTheFirstShow)
{
    AboutBox = new TAboutBox(nullptr);
    AboutBox->BitBtn1->hide();
    AboutBox->ExplodeIcon = false;
    AboutBox->show();
    // A guarded pointer of the test's own: the global AboutBox is set to null together with the
    // window, and this one shows that the object itself was deleted.
    QPointer<TAboutBox> splash = AboutBox;
    EXPECT_FALSE(splash->StatusShown());
    EXPECT_EQ(splash->height(), TAboutBox::kHeight);

    // A fresh installation in the test's folder: its databases are made as on a first start,
    // and the data module's creation writes its progress into the splash.
    const QString binDir = qEnvironmentVariable("VESTAREL_BIN_DIR").isEmpty()
                               ? QCoreApplication::applicationDirPath() + "/../bin"
                               : qEnvironmentVariable("VESTAREL_BIN_DIR");
    ASSERT_TRUE(QFile::copy(binDir + "/db.ini", AppDir + "db.ini"));
    // Points the program's folders at the test's temporary folder; the databases and settings made
    // below land there.
    InitFolders(gFolders, Path(), FolderStartOptions{Path() + "user"});
    QString error;
    ASSERT_TRUE(EnsureInstallationDatabases(&error)) << error.toStdString();
    // The settings files that come with the program, and through the template settings every
    // new database's folder.
    for (const QString &file : ShippedSettingsFiles())
        EXPECT_TRUE(QFileInfo::exists(DataDir + "db/" + file)) << file.toStdString();
    EXPECT_TRUE(QDir().mkpath(Path() + "newdb/"));
    CopyTemplateSettings(DataDir, Path() + "newdb/");
    EXPECT_TRUE(QFileInfo::exists(Path() + "newdb/bcode_i.lab"));
    QStringList seen;
    delete DM;
    // Set to null so that the check after CreateDataModule proves that a new module was made.
    DM = nullptr;
    CreateDataModule([&](const QString &text) {
        SplashStatus(text);
        // Reads the text back from the splash's label instead of noting the argument, so the list
        // shows what a user would have seen and in which order.
        seen << splash->StatLabel->text();
    });
    ASSERT_NE(DM, nullptr);
    DM->OnSetLibraryDB = [this](int index) { switchedTo << index; };
    EXPECT_EQ(seen, QStringList({"Loading Options...", "Initializing Databases...", "Finalizing Initialization..."}));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    // The first status text makes the box 30 pixels higher than its plain height, to hold the
    // status line.
    EXPECT_EQ(splash->height(), TAboutBox::kHeight + 30);

    QSignalSpy done(splash.data(), &QObject::destroyed);
    // Building and first showing the main window is what closes the splash.
    Form();
    EXPECT_TRUE(splash.isNull());
    EXPECT_EQ(AboutBox, nullptr);
    EXPECT_EQ(Form().PageControl1->tabText(Form().PageControl1->indexOf(Form().MiscTab)), "Miscellaneous");

    // A second show repeats no first-show step (it would select the first tab again).
    Form().PageControl1->setCurrentWidget(Form().BackupTab);
    Form().hide();
    Form().show();
    EXPECT_EQ(Form().PageControl1->currentWidget(), Form().BackupTab);
}

TEST_F(MainWindowTest, AboutBoxIconGrowsOnePixelATickAndTheSplashIconDoesNot)
{
    TAboutBox about;
    about.show();
    EXPECT_EQ(about.ProgramIcon->size(), QSize(1, 1));
    // From here the size depends only on the calls below and not on how fast the test runs.
    about.Timer1->stop(); // ticks by hand
    const QSize picture = about.ProgramIcon->pixmap().size();
    about.Timer1Timer();
    EXPECT_EQ(about.ProgramIcon->size(), QSize(2, 2));
    // Growing from 2 pixels, 200 further ticks would give 202. The icon stops at the picture's own
    // size, which shows the limit.
    for (int i = 0; i < 200; ++i)
        about.Timer1Timer();
    EXPECT_EQ(about.ProgramIcon->size(), picture);
    EXPECT_FALSE(about.BitBtn1->isHidden());
    EXPECT_TRUE(about.ProductName->styleSheet().contains("blue"));
    EXPECT_EQ(about.Version->text(), QString("version: 2.3 (%1-bit)").arg(QSysInfo::WordSize));

    TAboutBox splash;
    splash.ExplodeIcon = false;
    splash.show();
    splash.Timer1->stop();
    // With ExplodeIcon off the icon has its full size from the start, and the first tick goes
    // straight to the final look with the blue name.
    EXPECT_EQ(splash.ProgramIcon->size(), picture);
    splash.Timer1Timer();
    EXPECT_TRUE(splash.ProductName->styleSheet().contains("blue"));
}

TEST_F(MainWindowTest, StyleSheetsByNameAndTheAboutBoxKeepsItsColours)
{
    // The skin's name is the file's name without its ending, in the styles folder under the data
    // folder.
    WriteFile("data/styles/Carbon.qss", "QWidget { background-color: #202020; color: #f0f0f0; }");
    DM->AdminSkin = "Carbon";
    Form();
    EXPECT_TRUE(qApp->styleSheet().contains("#202020"));

    TAboutBox about;
    about.ExplodeIcon = false;
    about.show();
    // A pixel of the bare background near the corner: the box keeps its own colour where the skin
    // would have made it #202020.
    EXPECT_EQ(about.grab().toImage().pixelColor(3, 3), QColor("#C0DCC0"));

    // The file is gone: the style loaded before still serves.
    QFile::remove(DataDir + "styles/Carbon.qss");
    // A missing file whose style is already loaded is no error: the sheet stays and no message
    // appears. This differs from "Never" at the end, which was not loaded before and is reported
    // once.
    Form().ApplyAdminSkin();
    EXPECT_TRUE(qApp->styleSheet().contains("#202020"));
    EXPECT_TRUE(messages.texts.isEmpty());

    // "Windows" needs no file: it stands for no style sheet and clears the one in use.
    DM->AdminSkin = "Windows";
    Form().ApplyAdminSkin();
    EXPECT_TRUE(qApp->styleSheet().isEmpty());

    DM->AdminSkin = "";
    // "Windows" has just emptied the sheet, so a known one is set by hand; otherwise "unchanged"
    // and "cleared" would look the same.
    qApp->setStyleSheet("QWidget { color: red; }");
    Form().ApplyAdminSkin();
    EXPECT_EQ(qApp->styleSheet(), "QWidget { color: red; }") << "empty changes nothing";

    DM->AdminSkin = "Never";
    Form().ApplyAdminSkin();
    EXPECT_EQ(qApp->styleSheet(), "QWidget { color: red; }");
    EXPECT_EQ(messages.texts.size(), 1);
}

TEST_F(MainWindowTest, WebPageButtonsOpenTheSiteWithTheQuery)
{
    QList<QUrl> urls;
    // Catches the addresses instead of starting a browser; returning true reports that the page
    // was opened.
    auto previous = SetUrlOpenFunction([&](const QUrl &u) {
        urls << u;
        return true;
    });
    Form().EulaBtn->click();
    Form().BuySupportBtn->click();
    // Written after two clicks of the same window: the site is looked up at the click, so the
    // third address uses the new one without a restart. Its path is kept, giving /help and then
    // /help.htm.
    WriteFile("data/db/options.ini", "[web]\nsite=http://127.0.0.1:8080/help\n");
    Form().HelpBtn->click();
    // The function refers to the local list, so it must be replaced before the test ends.
    SetUrlOpenFunction(previous);
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(urls[0].toString(), "https://www.brevant.example/eula.htm?from=BRVT");
    EXPECT_EQ(urls[1].toString(), "https://www.brevant.example/buysupport.htm?from=BRVT");
    EXPECT_EQ(urls[2].toString(), "http://127.0.0.1:8080/help/help.htm?from=BRVT");
}

TEST_F(MainWindowTest, CheckForUpdates)
{
    // update1 and update say which files exist before the click, starts what the start function
    // answers. closes tells whether the window must go away, and started the file it must have
    // tried to start, empty for none.
    struct Case {
        const char *what;
        bool update1, update, starts;
        bool closes;
        QString started;
    };
    const Case cases[] = {
        {"fresh update program is renamed and started", true, true, true, true, "update"},
        {"only the old one", false, true, true, true, "update"},
        {"missing", false, false, true, false, ""},
        {"does not start", false, true, false, false, "update"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window for each case, since a successful start closes it.
        form.reset();
        messages.texts.clear();
        // The first case leaves an update file behind, and the "missing" case needs both files
        // gone.
        QFile::remove(AppDir + "update");
        QFile::remove(AppDir + "update1");
        if (c.update1)
            WriteFile("update1", "new");
        if (c.update)
            WriteFile("update", "old");
        QStringList started;
        auto previous = SetProgramStartFunction([&](const QString &p) {
            started << p;
            return c.starts;
        });
        Form().UpdatesBtn->click();
        SetProgramStartFunction(previous);
        // form was not reset since the click, so this is the same window, closed or still shown.
        EXPECT_EQ(Form().isVisible(), !c.closes);
        EXPECT_EQ(started, c.started.isEmpty() ? QStringList() : QStringList{AppDir + c.started});
        // Exactly one message when nothing could be started, be the file missing or the start
        // refused; none when the window closes.
        EXPECT_EQ(messages.texts.size(), c.closes ? 0 : 1);
        if (c.update1) {
            // The fresh program replaces the old one: "new" was in update1, and update held "old"
            // before the click.
            EXPECT_EQ(ReadFile("update"), "new");
        }
        EXPECT_FALSE(QFile::exists(AppDir + "update1"));
    }
}

TEST_F(MainWindowTest, ClosingSavesThePlacement)
{
    Form().close();
    EXPECT_TRUE(QFile::exists(DbDir + "admin.wnd"));
}

// Five starts in a row, nobody moving the window: each opens where the last one closed.
TEST_F(MainWindowTest, FiveStartsOpenWhereTheLastClosed)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // The place lies inside the free area of the screen, so it need not be corrected and must come
    // back exactly.
    const QRect placed(room.x() + 20, room.y() + 183, 900, 698);
    WriteFile("data/db/admin.wnd", QString("Left=%1\nTop=%2\nWidth=900\nHeight=698\nMaximized=N\n")
                                       .arg(placed.x())
                                       .arg(placed.y())
                                       .toUtf8());
    for (int start = 0; start < 5; ++start) {
        SCOPED_TRACE(start);
        // geometry() leaves out the frame. If saving took the frame's corner and loading the inner
        // one, the window would creep by the border's width at each start; five rounds make that
        // add up.
        EXPECT_EQ(Form().geometry(), placed);
        if (start == 4) {
            EXPECT_EQ(testsupport::CutTextReport(&Form()), "");
            const QString dir = testsupport::BinDir() + "/../screenshots/";
            QDir().mkpath(dir);
            EXPECT_TRUE(testsupport::SaveScreenshot(Form().grab(), dir + "main_window_fifth_start.png"));
        }
        // Closing writes the place, and only a newly built window reads it again, so both lines
        // are needed to make one start.
        Form().close();
        form.reset();
    }
    // The file itself must also be unchanged to the byte after five rounds of reading and writing.
    EXPECT_EQ(ReadFile("data/db/admin.wnd"),
              QString("Left=%1\nTop=%2\nWidth=900\nHeight=698\nMaximized=N\n").arg(placed.x()).arg(placed.y()).toUtf8());
}

// A place saved by a run on a larger screen (1920 x 1080), which reaches past this one's bottom
// and right edges, comes back whole on this one, its frame included: no border hangs off the
// screen, and the window keeps its size.
TEST_F(MainWindowTest, APlaceSavedOnALargerScreenComesBackWholeWithItsFrame)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // The window would stick out 110 pixels on the right and 56 at the bottom. On a free area of
    // 1280 x 1024 at 0,0 that is Left 490 and Top 382, with edges at 1390 and 1080.
    WriteFile("data/db/admin.wnd", QString("Left=%1\nTop=%2\nWidth=900\nHeight=698\nMaximized=N\n")
                                       .arg(room.x() + room.width() - 900 + 110)
                                       .arg(room.y() + room.height() - 698 + 56)
                                       .toUtf8());
    TAdminForm &f = Form();
    // The frame belongs to the window system, and its size may be known only after these events
    // have been handled.
    QCoreApplication::processEvents();
    EXPECT_TRUE(room.contains(f.frameGeometry())) << f.frameGeometry().bottom() << " " << f.frameGeometry().right()
                                                  << " on " << room.bottom() << " " << room.right();
    // The window is moved, not shrunk: it fits this screen, and only its place was wrong.
    EXPECT_EQ(f.size(), QSize(900, 698));
    EXPECT_EQ(testsupport::CutTextReport(&f), "");
    const QString dir = testsupport::BinDir() + "/../screenshots/";
    QDir().mkpath(dir);
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), dir + "main_window_from_a_larger_screen.png"));
}

// On a laptop (1366 x 768) after runs on a desktop of 1920 x 1080: the place the desktop's run left,
// the default one centred there and one made larger than the laptop's screen, comes back whole,
// its texts uncut; a window larger than the screen is made as large as the screen, frame included.
TEST_F(MainWindowTest, DISABLED_OnALaptopAPlaceSavedAt1920ComesBackWhole)
{
    ASSERT_TRUE(testsupport::OnTheLaptopScreen());
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        // 510 and 191 centre 900 x 698 on 1920 x 1080: (1920 - 900) / 2 and (1080 - 698) / 2. On
        // the laptop the edges would lie at 1410 and 889, past 1366 and 768. The second size is
        // too large in both directions and has to be cut.
        QRect saved;
        const char *screenshot;
    } cases[] = {{QRect(510, 191, 900, 698), nullptr},
                 {QRect(300, 120, 1500, 900), "main_window_laptop_from_1920.png"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved.width());
        WriteFile("data/db/admin.wnd", QString("Left=%1\nTop=%2\nWidth=%3\nHeight=%4\nMaximized=N\n")
                                           .arg(c.saved.x())
                                           .arg(c.saved.y())
                                           .arg(c.saved.width())
                                           .arg(c.saved.height())
                                           .toUtf8());
        TAdminForm &f = Form();
        QCoreApplication::processEvents();
        EXPECT_TRUE(room.contains(f.frameGeometry()))
            << f.frameGeometry().right() << "," << f.frameGeometry().bottom() << " on " << room.right() << ","
            << room.bottom();
        // What the window system adds around the inner area in width and height, zero when there
        // is no frame.
        const QSize frame = f.frameGeometry().size() - f.size();
        // Width and height are limited separately: a saved size that fits together with its frame
        // is kept, a larger one ends at the free area. For 1500 x 900 both are cut.
        EXPECT_EQ(f.frameGeometry().size(), (c.saved.size() + frame).boundedTo(room.size()));
        EXPECT_EQ(testsupport::CutTextReport(&f), "");
        if (c.screenshot) {
            const QString dir = testsupport::BinDir() + "/../screenshots/";
            QDir().mkpath(dir);
            EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), dir + c.screenshot));
        }
        // Lets the next round read its own admin.wnd with a new window.
        form.reset();
    }
}

TEST(MainWindowOnALaptop, APlaceSavedAt1920ComesBackWhole)
{
    // The name must match the disabled test above, prefix included; whoever renames that test has
    // to change this text as well.
    EXPECT_TRUE(testsupport::PassesOnALaptopScreen("MainWindowTest.DISABLED_OnALaptopAPlaceSavedAt1920ComesBackWhole"));
}

TEST_F(MainWindowTest, HomePageShownWhenTheSettingsFolderHasOne)
{
    Form();
    // Page 0 of the lower pages is the home page; without a home.htm its tab is hidden, not shown
    // empty.
    EXPECT_FALSE(Form().LowerPages->isTabVisible(0));
    // The file is looked for when the window starts, so it takes a new window to find the one
    // written next.
    form.reset();
    WriteFile("data/db/home.htm", "<html><body><p>Welcome to the tool room</p></body></html>");
    EXPECT_TRUE(Form().LowerPages->isTabVisible(0));
    EXPECT_TRUE(Form().HomeView->toPlainText().contains("Welcome to the tool room"));
}

} // namespace
