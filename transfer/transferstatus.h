#pragma once
// The transfer tool's variant of the move progress window, "Transfer Items - Status", and its one
// update routine, shared by the mapped import and the loan import.
#include <QDateTime>

#include "tablewindow/movestatusform.h"

// Caption and captions of the transfer's status window: no barcode, item and copy counters, no
// note, "Abort" enables "Close", L2 counts failed records too.
TMoveStatusTexts TransferStatusTexts();

// Shows where an import stands: L2 the records processed, L3 the percentage of the total (0 to
// 100, also when the total was counted short or is 0), L4 the time since start by the clock, L5
// the time left at the pace so far (never below 00:00:00), L6 the errors; L1 the total, or
// shownTotal when that is 0 or above. Labels repaint at most every 100 ms unless force is set;
// pending events then run, so that "Abort" can be pressed.
void UpdateTransferStatus(TMoveStatusForm &form, int processed, int total, const QDateTime &start, int errors,
                          bool force = false, int shownTotal = -1);
