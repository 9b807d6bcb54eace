#pragma once
// The options the main window reads that have not reached the data module yet, under the names
// they will have there. When the OPTIONS row loads into TDM, DMOptions() becomes *DM and the main
// window does not change.
#include <QString>
#include <functional>

enum TUserLevel { ulEasy, ulMedium, ulAdvanced };
enum TStartScreen { ssMain, ssCatalog, ssPatrons, ssCheckInOut, ssManageLoans };

struct TAdminOptions {
    QString Adminid, AdminPass;
    bool UseFines = false;
    bool UseMaintenance = false;
    bool UseCalibration = false;
    TUserLevel UserLevel = ulAdvanced;
    TStartScreen StartScreen = ssMain;
    bool AutoBackup = false;
    bool AllowNewItems = false, AllowNewPatrons = false;
    QString PatronBarcodeField = QStringLiteral("BARCODE"); // current name of the borrower barcode column
};

TAdminOptions &DMOptions();

// Switches the data module to the database at index (TDM.SetLibraryDB).
void DMSetLibraryDB(int index);
// Writes the workstation's option files (TDM.SaveOptions).
void DMSaveOptions();

// Creates the data module into DM and runs its creation steps, writing the status texts through
// status. False when a step failed (the error box has been shown; the program goes on).
bool CreateDataModule(const std::function<void(const QString &)> &status);
