#include "websearch/changelog.h"

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"

namespace changelog {

namespace {

QString TriggerName(const QString &table) { return QStringLiteral("SEARCH_LOG_") + table.left(20); }

bool Exists(DbConnection &c, const QString &systemTable, const QString &nameColumn, const QString &name)
{
    return c.QueryValue(QStringLiteral("SELECT 1 FROM ") + systemTable + QStringLiteral(" WHERE ") + nameColumn +
                            QStringLiteral(" = ?"),
                        {name})
        .isValid();
}

// The table's number in the log, given the first time its trigger is made.
int TableId(DbConnection &c, const QString &table)
{
    const QString stamps = QString::fromLatin1(Stamps);
    const QVariant id = c.QueryValue(QStringLiteral("SELECT TABLE_ID FROM ") + stamps + QStringLiteral(" WHERE TABLE_NAME = ?"), {table});
    if (id.isValid() && !id.isNull())
        return id.toInt();
    // No stamp: a memory filled before cannot pass for current. TABLE_ID is unique: a second
    // server numbering another table at the same moment fails here and tries again later.
    const int next = c.QueryValue(QStringLiteral("SELECT COALESCE(MAX(TABLE_ID), 0) + 1 FROM ") + stamps).toInt();
    c.Execute(QStringLiteral("UPDATE OR INSERT INTO ") + stamps +
                  QStringLiteral(" (TABLE_NAME, STAMP, TABLE_ID) VALUES (?, NULL, ?) MATCHING (TABLE_NAME)"),
              {table, next});
    return next;
}

} // namespace

void Ensure(DbConnection &c, const QString &table, const QString &keyColumn)
{
    const QString log = QString::fromLatin1(Table);
    const QString stamps = QString::fromLatin1(Stamps);
    const QString relations = QStringLiteral("RDB$RELATIONS"), relationName = QStringLiteral("RDB$RELATION_NAME");
    if (!Exists(c, relations, relationName, log))
        c.Execute(QStringLiteral("CREATE TABLE ") + log + QStringLiteral(" (TABLE_ID SMALLINT NOT NULL, IDNO INTEGER)"));
    if (!Exists(c, relations, relationName, stamps))
        c.Execute(QStringLiteral("CREATE TABLE ") + stamps +
                  QStringLiteral(" (TABLE_NAME VARCHAR(63) CHARACTER SET UTF8 NOT NULL PRIMARY KEY, "
                                 "STAMP VARCHAR(38) CHARACTER SET UTF8, TABLE_ID SMALLINT UNIQUE)"));
    else if (!c.TableColumns(stamps).contains(QStringLiteral("TABLE_ID")))
        c.Execute(QStringLiteral("ALTER TABLE ") + stamps + QStringLiteral(" ADD TABLE_ID SMALLINT UNIQUE"));
    const int id = TableId(c, table);

    // table and keyColumn are plain names (checked by the caller). A trigger that writes anything
    // else (the named log, another number) is made again.
    const QString insert = QStringLiteral("INSERT INTO ") + log + QStringLiteral(" (TABLE_ID, IDNO) VALUES (") +
                           QString::number(id) + QStringLiteral(", ");
    const QString trigger = TriggerName(table);
    const bool current = c.QueryValue(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ? AND "
                                                     "RDB$RELATION_NAME = ? AND POSITION(? IN RDB$TRIGGER_SOURCE) > 0"),
                                      {trigger, table, insert})
                             .isValid();
    if (!current)
        c.Execute(QStringLiteral("CREATE OR ALTER TRIGGER ") + trigger + QStringLiteral(" FOR ") + table +
                  QStringLiteral(" ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 32000 AS BEGIN "
                                 "IF (NOT DELETING) THEN ") +
                  insert + QStringLiteral("NEW.") + keyColumn +
                  QStringLiteral("); IF (DELETING OR (UPDATING AND NEW.") + keyColumn +
                  QStringLiteral(" IS DISTINCT FROM OLD.") + keyColumn + QStringLiteral(")) THEN ") + insert +
                  QStringLiteral("OLD.") + keyColumn + QStringLiteral("); END"));

    // The named log goes once no trigger writes it any more; while another program still runs a
    // request that uses it the engine refuses, and the next filling tries again.
    const QString named = QString::fromLatin1(NamedTable);
    if (Exists(c, relations, relationName, named) &&
        !c.QueryValue(QStringLiteral("SELECT 1 FROM RDB$DEPENDENCIES WHERE RDB$DEPENDED_ON_NAME = ? AND "
                                     "RDB$DEPENDENT_TYPE = 2"),
                      {named})
             .isValid()) {
        try {
            c.Execute(QStringLiteral("DROP TABLE ") + named);
        } catch (const DbError &) {
        }
    }
}

} // namespace changelog
