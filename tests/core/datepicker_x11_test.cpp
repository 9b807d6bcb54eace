// The date picker's calendar driven as a user drives it: the test program shows a window with a
// blank date box on a private X server, and the mouse and the keys come from the X server
// (xdotool), so that the pop-up's grab, focus and event order are a desktop's, not a test's
// events handed to a widget.
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include "core/values/clock.h"
#include "core/widgets/datepicker.h"
#include "support/library_fixture.h"
#include "support/x_display.h"

namespace {

using testsupport::XChild;
using testsupport::XDisplay;

QString At(const QPoint &p) { return QStringLiteral("%1 %2").arg(p.x()).arg(p.y()); }

// The middle of the calendar's cell of that day of the month shown, on the screen.
QPoint DayCell(QCalendarWidget *calendar, int day)
{
    auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    if (!view)
        return {};
    QAbstractItemModel *model = view->model();
    const int firstRow = calendar->horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
    const int firstColumn = calendar->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
    for (int row = firstRow; row < model->rowCount(); ++row)
        for (int column = firstColumn; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            if (index.data().toInt() == day)
                return view->viewport()->mapToGlobal(view->visualRect(index).center());
        }
    return {};
}

// The window program the tests below drive (run by them on their X server, never on its own): a
// blank date box and a "Save && Close" button beside it; it tells where the box's arrow, the button
// and the open calendar's 20th are, every text the box takes, when the calendar closes and when
// the button is clicked.
TEST(DatePickerOnX, DISABLED_Window)
{
    Clock::SetFixedNow(QDateTime(QDate(2030, 6, 15), QTime(10, 0)));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Date picker"));
    auto *layout = new QVBoxLayout(&window);
    auto *picker = new TDatePicker(&window);
    picker->SetStartBlank(true);
    // The button beside the box, clear of the calendar that opens under the box.
    auto *row = new QHBoxLayout;
    row->addWidget(picker);
    row->addStretch();
    auto *save = new QPushButton(QStringLiteral("Save && Close"), &window);
    row->addWidget(save);
    layout->addLayout(row);
    layout->addStretch();
    QObject::connect(save, &QPushButton::clicked, [] { XChild::Tell(QStringLiteral("clicked")); });
    window.setGeometry(100, 100, 640, 140);
    window.show();
    window.activateWindow();
    QObject::connect(picker, &QComboBox::editTextChanged, [](const QString &text) {
        XChild::Tell(QStringLiteral("text ") + (text.isEmpty() ? QStringLiteral("-") : text));
    });

    bool ready = false, open = false;
    QPointer<QWidget> told;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!ready && window.windowHandle() && window.windowHandle()->isExposed()) {
            QStyleOptionComboBox option;
            option.initFrom(picker);
            option.editable = true;
            option.subControls = QStyle::SC_All;
            const QRect arrow = picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow,
                                                                picker);
            XChild::Tell(QStringLiteral("ready ") + At(picker->mapToGlobal(arrow.center())));
            XChild::Tell(QStringLiteral("button ") + At(save->mapToGlobal(save->rect().center())));
            ready = true;
        }
        QWidget *calendar = picker->CalendarWindow();
        const bool shown = calendar && calendar->isVisible() && calendar->windowHandle() &&
                           calendar->windowHandle()->isExposed();
        if (shown && calendar != told) {
            told = calendar;
            open = true;
            if (const QByteArray picture = qgetenv("VESTAREL_X_SCREENSHOT"); !picture.isEmpty())
                window.screen()->grabWindow(0).copy(80, 80, 680, 420).save(QString::fromLocal8Bit(picture));
            XChild::Tell(QStringLiteral("calendar ") + At(DayCell(picker->Calendar(), 20)));
        } else if (open && !shown) {
            open = false;
            XChild::Tell(QStringLiteral("closed"));
        }
    });
    poll.start(10);
    QEventLoop().exec(); // until the test that drives it ends it
}

// A click on a day dates the box, blank or dated; the arrow keys move in the open calendar and
// Return dates the box with the day chosen.
TEST(DatePickerOnX, MouseAndKeysOnTheOpenCalendarDateTheBox)
{
    XDisplay x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    XChild child(x, QStringLiteral("DatePickerOnX.DISABLED_Window"));
    const QString shots = testsupport::BinDir() + QStringLiteral("/../screenshots/");
    QDir().mkpath(shots);
    const QString picture = shots + QStringLiteral("datepicker-calendar-open.png");
    qputenv("VESTAREL_X_SCREENSHOT", picture.toLocal8Bit());
    ASSERT_TRUE(child.Start());
    qunsetenv("VESTAREL_X_SCREENSHOT");
    const auto transcript = [&child] { return child.Transcript().toStdString(); };
    const auto next = [&child](const char *word) {
        return child.WaitForLine(QLatin1String(word)).join(' ').toStdString();
    };
    const auto click = [&x](const QStringList &line) {
        return x.Input({QStringLiteral("mousemove"), QStringLiteral("--sync"), line.value(1), line.value(2),
                        QStringLiteral("click"), QStringLiteral("1")});
    };

    const QStringList arrow = child.WaitForLine(QStringLiteral("ready"));
    ASSERT_EQ(arrow.size(), 3) << transcript();
    ASSERT_TRUE(click(arrow)) << x.Error().toStdString();
    QStringList day = child.WaitForLine(QStringLiteral("calendar"));
    ASSERT_EQ(day.size(), 3) << transcript();
    ASSERT_TRUE(click(day)) << x.Error().toStdString();
    EXPECT_EQ(next("text"), "text 06/20/2030") << transcript();

    ASSERT_TRUE(x.Input({QStringLiteral("key"), QStringLiteral("Right"), QStringLiteral("Down")}));
    ASSERT_TRUE(x.Input({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_EQ(next("text"), "text 06/28/2030") << transcript();
    EXPECT_EQ(next("closed"), "closed") << transcript();

    // The box now holds a date: the calendar opens again and a click on a day dates it anew.
    ASSERT_TRUE(click(arrow)) << x.Error().toStdString();
    day = child.WaitForLine(QStringLiteral("calendar"));
    ASSERT_EQ(day.size(), 3) << transcript();
    ASSERT_TRUE(click(day)) << x.Error().toStdString();
    EXPECT_EQ(next("text"), "text 06/20/2030") << transcript();
}

// The calendar open, a click on a button of the window closes it and is the button's click: the
// first click on "Save & Close" is not spent on closing the calendar.
TEST(DatePickerOnX, AClickOnAButtonWhileTheCalendarIsOpenClosesItAndClicksTheButton)
{
    XDisplay x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    XChild child(x, QStringLiteral("DatePickerOnX.DISABLED_Window"));
    ASSERT_TRUE(child.Start());
    const auto transcript = [&child] { return child.Transcript().toStdString(); };
    const auto click = [&x](const QStringList &line) {
        return x.Input({QStringLiteral("mousemove"), QStringLiteral("--sync"), line.value(1), line.value(2),
                        QStringLiteral("click"), QStringLiteral("1")});
    };
    const QStringList arrow = child.WaitForLine(QStringLiteral("ready"));
    ASSERT_EQ(arrow.size(), 3) << transcript();
    const QStringList button = child.WaitForLine(QStringLiteral("button"));
    ASSERT_EQ(button.size(), 3) << transcript();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(click(arrow)) << x.Error().toStdString();
        ASSERT_EQ(child.WaitForLine(QStringLiteral("calendar")).size(), 3) << transcript();
        ASSERT_TRUE(click(button)) << x.Error().toStdString();
        // The click is the button's at once; the window sees the calendar gone at its next look.
        EXPECT_EQ(child.WaitForLine(QStringLiteral("clicked")).join(' ').toStdString(), "clicked") << transcript();
        EXPECT_EQ(child.WaitForLine(QStringLiteral("closed")).join(' ').toStdString(), "closed") << transcript();
    }
}

} // namespace
