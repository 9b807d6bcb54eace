// Connections to a Firebird server that lose their way to it: the server ends the attachment, or
// the network between goes away and comes back (a loopback relay the test closes and reopens;
// the test program's server itself keeps running). The next action attaches again, and a window's wait
// offers Retry with the server's name; a file the server cannot open is no such fault.
#include <QFile>
#include <gtest/gtest.h>

#include "core/db/connectionfault.h"
#include "core/files/credentials.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "support/firebird_server.h"
#include "support/message_recorder.h"
#include "support/tcp_relay.h"

namespace {

class ServerConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Valid()) << testsupport::FirebirdServerError().toStdString();
        const DbCredentials cred = GetDbCredentials();
        DbConnection::CreateDatabase(Direct(), cred.User, cred.Password, false);
    }
    void TearDown() override
    {
        if (!folder.Valid() || !QFile::exists(folder.Path() + "lost.fdb"))
            return;
        DbConnection c;
        testsupport::PointAt(c, Direct());
        c.DropDatabase();
    }
    QString Direct() const { return testsupport::ServerLocation(folder.Path() + "lost.fdb"); }

    testsupport::ServerOwnedFolder folder;
};

TEST_F(ServerConnectionTest, AnAttachmentEndedByTheServerIsAttachedAgainByTheNextAction)
{
    DbConnection desk("db.fdb");
    testsupport::PointAt(desk, Direct());
    const QVariant first = desk.QueryValue("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    auto prepared = desk.Prepare("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?");
    ASSERT_EQ(prepared->QueryRows({"RDB$DATABASE"}).value(0).value(0).toInt(), 1);

    {
        DbConnection admin("admin");
        testsupport::PointAt(admin, Direct());
        admin.Execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?", {first});
    }
    try {
        desk.QueryValue("SELECT 1 FROM RDB$DATABASE");
        ADD_FAILURE() << "the ended attachment answered";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.ConnectionFault()) << e.Message().toStdString();
    }
    // No restart: the next actions attach again, prepared statements included.
    const QVariant second = desk.QueryValue("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    EXPECT_TRUE(second.isValid());
    EXPECT_NE(second, first);
    EXPECT_EQ(prepared->QueryRows({"RDB$DATABASE"}).value(0).value(0).toInt(), 1);
    EXPECT_EQ(desk.Execute("UPDATE RDB$DATABASE SET RDB$DESCRIPTION = NULL WHERE 1 = 0"), 0);
}

TEST_F(ServerConnectionTest, AServerThatWentAwayIsReachedAgainThroughRetry)
{
    testsupport::TcpRelay relay(testsupport::FirebirdServerPort());
    ASSERT_TRUE(relay.Open());
    DbConnection desk("db.fdb");
    testsupport::PointAt(desk, relay.Location(folder.Path() + "lost.fdb"));
    ASSERT_EQ(desk.QueryValue("SELECT 1 FROM RDB$DATABASE").toInt(), 1);

    relay.Close();
    // An attachment that was open, and one made while the server is away: both are connection
    // faults, never errors of the statement.
    DbConnection late("late");
    testsupport::PointAt(late, relay.Location(folder.Path() + "lost.fdb"));
    for (DbConnection *c : {&desk, &late}) {
        try {
            c->QueryValue("SELECT 1 FROM RDB$DATABASE");
            ADD_FAILURE() << c->ConnectionName.toStdString() << " answered without its server";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.ConnectionFault()) << e.Message().toStdString();
        }
    }

    // The user gives up once, then the server comes back while the message is up and Retry reads.
    testsupport::MessageRecorder messages;
    messages.QueueAnswer(MbCancel);
    int value = 0;
    const auto server = [&] { return desk.Param("Database"); };
    EXPECT_FALSE(RunWithServerRetry(server,
                                    [&] { value = desk.QueryValue("SELECT 2 FROM RDB$DATABASE").toInt(); }));
    const MessageHandler recorder = SetMessageHandler([&](MsgKind kind, const QString &text, int buttons) {
        EXPECT_EQ(kind, MsgKind::Error);
        EXPECT_EQ(buttons, MbRetry | MbClose);
        messages.texts << text;
        relay.Open();
        return int(MbRetry);
    });
    EXPECT_TRUE(RunWithServerRetry(server,
                                   [&] { value = desk.QueryValue("SELECT 2 FROM RDB$DATABASE").toInt(); }, MbClose));
    SetMessageHandler(recorder);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(messages.texts, QStringList({"The database server 127.0.0.1 cannot be reached.",
                                           "The database server 127.0.0.1 cannot be reached."}));
    EXPECT_EQ(late.QueryValue("SELECT 3 FROM RDB$DATABASE").toInt(), 3);

    // Other errors are the statement's own and pass through untouched.
    EXPECT_THROW(RunWithServerRetry(server, [&] { desk.QueryValue("SELECT NOPE FROM RDB$DATABASE"); }), DbError);
    desk.Close();
    late.Close();
}

// A server that answers but cannot open the file (it is missing) has no connection fault: the
// engine's own error reaches the caller, and nobody is told that the server cannot be reached.
TEST_F(ServerConnectionTest, AFileTheRunningServerCannotOpenIsNoConnectionFault)
{
    DbConnection missing("missing");
    testsupport::PointAt(missing, testsupport::ServerLocation(folder.Path() + "none.fdb"));
    testsupport::MessageRecorder messages;
    try {
        RunWithServerRetry([&] { return missing.Param("Database"); }, [&] { missing.Open(); });
        ADD_FAILURE() << "a missing file opened";
    } catch (const DbError &e) {
        EXPECT_FALSE(IsConnectionFault(e)) << e.Message().toStdString();
    }
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
}

// A library's server keeps one page cache for each database, sized by the entry of its
// databases.conf for the database's file, as the README sets it up for several workstations; the
// cache the web search server asks for its own attachments changes nothing there.
TEST_F(ServerConnectionTest, TheServersPageCacheOfALibraryIsTheOneItsConfigurationGives)
{
    const QString path = folder.Path() + "cache.fdb", location = testsupport::ServerLocation(path);
    ASSERT_TRUE(testsupport::ConfigureServerDatabase(path, "DefaultDbCachePages = 12345"));
    const DbCredentials cred = GetDbCredentials();
    DbConnection::CreateDatabase(location, cred.User, cred.Password, false);
    {
        DbConnection web("db.fdb"), desk("db.fdb");
        testsupport::PointAt(web, location);
        web.SetParam("Num_Buffers", "2048");
        testsupport::PointAt(desk, location);
        for (DbConnection *c : {&web, &desk})
            EXPECT_EQ(c->QueryValue("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE").toInt(), 12345) << c->ConnectionName.toStdString();
    }
    DbConnection drop("drop");
    testsupport::PointAt(drop, location);
    drop.DropDatabase();
}

TEST(ServerOfLocationTest, TheServerPartOfALocation)
{
    const struct {
        const char *location, *server;
    } cases[] = {
        {"127.0.0.1:/var/lib/firebird/3.0/data/lib1/db.fdb", "127.0.0.1"},
        {"127.0.0.1/3051:/srv/db.fdb", "127.0.0.1"},
        {"192.168.1.20:C:\\Data\\db.fdb", "192.168.1.20"},
        {"/home/anna/db/db.fdb", ""},
        {"db/db.fdb", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ServerOfLocation(c.location), QString(c.server)) << c.location;
}

} // namespace
