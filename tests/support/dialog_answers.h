#pragma once
// The administrator login gate and the "Confirm Action" dialog answered in tests as a user would,
// as each shows.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "core/datamodule/datamod.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/loginform.h"

namespace testsupport {

// Answers the login gate (with the data module's administrator, or Cancel) and the confirmation
// dialog (box ticked and OK, or Cancel), keeping the class of each dialog shown in order.
class DialogAnswers : public QObject {
public:
    DialogAnswers() { qApp->installEventFilter(this); }
    ~DialogAnswers() override { qApp->removeEventFilter(this); }
    bool Login = true;
    bool Confirm = true;
    QStringList shown;
    QStringList confirmPrompts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() != QEvent::Show || !dialog || (!qobject_cast<TLoginForm *>(dialog) && !qobject_cast<TConfirmForm *>(dialog)))
            return false;
        QPointer<QDialog> d(dialog);
        QTimer::singleShot(0, this, [this, d] {
            if (!d)
                return;
            shown << d->metaObject()->className();
            if (auto *login = qobject_cast<TLoginForm *>(d.data())) {
                if (!Login) {
                    login->CancelBtn->click();
                    return;
                }
                login->UseridEdit->setText(DM->Adminid);
                login->PassEdit->setText(DM->AdminPass);
                login->OKBtn->click();
            } else if (auto *confirm = qobject_cast<TConfirmForm *>(d.data())) {
                confirmPrompts << confirm->Label1->text();
                if (Confirm) {
                    confirm->CheckBox1->setChecked(true);
                    confirm->OKBtn->click();
                } else {
                    confirm->CancelBtn->click();
                }
            }
        });
        return false;
    }
};

} // namespace testsupport
