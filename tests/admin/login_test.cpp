// The administrator login: the dialog and its gate, the start-up login of the main window and the
// idle lock-out, with real dialogs answered from the test as they are shown.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

#include "admin/adminform.h"
#include "admin/idlelockout.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "admin_fixture.h"
#include "login_answers.h"
#include "core/widgets/application.h"
#include "core/widgets/loginform.h"
#include "support/message_recorder.h"
#include "support/sound_recorder.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Attempt;
using testsupport::Cancel;
using testsupport::LoginAnswers;
using testsupport::LogIn;

// Runs the login dialog, the gate CheckAdminLogin, the start-up login and the idle lock-out with
// real widgets and a running event loop. A call that opens the dialog blocks until it closes, so a
// LoginAnswers object has to exist before that call; its answers run inside the dialog's own loop
// and the checks follow afterwards. The tests share the data module's administrator fields, the
// global LoginForm and the length of a Clock minute, which some of them shorten to bring the lock
// about quickly. The main window reads the administrator fields when it is built and shown, so
// they are set first.
const QString kIncorrect = "Incorrect Userid or Password! Please, try again.";
// Long enough for any machine to take the next step well inside it.
constexpr int kCapMs = 10000;

// The window is built on demand rather than in SetUp, so that a test can set the id, password and
// lock-out minutes before the window acts on them.
class LoginTest : public testsupport::AdminFormTest {
protected:
    void SetUp() override
    {
        AdminFormTest::SetUp();
    }
    void TearDown() override
    {
        // The window is destroyed here because the fixture's own members would outlive the base
        // TearDown.
        form.reset();
        // The minute length is static and outlives the test. Without this line a later test would
        // run with the 50 or 250 ms set here.
        Clock::SetMinuteMs(60000);
        AdminFormTest::TearDown();
    }
    // Call this before Form(): whether the new window starts Timer2 for a login depends on the id
    // it finds then.
    void SetAdmin(const QString &id, const QString &password)
    {
        DM->Adminid = id;
        DM->AdminPass = password;
    }
    // The main window after its first show, with the start-up login held back unless asked for.
    TAdminForm &Form(bool keepStartupLogin = false)
    {
        // An existing window is returned as it is and the argument is then ignored. Loops that
        // need fresh settings call form.reset() first.
        if (!form) {
            form = std::make_unique<TAdminForm>();
            form->show();
            // Tests that wait run the event loop, where these timers could fire. A start-up login
            // would then use up the first queued answer.
            if (!keepStartupLogin) {
                form->Timer2->stop();
                form->Timer4->stop();
            }
        }
        return *form;
    }

    std::unique_ptr<TAdminForm> form;
    testsupport::MessageRecorder messages;
    testsupport::SoundRecorder sounds;
};

// The dialog is built but not shown, so these are its values before the show handler has run.
TEST_F(LoginTest, DialogLooksAsItShould)
{
    TLoginForm f;
    EXPECT_EQ(f.windowTitle(), "Login");
    EXPECT_EQ(f.Label1->text(), "User Id :");
    EXPECT_EQ(f.Label2->text(), "Password:");
    EXPECT_EQ(f.PassEdit->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(f.OKBtn->isDefault());
    EXPECT_TRUE(f.MsgLabel->text().isEmpty());
    EXPECT_TRUE(f.MsgLabel->font().bold());
    // These 5000 ms are the time a locked showing stays disabled.
    EXPECT_EQ(f.Timer1->interval(), 5000);
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_FALSE(f.IsLocked);
    EXPECT_EQ(f.Tag(), 0);
    EXPECT_EQ(f.property("Tag").toInt(), 0);
}

// Calls the timer's handler directly, which spares the test the five seconds of waiting.
TEST_F(LoginTest, LockedShowingIsDisabledUntilTimer1)
{
    TLoginForm f;
    f.IsLocked = true;
    f.show();
    EXPECT_FALSE(f.isEnabled());
    // The show handler uses the flag up: it disables the dialog, starts Timer1 and clears IsLocked
    // for the next showing.
    EXPECT_FALSE(f.IsLocked);
    EXPECT_TRUE(f.Timer1->isActive());
    f.Timer1Timer();
    EXPECT_TRUE(f.isEnabled());
    EXPECT_FALSE(f.Timer1->isActive());
    f.hide();
    // Only the showing after IsLocked was set is disabled.
    f.show();
    EXPECT_TRUE(f.isEnabled());
}

// Each row is one call of CheckAdminLogin, with the tries typed while that call is blocked in the
// dialog. Without an administrator id the gate lets the caller through and shows nothing, even if
// a password is set.
TEST_F(LoginTest, GateAcceptsOnlyTheAdministrator)
{
    struct Try {
        QString id, password;
    };
    struct Case {
        const char *what;
        QString adminId, adminPass;
        std::vector<Try> tries; // in one showing; Cancel follows when the dialog is still open
        bool dialogShown;
        bool result;
        bool loggedIn;   // IsAdminLoggedIn afterwards (it is true before)
        int failures;    // the dialog's Tag
        QString message; // the message label at the end
        int beeps;
    };
    // In "empty id is not counted" the Tag goes to 1 for "x", stays there for the two empty ids
    // and reaches 2 for "y". That is below three, so the dialog is still open and Cancel ends it
    // with false.
    const Case cases[] = {
        {"no id, no password", "", "", {}, false, true, true, 0, "", 0},
        {"no id, a password", "", "secret", {}, false, true, true, 0, "", 0},
        {"right id and password", "admin", "secret", {{"admin", "secret"}}, true, true, true, 0, "", 0},
        {"id without a password", "admin", "", {{"admin", ""}}, true, true, true, 0, "", 0},
        {"right id, wrong password", "admin", "secret", {{"admin", "wrong"}}, true, false, false, 1, kIncorrect, 1},
        {"id in other case", "admin", "secret", {{"Admin", "secret"}}, true, false, false, 1, kIncorrect, 1},
        {"password in other case", "admin", "secret", {{"admin", "SECRET"}}, true, false, false, 1, kIncorrect, 1},
        {"empty id does nothing", "admin", "secret", {{"", "secret"}}, true, false, false, 0, "", 0},
        {"empty id is not counted", "admin", "secret", {{"x", "1"}, {"", ""}, {"", "2"}, {"y", "2"}},
         true, false, false, 2, kIncorrect, 2},
        {"two failures, then right", "admin", "secret", {{"x", "1"}, {"y", "2"}, {"admin", "secret"}},
         true, true, true, 2, kIncorrect, 2},
        {"third failure cancels", "admin", "secret", {{"x", "1"}, {"y", "2"}, {"z", "3"}, {"admin", "secret"}},
         true, false, false, 3, kIncorrect, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetAdmin(c.adminId, c.adminPass);
        // Starts as true so that a refusal shows up as a change to false.
        DM->IsAdminLoggedIn = true;
        sounds.beeps = 0;
        // Stays -1 when no dialog appears; it is compared only for rows that expect one.
        int failures = -1;
        QString message;
        // The captured locals are safe to use by reference, because the answer runs before
        // CheckAdminLogin returns.
        LoginAnswers answers({[&](TLoginForm &f) {
            EXPECT_EQ(f.Adminid, c.adminId);
            EXPECT_EQ(f.Adminpass, c.adminPass);
            for (const Try &t : c.tries) {
                // The third failure closes the dialog, so in the last row the correct login that
                // follows is not typed any more.
                if (!f.isVisible())
                    break;
                const int before = f.Tag();
                Attempt(f, t.id, t.password);
                // A Tag that has grown marks a counted failure. Tries with an empty id, and the
                // one that closes the dialog, skip this check.
                if (f.Tag() > before && f.isVisible()) {
                    // A failure empties both edits for the next try.
                    EXPECT_TRUE(f.UseridEdit->text().isEmpty());
                    EXPECT_TRUE(f.PassEdit->text().isEmpty());
                }
            }
            // Tag and message are copied out while the dialog is at hand; after the gate returns
            // LoginForm is null.
            failures = f.Tag();
            message = f.MsgLabel->text();
            if (f.isVisible())
                f.CancelBtn->click();
        }});
        const bool result = CheckAdminLogin();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(answers.showings.size(), c.dialogShown ? 1u : 0u);
        EXPECT_EQ(DM->IsAdminLoggedIn, c.loggedIn);
        EXPECT_EQ(sounds.beeps, c.beeps);
        EXPECT_EQ(LoginForm, nullptr);
        if (c.dialogShown) {
            EXPECT_EQ(answers.showings[0].Caption, "Login");
            // The gate gives its dialog no parent, unlike the start-up login and the lock, which
            // use the main window.
            EXPECT_EQ(answers.showings[0].Owner, nullptr);
            EXPECT_TRUE(answers.showings[0].IsLoginForm);
            EXPECT_EQ(failures, c.failures);
            EXPECT_EQ(message, c.message);
        }
    }
}

// Calls Timer2Timer directly instead of waiting for the timer. The login runs to its end inside
// that call, so the results can be checked on the next lines.
TEST_F(LoginTest, StartupLoginKeepsOrClosesTheMainWindowAndTheStartGoesOn)
{
    struct Case {
        const char *what;
        LoginAnswers::Answer answer;
        bool windowOpen;
        bool loggedIn;
    };
    const Case cases[] = {
        {"administrator", LogIn("admin", "secret"), true, true},
        {"cancelled", Cancel(), false, false},
        {"three failures",
         [](TLoginForm &f) {
             // Three wrong ids bring the Tag to 3, which closes the dialog without a click on
             // Cancel.
             for (const char *id : {"a", "b", "c"})
                 Attempt(f, id, "x");
         },
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, since the one before has already used up its start-up login
        // and may be closed.
        form.reset();
        SetAdmin("admin", "secret");
        DM->IsAdminLoggedIn = false;
        TAdminForm &main = Form(true);
        EXPECT_TRUE(main.Timer2->isActive());
        EXPECT_FALSE(main.Timer4->isActive());
        LoginAnswers answers({c.answer});
        main.Timer2Timer();
        ASSERT_EQ(answers.showings.size(), 1u);
        EXPECT_EQ(answers.showings[0].Caption, "Login");
        EXPECT_EQ(answers.showings[0].Owner, &main);
        EXPECT_TRUE(answers.showings[0].IsLoginForm);
        EXPECT_EQ(main.isVisible(), c.windowOpen);
        EXPECT_EQ(DM->IsAdminLoggedIn, c.loggedIn);
        EXPECT_FALSE(main.Timer2->isActive());
        // Timer4 runs in all three cases, even when the failed login has closed the window.
        EXPECT_TRUE(main.Timer4->isActive());
        EXPECT_EQ(LoginForm, nullptr);
        // The dialog must be gone from the window's children, not just hidden, or one would be
        // left behind per login.
        EXPECT_TRUE(main.findChildren<TLoginForm *>().isEmpty());
    }
}

// Covers two ends: one with dialogs nested over the start-up login, and one with a plain modal
// dialog over the main window and no login at all.
TEST_F(LoginTest, AQuietEndCancelsTheOpenDialogsClosesTheMainWindowAndAsksNothingMore)
{
    SetAdmin("admin", "secret");
    DM->IsAdminLoggedIn = false;
    TAdminForm &main = Form(true);
    // Set only by the rejected signal. The guard timer accepts the dialog instead, so an end that
    // does not arrive leaves this false after ten seconds rather than hanging the test.
    bool innerRejected = false;
    // The end comes while a dialog is open over the start-up login.
    LoginAnswers answers({[&](TLoginForm &f) {
        QDialog inner(&f);
        QObject::connect(&inner, &QDialog::rejected, [&] { innerRejected = true; });
        // Called before inner.exec(), so the cancelling has to take place from inside that nested
        // event loop.
        EndProgramQuietly([this]() -> QWidget * { return form.get(); });
        QTimer::singleShot(kCapMs, &inner, &QDialog::accept); // a guard, never reached when it works
        inner.exec();
    }});
    // Returns once the inner dialog and then the login dialog over the window have both closed.
    main.Timer2Timer();
    EXPECT_TRUE(innerRejected);
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(DM->IsAdminLoggedIn);
    // The file appears when the window closes. It is removed before the second part so that it can
    // prove that close as well.
    EXPECT_TRUE(QFile::exists(DbDir + "admin.wnd"));
    // The gate answers Cancel without a dialog.
    EXPECT_TRUE(ProgramEnding());
    EXPECT_FALSE(CheckAdminLogin());
    EXPECT_EQ(answers.showings.size(), 1u);
    // The ending state is global. Left set, it would make the gate refuse without a dialog from
    // here on.
    ClearProgramEnding();
    // Runs the event loop briefly so that anything still queued from the first end is handled
    // before the window is destroyed.
    QTest::qWait(50);

    // Without a login the main window itself is closed, once the dialog over it is gone.
    form.reset();
    QFile::remove(DbDir + "admin.wnd");
    SetAdmin("", "");
    TAdminForm &second = Form();
    QDialog over(&second);
    over.setModal(true);
    over.show();
    EndProgramQuietly([this]() -> QWidget * { return form.get(); });
    // Here no dialog has a loop of its own, so the test has to run events until the end takes
    // effect.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second.isVisible(); }, kCapMs));
    EXPECT_FALSE(over.isVisible());
    EXPECT_TRUE(QFile::exists(DbDir + "admin.wnd"));
    ClearProgramEnding();
}

// The id alone decides: with only a password set, the window counts as logged in at once and goes
// straight to Timer4.
TEST_F(LoginTest, NoStartupLoginWithoutAnAdministratorId)
{
    SetAdmin("", "secret");
    DM->IsAdminLoggedIn = false;
    TAdminForm &main = Form(true);
    EXPECT_FALSE(main.Timer2->isActive());
    EXPECT_TRUE(main.Timer4->isActive());
    EXPECT_TRUE(DM->IsAdminLoggedIn);
}

TEST_F(LoginTest, LockFallsAfterTheIdleMinutes)
{
    // A minute of 50 ms and two lock-out minutes give the interval of 100 ms checked below.
    Clock::SetMinuteMs(50);
    DM->LockoutMinutes = 2;
    SetAdmin("admin", "secret");
    LoginAnswers answers({LogIn("admin", "secret")});
    TAdminForm &main = Form();
    EXPECT_TRUE(main.Timer3->isActive());
    EXPECT_EQ(main.Timer3->interval(), 100);
    // A showing is recorded before its answer is given, so the count alone could be reached with
    // the dialog still open. LoginForm being null tells that it has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.showings.size() == 1 && !LoginForm; }, kCapMs));
    EXPECT_EQ(answers.showings[0].Caption, "Program is LOCKED");
    EXPECT_EQ(answers.showings[0].Owner, &main);
    EXPECT_TRUE(answers.showings[0].IsLoginForm);
    EXPECT_TRUE(DM->IsAdminLoggedIn);
    EXPECT_EQ(sounds.beeps, 0);
    // Armed again for the next idle spell.
    EXPECT_TRUE(main.Timer3->isActive());
    EXPECT_TRUE(main.findChildren<TLoginForm *>().isEmpty());
}

TEST_F(LoginTest, KeyAndMouseInputRestartTheIdleTimer)
{
    DM->LockoutMinutes = 1;
    SetAdmin("admin", "secret");
    TAdminForm &main = Form();
    struct Case {
        const char *what;
        std::function<void(QWidget *)> send;
        bool restarts;
    };
    // Makes a sender for one kind of mouse event; the position is mapped to the screen for
    // whichever widget receives it.
    auto mouse = [](QEvent::Type type, Qt::MouseButton button) {
        return [type, button](QWidget *w) {
            QMouseEvent e(type, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), button, button, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
    };
    auto key = [](QEvent::Type type) {
        return [type](QWidget *w) {
            QKeyEvent e(type, Qt::Key_A, Qt::NoModifier, "a");
            QApplication::sendEvent(w, &e);
        };
    };
    const Case cases[] = {
        {"mouse move", mouse(QEvent::MouseMove, Qt::NoButton), true},
        {"left button", mouse(QEvent::MouseButtonPress, Qt::LeftButton), true},
        {"right button", mouse(QEvent::MouseButtonPress, Qt::RightButton), true},
        {"key down", key(QEvent::KeyPress), true},
        {"key up", key(QEvent::KeyRelease), true},
        {"middle button", mouse(QEvent::MouseButtonPress, Qt::MiddleButton), false},
        {"a repaint", [](QWidget *w) { w->repaint(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With the timer stopped first, finding it active afterwards can only come from the event
        // just sent.
        main.Timer3->stop();
        // The input goes to a button inside the window, so it must count for child controls too.
        // sendEvent delivers at once, without waiting for the event loop.
        c.send(main.ExitBtn);
        EXPECT_EQ(main.Timer3->isActive(), c.restarts);
        if (c.restarts) {
            EXPECT_EQ(main.Timer3->interval(), Clock::MinuteMs());
        }
    }
}

TEST_F(LoginTest, InputJustBeforeExpiryRestartsTheFullInterval)
{
    Clock::SetMinuteMs(250);
    DM->LockoutMinutes = 1;
    SetAdmin("admin", "secret");
    LoginAnswers answers({LogIn("admin", "secret")});
    TAdminForm &main = Form();
    // With an interval of 250 ms this waits until about 150 ms have passed, close to the expiry
    // but before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.Timer3->remainingTime() <= 100; }, kCapMs));
    // A stopped timer reports -1 and would end the wait above as well; this makes sure that the
    // lock has not already fallen.
    ASSERT_TRUE(answers.showings.empty());
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), main.mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&main, &move);
    // Restarting gives back the full 250 ms, so more than 100 must be left.
    EXPECT_GT(main.Timer3->remainingTime(), 100);
    EXPECT_TRUE(answers.showings.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.showings.size() == 1 && !LoginForm; }, kCapMs));
    EXPECT_EQ(answers.showings[0].Caption, "Program is LOCKED");
}

TEST_F(LoginTest, NoLockWhileTheGateIsOpenAndTheLockFallsAfterIt)
{
    Clock::SetMinuteMs(50);
    DM->LockoutMinutes = 1;
    SetAdmin("admin", "secret");
    TAdminForm &main = Form();
    size_t shownDuringGate = 0;
    // The first answer is written inside the initializer of answers, so it reaches the finished
    // object through this pointer, which is set before the gate opens.
    LoginAnswers *self = nullptr;
    LoginAnswers answers({
        [&](TLoginForm &f) {
            // The lock-out's timer runs out while the gate's dialog is open.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !main.Timer3->isActive(); }, kCapMs));
            // One showing means that the expiry did not put a lock dialog over the gate's own.
            shownDuringGate = self->showings.size();
            f.CancelBtn->click(); // closed without input
        },
        LogIn("admin", "secret"),
    });
    self = &answers;
    EXPECT_FALSE(CheckAdminLogin());
    EXPECT_EQ(shownDuringGate, 1u);
    // The timer is armed again by the gate's closing itself, since click() sends no mouse event
    // that could restart it.
    EXPECT_TRUE(main.Timer3->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.showings.size() == 2 && !LoginForm; }, kCapMs));
    EXPECT_EQ(answers.showings[0].Caption, "Login");
    EXPECT_EQ(answers.showings[1].Caption, "Program is LOCKED");
}

TEST_F(LoginTest, LockArmsOnlyWithAnIdAndMinutes)
{
    struct Case {
        const char *what;
        int minutes;
        QString id, password;
        bool arms;
    };
    // The id and the minutes must both be there, while an empty password still lets the lock arm.
    const Case cases[] = {
        {"id and password", 5, "admin", "secret", true},
        {"id only", 5, "admin", "", true},
        // The dialog refuses an empty id, so a lock with only a password could never be passed.
        {"password only", 5, "", "secret", false},
        {"nothing", 5, "", "", false},
        {"no minutes", 0, "admin", "secret", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        form.reset();
        DM->LockoutMinutes = c.minutes;
        SetAdmin(c.id, c.password);
        TAdminForm &main = Form();
        EXPECT_EQ(main.Timer3->isActive(), c.arms);
        // Input restarts the idle timer, so it must not arm one that the settings keep off.
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), main.mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(main.ExitBtn, &move);
        EXPECT_EQ(main.Timer3->isActive(), c.arms);
        if (!c.arms) {
            // Not even an expiry that was already due locks the program.
            LoginAnswers answers({});
            // Calls the expiry handler directly. If a dialog did appear, the empty answer list
            // would report a failure and close it.
            main.IdleLockout->Timer3Timer();
            // Showings are recorded through a zero-delay timer, so events have to be processed
            // before the list is checked.
            QCoreApplication::processEvents();
            EXPECT_TRUE(answers.showings.empty());
        }
    }
}

// One call of the expiry handler goes through four showings and returns only after the correct
// login. The failure count carries over from one showing to the next.
TEST_F(LoginTest, LockComesBackDisabledUntilTheAdministratorLogsIn)
{
    DM->LockoutMinutes = 5;
    SetAdmin("admin", "secret");
    TAdminForm &main = Form();
    std::vector<int> tags;
    // Wraps an answer for a disabled showing: Qt gives no mouse clicks to disabled widgets, so the
    // dialog has to be enabled first. The Tag is noted after the tries.
    auto enableAnd = [&](std::function<void(TLoginForm &)> then) {
        return [&tags, then](TLoginForm &f) {
            f.Timer1Timer(); // the 5 seconds are over
            then(f);
            tags.push_back(f.Tag());
        };
    };
    LoginAnswers answers({
        [&](TLoginForm &f) {
            QTest::mouseClick(f.CancelBtn, Qt::LeftButton);
            tags.push_back(f.Tag());
        },
        enableAnd([](TLoginForm &f) {
            for (const char *id : {"a", "b", "c"})
                Attempt(f, id, "x");
        }),
        // The failures of earlier showings still count: one more closes the dialog at once.
        enableAnd([](TLoginForm &f) { Attempt(f, "admin", "Secret"); }),
        enableAnd([](TLoginForm &f) { Attempt(f, "admin", "secret"); }),
    });
    // Keeps the real timer out of the direct call below and lets the last check prove that it was
    // armed again.
    main.Timer3->stop();
    main.IdleLockout->Timer3Timer();
    ASSERT_EQ(answers.showings.size(), 4u);
    EXPECT_TRUE(answers.showings[0].Enabled);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_FALSE(answers.showings[i].Enabled) << i;
        EXPECT_EQ(answers.showings[i].Caption, "Program is LOCKED");
    }
    // Cancel counts nothing, three wrong tries give 3, the wrong password makes it 4, and the
    // correct login leaves it at 4.
    EXPECT_EQ(tags, (std::vector<int>{0, 3, 4, 4}));
    // A beep for each of the four failed attempts and for each of the three showings that ended
    // without the administrator.
    EXPECT_EQ(sounds.beeps, 7);
    EXPECT_TRUE(DM->IsAdminLoggedIn);
    EXPECT_EQ(LoginForm, nullptr);
    EXPECT_TRUE(main.Timer3->isActive());
}

} // namespace
