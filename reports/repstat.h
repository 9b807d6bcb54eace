#pragma once
// "Preparing Database...": the small window that shows how long a report's query has been running
// on the worker thread. It cannot be cancelled: the worker owns the report's dataset until the
// query has finished.
#include <QDateTime>
#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

class TRepStatForm : public QDialog {
    Q_OBJECT
public:
    explicit TRepStatForm(QWidget *owner = nullptr);

    QLabel *Label1;         // "Preparing database..."
    QProgressBar *Animate1; // the busy bar in place of the system's search animation
    QLabel *Label2;         // "Time Passed :"
    QLabel *TimeLabel;      // mm:ss
    QTimer *Timer1;         // 300 ms

    // Shows the time since the window was made (the program's clock).
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QDateTime started_;
};

// Seconds as "mm:ss": hours are counted into the minutes, each part at least two digits.
QString ElapsedText(qint64 seconds);
