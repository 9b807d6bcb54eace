#pragma once
// A window disabled for a run while a small window of its own (a status or progress window) follows
// the run: under Qt a disabled widget disables every widget it owns, windows included, so the
// status window would paint greyed and its buttons would not answer.
class QWidget;

// Disables owner and keeps window, one of owner's own windows, enabled (whether it was made
// before or after). Enabling owner again afterwards needs nothing more.
void DisableOwnerKeepWindow(QWidget &owner, QWidget &window);
