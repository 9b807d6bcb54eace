#include "reports/registerwindows.h"

#include "core/widgets/childwindows.h"
#include "reports/exportform.h"

void RegisterReportsWindows()
{
    RegisterChildWindow(ChildWindow::TExportForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TExportForm(owner);
        form->SQLQuery = modes.SQLQuery;
        form->Dataset = modes.DataSet;
        return form;
    });
}
