// The index that serves the table windows' default order, in new databases and added to older ones.
#include <gtest/gtest.h>

#include "support/schema_db.h"
#include "tablewindow/tablewindow_fixture.h"

namespace {

using testsupport::TableWindowTest;

TEST_F(TableWindowTest, TheFirstPageInTheDefaultOrderWalksTheTitleIndex)
{
    for (const char *table : {"INVENTORY_NEW", "INVENTORY_LOST"}) {
        const QString plan = testsupport::QueryPlan(
            DM->SQLConnection1, QString("SELECT * FROM %1 ORDER BY ITEM_NAME, ID ROWS 1 TO 100").arg(table));
        EXPECT_TRUE(plan.contains(QString("IDX_%1_TITLE").arg(table))) << plan.toStdString();
        // Without a sort step the server can stop after the first 100 rows. With one it would have
        // to read and order the whole table before giving the first page.
        EXPECT_FALSE(plan.contains("SORT")) << plan.toStdString();
    }
}

TEST_F(TableWindowTest, AnOlderDatabaseGetsTheTitleIndexesWhenOpened)
{
    // Dropping both indexes leaves the database as one made before they existed.
    Sql("DROP INDEX IDX_INVENTORY_NEW_TITLE");
    Sql("DROP INDEX IDX_INVENTORY_LOST_TITLE");
    DM->CloseAllConnections();
    DM->SelectedLibNdx = 1; // not the main database: the template is left alone
    DM->UpgradeIndexes();
    DM->UpgradeIndexes(); // made once
    // Firebird pads the names in its system tables with blanks, hence the TRIM.
    const auto rows = Rows("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE TRIM(RDB$INDEX_NAME) LIKE 'IDX_INVENTORY_%_TITLE' "
                           "ORDER BY 1");
    // Exactly two rows also show that the second upgrade added nothing.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(0).toString(), "IDX_INVENTORY_LOST_TITLE");
    EXPECT_EQ(rows[1].value(0).toString(), "IDX_INVENTORY_NEW_TITLE");
    const auto columns = Rows("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = "
                              "'IDX_INVENTORY_NEW_TITLE' ORDER BY RDB$FIELD_POSITION");
    ASSERT_EQ(columns.size(), 2);
    // The column order must match ORDER BY ITEM_NAME, ID. With ID first the index couldn't serve
    // that order.
    EXPECT_EQ(columns[0].value(0).toString(), "ITEM_NAME");
    EXPECT_EQ(columns[1].value(0).toString(), "ID");
}

} // namespace
