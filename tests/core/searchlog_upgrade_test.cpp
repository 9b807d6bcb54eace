// The change log's upgrade on opening removes what earlier web search servers made (their logs and
// the triggers they named after the tables they logged), and nothing of anyone else's: a user's
// own trigger that reads a table of an old log's name stays, and so does that table.
#include <gtest/gtest.h>

#include "core/datamodule/searchlog.h"
#include "core/db/dbconnection.h"
#include "support/schema_db.h"

namespace {

using testsupport::ConnectTo;

class SearchLogUpgradeTest : public testsupport::SchemaDbTest {
protected:
    void SetUp() override
    {
        SchemaDbTest::SetUp();
        db_ = MakeTemplate("db.fdb");
        auto c = ConnectTo(db_);
        c->Execute("CREATE TABLE SEARCH_CHANGES (TABLE_NAME VARCHAR(63) CHARACTER SET UTF8 NOT NULL, IDNO INTEGER)");
        c->Execute("CREATE TABLE SEARCH_CHANGED (TABLE_ID SMALLINT NOT NULL, IDNO INTEGER)");
        c->Execute("CREATE TABLE SEARCH_STAMPS (TABLE_NAME VARCHAR(63) CHARACTER SET UTF8 NOT NULL PRIMARY KEY, "
                   "STAMP VARCHAR(38) CHARACTER SET UTF8, TABLE_ID SMALLINT UNIQUE)");
        // The earlier servers' triggers, named "SEARCH_LOG_" and the table's name cut to 20.
        c->Execute("CREATE TRIGGER SEARCH_LOG_INVENTORY_NEW FOR INVENTORY_NEW ACTIVE AFTER INSERT POSITION 32000 AS "
                   "BEGIN INSERT INTO SEARCH_CHANGES (TABLE_NAME, IDNO) VALUES ('INVENTORY_NEW', NEW.ID); END");
        c->Execute("CREATE TRIGGER SEARCH_LOG_BORROWERS_NEW FOR BORROWERS_NEW ACTIVE AFTER INSERT POSITION 32000 AS "
                   "BEGIN INSERT INTO SEARCH_CHANGED (TABLE_ID, IDNO) VALUES (2, NEW.ID); END");
    }
    bool Has(const char *systemTable, const char *column, const QString &name)
    {
        return ConnectTo(db_)
            ->QueryValue(QString("SELECT 1 FROM %1 WHERE %2 = ?").arg(systemTable, column), {name})
            .isValid();
    }
    bool HasTable(const QString &name) { return Has("RDB$RELATIONS", "RDB$RELATION_NAME", name); }
    bool HasTrigger(const QString &name) { return Has("RDB$TRIGGERS", "RDB$TRIGGER_NAME", name); }

    QString db_;
};

TEST_F(SearchLogUpgradeTest, TheEarlierServersTriggersAndLogsGo)
{
    searchlog::UpgradeSearchLog(*ConnectTo(db_));
    for (const char *gone : {"SEARCH_CHANGES", "SEARCH_CHANGED", "SEARCH_STAMPS"})
        EXPECT_FALSE(HasTable(gone)) << gone;
    for (const char *gone : {"SEARCH_LOG_INVENTORY_NEW", "SEARCH_LOG_BORROWERS_NEW"})
        EXPECT_FALSE(HasTrigger(gone)) << gone;
    EXPECT_TRUE(HasTable(searchlog::Table));
    EXPECT_TRUE(HasTrigger(searchlog::Trigger));
}

TEST_F(SearchLogUpgradeTest, AUsersOwnTriggerOnATableOfAnOldLogsNameIsKept)
{
    {
        auto c = ConnectTo(db_);
        // A trigger of the user's that reads the old log, on a table the servers logged, under a
        // name of the user's; and one whose name only looks like the servers' (another table's).
        c->Execute("CREATE TRIGGER AUDIT_NEW_ITEMS FOR INVENTORY_NEW ACTIVE BEFORE INSERT POSITION 5 AS DECLARE N "
                   "INTEGER; BEGIN SELECT COUNT(*) FROM SEARCH_CHANGES INTO :N; END");
        c->Execute("CREATE TRIGGER SEARCH_LOG_LOANS FOR BORROWERS_NEW ACTIVE BEFORE INSERT POSITION 5 AS DECLARE N "
                   "INTEGER; BEGIN SELECT COUNT(*) FROM SEARCH_CHANGED INTO :N; END");
    }
    searchlog::UpgradeSearchLog(*ConnectTo(db_));
    EXPECT_TRUE(HasTrigger("AUDIT_NEW_ITEMS"));
    EXPECT_TRUE(HasTrigger("SEARCH_LOG_LOANS"));
    // The tables the user's triggers read stay with them; the servers' triggers went all the same.
    EXPECT_TRUE(HasTable("SEARCH_CHANGES"));
    EXPECT_TRUE(HasTable("SEARCH_CHANGED"));
    EXPECT_FALSE(HasTrigger("SEARCH_LOG_INVENTORY_NEW"));
    EXPECT_FALSE(HasTrigger("SEARCH_LOG_BORROWERS_NEW"));
    EXPECT_FALSE(HasTable("SEARCH_STAMPS"));
    // The user's trigger still works: an insert into the table it guards goes through.
    auto c = ConnectTo(db_);
    c->Execute("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (1, 'Saw')");
    EXPECT_EQ(c->QueryValue("SELECT COUNT(*) FROM INVENTORY_NEW").toInt(), 1);
}

} // namespace
