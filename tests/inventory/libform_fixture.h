#pragma once
// The inventory window's tests: the window opened offscreen over the rows a test makes, with the
// whole-result count answered at once, the clock fixed on 6 May 2024 10:00, and the small
// look-ups the tests of its panes share.
#include <QTabWidget>
#include <memory>

#include "core/values/clock.h"
#include "inventory/libform.h"
#include "tablewindow/tablewindow_fixture.h"

namespace testsupport {

class LibWindowTest : public TableWindowTest {
protected:
    void SetUp() override
    {
        TableWindowTest::SetUp();
        Clock::SetFixedNow(QDateTime(QDate(2024, 5, 6), QTime(10, 0)));
    }
    void TearDown() override
    {
        lib.reset();
        Clock::SetNowSource({});
        TableWindowTest::TearDown();
    }

    TLibForm &OpenLib()
    {
        lib = std::make_unique<TLibForm>();
        CountAtOnce(*lib);
        return ShowLoaded(*lib);
    }
    // The grid's row of that key (ID at each copy, IDNO at the records) made current.
    void MoveTo(const QString &key)
    {
        ASSERT_TRUE(lib->LocateKey(key));
        lib->GridTimerTimer();
    }
    int Count(const QString &sql, const QVariantList &params = {}) { return Rows(sql, params).first().value(0).toInt(); }
    QString Value(const QString &sql, const QVariantList &params = {})
    {
        const auto rows = Rows(sql, params);
        return rows.isEmpty() ? QString("<none>") : rows.first().value(0).toString();
    }
    QString TabText(QWidget *tab) { return lib->CopiesPageControl->tabText(lib->CopiesPageControl->indexOf(tab)); }

    std::unique_ptr<TLibForm> lib;
};

} // namespace testsupport
