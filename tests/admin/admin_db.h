#pragma once
// A database of the program's schema for the main window's tests: made once per test program,
// copied for each test, with the data module's connections and column lists pointed at it.
#include <QFile>
#include <QString>

#include "core/datamod.h"
#include "core/library_fixture.h"
#include "support/schema_db.h"

namespace testsupport {

inline QString AttachSchemaCopy(TDM &dm, const QString &dir)
{
    const QString db = dir + "main.fdb";
    QFile::remove(db);
    if (!QFile::copy(SchemaTemplateFile(), db))
        return {};
    QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    AttachDataModule(dm, db, db);
    dm.LoadBlankDbFields();
    dm.LoadFields();
    return db;
}

} // namespace testsupport
