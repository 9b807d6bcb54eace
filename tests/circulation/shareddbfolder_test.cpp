// Two Linux users of one machine whose program folders name one local database folder: both start
// the desktop program on it, both lend the same copies from it at once and every copy ends with
// one loan (the file checks clean afterwards), and a program that would open a file of the folder
// with another lock folder than the folder's own is refused. The tests run as root and switch to
// "nobody" and "daemon" (sharing the group "nogroup" of the folder); elsewhere they skip.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "circulation/model/loanwriter.h"
#include "core/db/connectionfile.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/fbenv.h"
#include "core/files/textfile.h"
#include "support/child_write.h"
#include "support/embedded_db.h"
#include "support/library_fixture.h"
#include "support/linux_user.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

constexpr int kCopies = 30;

// A program of a user started on its program folder (args[0]): the engine's lock folder follows
// the database folder that folder names, as in the desktop program. Then every copy is lent to
// borrower args[1], first copy first, whoever else lends them meanwhile.
VESTAREL_CHILD_WRITE(LendEveryCopy)
{
    fbenv::PrepareProgramFolder(ctx.args.at(0));
    DbConnection c("lend");
    PointAtDatabase(c, ctx.database);
    for (int id = 1; id <= kCopies; ++id) {
        CheckOutBatch batch;
        LoanCopy copy;
        copy.copyId = QString::number(id);
        copy.loanColumns = {{"ITEM_ID", id},
                            {"ITEM_IDNO", id},
                            {"BOR_IDNO", ctx.args.at(1)},
                            {"LOANDATE", QDate(2026, 12, 16)},
                            {"DUEDATE", QDate(2026, 12, 30)}};
        batch.copies << copy;
        const LoanWriteOutcome out = WriteCheckOut(c, batch);
        // Refused because the other user has the copy: as at two desks.
        if (out.Result == LoanWriteResult::Failed)
            throw DbError(out.Error);
        ctx.Report(id);
    }
}

// A program started on its program folder (args[0]) that opens the database file given.
VESTAREL_CHILD_WRITE(OpenFromProgramFolder)
{
    fbenv::PrepareProgramFolder(ctx.args.at(0));
    if (ctx.args.size() > 1)
        fbenv::ShareLockFolder(ctx.args.at(1));
    DbConnection c("open");
    PointAtDatabase(c, ctx.database);
    c.QueryValue("SELECT COUNT(*) FROM RDB$DATABASE");
}

class SharedDatabaseFolder : public testsupport::TwoUsersTest {
protected:
    void SetUp() override
    {
        TwoUsersTest::SetUp();
        if (IsSkipped())
            return;
        // The shared database folder, as an administrator sets it up for a group.
        shared = Path() + "library/";
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 0, shareGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    }

    // A user's program folder whose "datadir.txt" names databaseFolder.
    QString ProgramFolder(const testsupport::LinuxUser &user, const QString &databaseFolder)
    {
        const QString folder = testsupport::UserProgramFolder(user, Home(user), "vestarel", {databaseFolder});
        EXPECT_FALSE(folder.isEmpty());
        return folder;
    }

    testsupport::ChildWrite &Child(const char *name, const testsupport::LinuxUser &user, const QString &database,
                                   const QStringList &args)
    {
        children.push_back(std::make_unique<testsupport::ChildWrite>(name, database, args));
        testsupport::ChildWrite &child = *children.back();
        RunAs(child, user);
        return child;
    }

    QString shared;
    std::vector<std::unique_ptr<testsupport::ChildWrite>> children;
};

TEST_F(SharedDatabaseFolder, TwoUsersStartOnItAndLendItsCopiesAtOnceWithoutHarm)
{
    const QString firstFolder = ProgramFolder(*first, shared);
    const QString secondFolder = ProgramFolder(*second, shared);
    ASSERT_TRUE(StartedAs(*first, firstFolder));
    ASSERT_TRUE(StartedAs(*second, secondFolder));
    // The engine's locks of the folder lie beside its databases, the group's as the folder is.
    const QString locks = shared + fbenv::kLockFolderName;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(locks).constData(), &st), 0);
    EXPECT_EQ(st.st_gid, shareGroup);
    EXPECT_EQ(st.st_mode & 07777, 02770u);

    {
        // Nobody else has the file open meanwhile.
        auto library = testsupport::ConnectTo(shared + "db.fdb");
        for (int id = 1; id <= kCopies; ++id) {
            library->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (?, ?)",
                             {id, QString("Caliper %1").arg(id)});
            library->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (?, ?, ?)",
                             {id, id, QString("C%1").arg(id)});
        }
        library->Close();
    }

    testsupport::ChildWrite &one = Child("LendEveryCopy", *first, shared + "db.fdb", {firstFolder, "1"});
    testsupport::ChildWrite &two = Child("LendEveryCopy", *second, shared + "db.fdb", {secondFolder, "2"});
    one.Start();
    two.Start();
    EXPECT_TRUE(one.WaitForEnd()) << one.Errors().toStdString();
    EXPECT_TRUE(two.WaitForEnd()) << two.Errors().toStdString();

    auto library = testsupport::ConnectTo(shared + "db.fdb");
    EXPECT_EQ(library->QueryValue("SELECT COUNT(*) FROM LOAN WHERE RETURNDATE IS NULL").toInt(), kCopies);
    EXPECT_EQ(library->QueryValue("SELECT COUNT(DISTINCT ITEM_ID) FROM LOAN").toInt(), kCopies);
    EXPECT_EQ(library->QueryValue("SELECT COUNT(*) FROM ITEMS WHERE LOANED = 'Y'").toInt(), kCopies);
    library->Close();

    // The file's pages are whole: gfix as one of the users, on the folder's lock folder.
    QProcess gfix;
    testsupport::RunAs(gfix, *first, Home(*first));
    QProcessEnvironment env = gfix.processEnvironment();
    env.insert("FIREBIRD", firstFolder + "firebird");
    env.insert("FIREBIRD_LOCK", locks);
    env.insert("ISC_USER", "SYSDBA");
    gfix.setProcessEnvironment(env);
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start(QStandardPaths::findExecutable("gfix"), {"-v", "-full", shared + "db.fdb"});
    ASSERT_TRUE(gfix.waitForFinished(120000));
    EXPECT_EQ(gfix.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(gfix.readAll()).trimmed(), "");
}

TEST_F(SharedDatabaseFolder, AFileThatWouldHaveTwoLockFoldersIsRefused)
{
    const QString firstFolder = ProgramFolder(*first, shared);
    ASSERT_TRUE(StartedAs(*first, firstFolder));
    const QString home = Home(*first);
    // The same folder by another path shares its lock folder.
    ASSERT_TRUE(QFile::link(shared.chopped(1), home + "library-link"));
    // A folder whose lock folder the user may not write (root's).
    const QString closed = home + "closed/";
    ASSERT_TRUE(testsupport::MakeUserFolder(closed, *first));
    ASSERT_TRUE(QFile::copy(shared + "blank.fdb", closed + "db.fdb"));
    ::chown(QFile::encodeName(closed + "db.fdb").constData(), first->Uid, first->Gid);
    ASSERT_TRUE(QDir().mkpath(closed + fbenv::kLockFolderName));
    // A folder the program serves beside its own: its lock folder becomes a link to the program's.
    const QString beside = home + "beside/";
    ASSERT_TRUE(testsupport::MakeUserFolder(beside, *first));
    ASSERT_TRUE(QFile::copy(shared + "blank.fdb", beside + "db.fdb"));
    ::chown(QFile::encodeName(beside + "db.fdb").constData(), first->Uid, first->Gid);

    const auto folderNaming = [&](const QString &name, const QString &line) {
        const QString folder = home + name + "/";
        EXPECT_TRUE(testsupport::MakeUserFolder(folder, *first));
        EXPECT_TRUE(WriteTextLines(folder + "datadir.txt", {line}));
        return folder;
    };
    const QString refused = "Share the database through the Firebird server";
    const struct {
        const char *what;
        QString programFolder, database, beside, said; // said: "" when it opens
    } cases[] = {
        {"its own folder's program opens a shared file",
         folderNaming("own", home + "own/db/"),
         shared + "db.fdb",
         {},
         refused},
        {"a program on a server opens a local file",
         folderNaming("server", "127.0.0.1:/srv/lib1/"),
         shared + "db.fdb",
         {},
         refused},
        {"the folder by another path", firstFolder, home + "library-link/db.fdb", {}, {}},
        {"a program of the folder by another path",
         folderNaming("linked", home + "library-link/"),
         shared + "db.fdb",
         {},
         {}},
        {"a lock folder the user may not write",
         folderNaming("closed-program", closed),
         closed + "db.fdb",
         {},
         "could not be made or written"},
        {"a folder served beside the program's own", firstFolder, beside + "db.fdb", beside, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList args{c.programFolder};
        if (!c.beside.isEmpty())
            args << c.beside;
        testsupport::ChildWrite &open = Child("OpenFromProgramFolder", *first, c.database, args);
        open.Start();
        const bool opened = open.WaitForEnd();
        const QString errors = open.Errors();
        if (c.said.isEmpty()) {
            EXPECT_TRUE(opened) << errors.toStdString();
        } else {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(errors.contains(c.said)) << errors.toStdString();
        }
    }
}

} // namespace
