/*
 * Runs a modal login that compares the typed id and password with two pairs held in the dialog,
 * and records in the data module whether the administrator is logged in. CheckAdminLogin shows the
 * order of calls: make the dialog, publish it in LoginForm, load the expected pair with
 * ExpectAdministrator, then exec. Each showing resets answered_ and done sets it. The failure
 * count lives in the dialog, so a new dialog starts again at zero.
 */
#include "core/widgets/loginform.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "core/datamodule/datamod.h"
#include "core/widgets/application.h"
#include "core/widgets/beep.h"
#include "core/widgets/formsettings.h"

TLoginForm *LoginForm = nullptr;

TLoginForm::TLoginForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("Login"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    SetTag(0);

    Label1 = new QLabel(QStringLiteral("User Id :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    UseridEdit = new QLineEdit(this);
    UseridEdit->setObjectName(QStringLiteral("UseridEdit"));
    Label1->setBuddy(UseridEdit);
    Label2 = new QLabel(QStringLiteral("Password:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    PassEdit = new QLineEdit(this);
    PassEdit->setObjectName(QStringLiteral("PassEdit"));
    PassEdit->setEchoMode(QLineEdit::Password);
    Label2->setBuddy(PassEdit);

    MsgLabel = new QLabel(this);
    MsgLabel->setObjectName(QStringLiteral("MsgLabel"));
    MsgLabel->setWordWrap(true);
    QPalette palette = MsgLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    MsgLabel->setPalette(palette);
    QFont small = MsgLabel->font();
    small.setBold(true);
    small.setPointSize(8);
    MsgLabel->setFont(small);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &TLoginForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, &TLoginForm::Timer1Timer);

    auto *fields = new QGridLayout();
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(UseridEdit, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(PassEdit, 1, 1);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(MsgLabel);
    layout->addLayout(buttons);
    UseridEdit->setMinimumWidth(200);
    UseridEdit->setFocus();
}

int TLoginForm::Tag() const { return property("Tag").toInt(); }

void TLoginForm::SetTag(int tag) { setProperty("Tag", tag); }

void TLoginForm::showEvent(QShowEvent *event)
{
    answered_ = false;
    if (DM)
        SetFormFont(this, DM->FontLarge);
    // The size must be settled before centring, as the font may have changed it. On a free area of
    // 1920x1040 at the origin, a 300x160 dialog moves to (959-149, 519-79) = (810, 440).
    adjustSize();
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    UseridEdit->setFocus();
    // The lock serves one showing: the flag is cleared at once, and the whole dialog, Cancel
    // included, stays disabled until Timer1Timer runs.
    if (IsLocked) {
        setEnabled(false);
        IsLocked = false;
        Timer1->start();
    }
    QDialog::showEvent(event);
}

void TLoginForm::Timer1Timer()
{
    // A QTimer repeats unless told otherwise, so the first timeout stops it.
    Timer1->stop();
    setEnabled(true);
    UseridEdit->setFocus();
}

// accept and reject both end here, so one override notes either answer.
void TLoginForm::done(int result)
{
    answered_ = true;
    QDialog::done(result);
}

void TLoginForm::OKBtnClick()
{
    // Dropped before the checks, so a failed attempt also ends an earlier administrator login; the
    // two administrator branches below set it again.
    if (DM)
        DM->IsAdminLoggedIn = false;
    if (Adminid.isEmpty() && Adminpass.isEmpty()) {
        if (DM)
            DM->IsAdminLoggedIn = true;
        accept();
        return;
    }
    const QString id = UseridEdit->text();
    const QString password = PassEdit->text();
    // An empty id does not count as a failure. The return also keeps two empty boxes from matching
    // the Userid and Pass that ExpectAdministrator cleared.
    if (id.isEmpty())
        return;
    if (id == Adminid && password == Adminpass) {
        if (DM)
            DM->IsAdminLoggedIn = true;
        accept();
        return;
    }
    // This pair lets the user in but leaves IsAdminLoggedIn false.
    if (id == Userid && password == Pass) {
        accept();
        return;
    }
    MessageBeep();
    UseridEdit->clear();
    PassEdit->clear();
    UseridEdit->setFocus();
    MsgLabel->setText(QStringLiteral("Incorrect Userid or Password! Please, try again."));
    // Failures 1 and 2 leave the dialog open for another try; the third makes the count 3 and
    // rejects.
    SetTag(Tag() + 1);
    if (Tag() > 2)
        reject();
}

void TLoginForm::ExpectAdministrator()
{
    Userid.clear();
    Pass.clear();
    Adminid = DM ? DM->Adminid : QString();
    Adminpass = DM ? DM->AdminPass : QString();
}

bool CheckAdminLogin()
{
    // Without a data module no administrator is known, and an unknown guard refuses.
    if (!DM)
        return false;
    if (DM->Adminid.isEmpty())
        return true;
    // A program that is ending asks nothing: the gate answers as a cancelled login would.
    if (ProgramEnding())
        return false;
    // The destructor body runs before the member form is destroyed, so LoginForm is already null
    // when the dialog is deleted, also when an exception leaves exec.
    struct Release {
        std::unique_ptr<TLoginForm> form;
        ~Release() { LoginForm = nullptr; }
    } release{std::make_unique<TLoginForm>()};
    LoginForm = release.form.get();
    LoginForm->ExpectAdministrator();
    return LoginForm->exec() == QDialog::Accepted;
}
