/*
 * Gives the data module three callbacks: two run a modal dialog, built on the stack over the
 * active window, and the third switches the wait cursor.
 */
#include "core/widgets/librarydialogs.h"

#include <QApplication>
#include <QLineEdit>

#include "core/datamodule/datamod.h"
#include "core/widgets/backuplogform.h"
#include "core/widgets/newlibform.h"

void InstallLibraryDialogs(TDM &dm)
{
    dm.AskLibraryName = [&dm](TDM::LibraryNameRequest &request) {
        TNewLibForm form(QApplication::activeWindow());
        form.IsNew = request.IsNew;
        form.GetUniqueDbName = [&dm] { return dm.GetUniqueDbName(); };
        if (!request.IsNew) {
            form.LibNameEd->setText(request.Name);
            form.FileNameEd->setText(request.File);
        }
        if (form.exec() != QDialog::Accepted)
            return false;
        // The request is written only after OK, so a cancelled dialog leaves the caller's name and
        // file as they were.
        request.Name = form.LibNameEd->text();
        request.File = form.FileNameEd->text();
        return true;
    };
    dm.ShowBackupLog = [](const QString &caption, const QString &logFile) {
        TBackupLogForm form(QApplication::activeWindow());
        form.LogFile = logFile;
        if (!caption.isEmpty())
            form.setWindowTitle(caption);
        form.exec();
    };
    // Qt keeps override cursors on a stack, so each call with true needs one with false.
    dm.SetBusyCursor = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
}
