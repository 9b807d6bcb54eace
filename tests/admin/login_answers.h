#pragma once
// Answers the administrator login dialog in tests: each showing of TLoginForm gets the next answer
// (a login with real mouse input, or Cancel) once the dialog has run its show handler.
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "core/widgets/loginform.h"

namespace testsupport {

// Answers login dialogs as they are shown, one answer per showing, and keeps what each showing
// looked like once the dialog had run its show handler.
class LoginAnswers : public QObject {
public:
    using Answer = std::function<void(TLoginForm &)>;
    struct Showing {
        QString Caption;
        bool Enabled;
        QWidget *Owner;
        bool IsLoginForm; // the global LoginForm named this dialog
    };

    explicit LoginAnswers(std::vector<Answer> answers) : answers_(std::move(answers)) { qApp->installEventFilter(this); }
    ~LoginAnswers() override { qApp->removeEventFilter(this); }

    std::vector<Showing> showings;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *form = qobject_cast<TLoginForm *>(watched);
        if (event->type() != QEvent::Show || !form)
            return false;
        QPointer<TLoginForm> dialog(form);
        QTimer::singleShot(0, this, [this, dialog] {
            if (!dialog)
                return;
            showings.push_back({dialog->windowTitle(), dialog->isEnabled(), dialog->parentWidget(), LoginForm == dialog});
            const size_t n = showings.size() - 1;
            if (n < answers_.size()) {
                answers_[n](*dialog);
            } else {
                ADD_FAILURE() << "login dialog shown more often than expected";
                dialog->accept();
            }
        });
        return false;
    }

private:
    std::vector<Answer> answers_;
};

// One try at the OK button with real mouse input, as a user would give it.
inline void Attempt(TLoginForm &f, const QString &id, const QString &password)
{
    f.UseridEdit->setText(id);
    f.PassEdit->setText(password);
    QTest::mouseClick(f.OKBtn, Qt::LeftButton);
}

inline LoginAnswers::Answer LogIn(const QString &id, const QString &password)
{
    return [=](TLoginForm &f) { Attempt(f, id, password); };
}

inline LoginAnswers::Answer Cancel()
{
    return [](TLoginForm &f) { QTest::mouseClick(f.CancelBtn, Qt::LeftButton); };
}

} // namespace testsupport
