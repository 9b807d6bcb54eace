#pragma once
// The second question before a destructive action: a plain Yes in a message box is too easy to
// give by reflex, so this dialog counts OK only when the user has ticked its box first.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TConfirmForm : public QDialog {
    Q_OBJECT
public:
    explicit TConfirmForm(QWidget *parent = nullptr);

    QLabel *Label1;
    QCheckBox *CheckBox1;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

    // Whatever closes the dialog (OK, Cancel, the close box), an unticked box means No.
    void done(int result) override;
};

// Shows "Confirm Action" with the prompt; true only when closed with OK and the box ticked.
bool ConfirmAction(const QString &prompt);
