#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QTableView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/values/clock.h"
#include "core/values/dates.h"
#include "core/widgets/datepicker.h"
#include "support/message_recorder.h"

namespace {

class DatePickerTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::SetFixedNow(QDateTime(QDate(2030, 6, 15), QTime(10, 0))); }
    void TearDown() override { Clock::SetNowSource({}); }
};

TEST_F(DatePickerTest, ShowsFourDigitYearAndReadsItBack)
{
    TDatePicker p;
    EXPECT_EQ(p.currentText(), "06/15/2030") << "a new picker shows today";
    p.SetDate(QDate(2031, 2, 7));
    EXPECT_EQ(p.currentText(), "02/07/2031");
    EXPECT_EQ(p.TheDate(), QDate(2031, 2, 7));
    EXPECT_EQ(p.toolTip(), "Click Down Arrow to display a calendar");
}

TEST_F(DatePickerTest, BlankAndEmptiedStates)
{
    TDatePicker blank;
    blank.SetStartBlank(true);
    EXPECT_TRUE(blank.currentText().isEmpty());
    EXPECT_TRUE(blank.TheDate().isNull());

    TDatePicker cleared;
    cleared.SetDate(QDate(2031, 2, 7));
    cleared.ClearDate();
    EXPECT_TRUE(cleared.TheDate().isNull());

    // Text emptied without the blank state (typed away) reads as today.
    TDatePicker typedAway;
    typedAway.SetDate(QDate(2031, 2, 7));
    typedAway.setEditText(QString());
    EXPECT_EQ(typedAway.TheDate(), QDate(2030, 6, 15));

    // A text that is no date reads as today, which replaces it.
    TDatePicker wrong;
    wrong.setEditText("13/45/2031");
    EXPECT_EQ(wrong.TheDate(), QDate(2030, 6, 15));
    EXPECT_EQ(wrong.currentText(), "06/15/2030");
}

TEST_F(DatePickerTest, OverwriteTypingAsOneTable)
{
    struct Case {
        const char *name;
        int caret;
        QList<int> keys; // Qt key codes typed in order
        const char *text;
        int caretAfter;
    } cases[] = {
        {"digits overwrite from the start", 0, {Qt::Key_1, Qt::Key_2}, "12/07/2031", 2},
        {"a digit just before a separator skips it", 2, {Qt::Key_1}, "02/17/2031", 4},
        {"the separator there changes nothing but moves on", 2, {Qt::Key_Slash}, "02/07/2031", 3},
        {"the last digit is overwritten again and again", 9, {Qt::Key_5, Qt::Key_6}, "02/07/2036", 9},
        {"at the end the caret steps back first", 10, {Qt::Key_9}, "02/07/2039", 9},
        {"letters and blanks are swallowed", 0, {Qt::Key_A, Qt::Key_Space, Qt::Key_Minus}, "02/07/2031", 0},
        {"backspace moves left over a separator without deleting", 3, {Qt::Key_Backspace}, "02/07/2031", 1},
    };
    for (const Case &c : cases) {
        TDatePicker p;
        p.SetDate(QDate(2031, 2, 7));
        p.lineEdit()->setCursorPosition(c.caret);
        for (int key : c.keys)
            QTest::keyClick(&p, Qt::Key(key));
        EXPECT_EQ(p.currentText(), c.text) << c.name;
        EXPECT_EQ(p.lineEdit()->cursorPosition(), c.caretAfter) << c.name;
    }
}

TEST_F(DatePickerTest, DeleteClearsAndTypingIntoEmptyTextFillsIt)
{
    TDatePicker p;
    p.SetDate(QDate(2031, 2, 7));
    QTest::keyClick(&p, Qt::Key_Delete);
    EXPECT_TRUE(p.currentText().isEmpty());
    EXPECT_TRUE(p.TheDate().isNull());
    QTest::keyClicks(&p, "03/04/2032");
    EXPECT_EQ(p.currentText(), "03/04/2032");
    EXPECT_EQ(p.TheDate(), QDate(2032, 3, 4));
}

TEST_F(DatePickerTest, ReadOnlyIgnoresTypingButOpensCalendar)
{
    QWidget window;
    auto *p = new TDatePicker(&window);
    p->resize(140, p->sizeHint().height());
    p->SetReadOnly(true);
    p->SetDate(QDate(2031, 2, 7));
    window.show();
    p->lineEdit()->setCursorPosition(0);
    QTest::keyClick(p, Qt::Key_1);
    QTest::keyClick(p, Qt::Key_Delete);
    EXPECT_EQ(p->currentText(), "02/07/2031");

    // The drop-down button at the right edge.
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(p->width() - 6, p->height() / 2));
    ASSERT_NE(p->CalendarWindow(), nullptr);
    EXPECT_TRUE(p->CalendarWindow()->isVisible());
    EXPECT_EQ(p->Calendar()->selectedDate(), QDate(2031, 2, 7));
    // A double click (activated) on a day takes it and closes the calendar.
    emit p->Calendar()->activated(QDate(2031, 3, 1));
    EXPECT_EQ(p->TheDate(), QDate(2031, 3, 1));
    EXPECT_EQ(p->CalendarWindow(), nullptr);
}

TEST_F(DatePickerTest, CalendarClickDatesABlankPicker)
{
    TDatePicker p;
    p.SetStartBlank(true);
    p.ShowCalendar();
    ASSERT_NE(p.Calendar(), nullptr);
    emit p.Calendar()->clicked(QDate(2030, 12, 24));
    EXPECT_EQ(p.currentText(), "12/24/2030");
    EXPECT_FALSE(p.IsBlank());
    EXPECT_NE(p.CalendarWindow(), nullptr) << "a single click leaves the calendar open";
    p.CloseCalendar();
}

TEST_F(DatePickerTest, CalendarIsPulledInsideTheScreen)
{
    const QRect screen(0, 0, 1024, 768);
    const QSize size(250, 200);
    EXPECT_EQ(TDatePicker::PlaceCalendar({100, 100}, size, screen), QPoint(100, 100));
    EXPECT_EQ(TDatePicker::PlaceCalendar({100, 700}, size, screen), QPoint(100, 768 - 200 - 30));
    EXPECT_EQ(TDatePicker::PlaceCalendar({900, 100}, size, screen), QPoint(1024 - 250 - 8, 100));

    TDatePicker p;
    p.move(20, 30);
    p.show();
    p.ShowCalendar();
    ASSERT_NE(p.CalendarWindow(), nullptr);
    // Under the control's left edge, 26 pixels below its top (the platform may add a frame).
    const QPoint wanted = p.mapToGlobal(QPoint(0, 26));
    EXPECT_LE((p.CalendarWindow()->pos() - wanted).manhattanLength(), 6);
    p.CloseCalendar();
}

// A window with a picker and a box to move the focus to, shown and active.
struct PickerWindow {
    QWidget window;
    TDatePicker *p = new TDatePicker(&window);
    QLineEdit *other = new QLineEdit(&window);
    PickerWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(p);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST_F(DatePickerTest, AWrongDateIsToldAndNeverTrapsTheFocus)
{
    PickerWindow w;
    TDatePicker *p = w.p;
    p->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(p->hasFocus());
    // Keys reach the picker's own filter whichever widget holds the keyboard focus.
    p->lineEdit()->setCursorPosition(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
    EXPECT_EQ(p->currentText(), "11/15/2030");
    QTest::keyClick(p, Qt::Key_Tab);
    EXPECT_TRUE(w.other->hasFocus()) << "Tab passes";

    // 02/31/2031 does not exist: the user is told, the box goes back to the date it had and the
    // focus goes where the user sent it.
    testsupport::MessageRecorder messages;
    p->setFocus();
    QApplication::processEvents();
    p->lineEdit()->setCursorPosition(0);
    for (const char *key : {"0", "2", "3", "1", "2", "0", "3", "1"})
        QTest::keyClicks(QApplication::focusWidget(), key);
    EXPECT_EQ(p->currentText(), "02/31/2031");
    w.other->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(w.other->hasFocus());
    EXPECT_EQ(p->currentText(), "11/15/2030");
    EXPECT_EQ(messages.texts, QStringList({"\"02/31/2031\" is not a valid date. Type a date as MM/dd/yyyy, for example 06/15/2030."}));

    p->SetDate(QDate(2031, 2, 7));
    p->setFocus();
    w.other->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(w.other->hasFocus());
    EXPECT_EQ(messages.texts.size(), 1);
}

TEST_F(DatePickerTest, AMouseClickOnADayDatesABlankBox)
{
    PickerWindow w;
    w.p->SetStartBlank(true);
    // The drop-down button at the right edge, then a day in the middle of the month shown.
    QTest::mouseClick(w.p, Qt::LeftButton, {}, QPoint(w.p->width() - 6, w.p->height() / 2));
    ASSERT_NE(w.p->Calendar(), nullptr);
    auto *view = w.p->Calendar()->findChild<QTableView *>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.p->CalendarWindow()));
    const QModelIndex cell = view->model()->index(3, 3);
    const int day = cell.data().toInt();
    const QPoint at = view->visualRect(cell).center();
    const QDate shown(w.p->Calendar()->yearShown(), w.p->Calendar()->monthShown(), day);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(w.p->TheDate(), shown);
    EXPECT_EQ(w.p->currentText(), shown.toString("MM/dd/yyyy"));
    EXPECT_FALSE(w.p->IsBlank());
}

TEST_F(DatePickerTest, UnderTheCLocaleDatesAreTypedAsDigits)
{
    // Debian starts programs with LANG=C.UTF-8, whose short date names the month ("d MMM yyyy").
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    {
        PickerWindow w;
        TDatePicker *p = w.p;
        EXPECT_EQ(p->currentText(), "2030-06-15");
        p->ClearDate();
        p->setFocus();
        QApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), "2031-02-07");
        EXPECT_EQ(p->TheDate(), QDate(2031, 2, 7));
        // Overwriting the day in place.
        p->lineEdit()->setCursorPosition(8);
        QTest::keyClicks(QApplication::focusWidget(), "19");
        EXPECT_EQ(p->TheDate(), QDate(2031, 2, 19));
        // Month 13, typed after coming back: refused, and the box keeps the date it came with.
        w.other->setFocus();
        p->setFocus();
        QApplication::processEvents();
        testsupport::MessageRecorder messages;
        p->lineEdit()->setCursorPosition(5);
        QTest::keyClicks(QApplication::focusWidget(), "13");
        EXPECT_EQ(p->currentText(), "2031-13-19");
        w.other->setFocus();
        QApplication::processEvents();
        EXPECT_TRUE(w.other->hasFocus());
        EXPECT_EQ(p->TheDate(), QDate(2031, 2, 19));
        EXPECT_EQ(messages.texts.size(), 1);
        // The short date elsewhere still reads, and so does the numeric form.
        EXPECT_EQ(ShortStrToDate(DateToShortStr(QDate(2031, 2, 7))), QDate(2031, 2, 7));
        EXPECT_EQ(ShortStrToDate("2031-02-07"), QDate(2031, 2, 7));
    }
    QLocale::setDefault(saved);
}

} // namespace
