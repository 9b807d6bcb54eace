#include "admin/dmadapter.h"

#include "core/datamod.h"

TAdminOptions &DMOptions()
{
    static TAdminOptions options;
    return options;
}

void DMSetLibraryDB(int index)
{
    if (index >= 0 && index < DMOptions().LibNameList.size())
        DMOptions().SelectedLibNdx = index;
}

void DMSaveOptions() {}

void CreateDataModule(const std::function<void(const QString &)> &status)
{
    (void)status;
    if (!DM)
        DM = new TDM();
}
