#pragma once
// What a table window over the sample library opens with in tests: the per-user and view folders
// made, 100 rows a page, no fixed width of the right pane, and a placement that fits offscreen.
#include <QDir>
#include <QString>

#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"

namespace testsupport {

// root: the test's temporary folder, with a trailing "/".
inline void PrepareTableWindowFolders(const QString &root)
{
    UserDir = root + "user/";
    ViewDir = DbDir + "view/";
    for (const QString &d : {UserDir, ViewDir, DbDir})
        QDir().mkpath(d);
    DM->PageSize = 100;
    DM->BrowserWidth = 0;
    WriteTextLines(DbDir + "table.wnd", {"Left=0", "Top=0", "Width=1180", "Height=760", "Maximized=N"});
}

} // namespace testsupport
