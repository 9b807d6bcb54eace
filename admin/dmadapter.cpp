#include "admin/dmadapter.h"

#include "admin/aboutbox.h"
#include "core/datamod.h"

TAdminOptions &DMOptions()
{
    static TAdminOptions options;
    return options;
}

void DMSetLibraryDB(int index)
{
    if (DM && DM->OnSetLibraryDB)
        DM->OnSetLibraryDB(index);
}

void DMSaveOptions() {}

bool CreateDataModule(const std::function<void(const QString &)> &status)
{
    if (!DM)
        DM = new TDM();
    DM->OnStatus = status;
    DM->OnMainCaliSystem = [] {
        if (AboutBox)
            AboutBox->SetCaption();
    };
    return DM->DataModuleCreate();
}
