// A grid's headers that keep their measured size across refills give the size Qt's own headers
// give, through every change that moves it: a refill with the same columns, a longer title, rows
// that need one more digit, a hidden column, a sort indicator and another font.
#include <QFont>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

#include "core/widgets/steadyheader.h"

namespace {

void Fill(QStandardItemModel &model, const QStringList &titles, int rows)
{
    model.clear();
    model.setColumnCount(int(titles.size()));
    model.setHorizontalHeaderLabels(titles);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < titles.size(); ++c)
            model.setItem(r, c, new QStandardItem(QStringLiteral("v%1").arg(r)));
}

TEST(SteadyHeaderTest, SizesFollowQtsOwnHeadersThroughRefills)
{
    QStandardItemModel model;
    QTableView steady, plain;
    UseSteadyHeaders(&steady);
    steady.setModel(&model);
    plain.setModel(&model);
    const auto expectSame = [&](const char *step) {
        EXPECT_EQ(steady.horizontalHeader()->sizeHint(), plain.horizontalHeader()->sizeHint()) << step;
        EXPECT_EQ(steady.verticalHeader()->sizeHint(), plain.verticalHeader()->sizeHint()) << step;
    };

    Fill(model, {"Title", "Due"}, 3);
    expectSame("first fill");
    Fill(model, {}, 0);
    expectSame("emptied");
    Fill(model, {"Title", "Due"}, 3);
    expectSame("the same columns again");
    Fill(model, {"Title", "Due date of the loan, as the borrower was told"}, 3);
    expectSame("a longer title");
    Fill(model, {"Title", "Due"}, 12345);
    expectSame("rows of five digits");
    steady.setColumnHidden(1, true);
    plain.setColumnHidden(1, true);
    expectSame("a column hidden");
    for (QTableView *v : {&steady, &plain}) {
        v->horizontalHeader()->setSortIndicatorShown(true);
        v->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    }
    expectSame("a sort indicator");
    QFont big = steady.font();
    big.setPointSize(big.pointSize() * 3);
    for (QTableView *v : {&steady, &plain}) {
        v->horizontalHeader()->setFont(big);
        v->verticalHeader()->setFont(big);
    }
    expectSame("a bigger font");
}

} // namespace
