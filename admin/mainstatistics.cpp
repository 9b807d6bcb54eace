/*
 * Counts the library's stock and loans and composes the start messages, running each query at once
 * through the data module. RefreshCounters leaves its results in the module's counter fields,
 * while StartMessagesText returns one string built up line by line. Both rely on ClientDataSet1 as
 * the shared place for results, so queries can't overlap and whatever that dataset held before a
 * call is lost.
 */
#include "admin/mainstatistics.h"

#include "core/clock.h"
#include "core/datamod.h"
#include "core/names.h"
#include "core/sqlutil.h"

namespace {

const QString kCountFrom = QStringLiteral("SELECT COUNT(*) FROM ");

// The first column of the first row of a query through the data module's first dataset.
int FirstValue(TDM &dm, const QString &sql)
{
    // The query's result lands in ClientDataSet1 and replaces the previous one, so a caller must
    // have taken what it needs from there before asking for another value.
    dm.ExecQuery(sql);
    ClientDataSet &ds = dm.ClientDataSet1;
    return ds.IsEmpty() ? 0 : int(ds.Fields(0).AsLargeInt());
}

QString SqlDate(const QDate &date) { return QLatin1Char('\'') + DateToSQLStr(date) + QLatin1Char('\''); }

QString Column(QString name)
{
    // QuoteReservedName changes its argument in place. Taking the name by value keeps the data
    // module's own field names unquoted.
    QuoteReservedName(name);
    return name;
}

// Copies of ITEMS whose date column (by its standard name) falls from today to six days on.
int DueWithinAWeek(TDM &dm, const char *standardName)
{
    const QString column = Column(dm.GetFldName(QLatin1String(names::Items), QLatin1String(standardName)));
    if (column.isEmpty())
        return 0;
    const QDate today = Clock::Today();
    // The range is half open: on 10 March it asks for dates before 17 March and not before 10
    // March, so the 10th to the 16th count. Rows without a date match neither comparison.
    const int n = FirstValue(dm, kCountFrom + QLatin1String(names::Items) + QStringLiteral(" WHERE ") + column +
                                     QStringLiteral("<") + SqlDate(today.addDays(7)) + QStringLiteral(" AND ") + column +
                                     QStringLiteral(">=") + SqlDate(today));
    dm.ClientDataSet1.Close();
    return n;
}

QString DueLine(int n, const QString &what)
{
    if (n > 1)
        return QStringLiteral("\r\nThere are ") + QString::number(n) + QStringLiteral(" Items scheduled for ") + what +
               QStringLiteral(" in less than 7 days.");
    if (n == 1)
        return QStringLiteral("\r\nThere is 1 Item scheduled for ") + what + QStringLiteral(" in less than 7 days.");
    // Nothing due adds no text at all, not even the line break that begins the other two answers.
    return {};
}

} // namespace

void RefreshCounters(TDM &dm)
{
    // A loan with no return date is still out. The overdue count extends this same condition, so
    // it can't exceed the loans out.
    const QString loans = kCountFrom + QLatin1String(names::Loan) + QStringLiteral(" WHERE ") +
                          Column(dm.LoanReturnDateField) + QStringLiteral(" IS NULL");
    dm.TotalItemsCnt = FirstValue(dm, kCountFrom + QLatin1String(names::Inventory));
    dm.TotalCopiesCnt = FirstValue(dm, kCountFrom + QLatin1String(names::Items));
    dm.TotalPatronsCnt = FirstValue(dm, kCountFrom + QLatin1String(names::Borrowers));
    dm.LoanedOutCnt = FirstValue(dm, loans);
    // The comparison is strict: a loan due on the 10th becomes overdue on the 11th.
    dm.OverdueCnt = FirstValue(dm, loans + QStringLiteral(" AND ") + Column(dm.LoanDueDateField) + QStringLiteral("<") +
                                       SqlDate(Clock::Today()));
}

QString StartMessagesText(TDM &dm)
{
    QString msg = dm.AutoBackup ? QStringLiteral("Auto Backup will be done on Exit.\r\n")
                                : QStringLiteral("Auto Backup will not be done on Exit - see Options/Maintenance.\r\n");

    dm.ExecQuery(QStringLiteral("SELECT * FROM ") + QLatin1String(names::Log) +
                 QStringLiteral(" WHERE OPERATION='Backup' ORDER BY DATE_ADDED DESC ROWS 1"));
    // The backup date has to be read here, before the counts below reuse the same dataset.
    if (dm.ClientDataSet1.IsEmpty())
        msg += QStringLiteral("No Backup has been done yet\r\n");
    else
        msg += QStringLiteral("Last Backup Date : ") + dm.ClientDataSet1.FieldByName(QStringLiteral("DATE_ADDED")).AsString() +
               QStringLiteral("\r\n");

    const int items = FirstValue(dm, kCountFrom + QLatin1String(names::InventoryNew));
    const int borrowers = FirstValue(dm, kCountFrom + QLatin1String(names::BorrowersNew));
    const QString moveThem = QStringLiteral("you may want to move them to main ");
    // When both counts are 0 none of the three branches applies and the message gets no line about
    // new records.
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

    if (dm.UseMaintenance)
        msg += DueLine(DueWithinAWeek(dm, "MAINT_NEXT"), QStringLiteral("Maintenance"));
    if (dm.UseCalibration)
        msg += DueLine(DueWithinAWeek(dm, "CAL_NEXT"), QStringLiteral("Calibration"));
    return msg;
}
