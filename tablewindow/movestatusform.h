#pragma once
// "Moving Items - Status": the progress window of a move of many rows from a staging or archive
// table into its main table. It belongs to no one table window: the window of new items, the lost
// items, the borrower windows and the transfer tool show it with their own caption, texts and
// counters (TMoveStatusTexts). It is a tool window that stays on top of its opener, lives from the
// start of the move until "Close" and frees itself when it closes; "Abort" asks the move to stop
// after the row in work.
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QStatusBar;

// A number from 0 to 65 535 as decimal text with at least two digits ("7" gives "07").
QString TwoDigitText(int n);
// Elapsed or remaining time as hh:mm:ss, each part at least two digits (hours may have more).
QString TwoDigits(qint64 ms);

// What a move shows in its progress window; the defaults are those of the window of new items.
struct TMoveStatusTexts {
    QString Caption = QStringLiteral("Moving Items - Status");
    // The captions beside L1 to L9, in order.
    QStringList Captions = {QStringLiteral("Total Number of Items to be Moved :"),
                            QStringLiteral("Number of Items Moved :"),
                            QStringLiteral("Percent of Items Processed :"),
                            QStringLiteral("Time Elapsed :"),
                            QStringLiteral("Estimated Time Remaining :"),
                            QStringLiteral("Items not Moved :"),
                            QStringLiteral("New barcode count :"),
                            QStringLiteral("New Items created :"),
                            QStringLiteral("New Copies created :")};
    QString Note = QStringLiteral(
        "NOTE: If a barcode of a moved item already exists in main LIBRARY table a new barcode will be "
        "created. Barcode  labels for such items will have to be reprinted. COPY_NOTES field of those "
        "items will contain \"new barcode\" text and will have PRINT_C marker set.");
    bool ShowCounters = true;                          // L7 to L9 and their captions
    QString StatusPrefix = QStringLiteral("Moving Item: "); // before the row's text in the status bar
    bool AbortEnablesClose = false;                    // the transfer tool's variant
    // L2 counts the rows processed, failed ones included (the transfer tool's variant), instead of
    // the rows moved.
    bool CountFailedAsDone = false;
};

// Where a move stands, as UpdateMoveStatus shows it.
struct TMoveProgress {
    int Total = 0;     // rows to process
    int Processed = 0; // rows processed so far
    int NotMoved = 0;  // rows processed but left where they were
    std::array<int, 3> Counters{}; // L7, L8, L9
    qint64 ElapsedMs = 0;
    int ShownTotal = -1; // what L1 shows when it is not Total (-1: Total)
};

class TMoveStatusForm : public QWidget {
    Q_OBJECT
public:
    // parent: the window that runs the move; the progress window is centred on the screen above it.
    explicit TMoveStatusForm(QWidget *parent, const TMoveStatusTexts &texts = {});
    ~TMoveStatusForm() override;

    TMoveStatusTexts Texts;
    QLabel *L1, *L2, *L3, *L4, *L5, *L6, *L7, *L8, *L9;
    QLabel *NoteLabel;
    QPushButton *BitBtn1; // "Abort"
    QPushButton *BitBtn2; // "Close", off until the move ends
    QStatusBar *StatusBar1;

    // 1 once "Abort" has been pressed: the move stops after the row in work.
    int Tag = 0;
    bool AbortRequested() const { return Tag == 1; }

    // Told when the window closes, just before it is freed.
    std::function<void(TMoveStatusForm *)> FStatusWinClosed;

    // Shows the figures of a move. Labels are repainted at most every 100 ms, and always when
    // force is set (the last row); pending events then run, so that "Abort" can be pressed.
    void UpdateMoveStatus(const TMoveProgress &progress, bool force = false);
    // The status bar's text: the prefix and the row in work (shown with the next repaint).
    void SetRowText(const QString &text);
    // The move has ended: "Close" on, "Abort" off, the normal cursor.
    void MoveFinished();

    // BitBtn1 "Abort".
    void BitBtn1Click();
    // BitBtn2 "Close".
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Paint(const TMoveProgress &progress);

    QElapsedTimer lastPaint_;
    QString rowText_;
    bool closing_ = false;
};
