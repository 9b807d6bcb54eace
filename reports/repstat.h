#pragma once
// "Preparing Database...": the small window that shows how long a report's query has been running
// on the worker thread. Its "Cancel" asks the worker to stop the query; the worker owns the
// report's dataset until it has stopped.
#include <QDateTime>
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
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
    QPushButton *CancelBtn; // "Cancel": emits CancelRequested once

    // Shows the time since the window was made (the program's clock).
    void Timer1Timer();
    void reject() override;

signals:
    void CancelRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QDateTime started_;
};

// Seconds as "mm:ss": hours are counted into the minutes, each part at least two digits.
QString ElapsedText(qint64 seconds);
