// The server controller: start folders from "datadir.txt", the customer subfolder of "user",
// folders kept per session, and the connection files it writes.
#include <QDirIterator>
#include <gtest/gtest.h>

#include "core/files/inifile.h"
#include "core/datamodule/settingsfolder.h"
#include "http_client.h"
#include "support/temp_dir.h"
#include "websearch/servercontroller.h"

using namespace websearchtest;

namespace {

// Checks, against real files in a temporary directory, which folders the web search server picks
// and what it writes into them. The first tests lay out files, call the folder functions or
// construct the controller, and read back the ini files that result. The later ones run the
// controller as an HTTP server and send requests with a "user" parameter from separate browsers,
// comparing each session's folders with the disk. The layout has to exist before the controller is
// constructed, because construction already writes the connection files.
const QByteArray kTemplate = "[db.fdb]\nDatabase=db.fdb\nSQLDialect=3\nWaitOnLocks=True\n";

class ServerFoldersTest : public testsupport::TempDirTest {
protected:
    // Reads the first section whatever its name, since db.ini and blank.ini are headed by
    // different ones. Without any section, value(0) yields an empty name instead of indexing out
    // of range.
    QString Database(const QString &iniRelative)
    {
        TIniFile ini(Path() + iniRelative);
        return ini.ReadString(ini.ReadSections().value(0), QStringLiteral("Database"));
    }
};

TEST_F(ServerFoldersTest, DatabaseFolderFromDataDirText)
{
    // The first line of datadir.txt gives the database folder, the second the data folder, and an
    // absent or empty line falls back to the program folder. With HOST7 as computer name,
    // "\\HOST7\/srv/lib/db" loses its host part and gains a slash, becoming "/srv/lib/db/";
    // another host, or the same name in other case, stays in front. The sample datadir.tx$ is
    // expected just where the database folder fell back.
    struct Case {
        const char *datadir; // nullptr: no file
        QString dbLocation;  // "@" stands for the program folder
        QString dataDir;
        const char *txLine;  // expected last line of datadir.tx$, nullptr: no file
    } cases[] = {
        {nullptr, "@db/", "@data/", "\\\\HOST7\\@db/"},
        {"\\\\HOST7\\/srv/lib/db\n", "/srv/lib/db/", "@data/", nullptr},
        {"\\\\OTHER\\/srv/lib/db/\n", "\\\\OTHER\\/srv/lib/db/", "@data/", nullptr},
        {"\\\\host7\\/srv/lib/db/\n", "\\\\host7\\/srv/lib/db/", "@data/", nullptr}, // the case differs
        {"/srv/lib/db\n/srv/lib/data\n", "/srv/lib/db/", "/srv/lib/data/", nullptr},
        {"\n/srv/lib/data\n", "@db/", "/srv/lib/data/", "\\\\HOST7\\@db/"},
    };
    for (const Case &c : cases) {
        // The cases share one folder, so a file left by the previous case would decide the next.
        QFile::remove(Path() + "datadir.txt");
        QFile::remove(Path() + "datadir.tx$");
        if (c.datadir)
            WriteFile("datadir.txt", c.datadir);
        const Folders f = ServerStartFolders(Path(), QStringLiteral("HOST7"));
        const QString app = Path();
        EXPECT_EQ(f.DbLocation, QString(c.dbLocation).replace("@", app)) << c.datadir;
        EXPECT_EQ(f.DataDir, QString(c.dataDir).replace("@", app)) << c.datadir;
        EXPECT_EQ(f.DbDir, f.DataDir + "db/");
        // Skipping empty parts makes the last element the last written line despite a closing line
        // end. If nothing was written, value(-1) gives an empty string, so the comparison fails
        // without a crash.
        const QStringList tx = QString::fromUtf8(ReadFile("datadir.tx$")).split('\n', Qt::SkipEmptyParts);
        if (c.txLine)
            EXPECT_EQ(tx.value(tx.size() - 1), QString::fromLatin1(c.txLine).replace("@", app)) << c.datadir;
        else
            EXPECT_TRUE(tx.isEmpty()) << c.datadir;
    }
}

TEST_F(ServerFoldersTest, NoComputerNameWritesNoSample)
{
    // There is no datadir.txt here either, which with a computer name would produce the sample, as
    // in the first case above. The empty name alone holds it back.
    ServerStartFolders(Path(), QString());
    EXPECT_FALSE(QFileInfo::exists(Path() + "datadir.tx$"));
}

TEST_F(ServerFoldersTest, AnotherHostsNetworkFormReachesTheConnectionFileAsHostAndPath)
{
    WriteFile("db.ini", kTemplate);
    WriteFile("datadir.txt", "\\\\OTHER\\/srv/lib/db/\n");
    QDir().mkpath(Path() + "data/db");
    TIWServerController controller(Path(), QStringLiteral("quorbis"), QStringLiteral("HOST7"));
    // The start folders keep "\\OTHER\/srv/lib/db/" as it stands; the change to the "host:path"
    // form shows up in the connection files.
    EXPECT_EQ(Database("data/db/db.ini"), "OTHER:/srv/lib/db/db.fdb");
    EXPECT_EQ(Database("data/db/blank.ini"), "OTHER:/srv/lib/db/blank.fdb");
}

TEST_F(ServerFoldersTest, StartLeavesTheDesktopProgramsLockAndBlankCopyAlone)
{
    WriteFile("db.ini", kTemplate);
    // The lock must neither be removed by the start nor keep it from writing the connection files,
    // which are checked below.
    WriteFile("data/db/backup.$$$", "stop\n");
    QDir().mkpath(Path() + "data/blank");
    TIWServerController controller(Path(), QStringLiteral("quorbis"), QStringLiteral("HOST7"));
    EXPECT_TRUE(QFileInfo::exists(Path() + "data/db/backup.$$$"));
    EXPECT_FALSE(QFileInfo::exists(Path() + "data/blank/blank.ini"));
    EXPECT_EQ(Database("data/db/db.ini"), Path() + "db/db.fdb");
    EXPECT_EQ(Database("data/db/blank.ini"), Path() + "db/blank.fdb");
}

TEST_F(ServerFoldersTest, CustomerNamesThatAreAccepted)
{
    // A customer is a plain subfolder with a database and its template; the program's own
    // folders never are, even when they hold them ("db/db/db.fdb" would make "db" look like one).
    for (const char *own : {"acme", ".hidden", "db", "DATA", "backup", "restore", "firebird", "dbs", "mine"}) {
        // Each of these folders gets both files, so a refusal can come from the name alone. "DATA"
        // shows that case is ignored, and "dbs" is refused because the call below passes it as
        // reserved.
        WriteFile(QString(own) + "/db/db.fdb", "x");
        WriteFile(QString(own) + "/db/blank.fdb", "x");
    }
    // One half of the pair each: a customer needs db.fdb and blank.fdb together.
    WriteFile("onlydb/db/db.fdb", "x");
    WriteFile("onlyblank/db/blank.fdb", "x");
    QDir().mkpath(Path() + "empty/db");
    WriteFile("afile", "x");
    struct Case {
        const char *name;
        bool ok;
    } cases[] = {{"acme", true}, {"", false}, {"..", false}, {".", false}, {"../x", false}, {"acme/", false},
                 {"acme/../acme", false}, {".hidden", false}, {"nothere", false}, {"afile", false},
                 {"a\\b", false}, {"ac\nme", false}, {"/tmp", false}, {"empty", false}, {"db", false},
                 {"DATA", false}, {"Backup", false}, {"restore", false}, {"firebird", false}, {"dbs", false},
                 {"mine", true}, {"onlydb", false}, {"onlyblank", false}};
    for (const Case &c : cases)
        EXPECT_EQ(IsAcceptableCustomer(Path(), QString::fromUtf8(c.name), {"dbs"}), c.ok) << c.name;
}

TEST_F(ServerFoldersTest, FoldersThatDatadirTxtPlacesInTheProgramFolderAreReserved)
{
    WriteFile("datadir.txt", (Path() + "dbs/live\n" + Path() + "settings\n").toUtf8());
    const Folders start = ServerStartFolders(Path(), QStringLiteral("HOST7"));
    // Only the first folder below the program folder counts, so "dbs/live" reserves "dbs".
    EXPECT_EQ(ReservedCustomerNames(start), QStringList({"dbs", "settings"}));
    WriteFile("datadir.txt", "/srv/elsewhere/db\n");
    // The database folder now lies outside and reserves nothing, while the missing second line
    // puts the data folder back at its default, "data".
    EXPECT_EQ(ReservedCustomerNames(ServerStartFolders(Path(), QStringLiteral("HOST7"))), QStringList({"data"}));
}

TEST_F(ServerFoldersTest, StartMakesTheSettingsFolderTheDesktopProgramWouldMake)
{
    // A program folder that the desktop program has never started: the web search server makes
    // the same settings folder, connection files and shipped settings files.
    WriteFile("db.ini", kTemplate);
    // No data folder is laid out beforehand, so whatever is found below was made by the
    // constructor.
    TIWServerController controller(Path(), QStringLiteral("quorbis"), QStringLiteral("HOST7"));
    EXPECT_EQ(Database("data/db/db.ini"), Path() + "db/db.fdb");
    EXPECT_EQ(Database("data/db/blank.ini"), Path() + "db/blank.fdb");
    for (const QString &file : ShippedSettingsFiles())
        EXPECT_TRUE(QFileInfo::exists(Path() + "data/db/" + file)) << file.toStdString();
}

// Runs a live server over a main folder and two customers, "acme" and "zenith". The database files
// are empty, as accepting a customer and writing its connection files needs them only to exist.
class CustomerSessionTest : public ServerFoldersTest {
protected:
    void SetUp() override
    {
        WriteFile("db.ini", kTemplate);
        QDir().mkpath(Path() + "data/db");
        QDir().mkpath(Path() + "acme/data/db");
        QDir().mkpath(Path() + "zenith/data/db");
        for (const char *customer : {"acme", "zenith"})
            for (const char *file : {"/db/db.fdb", "/db/blank.fdb"})
                WriteFile(QString(customer) + file, "");
        controller_ = std::make_unique<TIWServerController>(Path(), QStringLiteral("quorbis"), QStringLiteral("HOST7"));
        // Port 0 lets the system choose a free port, so test runs don't collide; the browsers must
        // use the number returned.
        port_ = controller_->App().Start(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(port_, 0);
    }
    void TearDown() override { controller_->App().Stop(); }

    // Gives null for a browser whose session the server doesn't know. The pointer refers to the
    // server's own session data, so use it only while that session lives.
    const QuorbisSession *SessionOf(const Browser &b)
    {
        auto s = controller_->App().FindSession(b.SessionId());
        return s ? s->DataAs<QuorbisSession>() : nullptr;
    }
    // Lists paths, not contents. Hidden entries are included, and the sorting makes two snapshots
    // comparable, since the iterator promises no order.
    QStringList Tree()
    {
        QStringList all;
        QDirIterator it(Path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        all.sort();
        return all;
    }

    std::unique_ptr<TIWServerController> controller_;
    int port_ = 0;
};

TEST_F(CustomerSessionTest, UserFieldGivesTheSessionTheCustomersFoldersAndConnectionFiles)
{
    Browser acme(port_);
    EXPECT_EQ(acme.Get("/?user=acme").status, 200);
    EXPECT_EQ(Database("acme/data/db/db.ini"), Path() + "acme/db/db.fdb");
    EXPECT_EQ(Database("acme/data/db/blank.ini"), Path() + "acme/db/blank.fdb");
    // The section is named after the database file, so the "[db.fdb]" of the template has to
    // become "[blank.fdb]" in blank.ini.
    EXPECT_TRUE(ReadFile("acme/data/db/db.ini").startsWith("[db.fdb]"));
    EXPECT_TRUE(ReadFile("acme/data/db/blank.ini").startsWith("[blank.fdb]"));

    // Without "user" the session stays with acme; an empty value is the same as none.
    EXPECT_TRUE(acme.Get("/").setCookie.isEmpty());
    // No new cookie means that the existing session answered.
    EXPECT_TRUE(acme.Get("/?user=").setCookie.isEmpty());
    ASSERT_NE(SessionOf(acme), nullptr);
    EXPECT_EQ(SessionOf(acme)->Folders.DbDir, Path() + "acme/data/db/");
    EXPECT_EQ(SessionOf(acme)->Folders.DbLocation, Path() + "acme/db/");

    // A second browser is not moved by acme's requests.
    Browser plain(port_);
    plain.Get("/");
    EXPECT_EQ(SessionOf(plain)->Folders.DbDir, Path() + "data/db/");
    EXPECT_EQ(SessionOf(plain)->Folders.DbLocation, Path() + "db/");
    // Asked again after the plain session exists, to show that the folders belong to the session
    // and are not shared by the whole server.
    acme.Get("/?user=acme");
    EXPECT_EQ(SessionOf(plain)->Folders.DbDir, Path() + "data/db/");
}

TEST_F(CustomerSessionTest, CustomerFolderWithoutSettingsGetsThemMadeAndOneWithoutTemplateIsRefused)
{
    // "zenith" has its databases but no settings folder yet: the session makes it as the main
    // folder's is made.
    QDir(Path() + "zenith/data").removeRecursively();
    Browser zenith(port_);
    EXPECT_EQ(zenith.Get("/?user=zenith").status, 200);
    EXPECT_EQ(Database("zenith/data/db/db.ini"), Path() + "zenith/db/db.fdb");
    EXPECT_EQ(Database("zenith/data/db/blank.ini"), Path() + "zenith/db/blank.fdb");
    for (const QString &file : ShippedSettingsFiles())
        EXPECT_TRUE(QFileInfo::exists(Path() + "zenith/data/db/" + file)) << file.toStdString();

    // A folder with the database alone cannot serve a session: refused before one is made.
    WriteFile("bare/db/db.fdb", "");
    // The missing template is blank.fdb. The refusal has to come before any folder is made, hence
    // the check for "bare/data".
    Browser bare(port_);
    EXPECT_EQ(bare.Get("/?user=bare").status, 400);
    EXPECT_TRUE(bare.SessionId().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Path() + "bare/data"));
}

TEST_F(CustomerSessionTest, AnotherCustomerStartsASessionOfItsOwn)
{
    Browser b(port_);
    b.Get("/?user=acme");
    const QString acmeId = b.SessionId();
    EXPECT_FALSE(b.Get("/?user=zenith").setCookie.isEmpty());
    EXPECT_NE(b.SessionId(), acmeId);
    EXPECT_EQ(SessionOf(b)->Folders.DbDir, Path() + "zenith/data/db/");
    // The first session is still found under its old id with acme's folders: changing customer
    // neither ends nor redirects it.
    EXPECT_EQ(controller_->App().FindSession(acmeId)->DataAs<QuorbisSession>()->Folders.DbDir, Path() + "acme/data/db/");
}

TEST_F(CustomerSessionTest, UnsafeUserIsRefusedAndWritesNothing)
{
    QDir().mkpath(Path() + ".hidden/data/db");
    // Taken after the whole layout is in place, so that any difference at the end comes from the
    // requests.
    const QStringList before = Tree();
    // "%2E%2E%2Fx" decodes to "../x", so the check must see the decoded value. "/$/start" shows
    // that it covers more than the root page, and "data" is refused as the default data folder.
    for (const char *target : {"/?user=../x", "/?user=..", "/?user=%2E%2E%2Fx", "/?user=.hidden", "/?user=nothere",
                               "/?user=acme%2Fdata", "/$/start?user=../acme", "/?user=db", "/?user=data",
                               "/?user=backup", "/?user=firebird"}) {
        // A new browser for each target carries no cookie from an earlier one, so an empty id
        // means that this request opened no session.
        Browser b(port_);
        const Reply r = b.Get(target);
        EXPECT_EQ(r.status, 400) << target;
        EXPECT_TRUE(b.SessionId().isEmpty()) << target;
    }
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(controller_->App().SessionCount(), 0);
}

} // namespace
