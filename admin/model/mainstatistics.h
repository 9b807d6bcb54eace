#pragma once
// The figures of the main window's lower area that come from the database: the five counters,
// the start messages and the selected statistic (the pie's slices come from core/datamodule/statistics.h).
// What to read is decided on the window's thread, where the data module's column names, options
// and the clock live; the reading itself needs only a connection, so that the window can leave
// it to a worker (admin/model/mainfigures.h). Kept apart from the window so that they can be checked
// against a database without one.
#include <QString>
#include <memory>

class ClientDataSet;
class DbConnection;
class TDM;

// The five counts, each a SELECT COUNT(*).
struct TCounterQueries {
    QString Items, Copies, Patrons, LoanedOut, Overdue;
};
struct TCounts {
    qint64 Items = 0, Copies = 0, Patrons = 0, LoanedOut = 0, Overdue = 0;
};

// Items, copies, borrowers, loans out and overdue loans (due before today by the program's clock).
TCounterQueries CounterQueries(TDM &dm);
// Runs them in order; errors of the database propagate.
TCounts ReadCounts(DbConnection &conn, const TCounterQueries &queries);
// Stores the counts in the data module's counter fields.
void StoreCounts(TDM &dm, const TCounts &counts);

// What the messages pane reads: the automatic-backup flag, the last backup, new items and
// borrowers waiting to be moved, copies due for maintenance or calibration within the next seven
// days (those two empty when unused or when the column is missing).
struct TStartMessageQueries {
    bool AutoBackup = false;
    QString LastBackup, NewItems, NewBorrowers, MaintenanceDue, CalibrationDue;
};
TStartMessageQueries StartMessageQueries(TDM &dm);
QString ReadStartMessages(DbConnection &conn, const TStartMessageQueries &queries);
// The same on the data module's own connection.
QString StartMessagesText(TDM &dm);

// A statistic's SQL run into a dataset of its own, sorted by its last column descending (index
// "IDX0"); the rows stay in memory and the dataset no longer refers to conn.
std::unique_ptr<ClientDataSet> ReadStatistic(DbConnection &conn, const QString &sql);
