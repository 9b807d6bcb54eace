/*
 * Fills the registry of child windows with one opener for each dialog listed here, so that a
 * window can be asked for by its ChildWindow key; RunDesktopProgram calls it before the databases
 * are prepared.
 */
#include "admin/registerwindows.h"

#include "admin/aboutbox.h"
#include "admin/auditdlg.h"
#include "admin/logform.h"
#include "admin/optionsform.h"
#include "admin/resetidform.h"
#include "core/widgets/backuplogform.h"
#include "core/widgets/childwindows.h"

void RegisterAdminWindows()
{
    RegisterChildWindow(ChildWindow::TAboutBox, [](QWidget *, const TChildModes &) -> QDialog * {
        return new TAboutBox(nullptr);
    });
    RegisterChildWindow(ChildWindow::TOptionsForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        return new TOptionsForm(owner, modes);
    });
    RegisterChildWindow(ChildWindow::TLogForm, [](QWidget *owner, const TChildModes &) -> QDialog * {
        return new TLogForm(owner);
    });
    // The log file is handed over after construction, so the constructor cannot use it. An empty
    // Caption keeps the title the form gave itself.
    RegisterChildWindow(ChildWindow::TBackupLogForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TBackupLogForm(owner);
        form->LogFile = modes.LogFile;
        if (!modes.Caption.isEmpty())
            form->setWindowTitle(modes.Caption);
        return form;
    });
    RegisterChildWindow(ChildWindow::TAuditDlg, [](QWidget *owner, const TChildModes &) -> QDialog * {
        return new TAuditDlg(owner);
    });
    RegisterChildWindow(ChildWindow::TResetIdForm, [](QWidget *owner, const TChildModes &) -> QDialog * {
        return new TResetIdForm(owner);
    });
}
