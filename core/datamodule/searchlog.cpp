#include "core/datamodule/searchlog.h"

#include <QFileInfo>
#include <QVariant>

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/values/clock.h"

namespace searchlog {

namespace {

bool Exists(DbConnection &c, const char *systemTable, const char *nameColumn, const QString &name)
{
    return c.QueryValue(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(QLatin1String(systemTable), QLatin1String(nameColumn)),
                        {name})
        .isValid();
}

bool TableExists(DbConnection &c, const QString &name) { return Exists(c, "RDB$RELATIONS", "RDB$RELATION_NAME", name); }

void TryExecute(DbConnection &c, const QString &sql)
{
    try {
        c.Execute(sql);
    } catch (const DbError &) {
    }
}

// The statements that log the key K. A key that follows the last one this transaction logged
// widens that entry (a move's new records take consecutive keys), so that a batch of them costs
// one entry and not a page of them; the entry is looked for by its first key, and a savepoint
// undone under it (the entry gone, or narrowed again) leaves the update finding nothing, and a new
// entry is written.
QString Entry()
{
    const QString table = QLatin1String(Table), key = QLatin1String(LoggedKey), last = QLatin1String(LastKey);
    return QStringLiteral("FIRST_K = RDB$GET_CONTEXT('USER_TRANSACTION', 'SEARCH_LOG_FIRST'); "
                          "LAST_K = RDB$GET_CONTEXT('USER_TRANSACTION', 'SEARCH_LOG_LAST'); WIDENED = FALSE; "
                          "IF (K = LAST_K + 1) THEN BEGIN UPDATE %1 SET %3 = :K WHERE TX = CURRENT_TRANSACTION AND %2 = "
                          ":FIRST_K AND COALESCE(%3, %2) = :LAST_K; WIDENED = ROW_COUNT > 0; END "
                          "ELSE IF (K = LAST_K) THEN WIDENED = EXISTS (SELECT 1 FROM %1 WHERE TX = CURRENT_TRANSACTION "
                          "AND %2 = :FIRST_K AND COALESCE(%3, %2) >= :K); "
                          "IF (NOT WIDENED) THEN BEGIN INSERT INTO %1 (TX, %2) VALUES (CURRENT_TRANSACTION, :K); "
                          "RDB$SET_CONTEXT('USER_TRANSACTION', 'SEARCH_LOG_FIRST', :K); END "
                          "RDB$SET_CONTEXT('USER_TRANSACTION', 'SEARCH_LOG_LAST', :K);")
        .arg(table, key, last);
}

QString TriggerBody()
{
    return QStringLiteral("AS DECLARE K INTEGER; DECLARE FIRST_K INTEGER; DECLARE LAST_K INTEGER; DECLARE WIDENED "
                          "BOOLEAN; BEGIN IF (NOT DELETING) THEN BEGIN K = NEW.%1; %2 END IF (DELETING OR (UPDATING AND "
                          "NEW.%1 IS DISTINCT FROM OLD.%1)) THEN BEGIN K = OLD.%1; %2 END END")
        .arg(QLatin1String(LoggedKey), Entry());
}

// The copies' trigger: the record key of a copy added or removed, both record keys of a copy that
// moves (and its record's key when the copy's own key changes). A record and its copies written
// one after the other share the record's entry (the key logged last is not logged again while
// its entry stands).
QString CopiesTriggerBody()
{
    return QStringLiteral("AS DECLARE K INTEGER; DECLARE FIRST_K INTEGER; DECLARE LAST_K INTEGER; DECLARE WIDENED "
                          "BOOLEAN; BEGIN IF (INSERTING OR (UPDATING AND (NEW.%1 IS DISTINCT FROM OLD.%1 OR NEW.%3 IS "
                          "DISTINCT FROM OLD.%3))) THEN BEGIN K = NEW.%1; %2 END IF (DELETING OR (UPDATING AND (NEW.%1 "
                          "IS DISTINCT FROM OLD.%1 OR NEW.%3 IS DISTINCT FROM OLD.%3))) THEN BEGIN K = OLD.%1; %2 END "
                          "END")
        .arg(QLatin1String(LoggedKey), Entry(), QLatin1String(CopyKey));
}

// Makes the copies' trigger where it is missing or of an earlier text.
void UpgradeCopiesTrigger(DbConnection &c)
{
    try {
        const QString trigger = QLatin1String(CopiesTrigger);
        const QString body = CopiesTriggerBody();
        if (c.QueryValue(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ? AND RDB$RELATION_NAME = ? "
                                        "AND POSITION(? IN RDB$TRIGGER_SOURCE) > 0"),
                         {trigger, QLatin1String(CopiesTable), body})
                .isValid())
            return;
        c.Execute(QStringLiteral("CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 32000 %3")
                      .arg(trigger, QLatin1String(CopiesTable), body));
        TryExecute(c, QStringLiteral("GRANT INSERT, UPDATE ON %1 TO TRIGGER %2").arg(QLatin1String(Table), trigger));
    } catch (const DbError &) {
        // made at a later opening
    }
}

bool ColumnExists(DbConnection &c, const QString &table, const QString &column)
{
    return c.QueryValue(QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?"),
                        {table, column})
        .isValid();
}

// The logs of earlier web search servers, which the servers made themselves.
const char *const kEarlierLogs[] = {"SEARCH_CHANGED", "SEARCH_CHANGES"};
const char *const kEarlierStamps = "SEARCH_STAMPS";
// The earlier servers named the trigger of a table they logged this prefix and the table's name
// cut to 20 characters.
const char *const kEarlierTriggerPrefix = "SEARCH_LOG_";

} // namespace

void UpgradeSearchLog(DbConnection &c)
{
    try {
        const QString table = QLatin1String(Table), marks = QLatin1String(Marks), trigger = QLatin1String(Trigger);
        if (!TableExists(c, table))
            c.Execute(QStringLiteral("CREATE TABLE %1 (TX BIGINT NOT NULL, %2 INTEGER, %3 INTEGER)")
                          .arg(table, QLatin1String(LoggedKey), QLatin1String(LastKey)));
        // The log of the first servers that only read had single keys and an index of the
        // transaction alone.
        if (!ColumnExists(c, table, QLatin1String(LastKey)))
            c.Execute(QStringLiteral("ALTER TABLE %1 ADD %2 INTEGER").arg(table, QLatin1String(LastKey)));
        if (Exists(c, "RDB$INDICES", "RDB$INDEX_NAME", QLatin1String(EarlierIndex)))
            c.Execute(QStringLiteral("DROP INDEX %1").arg(QLatin1String(EarlierIndex)));
        if (!Exists(c, "RDB$INDICES", "RDB$INDEX_NAME", QLatin1String(Index)))
            c.Execute(QStringLiteral("CREATE INDEX %1 ON %2 (TX, %3)").arg(QLatin1String(Index), table, QLatin1String(LoggedKey)));
        if (!TableExists(c, marks)) {
            c.Execute(QStringLiteral("CREATE TABLE %1 (TX BIGINT NOT NULL, MARKED_AT TIMESTAMP NOT NULL)").arg(marks));
            // The first boundary: nothing was logged before it.
            c.Execute(QStringLiteral("INSERT INTO %1 (TX, MARKED_AT) VALUES (CURRENT_TRANSACTION, ?)").arg(marks), {Clock::Now()});
        }
        // The trigger of an earlier server had this name and wrote another table: it is made again.
        const bool current =
            c.QueryValue(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ? AND RDB$RELATION_NAME = ? "
                                        "AND POSITION(? IN RDB$TRIGGER_SOURCE) > 0"),
                         {trigger, QLatin1String(LoggedTable), Entry()})
                .isValid();
        if (!current) {
            c.Execute(QStringLiteral("CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION "
                                     "32000 %3")
                          .arg(trigger, QLatin1String(LoggedTable), TriggerBody()));
            // A program writing the inventory as a user without rights on the log still logs.
            TryExecute(c, QStringLiteral("GRANT INSERT ON %1 TO TRIGGER %2").arg(table, trigger));
        }
    } catch (const DbError &) {
        return; // made at a later opening
    }
    UpgradeCopiesTrigger(c);

    // The earlier logs go once no trigger of the servers writes them (an earlier server's trigger
    // on another table is dropped with them); while a program still runs a request that uses one, the engine
    // refuses and the next opening tries again.
    for (const char *log : kEarlierLogs) {
        try {
            if (!TableExists(c, QLatin1String(log)))
                continue;
            // Only the servers' own triggers, named by the rule they named them by: a trigger of
            // anyone else that reads or writes a table of that name stays, and so does the table.
            const QList<QVariantList> writers = c.QueryRows(
                QStringLiteral("SELECT DISTINCT TRIM(T.RDB$TRIGGER_NAME) FROM RDB$DEPENDENCIES D JOIN RDB$TRIGGERS T ON "
                               "T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME WHERE D.RDB$DEPENDED_ON_NAME = ? AND "
                               "D.RDB$DEPENDENT_TYPE = 2 AND TRIM(T.RDB$TRIGGER_NAME) = ? || LEFT(TRIM(T.RDB$RELATION_NAME), 20)"),
                {QLatin1String(log), QLatin1String(kEarlierTriggerPrefix)});
            for (const QVariantList &w : writers)
                c.Execute(QStringLiteral("DROP TRIGGER \"%1\"").arg(w.value(0).toString().replace('"', QStringLiteral("\"\""))));
            c.Execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(log)));
        } catch (const DbError &) {
        }
    }
    try {
        if (TableExists(c, QLatin1String(kEarlierStamps)))
            c.Execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(kEarlierStamps)));
    } catch (const DbError &) {
    }
}

void TrimSearchLog(DbConnection &c, const QDateTime &now)
{
    const QString table = QLatin1String(Table), marks = QLatin1String(Marks);
    try {
        if (!TableExists(c, marks) || !TableExists(c, table))
            return;
        // A restore makes the database anew, and its transactions are numbered from the start
        // again: marks (and entries) of the backup's numbering lie above it. The marks start over;
        // a server reading the log treats the entries its memory's snapshot saw as seen, whatever
        // their number, and those of the older numbering go a day after the new marks pass them.
        if (c.QueryValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM %1 WHERE TX > "
                                        "CURRENT_TRANSACTION)")
                             .arg(marks))
                .isValid()) {
            TransactionScope tx(c);
            c.Execute(QStringLiteral("DELETE FROM %1").arg(marks));
            c.Execute(QStringLiteral("INSERT INTO %1 (TX, MARKED_AT) VALUES (CURRENT_TRANSACTION, ?)").arg(marks), {now});
            tx.Commit();
            return;
        }
        const QVariant boundary = c.QueryValue(QStringLiteral("SELECT MIN(TX) FROM %1").arg(marks));
        if (boundary.isValid() && !boundary.isNull())
            c.Execute(QStringLiteral("DELETE FROM %1 WHERE TX < ?").arg(table), {boundary});
        if (!c.QueryValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM %1 WHERE MARKED_AT > ?)").arg(marks),
                          {now.addSecs(-3600)})
                 .isValid())
            c.Execute(QStringLiteral("INSERT INTO %1 (TX, MARKED_AT) VALUES (CURRENT_TRANSACTION, ?)").arg(marks), {now});
        const QVariant dayOld =
            c.QueryValue(QStringLiteral("SELECT MAX(TX) FROM %1 WHERE MARKED_AT <= ?").arg(marks), {now.addDays(-1)});
        if (dayOld.isValid() && !dayOld.isNull())
            c.Execute(QStringLiteral("DELETE FROM %1 WHERE TX < ?").arg(marks), {dayOld});
    } catch (const DbError &) {
    }
}

void TrimSearchLogUnlessLocked(DbConnection &c, const QString &lockFile)
{
    if (!QFileInfo::exists(lockFile))
        TrimSearchLog(c, Clock::Now());
}

} // namespace searchlog
