// The data module's knowledge of the schema: the standard and current column lists and the
// upgrades that an older database gets when it is opened.
#include <QStringList>
#include <algorithm>
#include <functional>

#include "core/datamodule/datamod.h"
#include "core/datamodule/barcodekeys.h"
#include "core/datamodule/searchlog.h"
#include "core/db/ddlnotice.h"
#include "core/db/dberror.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"

namespace {

// The order in which the lists are read.
const char *const kBlankOrder[] = {names::Borrowers, names::BorrowersNew, names::BorrowersOld, names::Fines,
                                   names::Inventory, names::InventoryLost, names::InventoryNew, names::Items,
                                   names::Loan, names::OldLoans, names::Reserve};
const char *const kCurrentOrder[] = {names::Borrowers, names::BorrowersNew, names::BorrowersOld, names::Fines,
                                     names::Inventory, names::InventoryNew, names::InventoryLost, names::Items,
                                     names::Loan, names::OldLoans, names::Reserve};

QStringList ColumnNames(ClientDataSet &ds)
{
    QStringList names;
    for (int i = 0; i < ds.FieldCount(); ++i)
        names << ds.Def(i).name;
    return names;
}

// Runs a statement whose failure is expected when the database has the object already.
bool TryExecute(DbConnection &conn, const QString &sql)
{
    try {
        conn.Execute(sql);
        return true;
    } catch (const DbError &) {
        return false;
    }
}

bool HasColumn(DbConnection &conn, const char *table, const QString &column)
{
    try {
        return conn
            .QueryValue(QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND "
                                       "RDB$FIELD_NAME = ?"),
                        {QLatin1String(table), column})
            .isValid();
    } catch (const DbError &) {
        return false;
    }
}

const char *const kFlagTables[] = {names::Borrowers, names::BorrowersNew, names::BorrowersOld};
const char *const kFlagColumns[] = {"SENDTXTMSG", "SENDEMAILS"};
const char *const kAddIsConverted = "ALTER TABLE OPTIONS ADD IS_CONVERTED VARCHAR( 1) CHARACTER SET UTF8  COLLATE UTF8";

// The columns that hold an item's title, by table and standard name, and the longest title they
// keep whole.
const struct {
    const char *table, *column;
} kTitleColumns[] = {{names::Inventory, "ITEM_NAME"},
                     {names::InventoryNew, "ITEM_NAME"},
                     {names::InventoryLost, "ITEM_NAME"},
                     {names::MainCal, "INVENTORY_NAME"}};
const int kTitleLength = 300;

// Widens a text column to kTitleLength characters in its own character set. An index on it must
// still fit the database's largest index key (a quarter of a page, less a little), or the widened
// column would leave its index unusable: such a database keeps its narrower column.
void WidenTitle(DbConnection &conn, const QString &table, const QString &column, int pageSize)
{
    const QList<QVariantList> rows =
        conn.QueryRows("SELECT f.RDB$CHARACTER_LENGTH, TRIM(cs.RDB$CHARACTER_SET_NAME), cs.RDB$BYTES_PER_CHARACTER, "
                       "(SELECT COUNT(*) FROM RDB$INDEX_SEGMENTS s JOIN RDB$INDICES i ON i.RDB$INDEX_NAME = "
                       "s.RDB$INDEX_NAME WHERE i.RDB$RELATION_NAME = r.RDB$RELATION_NAME AND s.RDB$FIELD_NAME = "
                       "r.RDB$FIELD_NAME) "
                       "FROM RDB$RELATION_FIELDS r JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
                       "LEFT JOIN RDB$CHARACTER_SETS cs ON cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID "
                       "WHERE r.RDB$RELATION_NAME = ? AND r.RDB$FIELD_NAME = ? AND f.RDB$FIELD_TYPE = 37",
                       {table, column});
    if (rows.isEmpty() || rows[0].value(0).toInt() >= kTitleLength)
        return;
    const QString charset = rows[0].value(1).toString();
    const int bytesPerChar = std::max(1, rows[0].value(2).toInt());
    const bool indexed = rows[0].value(3).toInt() > 0;
    if (!IsPlainIdentifier(charset) || (indexed && kTitleLength * bytesPerChar > pageSize / 4 - 9))
        return;
    TryExecute(conn, QStringLiteral("ALTER TABLE %1 ALTER %2 TYPE VARCHAR(%3) CHARACTER SET %4")
                         .arg(table, column)
                         .arg(kTitleLength)
                         .arg(charset));
}

// Indexes the windows' default orders and the look-ups walk, added to an older database when it is
// opened: name, table, standard column names joined by ",", descending, and whether the user may
// rename the table's columns (the log's and the kits' names are fixed and outside the name table;
// such an index is made only where the table has its columns, so a database without kits gets
// the kit indexes with its kit columns).
struct IndexSpec {
    const char *name;
    const char *table;
    const char *columns;
    bool descending;
    bool renamable = true;
};
const IndexSpec kOrderIndexes[] = {
    {"IDX_INVENTORY_NEW_TITLE", names::InventoryNew, "ITEM_NAME,ID", false},
    {"IDX_INVENTORY_LOST_TITLE", names::InventoryLost, "ITEM_NAME,ID", false},
    {"IDX_INVENTORY_TITLE", names::Inventory, "ITEM_NAME,IDNO", false},
    // The log viewer's newest-first pages: an ascending index cannot serve a descending order.
    {"IDX_LOG_NEWEST", names::Log, "DATE_ADDED,ID", true, false},
    // The loans window's newest-first lists.
    {"IDX_LOAN_NEWEST", names::Loan, "LOANDATE,ID", true},
    {"IDX_OLD_LOANS_NEWEST", names::OldLoans, "LOANDATE,ID", true},
    {"IDX_FINES_NEWEST", names::Fines, "FINEDATE,ID", true},
    {"IDX_RESERVE_NEWEST", names::Reserve, "RESERVEDON,ID", true},
    // A kit's members, loans and reservations; the kit columns of an upgraded database came without them.
    {"IDX_KITS_KIT_BARCODE", names::Kits, "KIT_BARCODE", false, false},
    {"IDX_ITEMS_KIT_ID", names::Items, "KIT_ID", false, false},
    {"IDX_ITEMS_KIT_ID_LOAN", names::Items, "KIT_ID_LOAN", false, false},
    {"IDX_LOAN_KIT_ID", names::Loan, "KIT_ID", false, false},
    {"IDX_RESERVE_KIT_ID", names::Reserve, "KIT_ID", false, false},
};

} // namespace

void TDM::LoadBlankDbFields()
{
    for (const char *table : kBlankOrder) {
        QStringList *list = StandardList(table);
        list->clear();
        // Only the columns are wanted: a template that holds rows (a library's own file named as
        // the template) would be read whole by every program's start.
        ExecQueryBlank(QStringLiteral("SELECT * FROM %1 ROWS 0").arg(table));
        *list = ColumnNames(BlankClientDataSet);
    }
    MainCaliFldLst.clear();
    try {
        ExecQueryBlank(QStringLiteral("SELECT * FROM %1 ROWS 0").arg(names::MainCal));
        MainCaliFldLst = ColumnNames(BlankClientDataSet);
    } catch (const DbError &) {
        // An older template has no service history table.
    }
    BlankClientDataSet.Close();
}

void TDM::LoadFields()
{
    for (const char *table : kCurrentOrder)
        CurrentList(table)->clear();
    MainCaliFieldList.clear();
    for (const char *table : kCurrentOrder) {
        ExecQuery3(QStringLiteral("SELECT * FROM %1 ROWS 1 TO 1").arg(table));
        *CurrentList(table) = ColumnNames(ClientDataSet3);
    }
    try {
        ExecQuery3(QStringLiteral("SELECT * FROM %1 ROWS 1 TO 1").arg(names::MainCal));
        MainCaliFieldList = ColumnNames(ClientDataSet3);
        IsMainCaliSystem = true;
    } catch (const DbError &) {
        // Not a maintenance and calibration system.
    }
    ClientDataSet3.Close();
    SetMainFields();
}

bool TDM::CreateBasketsDB()
{
    ExecQueryTmp2(QStringLiteral("SELECT * FROM %1 ROWS 1").arg(names::Items));
    const bool hasKitColumn = TmpClientDataSet2.FieldIndex("KIT_ID") >= 0;
    TmpClientDataSet2.Close();
    if (hasKitColumn)
        return false;

    const bool kitsExisted =
        TmpSQLConnection.QueryValue("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", {QString(names::Kits)})
            .isValid();

    // Kit keys start above 100. A KITS table that already holds kits keeps numbering after its
    // highest key, so that the next kit does not collide with an existing one.
    int firstValue = 100;
    if (kitsExisted) {
        try {
            const QVariant highest = TmpSQLConnection.QueryValue("SELECT MAX(KIT_ID) FROM KITS");
            if (highest.isValid() && !highest.isNull())
                firstValue = std::max(firstValue, highest.toInt());
        } catch (const DbError &) {
        }
    }

    QStringList statements;
    statements << "CREATE GENERATOR KITS_GEN";
    statements << QStringLiteral("SET GENERATOR KITS_GEN TO %1").arg(firstValue);
    if (!kitsExisted) {
        statements << "CREATE TABLE KITS (\n"
                      "KIT_ID                   INTEGER         NOT NULL,\n"
                      "KIT_NAME                 VARCHAR(   100) CHARACTER SET UTF8  COLLATE UTF8,\n"
                      "KIT_BARCODE              VARCHAR(    40) CHARACTER SET UTF8  COLLATE UTF8,\n"
                      "KIT_NOTES                BLOB SUB_TYPE 1 SEGMENT SIZE 80 CHARACTER SET UTF8,\n"
                      "KIT_USER1                VARCHAR(    40) CHARACTER SET UTF8  COLLATE UTF8,\n"
                      "KIT_USER2                VARCHAR(    40) CHARACTER SET UTF8  COLLATE UTF8,\n"
                      "KIT_USER3                VARCHAR(    40) CHARACTER SET UTF8  COLLATE UTF8,\n"
                      "LOANED                   VARCHAR(     1) CHARACTER SET UTF8  COLLATE UTF8,\n"
                      "CONSTRAINT PK_KITS PRIMARY KEY (KIT_ID))";
        statements << "CREATE TRIGGER KITS_ID FOR KITS ACTIVE BEFORE INSERT POSITION 0 AS\n"
                      "begin\n"
                      "  if ( (new.KIT_ID is null) or (new.KIT_ID <= 0) )\n"
                      "  then new.KIT_ID = gen_id(KITS_GEN, 1);\n"
                      "end";
    }
    statements << "ALTER TABLE ITEMS ADD KIT_ID INTEGER"
               << "ALTER TABLE ITEMS ADD KIT_ID_LOAN INTEGER"
               << "ALTER TABLE LOAN ADD KIT_ID INTEGER"
               << "ALTER TABLE OLD_LOANS ADD KIT_ID INTEGER"
               << "ALTER TABLE OPTIONS ADD USE_KITS VARCHAR( 1) CHARACTER SET UTF8  COLLATE UTF8"
               << "ALTER TABLE RESERVE ADD KIT_ID INTEGER";

    for (const QString &sql : statements) {
        for (DbConnection *conn : {&TmpSQLConnection, &BlankSQLConnection}) {
            if (sql.startsWith("SET GENERATOR")) {
                // The template's kits start at 100 whatever the open database holds.
                conn->Execute(conn == &BlankSQLConnection ? QStringLiteral("SET GENERATOR KITS_GEN TO 100") : sql);
            } else {
                TryExecute(*conn, sql);
            }
        }
    }
    return true;
}

void TDM::OnDatabaseThenTemplate(const std::function<void(DbConnection &, const ColumnNameOf &)> &step)
{
    step(TmpSQLConnection, [this](const QString &table, const QString &column) { return GetFldName(table, column); });
    // The template keeps the standard names; it follows only the main database.
    if (SelectedLibNdx < 1)
        step(BlankSQLConnection, [](const QString &, const QString &column) { return column; });
}

void TDM::UpgradeIndexes()
{
    OnDatabaseThenTemplate([](DbConnection &conn, const ColumnNameOf &nameOf) {
        for (const IndexSpec &index : kOrderIndexes) {
            try {
                if (conn.QueryValue(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?"),
                                    {QLatin1String(index.name)}).isValid())
                    continue;
            } catch (const DbError &) {
                return;
            }
            QStringList columns;
            for (const QString &column : QString::fromLatin1(index.columns).split(QLatin1Char(','))) {
                const QString name = index.renamable ? nameOf(QLatin1String(index.table), column) : column;
                // Names come from the database itself; anything but a plain name is not spliced.
                if (!IsPlainIdentifier(name) || (!index.renamable && !HasColumn(conn, index.table, name)))
                    break;
                columns << name;
            }
            if (columns.size() != QString::fromLatin1(index.columns).count(QLatin1Char(',')) + 1)
                continue;
            TryExecute(conn, QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                 .arg(index.descending ? QStringLiteral("DESCENDING ") : QString(),
                                      QLatin1String(index.name), QLatin1String(index.table), columns.join(", ")));
        }
    });
    OnDatabaseThenTemplate([this](DbConnection &conn, const ColumnNameOf &nameOf) {
        UpgradeBarcodeKeys(conn, nameOf, [this, &conn](const QString &table, const QStringList &twins) {
            AddToLog(QStringLiteral("Barcodes differing only in letter case"), table,
                     TwinGroupsNote(twins, conn.ColumnLength(QStringLiteral("LOG"), QStringLiteral("NOTES"))));
        });
    });
    OnDatabaseThenTemplate([](DbConnection &conn, const ColumnNameOf &) { searchlog::UpgradeSearchLog(conn); });
    OnDatabaseThenTemplate([](DbConnection &conn, const ColumnNameOf &) { UpgradeDdlNotice(conn); });
}

void TDM::UpgradeOptionsAndFlags()
{
    OnDatabaseThenTemplate([](DbConnection &conn, const ColumnNameOf &nameOf) {
        if (!TryExecute(conn, kAddIsConverted))
            return;
        for (const char *table : kFlagTables) {
            for (const char *column : kFlagColumns) {
                const QString name = nameOf(table, column);
                // Names come from the database itself; anything but a plain name is not spliced.
                if (!IsPlainIdentifier(name))
                    return;
                if (!TryExecute(conn, QStringLiteral("ALTER TABLE %1 ALTER %2 TYPE VARCHAR( 1) CHARACTER SET UTF8")
                                          .arg(table, name)))
                    return;
            }
        }
    });
}

void TDM::WidenTitleColumns()
{
    OnDatabaseThenTemplate([](DbConnection &conn, const ColumnNameOf &nameOf) {
        try {
            const int pageSize = conn.QueryValue("SELECT MON$PAGE_SIZE FROM MON$DATABASE").toInt();
            for (const auto &c : kTitleColumns) {
                const QString name = nameOf(c.table, c.column);
                // Names come from the database itself; anything but a plain name is not spliced.
                if (IsPlainIdentifier(name))
                    WidenTitle(conn, c.table, name, pageSize);
            }
        } catch (const DbError &) {
            // A database that cannot be asked keeps its columns; the next opening tries again.
        }
    });
}
