#pragma once
// Small rules that the editing modules of the table window share: reading one row by its key
// (bound, never spliced), the length rule of titles and the print-marker column.
#include <QString>
#include <QVariantList>

class TDM;
struct TTableSettings;

// The query routine of one of the data module's datasets (TDM::ExecQuery3, ExecQueryTmp ...).
using TExecQuery = void (TDM::*)(const QString &, const QVariantList &);

// "SELECT * FROM <table> WHERE <key>=?": one row by its key.
QString SelectRowSql(const TTableSettings &settings);
// Reads the row of that key with the routine given; an unknown key leaves the dataset empty.
void ReadRowByKey(TExecQuery exec, const TTableSettings &settings, const QString &key);
// "SELECT * FROM <table> ROWS 0": no row, but the table's columns.
void ReadNoRow(TExecQuery exec, const TTableSettings &settings);

// A title longer than the 250 characters the other tables' titles hold is cut to 247 and "...".
QString CutTitle(const QString &title);

// The print-marker column of the tables with one, "Y" when marked.
inline constexpr const char *PrintMarkerField = "PRINT";
