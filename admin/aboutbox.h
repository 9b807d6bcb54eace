#pragma once
// The About box, which also serves as the splash window while the program starts: the data module
// writes its progress into the status line below the box's picture. It keeps its own money-green
// colours whatever visual style the program has.
#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    // Closes the box 5 s after it is shown (no use of the box sets it).
    bool AutoClose = false;
    // The program icon starts at 1 x 1 pixel and grows to its picture's size.
    bool ExplodeIcon = true;

    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *MakerLabel;
    QLabel *WebLabel;
    QLabel *StatusCaption; // "Status: "
    QLabel *StatLabel;
    QPushButton *BitBtn1;  // "&OK"
    QTimer *Timer1;        // icon growth, 20 ms
    QTimer *Timer2;        // AutoClose, 5000 ms

    // Makes the status line visible: the box grows by 30 pixels.
    void ShowStatus();
    bool StatusShown() const { return statusShown_; }
    // Kept for the data module, which calls it for the maintenance and calibration product; the
    // box shows the same title either way.
    void SetCaption() {}

    // One step of the icon growth (Timer1).
    void Timer1Timer();

    // The client size of the box before the status line shows.
    static constexpr int kWidth = 456;
    static constexpr int kHeight = 321;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPixmap picture_;
    bool statusShown_ = false;
};

// The splash window while the program starts, null otherwise.
extern TAboutBox *AboutBox;

// The data module's status callback: writes text into the splash's status line (showing the line
// the first time) and lets pending window messages run. Does nothing without a splash.
void SplashStatus(const QString &text);
