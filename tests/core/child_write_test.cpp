// The kill routine of the test support: a child process writing many rows in one transaction,
// killed half-way, leaves none of them, and the database opens clean afterwards.
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "core/db/dbconnection.h"
#include "core/db/transaction.h"
#include "support/child_write.h"
#include "support/embedded_db.h"

namespace {

using testsupport::ConnectTo;

// Inserts args[0] rows into T in one transaction, reporting every 100 rows.
VESTAREL_CHILD_WRITE(InsertRowsInOneTransaction)
{
    auto conn = ConnectTo(ctx.database);
    const int rows = ctx.args.value(0).toInt();
    TransactionScope tx(*conn);
    auto insert = conn->Prepare("INSERT INTO T (ID, NAME) VALUES (?, ?)");
    for (int i = 1; i <= rows; ++i) {
        insert->Execute({i, QString("row %1").arg(i)});
        if (i % 100 == 0)
            ctx.Report(i);
    }
    tx.Commit();
}

class ChildWriteTest : public testsupport::EmbeddedDbTest {
protected:
    void SetUp() override { db_ = MakeDb("t.fdb", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40));"); }
    int Rows() { return ConnectTo(db_)->QueryValue("SELECT COUNT(*) FROM T").toInt(); }
    QString db_;
};

TEST_F(ChildWriteTest, AChildKilledHalfWayThroughOneTransactionLeavesNoneOfItsRows)
{
    auto held = ConnectTo(db_); // the test keeps the file open meanwhile, as a second program would
    ASSERT_EQ(held->QueryValue("SELECT COUNT(*) FROM T").toInt(), 0);

    testsupport::ChildWrite child("InsertRowsInOneTransaction", db_, {"100000"});
    child.Start();
    ASSERT_TRUE(child.WaitForProgress(300)) << child.Errors().toStdString();
    child.Kill();
    EXPECT_LT(child.Progress(), 100000);

    EXPECT_EQ(held->QueryValue("SELECT COUNT(*) FROM T").toInt(), 0);
    held->Close();
    // The database opens clean: nothing of the dead transaction, writes work, validation finds
    // no damage.
    EXPECT_EQ(Rows(), 0);
    ConnectTo(db_)->Execute("INSERT INTO T (ID, NAME) VALUES (1, 'after')");
    EXPECT_EQ(Rows(), 1);
    const QString gfix = QStandardPaths::findExecutable("gfix");
    if (gfix.isEmpty())
        GTEST_SKIP() << "gfix is not installed";
    QProcess validate;
    validate.start(gfix, {"-validate", "-full", "-no_update", "-user", "SYSDBA", db_});
    ASSERT_TRUE(validate.waitForFinished(120000));
    EXPECT_EQ(validate.exitCode(), 0);
    // Pages the dead transaction had taken count as warnings (space, not damage); any error
    // would be listed as "Number of ... errors".
    const QString report = QString::fromLocal8Bit(validate.readAll() + validate.readAllStandardError());
    for (const QString &line : report.split('\n', Qt::SkipEmptyParts))
        EXPECT_FALSE(line.contains("Number of") && !line.contains("warning")) << report.toStdString();
}

TEST_F(ChildWriteTest, AChildLeftAloneKeepsEveryRow)
{
    testsupport::ChildWrite child("InsertRowsInOneTransaction", db_, {"2000"});
    child.Start();
    ASSERT_TRUE(child.WaitForEnd()) << child.Errors().toStdString();
    EXPECT_EQ(child.Progress(), 2000);
    EXPECT_EQ(Rows(), 2000);
}

} // namespace
