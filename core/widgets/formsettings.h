#pragma once
// The small files through which windows remember themselves between runs: placement (".wnd"),
// grid columns (".grd") and the program's font size. Grids are addressed by field name, so a
// layout survives columns that were added, removed or reordered since it was written.
#include <QString>
#include <QStringList>

class QTableView;
class QWidget;

// Writes Left, Top, Width, Height and Maximized (Y/N) of the window to path.
void SaveFormPlacement(const QString &path, QWidget *form);
// Restores a window from path; without the file a few known windows get their default size,
// centred on the screen, and every other window is maximized. The window, frame included, is
// fitted to the free area of a screen there is (a place saved on a larger screen comes back whole).
void LoadFormPlacement(const QString &path, QWidget *form);
// Places a small window that is not a dialog (a progress window) over the middle of its owner, on
// the free area of the owner's screen; without a shown owner in the middle of its screen.
void CentreOverOwner(QWidget *window, const QWidget *owner);

// fieldNames[i] is the field shown by the model's column i. The layout goes to
// userDir + key + ".grd": one line "index~ field~ caption~ width" per column in display order.
void SaveGridLayout(QTableView *grid, const QStringList &fieldNames, const QString &key,
                    const QString &userDir);
// Applies dbDir + key + ".grd" (older versions kept layouts there) or else userDir + key +
// ".grd"; a layout found in dbDir then moves to userDir.
void LoadGridLayout(QTableView *grid, const QStringList &fieldNames, const QString &key,
                    const QString &dbDir, const QString &userDir);

// The pieces of the two above, for a window that keeps its layout in memory between loads: the
// lines SaveGridLayout would write for the grid now; the lines of the key's layout file (an older
// copy in dbDir moved to userDir first; empty when there is none); writing them; applying them.
QStringList GridLayoutLines(QTableView *grid, const QStringList &fieldNames);
QStringList ReadGridLayout(const QString &key, const QString &dbDir, const QString &userDir);
bool WriteGridLayout(const QString &key, const QStringList &lines, const QString &userDir);
void ApplyGridLayout(QTableView *grid, const QStringList &fieldNames, const QStringList &lines);
// The width a column needs to show its whole title with the header's margins; bold for a title
// that may turn bold (a sort column's).
int ColumnTitleWidth(QTableView *grid, int column, bool bold = false);
// The width a column needs for its title and, over a dataset, for every number or date it shows
// (an ID or a date cut short reads as another); texts may end in "…" as the design's width
// allows. A very long dataset is measured at a spread of its rows.
int ColumnLeastWidth(QTableView *grid, int column, bool bold = false);
// Sets the width, or the column's least width when that is wider: widths a design gives are
// the least.
void SetColumnWidthAtLeast(QTableView *grid, int column, int width, bool bold = false);

// The same in the process's folders (UserDir, DbDir).
void SaveGridLayout(QTableView *grid, const QStringList &fieldNames, const QString &key);
void LoadGridLayout(QTableView *grid, const QStringList &fieldNames, const QString &key);

// The same for a grid over the data module's datasets (a DataSetTableModel), whose field names
// come from its dataset; other grids are left alone.
void SaveGridLayout(QTableView *grid, const QString &key);
void LoadGridLayout(QTableView *grid, const QString &key);
QStringList ReadGridLayout(const QString &key);
bool WriteGridLayout(const QString &key, const QStringList &lines);

// The program's font: 11 points with the large-font option, else 10, never bold or italic.
void SetFormFont(QWidget *form, bool large);
