#pragma once
// The administrator's login dialog. One administrator id and password guard the administrative
// actions; the gate before such actions, the start-up login of the main window, the idle lock-out
// and the options window all ask through this one dialog.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginForm(QWidget *parent = nullptr);

    // What the dialog accepts; every opener copies Adminid and Adminpass from the data module and
    // clears Userid and Pass.
    QString Adminid, Adminpass, Userid, Pass;
    // The next showing is disabled for Timer1's interval (a pause after a failed lock-out login).
    bool IsLocked = false;

    QLabel *Label1;        // "User Id :"
    QLineEdit *UseridEdit; // has the focus when the dialog opens
    QLabel *Label2;        // "Password:"
    QLineEdit *PassEdit;
    QLabel *MsgLabel;      // empty until a failure
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
    QTimer *Timer1;        // 5000 ms: enables the dialog again

    // Expects the administrator of the data module: copies its id and password and clears the
    // user id and password (every opener does this before showing the dialog).
    void ExpectAdministrator();

    // Failed attempts since the dialog was made. Kept as the dialog's "Tag" property, the same
    // place where the program's other windows keep their Tag.
    int Tag() const;
    void SetTag(int tag);

    // False when the last modal run ended without OK or Cancel (its event loop was ended from
    // outside, as when the program quits).
    bool Answered() const { return answered_; }

    void OKBtnClick();
    // Timer1 (5 s): a locked login takes input again.
    void Timer1Timer();
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool answered_ = false;
};

// The login dialog while one is open, null otherwise. Every opener sets it and clears it when it
// frees the dialog; the idle lock-out reads a set value as an open login.
extern TLoginForm *LoginForm;

// The administrator login gate before an administrative or destructive action: true when the
// action may go on. Without an administrator id it passes without asking.
bool CheckAdminLogin();
