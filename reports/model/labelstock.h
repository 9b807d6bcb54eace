#pragma once
// Label stock: the sheet families whose geometry comes from the stock files of the settings folder
// ("av_na.ini", "av_eu.ini", "av_sp.ini", installed with the program, never written), the paper
// sizes of the label designer's "Page" tab and the inch/centimeter conversion every measure box
// goes through. Text and numbers only: the window applies them to its boxes.
#include <QString>
#include <QStringList>

// The families of "LabelType", by item.
enum TLabelFamily { lfNorthAmerica = 0, lfEurope = 1, lfSpecialized = 2, lfCustom = 3 };

constexpr double kCmPerInch = 2.54;

// The family's stock file name ("" for Custom) and whether its measures are centimeters.
QString LabelStockFile(int family);
bool LabelStockInCentimeters(int family);

// The sheet names of a stock file: the lines after a first line "[Index]", up to an empty line, a
// line beginning with "[" or the end. A first line other than "[Index]" gives no names. False
// when the file cannot be opened or read.
bool ReadLabelStockIndex(const QString &path, QStringList *names);

// One sheet type of a stock file, its measures in the file's own unit.
struct TLabelSheet {
    int ShapeIndex = 0; // the "Shape" choice: 0 rounded rectangle, 1 rectangle, 2 round
    bool Landscape = false;
    double Width = 0, Height = 0, SpacingWidth = 0, SpacingHeight = 0, SpacingLeft = 0, SpacingTop = 0;
    QString Across, Down;
};
// False when the file has no section of that name or the section has no entries.
bool ReadLabelSheet(const QString &path, const QString &name, TLabelSheet *sheet);

// A measure as the boxes show it: the general number format, 15 significant digits, "." as the
// point (21/2.54 shows 8.26771653543307).
QString MeasureText(double value);

// The paper of the "Page Size" items 0 Letter, 1 Legal, 2 A4 in the unit (A4 is exactly 21 by
// 29.7 in centimeters); false for Custom.
bool StandardPageSize(int item, bool centimeters, double *width, double *height);
