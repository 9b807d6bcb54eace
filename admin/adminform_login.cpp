// The start-up login of the main window: with an administrator id set, the program asks for it
// before anything else and ends when the login is cancelled.
#include "admin/adminform.h"

#include <QTimer>

#include "core/widgets/application.h"
#include "core/widgets/loginform.h"

void TAdminForm::Timer2Timer()
{
    Timer2->stop();
    // A program asked to end before the login closes as a cancelled login does.
    if (ProgramEnding()) {
        close();
        return;
    }
    // Whatever the login does, even when it throws, the dialog goes and the start goes on.
    struct Release {
        TAdminForm *form;
        TLoginForm *dialog;
        ~Release()
        {
            delete dialog;
            LoginForm = nullptr;
            form->Timer4->start();
        }
    } release{this, new TLoginForm(this)};
    TLoginForm *dialog = release.dialog;
    LoginForm = dialog;
    dialog->ExpectAdministrator();
    if (dialog->exec() != QDialog::Accepted)
        close();
}
