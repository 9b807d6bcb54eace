#include "websearch/changelog.h"

#include "core/db/dbconnection.h"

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

} // namespace

void Ensure(DbConnection &c, const QString &table, const QString &keyColumn)
{
    const QString log = QString::fromLatin1(Table);
    const QString stamps = QString::fromLatin1(Stamps);
    if (!Exists(c, QStringLiteral("RDB$RELATIONS"), QStringLiteral("RDB$RELATION_NAME"), log))
        c.Execute(QStringLiteral("CREATE TABLE ") + log +
                  QStringLiteral(" (TABLE_NAME VARCHAR(63) CHARACTER SET UTF8 NOT NULL, IDNO INTEGER)"));
    if (!Exists(c, QStringLiteral("RDB$RELATIONS"), QStringLiteral("RDB$RELATION_NAME"), stamps))
        c.Execute(QStringLiteral("CREATE TABLE ") + stamps +
                  QStringLiteral(" (TABLE_NAME VARCHAR(63) CHARACTER SET UTF8 NOT NULL PRIMARY KEY, "
                                 "STAMP VARCHAR(38) CHARACTER SET UTF8)"));
    const QString trigger = TriggerName(table);
    if (Exists(c, QStringLiteral("RDB$TRIGGERS"), QStringLiteral("RDB$TRIGGER_NAME"), trigger))
        return;
    // table and keyColumn are plain names (checked by the caller); the table's name is also the
    // log's text for it.
    const QString insert = QStringLiteral("INSERT INTO ") + log + QStringLiteral(" (TABLE_NAME, IDNO) VALUES ('") +
                           table + QStringLiteral("', ");
    c.Execute(QStringLiteral("CREATE TRIGGER ") + trigger + QStringLiteral(" FOR ") + table +
              QStringLiteral(" ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 32000 AS BEGIN "
                             "IF (NOT DELETING) THEN ") +
              insert + QStringLiteral("NEW.") + keyColumn +
              QStringLiteral("); IF (DELETING OR (UPDATING AND NEW.") + keyColumn + QStringLiteral(" IS DISTINCT FROM OLD.") +
              keyColumn + QStringLiteral(")) THEN ") + insert + QStringLiteral("OLD.") + keyColumn +
              QStringLiteral("); END"));
}

} // namespace changelog
