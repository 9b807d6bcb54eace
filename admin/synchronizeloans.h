#pragma once
// "Synchronize Loans": the loaned flag of every copy rebuilt from the open loans, in one
// transaction so that the desk never sees copies that are out flagged as in; and the small status
// window that follows the run.
#include <QDateTime>
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QWidget;
class TAdminForm;
class TDM;

// The status window of a run: counts, percentage and times. Deletes itself when closed.
class TSynStatForm : public QDialog {
    Q_OBJECT
public:
    explicit TSynStatForm(QWidget *owner);

    QLabel *TotalLabel, *ProcessedLabel, *PercentLabel, *ElapsedLabel, *RemainingLabel;
    QPushButton *CloseBtn; // enabled when the run has ended
    QWidget *LocalPanel;
    // Shown instead of the local panel when IsClientServer is set before the window shows (the
    // program never sets it).
    QWidget *ServerPanel;
    QLabel *ServerElapsedLabel, *ServerProcessedLabel;
    bool IsClientServer = false;
    QDateTime Time0;

protected:
    void showEvent(QShowEvent *event) override;
};

// The progress figures: processed / total as a whole percentage (halves to even), "100%" for an
// empty total; hh:mm:ss of a length in milliseconds; the time left as estimated from the rate so
// far.
QString SyncPercentText(qint64 processed, qint64 total);
QString HmsText(qint64 ms);
qint64 SyncRemainingMs(qint64 processed, qint64 total, qint64 elapsedMs);

// Sets LOANED 'N' where it was 'Y', then 'Y' on the copy of every open loan (a copy with two open
// loans twice), and logs the run: all in one transaction. progress(processed, total) is called
// once the total is known and after every row; a failure changes nothing and propagates.
void SynchronizeLoanFlags(TDM &dm, const std::function<void(qint64 processed, qint64 total)> &progress);

// The "Synchronize Loans" button: the statistics-grid guard, the login gate, the question, then
// the run with its status window; the main window is disabled during the run and enabled again
// also when it fails (the error then reaches the application's handler).
void SynchronizeLoans(TAdminForm &form);
