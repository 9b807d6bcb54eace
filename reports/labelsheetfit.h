#pragma once
// Whether a label sheet's rows and columns lie on its paper. The labels are laid out from the
// sheet's margins in steps of its pitch whatever the paper's size, so a sheet that runs past the
// paper's edge prints its last labels cut or not at all, and the records meant for them are lost
// from the run. The designer tells the user, and lets the run go on: a sheet may be meant so.
#include <QString>

struct TLabelOptions;

struct TSheetFit {
    int Rows = 0, Down = 0;       // rows that lie whole on the paper, of the sheet's rows
    int Columns = 0, Across = 0;  // the same across
    bool Fits() const { return Rows >= Down && Columns >= Across; }
};

// The sheet of these options on their paper, turned by the orientation as the run turns it.
TSheetFit FitLabelSheet(const TLabelOptions &options);

// "9 of its 10 rows fit on the page." (and the columns that pass); "" when the sheet fits.
QString SheetFitText(const TSheetFit &fit);
// The warning shown before the labels are printed or previewed; "" when the sheet fits.
QString SheetFitWarning(const TSheetFit &fit);
