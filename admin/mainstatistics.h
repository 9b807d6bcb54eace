#pragma once
// The figures of the main window's lower area that come from the database: the five counters
// and the start messages (the statistics pie's slices come from core/statistics.h). Kept apart
// from the window so that they can be checked against a database without one.
#include <QString>

class TDM;

// Counts items, copies, borrowers, loans out and overdue loans (due before today by the
// program's clock) into the data module's counter fields. Errors of the database propagate.
void RefreshCounters(TDM &dm);

// The text of the messages pane: the automatic backup, the last backup, new items and borrowers
// waiting to be moved, copies due for maintenance or calibration within the next seven days.
QString StartMessagesText(TDM &dm);
