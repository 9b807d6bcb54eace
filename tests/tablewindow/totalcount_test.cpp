// The whole-result count on its worker thread: a newer request or closing the window cancels a
// count still running instead of waiting for it, and a cancelled count never answers.
#include <QTest>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "tablewindow_fixture.h"

namespace {

using testsupport::TableWindowTest;

// A count the engine would take hours over: only a cancel ends it.
const QString kEndlessCount = QStringLiteral(
    "SELECT COUNT(*) FROM RDB$FIELDS A CROSS JOIN RDB$FIELDS B CROSS JOIN RDB$FIELDS C CROSS JOIN RDB$FIELDS D");

class TotalCountTest : public TableWindowTest {
protected:
    // The endless count is under way in the engine, as another attachment sees it.
    bool EndlessCountRuns()
    {
        return Rows("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> "
                    "CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING 'CROSS JOIN RDB$FIELDS D'")
                   .value(0)
                   .value(0)
                   .toInt() == 1;
    }

    std::vector<std::pair<int, qint64>> answers;
    std::vector<std::pair<int, TDbFailure>> failures;
    QObject receiver; // on the test's thread: answers arrive queued, as in the window

    void Listen(TTotalCount &counter)
    {
        QObject::connect(&counter, &TTotalCount::Counted, &receiver,
                         [this](int ticket, qint64 total) { answers.emplace_back(ticket, total); });
        QObject::connect(&counter, &TTotalCount::CountFailed, &receiver,
                         [this](int ticket, const TDbFailure &failure) { failures.emplace_back(ticket, failure); });
    }
};

TEST_F(TotalCountTest, ANewerRequestCancelsTheRunningCountAndOnlyItAnswers)
{
    AddStagingRows(30);
    TWorkerTotalCount counter;
    Listen(counter);
    counter.Start(1, kEndlessCount);
    QTRY_VERIFY_WITH_TIMEOUT(EndlessCountRuns(), 60000);
    counter.Start(2, "SELECT COUNT(*) FROM INVENTORY_NEW");
    QTRY_VERIFY_WITH_TIMEOUT(!answers.empty(), 60000);
    // One worker counts one request after the other: an answer to the first would have come before.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::make_pair(2, qint64(30)));
}

TEST_F(TotalCountTest, StoppingCancelsARunningCountWhichNeverAnswers)
{
    TWorkerTotalCount counter;
    Listen(counter);
    counter.Start(1, kEndlessCount);
    QTRY_VERIFY_WITH_TIMEOUT(EndlessCountRuns(), 60000);
    counter.Stop(); // returns only once the worker has ended: the cancel reached the engine
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.empty());
    counter.Start(2, "SELECT COUNT(*) FROM INVENTORY_NEW"); // a stopped counter takes no more work
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.empty());
}

TEST_F(TotalCountTest, AFailingCountHandsBackItsError)
{
    TWorkerTotalCount counter;
    Listen(counter);
    counter.Start(7, "SELECT COUNT(*) FROM NO_SUCH_TABLE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty(); }, 60000));
    EXPECT_EQ(failures[0].first, 7);
    EXPECT_TRUE(failures[0].second.Message.contains("NO_SUCH_TABLE")) << failures[0].second.Message.toStdString();
    EXPECT_FALSE(failures[0].second.ConnectionFault);
    EXPECT_TRUE(answers.empty()) << "no total of 0 for a count that failed";
}

} // namespace
