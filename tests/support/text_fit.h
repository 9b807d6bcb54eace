#pragma once
// Texts cut by their controls, found offscreen: every shown label, button, check box, radio
// button, group box title, date box (spin and date edits, editable combo boxes) and header
// section of a window whose text needs more room than its control gives it. Sturdier than a
// look at a screenshot, and names what is cut.
#include <QString>
#include <QStringList>
#include <string>

class QWidget;

namespace testsupport {

// One line per cut text: the control's object name (or class), its text and the room it lacks.
// The window is laid out first (shown, events processed); hidden controls are skipped.
QStringList CutTexts(QWidget *window);
// The same as one text, a line each, for a test's EXPECT_EQ(..., "").
std::string CutTextReport(QWidget *window);

// The cells of the window's shown grids (table views) whose text needs more room than its
// column gives: one line per cell with the grid's name, the column's title and the text. Only the
// rows in view are looked at; with titles, only the columns of those titles (a text column may
// end its long values in "…" by design).
QStringList CutCells(QWidget *window, const QStringList &titles = {});
std::string CutCellReport(QWidget *window, const QStringList &titles = {});

// Words of a text browser's page broken over two lines: one line per break, the two halves.
QStringList BrokenWords(QWidget *window);

} // namespace testsupport
