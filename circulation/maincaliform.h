#pragma once
// The service history "MAINTENANCE HISTORY Table" / "CALIBRATION HISTORY Table": the rows of
// MAIN_CAL that the desk writes when an item comes back from a technician, newest first. One
// window serves both histories, told apart by MAINT_TYPE ("CALIBRATION" or any other text), so
// that a history never shows a row of the other. It is the table window with a reduced set of
// parts: rows are searched, sorted by their titles, paged, viewed, deleted, exported and printed,
// never added or edited here.
#include "tablewindow/tablewindow.h"

class TMainCaliForm : public TTableWindow {
    Q_OBJECT
public:
    // isCalibration: the calibration history, else the maintenance history.
    explicit TMainCaliForm(bool isCalibration = false, QWidget *parent = nullptr);

    const bool IsCalibration;

    // The values of this window in its mode, from the data module's column names of the open
    // database.
    static TTableSettings MainCaliSettings(bool isCalibration);
    // The condition that keeps the rows of one history over the current MAINT_TYPE column
    // (ServiceHistoryCondition: a row without type is maintenance).
    static QString ModeCondition(bool isCalibration);

protected:
    void ExtraConditions(QStringList &conditions) const override;
    void FirstLoadDone() override;
};
