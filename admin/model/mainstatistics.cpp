/*
 * Splits the main window's figures into two steps: building SQL from the data module, and running
 * that SQL on a given connection. CounterQueries and StartMessageQueries take column names,
 * options and today's date from the module and return plain texts; ReadCounts and
 * ReadStartMessages need nothing but those texts and a connection, so they can run on another
 * thread. StoreCounts brings the counts back into the module and belongs on the thread that owns
 * it. An empty query text means that its part is skipped.
 */
#include "admin/model/mainstatistics.h"

#include "core/db/clientdataset.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"

namespace {

const QString kCountFrom = QStringLiteral("SELECT COUNT(*) FROM ");

// The first column of the first row, 0 when there is none.
qint64 FirstValue(DbConnection &conn, const QString &sql)
{
    // An invalid value stands for a result without rows and counts as 0; a database error is not
    // caught here and reaches the caller.
    const QVariant v = conn.QueryValue(sql);
    return v.isValid() ? v.toLongLong() : 0;
}

QString SqlDate(const QDate &date) { return QLatin1Char('\'') + DateToSQLStr(date) + QLatin1Char('\''); }

QString Column(QString name)
{
    // The quoting works in place on this copy, so the names kept in the data module remain as they
    // are.
    QuoteReservedName(name);
    return name;
}

// Copies of ITEMS whose date column (by its standard name) falls from today to six days on; ""
// when the column is missing.
QString DueWithinAWeek(TDM &dm, const char *standardName)
{
    const QString column = Column(dm.GetFldName(QLatin1String(names::Items), QLatin1String(standardName)));
    // The empty text is the signal to ReadStartMessages that there is nothing to ask, which avoids
    // a statement that names no column.
    if (column.isEmpty())
        return {};
    // The day is taken once, so both limits agree even when midnight passes in between. On 28
    // March the limits are 28 March and 4 April, the latter excluded, so 3 April is the last day
    // that counts.
    const QDate today = Clock::Today();
    return kCountFrom + QLatin1String(names::Items) + QStringLiteral(" WHERE ") + column + QStringLiteral("<") +
           SqlDate(today.addDays(7)) + QStringLiteral(" AND ") + column + QStringLiteral(">=") + SqlDate(today);
}

QString DueLine(qint64 n, const QString &what)
{
    if (n > 1)
        return QStringLiteral("\r\nThere are ") + QString::number(n) + QStringLiteral(" Items scheduled for ") + what +
               QStringLiteral(" in less than 7 days.");
    if (n == 1)
        return QStringLiteral("\r\nThere is 1 Item scheduled for ") + what + QStringLiteral(" in less than 7 days.");
    // A count of 0 yields no text, so the caller can append the result without checking it.
    return {};
}

} // namespace

TCounterQueries CounterQueries(TDM &dm)
{
    TCounterQueries q;
    q.Items = kCountFrom + QLatin1String(names::Inventory);
    q.Copies = kCountFrom + QLatin1String(names::Items);
    q.Patrons = kCountFrom + QLatin1String(names::Borrowers);
    q.LoanedOut = kCountFrom + QLatin1String(names::Loan) + QStringLiteral(" WHERE ") + Column(dm.LoanReturnDateField) +
                  QStringLiteral(" IS NULL");
    // Building on the text for loans out keeps the two counts consistent: a returned loan can't be
    // overdue. The date is fixed now, so queries kept past midnight would still compare with the
    // old day.
    q.Overdue = q.LoanedOut + QStringLiteral(" AND ") + Column(dm.LoanDueDateField) + QStringLiteral("<") +
                SqlDate(Clock::Today());
    return q;
}

TCounts ReadCounts(DbConnection &conn, const TCounterQueries &queries)
{
    // The first failing query throws and the counts already read are lost with it, so a caller
    // gets all five figures or none.
    TCounts c;
    c.Items = FirstValue(conn, queries.Items);
    c.Copies = FirstValue(conn, queries.Copies);
    c.Patrons = FirstValue(conn, queries.Patrons);
    c.LoanedOut = FirstValue(conn, queries.LoanedOut);
    c.Overdue = FirstValue(conn, queries.Overdue);
    return c;
}

void StoreCounts(TDM &dm, const TCounts &counts)
{
    // The counts travel as 64-bit numbers and are narrowed to int for the module's fields.
    dm.TotalItemsCnt = int(counts.Items);
    dm.TotalCopiesCnt = int(counts.Copies);
    dm.TotalPatronsCnt = int(counts.Patrons);
    dm.LoanedOutCnt = int(counts.LoanedOut);
    dm.OverdueCnt = int(counts.Overdue);
}

TStartMessageQueries StartMessageQueries(TDM &dm)
{
    TStartMessageQueries q;
    q.AutoBackup = dm.AutoBackup;
    q.LastBackup = QStringLiteral("SELECT * FROM ") + QLatin1String(names::Log) +
                   QStringLiteral(" WHERE OPERATION='Backup' ORDER BY DATE_ADDED DESC ROWS 1");
    q.NewItems = kCountFrom + QLatin1String(names::InventoryNew);
    q.NewBorrowers = kCountFrom + QLatin1String(names::BorrowersNew);
    // With the option off, the query stays empty and the message has no line for it, just as when
    // the column is missing.
    if (dm.UseMaintenance)
        q.MaintenanceDue = DueWithinAWeek(dm, "MAINT_NEXT");
    if (dm.UseCalibration)
        q.CalibrationDue = DueWithinAWeek(dm, "CAL_NEXT");
    return q;
}

QString ReadStartMessages(DbConnection &conn, const TStartMessageQueries &queries)
{
    QString msg = queries.AutoBackup ? QStringLiteral("Auto Backup will be done on Exit.\r\n")
                                     : QStringLiteral("Auto Backup will not be done on Exit - see Options/Maintenance.\r\n");
    {
        // The block ends the dataset's life before the counts below use the same connection.
        ClientDataSet log;
        log.SetConnection(&conn);
        log.Open(queries.LastBackup);
        if (log.IsEmpty())
            msg += QStringLiteral("No Backup has been done yet\r\n");
        else
            msg += QStringLiteral("Last Backup Date : ") + log.FieldByName(QStringLiteral("DATE_ADDED")).AsString() +
                   QStringLiteral("\r\n");
    }

    const qint64 items = FirstValue(conn, queries.NewItems);
    const qint64 borrowers = FirstValue(conn, queries.NewBorrowers);
    const QString moveThem = QStringLiteral("you may want to move them to main ");
    // The wording depends on which counts are above 0: 0 items and 3 borrowers take the first
    // branch, 2 and 3 the second, 2 and 0 the last. With 0 and 0 nothing is added.
    if (items == 0 && borrowers > 0) {
        msg += QStringLiteral("There are ") + QString::number(borrowers) + QStringLiteral(" NEW Borrowers - ") + moveThem +
               QStringLiteral(" BORROWERS table.");
    } else if (items > 0 && borrowers > 0) {
        msg += QStringLiteral("There are ") + QString::number(items) + QStringLiteral(" NEW Items and there are ") +
               QString::number(borrowers) + QStringLiteral(" NEW Borrowers - \r\n") + moveThem +
               QLatin1String(names::Inventory) + QStringLiteral(" and BORROWERS tables.");
    } else if (items > 0) {
        msg += QStringLiteral("There are ") + QString::number(items) + QStringLiteral(" NEW Items ") + moveThem +
               QLatin1String(names::Inventory) + QStringLiteral(" table.");
    }

    // The emptiness test must come first, since FirstValue would send even an empty text to the
    // database.
    if (!queries.MaintenanceDue.isEmpty())
        msg += DueLine(FirstValue(conn, queries.MaintenanceDue), QStringLiteral("Maintenance"));
    if (!queries.CalibrationDue.isEmpty())
        msg += DueLine(FirstValue(conn, queries.CalibrationDue), QStringLiteral("Calibration"));
    return msg;
}

// Both steps run one after the other on the calling thread, which therefore waits for the
// database.
QString StartMessagesText(TDM &dm) { return ReadStartMessages(dm.SQLConnection1, StartMessageQueries(dm)); }

std::unique_ptr<ClientDataSet> ReadStatistic(DbConnection &conn, const QString &sql)
{
    auto ds = std::make_unique<ClientDataSet>(QStringLiteral("StatisticDataSet"));
    ds->SetConnection(&conn);
    ds->Open(sql);
    // The connection may belong to a worker and end before the dataset does. Detaching comes after
    // Open, when the rows are already in memory.
    ds->SetConnection(nullptr);
    // The columns are known only once the query is open. The last one is taken as the figure to
    // sort by, so a statistic's SQL has to select its value last.
    const QString last = ds->Fields(ds->FieldCount() - 1).FieldName();
    // Naming the column a second time, as a descending field, is what puts the largest value on
    // top.
    ds->AddIndex(QStringLiteral("IDX0"), last, last);
    ds->SetIndexName(QStringLiteral("IDX0"));
    // Moves to the first row in the new order, so a reader starts at the largest value.
    ds->First();
    return ds;
}
