#pragma once
// The "Report Status" window of a long build or print: the page being made and a Cancel that
// works, because every Step lets the event loop run. The window is application-modal, so while
// the loop runs the user can cancel but cannot start anything else in the program.
//
// A long printout checks it once per row:
//     ReportStatus status;   // "Generating page %p"
//     for (...) { if (!status.Step(cursor.PageNumber())) return; ... write the row ... }
#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QPushButton;

class ReportStatus : public QDialog {
    Q_OBJECT
public:
    // `pattern` is a status text in which "%p" stands for the page number.
    explicit ReportStatus(const QString &pattern = QStringLiteral("Generating page %p"),
                          QWidget *parent = nullptr);

    void SetPattern(const QString &pattern);

    // Shows the window (first call), the page number, and lets pending events run, at most every
    // few milliseconds so that a loop over many rows stays fast. False once the user cancelled.
    bool Step(int page);
    bool Cancelled() const { return cancelled_; }

    QLabel *StatusLabel;
    QPushButton *CancelBtn;

public slots:
    void Cancel();

protected:
    // Escape and the close box cancel too.
    void reject() override;

private:
    QString pattern_;
    int shownPage_ = -1;
    bool cancelled_ = false;
    QElapsedTimer sinceEvents_;
};
