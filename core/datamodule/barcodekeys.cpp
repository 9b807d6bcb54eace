#include "core/datamodule/barcodekeys.h"

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"

const TBarcodeKeyTable kBarcodeKeyTables[2] = {
    {names::Items, names::Id, names::ItemBarcode, "copy", "IDX_ITEMS_BARCODE_KEY", "IDX_ITEMS_BARCODE_UPPER", "ITEMS_BARCODE_KEY"},
    {names::Borrowers, "BOR_IDNO", names::BorBarcode, "borrower", "IDX_BORROWERS_BARCODE_KEY", "IDX_BORROWERS_BARCODE_UPPER",
     "BORROWERS_BARCODE_KEY"},
};

namespace {

const char *const kException = "BARCODE_TAKEN";
const qsizetype kInListMost = 1000;

bool Exists(DbConnection &conn, const QString &sql, const QString &name)
{
    return conn.QueryValue(sql, {name}).isValid();
}

} // namespace

QString BarcodeKey(const QString &column) { return QStringLiteral("NULLIF(UPPER(%1), '')").arg(column); }

QString BarcodeKeyOfColumn(const QString &barcodeColumn) { return BarcodeKey(QuoteIdentifier(barcodeColumn)); }

QString BarcodeKeyOf(const QString &value) { return QStringLiteral("UPPER(CAST(%1 AS VARCHAR(255)))").arg(value); }

QString BarcodeExceptionDdl()
{
    return QStringLiteral("CREATE EXCEPTION %1 'This barcode is held by another row.'").arg(kException);
}

QStringList BarcodeKeyDdl(const TBarcodeKeyTable &t, const QString &barcodeColumn, const QStringList &excluded)
{
    const QString bc = QuoteIdentifier(barcodeColumn);
    const QString key = QLatin1String(t.key);
    const QString table = QLatin1String(t.table);
    QStringList ddl;
    // Only a barcode that changes beyond its letter case is looked at: a twin stored before the
    // rule can still be edited in its other columns.
    ddl << QStringLiteral("CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE BEFORE INSERT OR UPDATE POSITION 10 AS\n"
                          "DECLARE VARIABLE holder INTEGER;\n"
                          "DECLARE VARIABLE held VARCHAR(255) CHARACTER SET UTF8;\n"
                          "BEGIN\n"
                          "  IF (NEW.%3 <> '' AND (INSERTING OR UPPER(NEW.%3) IS DISTINCT FROM UPPER(OLD.%3))) THEN\n"
                          "  BEGIN\n"
                          "    SELECT FIRST 1 %4, %3 FROM %2 WHERE %5 = UPPER(NEW.%3) AND %4 IS DISTINCT FROM NEW.%4\n"
                          "      INTO :holder, :held;\n"
                          "    IF (holder IS NOT NULL) THEN\n"
                          "      EXCEPTION %6 'The barcode \"' || NEW.%3 || '\" cannot be used: %7 ' || holder ||\n"
                          "        ' holds \"' || held || '\" (barcodes do not differ by letter case).';\n"
                          "  END\n"
                          "END")
               .arg(QLatin1String(t.trigger), table, bc, key, BarcodeKeyOfColumn(barcodeColumn), QLatin1String(kException),
                    QLatin1String(t.noun));
    if (excluded.isEmpty()) {
        ddl << QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 COMPUTED BY (%3)")
                   .arg(QLatin1String(t.index), table, BarcodeKeyOfColumn(barcodeColumn));
    } else {
        ddl << QStringLiteral("CREATE INDEX %1 ON %2 COMPUTED BY (%3)")
                   .arg(QLatin1String(t.lookup), table, BarcodeKeyOfColumn(barcodeColumn));
        // The engine takes at most 1,500 values in one IN list: a longer list is several, joined by OR.
        QStringList lists;
        for (qsizetype i = 0; i < excluded.size(); i += kInListMost)
            lists << QStringLiteral("%1 IN (%2)").arg(key, excluded.mid(i, kInListMost).join(QLatin1Char(',')));
        ddl << QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 COMPUTED BY (CASE WHEN %3 THEN NULL ELSE %4 END)")
                   .arg(QLatin1String(t.index), table, lists.join(QStringLiteral(" OR ")),
                        BarcodeKeyOfColumn(barcodeColumn));
    }
    return ddl;
}

QString BarcodeRefusal(const QString &engineText)
{
    for (QString line : engineText.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('-')))
            line.remove(0, 1);
        if (line.startsWith(QLatin1String("The barcode \"")) && line.contains(QLatin1String("cannot be used:")))
            return line;
    }
    // The loser of two writes at once meets the index, which cannot name the row.
    for (const TBarcodeKeyTable &t : kBarcodeKeyTables)
        if (engineText.contains(QLatin1String(t.index)))
            return QStringLiteral("The barcode cannot be used: another %1 was given it at the same moment "
                                  "(barcodes do not differ by letter case).")
                .arg(QLatin1String(t.noun));
    return {};
}

QString BarcodeRefusalOf(DbConnection &conn, const QString &table, const QString &barcodeColumn, const QString &barcode,
                         const QString &ownKey)
{
    const TBarcodeKeyTable *t = nullptr;
    for (const TBarcodeKeyTable &k : kBarcodeKeyTables)
        if (table.compare(QLatin1String(k.table), Qt::CaseInsensitive) == 0)
            t = &k;
    // Names come from the program's list and the database; anything but a plain name is not spliced.
    if (!t || barcode.isEmpty() || !IsPlainIdentifier(barcodeColumn))
        return {};
    try {
        // The scope ends without Commit: nothing of the write is ever kept. A new row is one with a
        // key no row has (keys count up from 1), so that the trigger meets it as it would the row.
        TransactionScope probe(conn);
        if (ownKey.isEmpty())
            conn.Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (-1, ?)")
                             .arg(QLatin1String(t->table), QLatin1String(t->key), QuoteIdentifier(barcodeColumn)),
                         {barcode});
        else
            conn.Execute(QStringLiteral("UPDATE %1 SET %3 = ? WHERE %2 = ?")
                             .arg(QLatin1String(t->table), QLatin1String(t->key), QuoteIdentifier(barcodeColumn)),
                         {barcode, ownKey});
    } catch (const DbError &e) {
        return BarcodeRefusal(e.Message());
    }
    return {};
}

QString TwinGroupsNote(const QStringList &groups, int room)
{
    const QString sep = QStringLiteral("; ");
    const QString all = groups.join(sep);
    if (room <= 0 || all.size() <= room)
        return all;
    QString note;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString next = note.isEmpty() ? groups.at(i) : note + sep + groups.at(i);
        const qsizetype rest = groups.size() - i - 1;
        // What stays out is counted, and the count itself must fit too.
        const QString tail = rest > 0 ? sep + QStringLiteral("and %1 more").arg(rest) : QString();
        if (next.size() + tail.size() > room) {
            const QString more = QStringLiteral("and %1 more").arg(groups.size() - i);
            return note.isEmpty() ? more : note + sep + more;
        }
        note = next;
    }
    return note;
}

void UpgradeBarcodeKeys(DbConnection &conn, const std::function<QString(const QString &table, const QString &column)> &barcodeColumnOf,
                        const std::function<void(const QString &table, const QStringList &twins)> &told)
{
    try {
        if (!Exists(conn, QStringLiteral("SELECT 1 FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = ?"),
                    QLatin1String(kException)))
            conn.Execute(BarcodeExceptionDdl());
    } catch (const DbError &) {
        return; // a database that cannot be changed now is given the rule at a later opening
    }
    for (const TBarcodeKeyTable &t : kBarcodeKeyTables) {
        const QString table = QLatin1String(t.table);
        const QString bc = barcodeColumnOf(table, QLatin1String(t.column));
        // Names come from the database itself; anything but a plain name is not spliced.
        if (!IsPlainIdentifier(bc))
            continue;
        try {
            const QString indexed = QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?");
            if (Exists(conn, indexed, QLatin1String(t.index)) || Exists(conn, indexed, QLatin1String(t.lookup)))
                continue;
            const QString key = QLatin1String(t.key);
            // The groups are found once and joined to their rows: as an IN subquery the engine would
            // count the whole table again for every row.
            const QList<QVariantList> rows = conn.QueryRows(
                QStringLiteral("SELECT T.K, R.%2, R.%1 FROM %3 R JOIN (SELECT UPPER(%1) AS K FROM %3 WHERE %1 <> '' "
                               "GROUP BY 1 HAVING COUNT(*) > 1) T ON UPPER(R.%1) = T.K ORDER BY 1, 2")
                    .arg(QuoteIdentifier(bc), key, table));
            QStringList excluded, groups;
            QString group, line;
            for (const QVariantList &r : rows) {
                const QString pair = r.value(1).toString() + QLatin1Char(':') + r.value(2).toString();
                if (r.value(0).toString() != group) {
                    if (!line.isEmpty())
                        groups << line;
                    group = r.value(0).toString();
                    line = pair;
                    continue;
                }
                excluded << r.value(1).toString();
                line += QStringLiteral(", ") + pair;
            }
            if (!line.isEmpty())
                groups << line;
            const QStringList ddl = BarcodeKeyDdl(t, bc, excluded);
            for (qsizetype i = 0; i + 1 < ddl.size(); ++i)
                conn.Execute(ddl.at(i));
            if (!groups.isEmpty())
                told(table, groups);
            // The look-up index of a database with twins marks the work as done: one whose list of
            // twins the engine cannot take keeps the trigger's check without the unique index.
            conn.Execute(ddl.last());
        } catch (const DbError &) {
            // Passed over; the next opening tries again.
        }
    }
}
