// Several `quorbis` processes on one database through a Firebird server, as an administrator runs
// them behind nginx, each logged in as a database user that may only read: each fills its memory
// once from the change log the desktop program's upgrade made, and searches asked of them in turn,
// with writes by another process between them, give the rows of the search's SQL without another
// filling.
#include <QCoreApplication>
#include <QDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/datamodule/searchlog.h"
#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/db/transaction.h"
#include "http_client.h"
#include "pages_fixture.h"
#include "quorbis_process.h"
#include "support/embedded_db.h"
#include "support/firebird_server.h"
#include "support/temp_dir.h"
#include "websearch/html.h"
#include "websearch/pagequeries.h"

using namespace websearchtest;

namespace {

const char *const kTerms[] = {"drill", "saw 00", "ladder", "zzqx", "'"};

const QString kFilled = QStringLiteral("search memory of INVENTORY filled");

class SharedLogTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<testsupport::PrivateFirebirdServer>();
        ASSERT_TRUE(server_->Valid()) << server_->Error().toStdString();
        location_ = MakeServerProgramFolder(Path(), *server_);

        auto db = Desktop();
        TransactionScope tx(*db); // one commit for the library's rows
        for (int i = 1; i <= 600; ++i) {
            const QStringList words = {"Drill", "Saw", "Ladder", "O'Brien clamp"};
            db->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (?, ?)",
                        {i, words.at(i % words.size()) + QStringLiteral(" %1").arg(i, 4, 10, QLatin1Char('0'))});
            db->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (?, ?, ?)", {i, i, QStringLiteral("C%1").arg(i)});
        }
        tx.Commit();
        searchlog::UpgradeSearchLog(*db); // as the desktop program does when it opens the database

        // The web search's own database user: it may read the library's tables and the log, and
        // nothing else.
        password_ = QUuid::createUuid().toString(QUuid::Id128);
        db->Execute(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD '%2'").arg(kReader, password_));
        const QList<QVariantList> tables =
            db->QueryRows("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
        for (const QVariantList &t : tables)
            db->Execute(QStringLiteral("GRANT SELECT ON %1 TO %2").arg(t.value(0).toString(), kReader));
        auto blank = std::make_unique<DbConnection>("blank.fdb");
        testsupport::PointAt(*blank, server_->Location(Path() + "db/blank.fdb"));
        for (const QVariantList &t :
             blank->QueryRows("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))
            blank->Execute(QStringLiteral("GRANT SELECT ON %1 TO %2").arg(t.value(0).toString(), kReader));
    }

    // The desktop program's connection (the installation's credential, which may write).
    std::unique_ptr<DbConnection> Desktop()
    {
        auto c = std::make_unique<DbConnection>("db.fdb");
        testsupport::PointAt(*c, location_);
        return c;
    }

    // On one attachment for the test: each question reads what was committed before it.
    QStringList SqlTitles(const QString &term)
    {
        if (!sql_)
            sql_ = Desktop();
        const BoundQuery q = SearchQuery({}, {}, term);
        ClientDataSet ds;
        ds.SetConnection(sql_.get());
        ds.Open(q.sql, q.params);
        QStringList titles;
        for (int r = 0; r < ds.RecordCount(); ++r)
            titles << HtmlEscape(ds.TextAt(r, ds.FieldIndex("ITEM_NAME")));
        return titles;
    }

    static constexpr const char *kReader = "QUORBIS_READER";
    std::unique_ptr<testsupport::PrivateFirebirdServer> server_;
    QString location_, password_;
    std::unique_ptr<DbConnection> sql_;
};

TEST_F(SharedLogTest, TwoServersOfAReadOnlyUserFillOnceAndFollowAnotherProcessesWrites)
{
    // The reader may not write: not the log, not the inventory.
    {
        DbConnection reader("db.fdb");
        reader.SetParam("Database", location_);
        reader.SetParam("User_Name", kReader);
        reader.SetParam("Password", password_);
        EXPECT_THROW(reader.Execute("DELETE FROM SEARCH_LOG"), DbError);
        EXPECT_GT(reader.QueryValue("SELECT COUNT(*) FROM INVENTORY").toInt(), 0);
    }

    QuorbisProcess a(Path(), kReader, password_), b(Path(), kReader, password_);
    ASSERT_TRUE(a.Answers(30));
    ASSERT_TRUE(b.Answers(30));
    // Filled one after the other.
    Tab onA(a.Port());
    onA.Search("drill");
    ASSERT_TRUE(a.WaitForLog(kFilled, 1)) << a.Log().toStdString();
    Tab onB(b.Port());
    onB.Search("drill");
    ASSERT_TRUE(b.WaitForLog(kFilled, 1)) << b.Log().toStdString();

    auto writer = Desktop();
    int next = 10000;
    for (int round = 0; round < 6; ++round) {
        for (Tab *tab : {&onA, &onB}) {
            // A new record that sorts first, a title changed into a match and one out of it.
            ++next;
            writer->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (?, ?)", {next, QStringLiteral("  drill new %1").arg(next)});
            writer->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (?, ?, ?)", {next, next, QStringLiteral("N%1").arg(next)});
            writer->Execute("UPDATE INVENTORY SET ITEM_NAME = ? WHERE IDNO = ?", {QStringLiteral("Aardvark drill %1").arg(round), 2 + 4 * round});
            writer->Execute("UPDATE INVENTORY SET ITEM_NAME = 'No longer a match' WHERE IDNO = ?", {1 + 4 * round + (tab == &onB ? 40 : 0)});
            for (const char *t : kTerms) {
                tab->Search(QString::fromUtf8(t));
                EXPECT_EQ(tab->Titles(), SqlTitles(QString::fromUtf8(t).trimmed())) << "round " << round << ": " << t;
            }
        }
    }
    EXPECT_EQ(a.LogMatches(kFilled), 1) << a.Log().toStdString();
    EXPECT_EQ(b.LogMatches(kFilled), 1) << b.Log().toStdString();
}

} // namespace
