#pragma once
// The figures of the main window's lower area that come from the database: the five counters,
// the start messages and the slices of the statistics pie. Kept apart from the window so that
// they can be checked against a database without one.
#include <QList>
#include <QString>

class ClientDataSet;
class TDM;

// Counts items, copies, borrowers, loans out and overdue loans (due before today by the
// program's clock) into the data module's counter fields. Errors of the database propagate.
void RefreshCounters(TDM &dm);

// The text of the messages pane: the automatic backup, the last backup, new items and borrowers
// waiting to be moved, copies due for maintenance or calibration within the next seven days.
QString StartMessagesText(TDM &dm);

struct TPieSlice {
    QString Label;
    double Value = 0;
};
// The slices of a statistic in the dataset's current order: the first ten rows with their
// labels cut to 20 characters, and "OTHER" with the sum of the rest when that is above 0. A
// value that is not a number counts 0.
QList<TPieSlice> StatisticPieSlices(ClientDataSet &ds);
