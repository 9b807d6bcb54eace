// "Preparing Database...": the elapsed time as mm:ss with the hours counted into the minutes, read
// from the program's clock, and a window the user cannot close: Escape and the close ask what its
// "Cancel" asks, once.
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/values/clock.h"
#include "reports/repstat.h"

// Minutes do not wrap at 60: 2 h 5 min is 7500 s and gives "125:00". A negative time, as after the
// clock was set back, shows as zero.
TEST(RepStatForm, ElapsedTimeAsMinutesAndSeconds)
{
    struct Case {
        qint64 seconds;
        const char *text;
    };
    for (const Case &c : {Case{0, "00:00"}, Case{61, "01:01"}, Case{2 * 3600 + 5 * 60, "125:00"}, Case{-3, "00:00"}})
        EXPECT_EQ(ElapsedText(c.seconds), c.text) << c.seconds;
}

TEST(RepStatForm, TheTimerShowsTheTimeSinceTheWindowWasMade)
{
    QDateTime now(QDate(2024, 3, 20), QTime(9, 0));
    // The lambda holds "now" by reference, so assigning to the variable moves the program's clock.
    Clock::SetNowSource([&now] { return now; });
    {
        // The inner block destroys the form, and its running timer, before the clock source is
        // taken away.
        TRepStatForm form;
        EXPECT_EQ(form.windowTitle(), "Preparing Database...");
        EXPECT_EQ(form.Label1->text(), "Preparing database...");
        EXPECT_EQ(form.Label2->text(), "Time Passed :");
        EXPECT_EQ(form.TimeLabel->text(), "00:00");
        EXPECT_EQ(form.Timer1->interval(), 300);
        EXPECT_TRUE(form.Timer1->isActive());
        EXPECT_EQ(form.findChildren<QPushButton *>(), QList<QPushButton *>{form.CancelBtn});
        EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
        now = now.addSecs(61);
        // The handler is called directly, so the test need not wait for the 300 ms timer.
        form.Timer1Timer();
        EXPECT_EQ(form.TimeLabel->text(), "01:01");
        // 61 s have already been added, so they are subtracted to arrive at 7500 s since the
        // start.
        now = now.addSecs(2 * 3600 + 5 * 60 - 61);
        form.Timer1Timer();
        EXPECT_EQ(form.TimeLabel->text(), "125:00");
    }
    Clock::SetNowSource({});
}

TEST(RepStatForm, CancelEscapeAndCloseAskOnceAndTheWindowStays)
{
    TRepStatForm form;
    form.show();
    int asked = 0;
    QObject::connect(&form, &TRepStatForm::CancelRequested, [&asked] { ++asked; });
    // QDialog turns Escape into reject(). The first request disables the button, and neither a
    // click on it nor close() may ask again.
    form.reject();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(form.isVisible()) << "it goes when the query has stopped";
    EXPECT_FALSE(form.CancelBtn->isEnabled());
    form.CancelBtn->click();
    form.close();
    EXPECT_EQ(asked, 1);
}
