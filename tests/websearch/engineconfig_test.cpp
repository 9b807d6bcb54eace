// A FIREBIRD the shell holds (the README's tool recipe exported there, or the server's own
// /etc/firebird/3.0, whose mode opens a file for one process) does not take the web search server
// off its program folder's engine configuration: servers started with either, on one embedded
// library, all search it, and a tool by the recipe reads it beside them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

#include "core/files/credentials.h"
#include "core/files/textfile.h"
#include "http_client.h"
#include "quorbis_process.h"
#include "support/embedded_db.h"
#include "support/library_fixture.h"
#include "support/recipe_tool.h"
#include "support/temp_dir.h"

using namespace websearchtest;

namespace {

constexpr int kTitles = 12;

class EngineConfigTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        app_ = Path();
        // The test's own attachments share the folder's lock table with the servers.
        ASSERT_TRUE(QDir().mkpath(app_ + "db"));
        ASSERT_TRUE(testsupport::ShareTestLockFolder(app_ + "db/"));
        QDir().mkpath(app_ + "data/db");
        ASSERT_TRUE(testsupport::CopyTestFile(testsupport::BinDir() + "/db.ini", app_ + "db.ini"));
        for (const char *file : {"db/blank.fdb", "db/db.fdb"})
            ASSERT_TRUE(testsupport::CopyTestFile(testsupport::SchemaTemplateFile(), app_ + file));
        auto db = testsupport::ConnectTo(app_ + "db/db.fdb");
        for (int i = 1; i <= kTitles; ++i) {
            db->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (?, ?)",
                        {i, QString("Caliper %1").arg(i, 2, 10, QLatin1Char('0'))});
            db->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (?, ?, ?, 'N')",
                        {i, i, QString("C%1").arg(i)});
        }
        db->Execute("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES ('Main', 'db.fdb')");
        db->Close();
        for (int i = 1; i <= kTitles; ++i)
            expected_ << QString("Caliper %1").arg(i, 2, 10, QLatin1Char('0'));
    }

    // The titles a server lists for "Caliper", and the status of the page that lists them.
    QStringList Search(int port, int *status)
    {
        Tab tab(port);
        *status = tab.Search("Caliper").status;
        QStringList titles = tab.Titles();
        titles.sort();
        return titles;
    }

    QString app_;
    QStringList expected_;
};

TEST_F(EngineConfigTest, ServersStartedWithAnyFirebirdInTheEnvironmentShareTheLibraryWithTheRecipesTool)
{
    // The recipe's folder exported before the programs made it, and the server's configuration.
    QStringList foreign{app_ + "firebird"};
    if (QFile::exists("/etc/firebird/3.0/firebird.conf"))
        foreign << "/etc/firebird/3.0";
    std::vector<std::unique_ptr<QuorbisProcess>> servers;
    for (const QString &folder : foreign) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FIREBIRD", folder);
        servers.push_back(std::make_unique<QuorbisProcess>(app_, env));
    }
    const auto searchEverywhere = [&] {
        for (std::size_t i = 0; i < servers.size(); ++i) {
            SCOPED_TRACE(foreign[int(i)].toStdString());
            ASSERT_TRUE(servers[i]->Answers(120)) << servers[i]->Log().toStdString();
            int status = 0;
            EXPECT_EQ(Search(servers[i]->Port(), &status).join(", "), expected_.join(", "))
                << servers[i]->Log().toStdString();
            EXPECT_EQ(status, 200);
        }
    };
    searchEverywhere();
    EXPECT_TRUE(ReadTextLines(app_ + "firebird/firebird.conf").contains("ServerMode = SuperClassic"));

    // The recipe word for word, while both servers hold the library open.
    if (testsupport::RecipeTool().isEmpty())
        GTEST_SKIP() << "isql-fb is not installed";
    const QString engine = app_ + "firebird/";
    ASSERT_TRUE(QFileInfo::exists(engine + "libvestarel-robustmutex.so"));
    QProcessEnvironment toolEnv = QProcessEnvironment::systemEnvironment();
    const DbCredentials credentials = GetDbCredentials();
    toolEnv.insert("ISC_USER", credentials.User);
    toolEnv.insert("ISC_PASSWORD", credentials.Password);
    toolEnv.insert("LD_PRELOAD", engine + "libvestarel-robustmutex.so");
    toolEnv.insert("FIREBIRD", engine);
    toolEnv.insert("FIREBIRD_LOCK", app_ + "db/firebird-lock");
    QProcess tool;
    tool.setProcessEnvironment(toolEnv);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(testsupport::RecipeTool(), {"-q", app_ + "db/db.fdb"});
    ASSERT_TRUE(tool.waitForStarted());
    tool.write("SELECT 'titles: ' || COUNT(*) FROM INVENTORY WHERE ITEM_NAME STARTING WITH 'Caliper';\nQUIT;\n");
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(tool.readAll());
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_TRUE(output.contains(QString("titles: %1").arg(kTitles))) << output.toStdString();
    searchEverywhere();
}

} // namespace
