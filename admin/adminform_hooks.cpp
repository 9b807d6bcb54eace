// The start-up login of the main window. Until the login dialog is part of the program the step
// goes straight on to the start messages and the start screen.
#include "admin/adminform.h"

#include <QTimer>

void TAdminForm::Timer2Timer()
{
    Timer2->stop();
    Timer4->start();
}
