#pragma once
// A temporary installation with real embedded databases: a program folder with the shipped
// connection file template, a database folder holding "blank.fdb" and "db.fdb" (the project's
// schema, made once per run and copied), a data folder with the main settings folder, and a data
// module whose connections follow the settings folder as the program's do.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"
#include "support/embedded_db.h"
#include "support/kept_attachments.h"
#include "support/message_recorder.h"
#include "support/schema_db.h"
#include "support/temp_dir.h"

namespace testsupport {

inline QString BinDir()
{
    const QString bin = qEnvironmentVariable("VESTAREL_BIN_DIR");
    return bin.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : bin;
}

inline QString SourceDir()
{
    const QString src = qEnvironmentVariable("VESTAREL_SOURCE_DIR");
    return src.isEmpty() ? QCoreApplication::applicationDirPath() + "/../.." : src;
}

// The template database of the project's schema, made once per test program.
inline QString SchemaTemplateFile()
{
    static QString path;
    if (path.isEmpty()) {
        static QTemporaryDir dir;
        const QString p = dir.path() + "/schema.fdb";
        QString ddl;
        for (const char *part : {"schema.sql", "main_cal.sql", "kits.sql", "flags.sql"}) {
            QFile f(SourceDir() + "/core/schema/" + part);
            if (f.open(QIODevice::ReadOnly))
                ddl += QString::fromUtf8(f.readAll()) + "\n";
        }
        CreateDatabaseFromDdl(p, ddl);
        path = p;
    }
    return path;
}

// The program's folders in a temporary folder and the data module on a copy of an empty database
// of the project's schema (made once per test program), for window tests that read a real
// database. Folders and the data module are restored afterwards. A fixture whose database holds
// rows of its own overrides DatabaseTemplate() with the file to copy, one made once a test program
// (the column lists of each template are read once).
class SchemaDataModuleTest : public TempDirTest {
protected:
    virtual QString DatabaseTemplate() { return SchemaTemplateFile(); }
    void SetUp() override
    {
        savedFolders_ = gFolders;
        AppDir = Path();
        DataDir = Path() + "data/";
        DbDir = DataDir + "db/";
        QDir().mkpath(DbDir);
        db = Path() + "main.fdb";
        ASSERT_TRUE(CopyTestFile(DatabaseTemplate(), db));
        QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        DM = new TDM();
        AttachDataModule(*DM, db, db);
        LoadFieldLists(*DM, DatabaseTemplate());
    }
    void TearDown() override
    {
        gFolders = savedFolders_;
        if (DM) {
            DM->CloseAllConnections();
            delete DM;
            DM = nullptr;
        }
    }

    QString db; // the database the data module is on

private:
    Folders savedFolders_;
};

class LibraryTest : public EmbeddedDbTest {
protected:
    void SetUp() override
    {
        app = Path() + "app/";
        dbs = Path() + "dbs/";
        data = Path() + "data/";
        for (const QString &d : {app, dbs, data + "db/view/sub", Path() + "user"})
            QDir().mkpath(d);
        ASSERT_TRUE(CopyTestFile(BinDir() + "/db.ini", app + "db.ini"));
        WriteTextLines(app + "datadir.txt", {dbs, data});
        CopyLibraryFile(StartingFiles().blank, "blank.fdb");
        CopyLibraryFile(StartingFiles().db, "db.fdb");

        FolderStartOptions options;
        options.UserDataRoot = Path() + "user";
        InitFolders(gFolders, app, options);
        BackupDir = Path() + "backup/";
        RestoreDir = Path() + "restore/";

        MakeDataModule();
    }
    // The data module as the program makes it over the current folders, its name dialog answered
    // from `answers` and its logs and reloads recorded; the library list read, the first chosen.
    void MakeDataModule()
    {
        dm = std::make_unique<TDM>();
        DM = dm.get();
        dm->InstallBeforeConnectHandlers();
        dm->DeleteRetryWaitMs = 5;
        dm->DeleteRetries = 3;
        dm->AskLibraryName = [this](TDM::LibraryNameRequest &r) {
            asked.push_back(r);
            if (answers.empty())
                return false;
            const auto a = answers.front();
            answers.erase(answers.begin());
            if (!a.Name.isNull())
                r.Name = a.Name;
            if (!a.File.isNull())
                r.File = a.File;
            return true;
        };
        dm->ShowBackupLog = [this](const QString &caption, const QString &log) { logsShown << caption + "|" + log; };
        dm->OnLoadFields = [this] { reloads << "fields " + DbIniName; };
        dm->OnLoadDbOptions = [this] { reloads << "options " + DbIniName; };
        dm->LoadDbList();
        dm->SelectedLibNdx = 0;
    }
    void TearDown() override
    {
        CloseTestAttachments();
        if (dm) // a test that skipped in its SetUp has none
            dm->CloseAllConnections();
        DM = nullptr;
        dm.reset();
        gFolders = Folders{};
        Clock::SetNowSource({});
    }

    // A database file of the project's schema in the database folder, with two values of its
    // OPTIONS row set.
    void MakeLibraryFile(const QString &file, int pageSize, const QString &receipt)
    {
        CopyLibraryFile(SchemaTemplateFile(), file);
        Sql(file, "UPDATE OPTIONS SET PAGE_SIZE = ?, IORECEIPT = ?", {pageSize, receipt});
    }
    void CopyLibraryFile(const QString &from, const QString &file)
    {
        QFile::remove(dbs + file);
        ASSERT_TRUE(CopyTestFile(from, dbs + file));
        QFile(dbs + file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    }
    // The two files every test starts with, made once a test program and copied: the template
    // (pages of 10 rows, receipt "template") and the main database (77 rows, "Main's receipt",
    // listed in its own DBS as "Main").
    struct Starting {
        QString blank, db;
    };
    // Made once for each build of the test program (the schema is the program's) and machine.
    static const Starting &StartingFiles()
    {
        static const Starting files = [] {
            static QTemporaryDir dir;
            const Starting made{dir.path() + "/blank.fdb", dir.path() + "/db.fdb"};
            for (const auto &[file, pageSize, receipt, listed] :
                 {std::tuple{made.blank, 10, QString("template"), false},
                  std::tuple{made.db, 77, QString("Main's receipt"), true}}) {
                const QString cached = CachedFile(
                    ProgramBuildKey() + "-library-" + QFileInfo(file).fileName(), [&](const QString &scratch) {
                        EXPECT_TRUE(CopyTestFile(SchemaTemplateFile(), scratch));
                        QFile(scratch).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                        auto c = ConnectTo(scratch);
                        c->Execute("UPDATE OPTIONS SET PAGE_SIZE = ?, IORECEIPT = ?", {pageSize, receipt});
                        if (listed)
                            c->Execute("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES ('Main', 'db.fdb')");
                        c->Close();
                    });
                EXPECT_TRUE(CopyTestFile(cached, file));
            }
            return made;
        }();
        return files;
    }
    // A statement on a database file of the folder, outside the data module, committed on the
    // test's own attachment to the file (support/kept_attachments.h).
    int Sql(const QString &file, const QString &sql, const QVariantList &params = {})
    {
        return testDb_.Execute(dbs + file, sql, params);
    }
    QList<QVariantList> Rows(const QString &file, const QString &sql) { return testDb_.QueryRows(dbs + file, sql); }
    // Closes the attachments Sql and Rows keep, before a step that must find none of the test's.
    void CloseTestAttachments() { testDb_.Release(); }
    // Adds a listed database (a copy of the template) to DBS and the data module's list.
    void AddListed(const QString &name, const QString &file)
    {
        MakeLibraryFile(file, 5, name);
        Sql("db.fdb", "INSERT INTO DBS (DB_NAME, DB_FILE) VALUES (?, ?)", {name, file});
        dm->LibNameList << name;
        dm->LibDbList << file;
    }
    QStringList LogOperations()
    {
        QStringList ops;
        for (const auto &r : Rows("db.fdb", "SELECT OPERATION, NOTES FROM LOG ORDER BY ID"))
            ops << r.value(0).toString() + "|" + r.value(1).toString();
        return ops;
    }

    QString app, dbs, data;
    std::unique_ptr<TDM> dm;
    std::vector<TDM::LibraryNameRequest> asked, answers;
    QStringList logsShown;
    QStringList reloads; // column lists and options loaded, with the connection file then
    MessageRecorder messages;

private:
    KeptAttachments testDb_;
};

} // namespace testsupport
