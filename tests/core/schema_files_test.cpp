// The first start of an installation makes its template and main database from the DDL.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "core/db/dbconnection.h"
#include "core/files/folders.h"
#include "core/datamodule/schema.h"
#include "support/embedded_db.h"
#include "support/yaz_ztest.h"

namespace {

class FirstStartTest : public testsupport::EmbeddedDbTest {};

// The same call is made twice on one folder: the first run must create both files, the second must
// leave them alone.
TEST_F(FirstStartTest, MakesMissingDatabasesAndKeepsExistingOnes)
{
    Folders folders;
    // The location must end in a slash because file names are appended to it directly, as in "db/"
    // + "db.fdb".
    folders.DbLocation = Path() + "db/";
    QString error;
    ASSERT_TRUE(EnsureDatabaseFiles(folders, &error)) << error.toStdString();
    for (const char *file : {"blank.fdb", "db.fdb"}) {
        auto conn = testsupport::ConnectTo(folders.DbLocation + file);
        EXPECT_TRUE(conn->TableNames().contains("KITS")) << file;
        EXPECT_TRUE(conn->TableColumns("OPTIONS").contains("IS_CONVERTED")) << file;
        // Firebird reports 1 here when forced writes are on, so that changed pages go to disk
        // synchronously; both files must have it.
        EXPECT_EQ(conn->QueryValue("SELECT MON$FORCED_WRITES FROM MON$DATABASE").toInt(), 1) << file;
    }
    // This row marks the file. If the second call made db.fdb anew, the row would be gone and the
    // count below would not be 1.
    testsupport::ConnectTo(folders.DbLocation + "db.fdb")->Execute("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES ('Main', 'db.fdb')");
    ASSERT_TRUE(EnsureDatabaseFiles(folders, &error));
    EXPECT_EQ(testsupport::ConnectTo(folders.DbLocation + "db.fdb")->QueryValue("SELECT COUNT(*) FROM DBS").toInt(), 1);
}

TEST_F(FirstStartTest, AServerThatCannotBeReachedIsSaidInOneMessage)
{
    // A port nobody answers on.
    Folders folders;
    folders.DbLocation = QStringLiteral("127.0.0.1/%1:/data/").arg(testsupport::ClosedLoopbackPort());
    QString error;
    EXPECT_FALSE(EnsureDatabaseFiles(folders, &error));
    const QString server = "127.0.0.1";
    // The message names the host without its port.
    EXPECT_EQ(error, "The database server " + server + " cannot be reached.\rMake sure that the Firebird server runs on " +
                         server + " and that this computer may reach it, then choose Retry.");
}

} // namespace
