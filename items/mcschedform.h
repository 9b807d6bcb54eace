#pragma once
// "Edit Schedule": the maintenance or the calibration schedule of one copy, shown from the copy's
// row and edited, and the scope the inventory window is to write it to. The dialog only reads;
// after OK it hands the schedule back through the window registry's result record and the
// inventory window writes it (inventory/model/schedulewrites.h):
//   "Type"  int      0 none, 1 daily, 2 weekly, 3 monthly, 4 yearly
//   "Day"   QString  the day text: daily N, weekly "1;" ... "7;" of the ticked days, monthly as
//                    typed, yearly the months N; empty for none
//   "Start" QDate    yearly: the start date (null when blank); null otherwise
//   "Scope" int      0 "Current Item", 1 "All Items", 2 "All Displayed Inventory"
#include <QDialog>
#include <QVariantMap>

class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDatePicker;
class TRadioGroup;

class TMCScheduleForm : public QDialog {
    Q_OBJECT
public:
    explicit TMCScheduleForm(QWidget *owner = nullptr);

    int ItemId = 0; // the ITEMS row whose schedule is shown
    int IsCali = 0; // 1 calibration schedule, 0 maintenance schedule

    // The controls of one tab: the maintenance tab's names start with M, the calibration tab's
    // with C.
    struct TScheduleTab {
        QWidget *Sheet = nullptr;
        TRadioGroup *TypeRG = nullptr;   // MaintRG / CaliRG
        QFrame *DailyPanel = nullptr;
        QLineEdit *DailyEd = nullptr;    // 1-31 by its up-down, may be emptied
        QToolButton *DailyUp = nullptr, *DailyDown = nullptr;
        QFrame *WeeklyPanel = nullptr;
        QCheckBox *Days[7] = {};         // Sunday .. Saturday
        QFrame *MonthlyPanel = nullptr;
        QLineEdit *MonthlyEd = nullptr;  // days of the month, "1;14;30"
        QFrame *YearlyPanel = nullptr;
        QLineEdit *YearlyEd = nullptr;   // months, 1-60 by its up-down
        QToolButton *YearlyUp = nullptr, *YearlyDown = nullptr;
        TDatePicker *YearlyDP = nullptr;
        TRadioGroup *ScopeRG = nullptr;  // MScopeRG / CScopeRG
    };
    TScheduleTab Maint, Cali;
    QTabWidget *PageControl1;
    QPushButton *BitBtn1, *BitBtn2; // OK, Cancel
    QPushButton *BitBtn16;          // "Web Help"

    // The tab in use.
    TScheduleTab &Tab() { return IsCali == 1 ? Cali : Maint; }

    void FormShow();
    void MaintRGClick() { TypeClick(Maint); }
    void CaliRGClick() { TypeClick(Cali); }
    // BitBtn16 "Web Help".
    void BitBtn16Click();

    // The schedule of the tab in use, as handed back after OK (see the top of this file).
    QVariantMap Result();
    void done(int r) override;

    // The help page of the schedule in use.
    QString HelpPage() const;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    TScheduleTab BuildTab(const QString &prefix, const QString &title);
    void TypeClick(TScheduleTab &t);
    bool shown_ = false;
};
