#include "library_db.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include "core/folders.h"

namespace testsupport {

namespace {

QString ReadSchemaFile(const QString &name)
{
    // CTest names the source folder; a test program run by hand finds it from this file.
    QString root = qEnvironmentVariable("VESTAREL_SOURCE_DIR");
    if (root.isEmpty())
        root = QString::fromUtf8(__FILE__).section('/', 0, -4);
    QFile f(root + "/core/schema/" + name);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read the schema file " << name.toStdString();
    return QString::fromUtf8(f.readAll());
}

// The template database of this test program, made on first use.
QString TemplatePath()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        QString ddl;
        for (const char *part : {"schema.sql", "main_cal.sql", "kits.sql", "flags.sql"})
            ddl += ReadSchemaFile(part) + "\n";
        path = CreateDatabaseFromDdl(dir.path() + "/blank.fdb", ddl);
    }
    return path;
}

} // namespace

void LibraryDbTest::SetUp()
{
    db_ = Path() + "db.fdb";
    ASSERT_TRUE(QFile::copy(TemplatePath(), db_));
    QFile(db_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    dm_ = std::make_unique<TDM>();
    for (DbConnection *c :
         {&dm_->SQLConnection1, &dm_->SQLQueryConnection1, &dm_->TmpSQLConnection, &dm_->BlankSQLConnection}) {
        c->BeforeConnect = [this](DbConnection &conn) {
            conn.SetParam("Database", db_);
            conn.SetParam("User_Name", "SYSDBA");
        };
    }
    dm_->LoanRulesList.Folder = Path();
    dm_->FineRulesList.Folder = Path();
    own_ = ConnectTo(db_);
}

void LibraryDbTest::TearDown()
{
    own_.reset();
    dm_.reset();
}

void LibraryDbTest::Sql(const QString &sql, const QVariantList &params) { own_->Execute(sql, params); }

} // namespace testsupport
