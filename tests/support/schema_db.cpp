#include "support/schema_db.h"

#include <QHash>
#include <QRegularExpression>
#include <firebird/Interface.h>

#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"

namespace testsupport {

QString CreateSchemaDb(const QString &path, std::initializer_list<SchemaPart> parts, bool narrowTitles)
{
    return CreateDatabaseFromDdl(path, SchemaText(parts, narrowTitles));
}

QString SchemaText(std::initializer_list<SchemaPart> parts, bool narrowTitles)
{
    QString ddl;
    for (SchemaPart part : parts)
        ddl += SchemaDdl(part) + "\n";
    if (narrowTitles) {
        static const QRegularExpression title(R"(^(\s+(?:ITEM_NAME|INVENTORY_NAME)\s+VARCHAR)\(300\))",
                                              QRegularExpression::MultilineOption);
        ddl.replace(title, "\\1(200)");
        // The title-and-key indexes of the staging and lost items and the log's newest-first
        // index came after the narrow titles.
        static const QRegularExpression titleIndex(
            R"(^CREATE (?:DESCENDING )?INDEX IDX_(?:INVENTORY_(?:NEW|LOST)_TITLE|LOG_NEWEST) [^\n]*\n)",
            QRegularExpression::MultilineOption);
        ddl.remove(titleIndex);
    }
    return ddl;
}

void AttachDataModule(TDM &dm, const QString &db, const QString &blank)
{
    auto point = [](DbConnection &conn, const QString &path) {
        conn.Close();
        conn.BeforeConnect = nullptr;
        conn.ParamsKey = nullptr;
        conn.ClearParams();
        conn.SetParam("Database", path);
        conn.SetParam("User_Name", "SYSDBA");
    };
    point(dm.SQLConnection1, db);
    point(dm.SQLQueryConnection1, db);
    point(dm.TmpSQLConnection, db);
    point(dm.BlankSQLConnection, blank);
}

void LoadFieldLists(TDM &dm, const QString &templateFile)
{
    struct Lists {
        TFieldLists lists;
        bool isMainCaliSystem = false;
    };
    // Each list costs a statement on an attachment that knows nothing of the schema yet: two
    // dozen a test.
    static QHash<QString, Lists> loaded;
    if (const auto it = loaded.constFind(templateFile); it != loaded.constEnd()) {
        static_cast<TFieldLists &>(dm) = it->lists;
        dm.IsMainCaliSystem = it->isMainCaliSystem;
        // The connections attach at their first statement, as the program's do.
        return;
    }
    dm.LoadBlankDbFields();
    dm.LoadFields();
    loaded.insert(templateFile, Lists{static_cast<const TFieldLists &>(dm), dm.IsMainCaliSystem});
}

QString QueryPlan(DbConnection &conn, const QString &sql)
{
    using namespace Firebird;
    IMaster *master = fb_get_master_interface();
    ThrowStatusWrapper st(master->getStatus());
    QString plan;
    ITransaction *tx = nullptr;
    IStatement *stmt = nullptr;
    try {
        IAttachment *att = conn.Attachment();
        tx = att->startTransaction(&st, 0, nullptr);
        stmt = att->prepare(&st, tx, 0, sql.toUtf8().constData(), 3, IStatement::PREPARE_PREFETCH_DETAILED_PLAN);
        plan = QString::fromUtf8(stmt->getPlan(&st, false)).trimmed();
        stmt->free(&st);
        stmt = nullptr;
        tx->rollback(&st);
        tx = nullptr;
    } catch (const FbException &) {
        if (stmt)
            stmt->release();
        if (tx)
            tx->release();
    }
    st.dispose();
    return plan;
}

} // namespace testsupport
