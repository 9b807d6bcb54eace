#pragma once
// The idle lock-out of the desktop program: after the configured minutes without key or mouse
// input the program is covered by a "Program is LOCKED" login that lets go only for the
// administrator. Qt has no "application is idle" event, so every qualifying input in any window
// restarts the main window's timer with the full interval instead of stopping it until idle.
#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;

class TIdleLockout : public QObject {
    Q_OBJECT
public:
    // timer: the main window's Timer3; owner: the main window, owner of the lock dialog.
    TIdleLockout(QTimer *timer, QWidget *owner);
    ~TIdleLockout() override;

    // True when a lock could be passed and is wanted: lock-out minutes above 0 and an
    // administrator id (an empty id is refused by the dialog, so a password alone would lock
    // the program for good).
    static bool CanArm();
    // Starts the timer with the full interval, or stops it when the lock-out is not wanted.
    void Arm();
    // The timer's expiry: shows the lock until the administrator logs in, unless a login dialog
    // is already open.
    void Timer3Timer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimer *timer_;
    QPointer<QWidget> owner_;
};
