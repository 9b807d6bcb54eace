#pragma once
// The setting of the main window's tests: the program's folders in a temporary folder and a data
// module on a copy of an empty database of the program's schema (made once per test program), so
// that the counters and lists read a real database. Folders and the data module are restored
// afterwards.
#include <QDir>
#include <QFile>
#include <QString>

#include "core/datamod.h"
#include "core/folders.h"
#include "support/library_fixture.h"
#include "support/schema_db.h"
#include "support/temp_dir.h"

namespace testsupport {

class AdminFormTest : public TempDirTest {
protected:
    void SetUp() override
    {
        savedFolders_ = gFolders;
        AppDir = Path();
        DataDir = Path() + "data/";
        DbDir = DataDir + "db/";
        QDir().mkpath(DbDir);
        DM = new TDM();
        const QString db = Path() + "main.fdb";
        ASSERT_TRUE(QFile::copy(SchemaTemplateFile(), db));
        QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        AttachDataModule(*DM, db, db);
        DM->LoadBlankDbFields();
        DM->LoadFields();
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

private:
    Folders savedFolders_;
};

} // namespace testsupport
