#include "admin/idlelockout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/widgets/beep.h"
#include "core/widgets/loginform.h"

TIdleLockout::TIdleLockout(QTimer *timer, QWidget *owner) : timer_(timer), owner_(owner)
{
    timer_->setSingleShot(false);
    connect(timer_, &QTimer::timeout, this, &TIdleLockout::Timer3Timer);
    qApp->installEventFilter(this);
}

TIdleLockout::~TIdleLockout()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TIdleLockout::CanArm() { return DM && DM->LockoutMinutes > 0 && !DM->Adminid.isEmpty(); }

void TIdleLockout::Arm()
{
    if (!CanArm()) {
        timer_->stop();
        return;
    }
    timer_->start(DM->LockoutMinutes * Clock::MinuteMs());
}

bool TIdleLockout::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseMove:
        Arm();
        break;
    case QEvent::MouseButtonPress: {
        const auto button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton)
            Arm();
        break;
    }
    case QEvent::Hide:
        // A login dialog that closes without input (closed by code) leaves the program idle.
        if (qobject_cast<TLoginForm *>(watched))
            Arm();
        break;
    default:
        break;
    }
    return false;
}

void TIdleLockout::Timer3Timer()
{
    timer_->stop();
    if (LoginForm || !CanArm())
        return;
    // The owner may be freed while the lock is open (the program ends), taking the dialog with it.
    QPointer<TLoginForm> form = new TLoginForm(owner_.data());
    struct Release {
        TIdleLockout *lockout;
        QPointer<TLoginForm> &form;
        ~Release()
        {
            LoginForm = nullptr;
            delete form.data();
            lockout->Arm();
        }
    } release{this, form};
    LoginForm = form;
    form->setWindowTitle(QStringLiteral("Program is LOCKED"));
    form->ExpectAdministrator();
    while (form && form->exec() != QDialog::Accepted) {
        // A run ended from outside (the program is quitting) would otherwise return at once for
        // ever.
        if (!form || !form->Answered())
            break;
        MessageBeep();
        form->IsLocked = true;
    }
}
