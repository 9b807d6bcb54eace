#pragma once
// What the main window reads and calls on the data module that other parts of the core have not
// provided yet, under the names they will have there. When the options and the list of databases
// reach TDM, these become thin forwards to DM and the main window does not change.
#include <QString>
#include <QStringList>
#include <functional>

enum TUserLevel { ulEasy, ulMedium, ulAdvanced };
enum TStartScreen { ssMain, ssCatalog, ssPatrons, ssCheckInOut, ssManageLoans };

struct TAdminOptions {
    // Options of the selected database (the OPTIONS row and "options.ini").
    QString Adminid, AdminPass;
    bool UseFines = false;
    bool UseBaskets = true;
    bool UseMaintenance = false;
    bool UseCalibration = false;
    TUserLevel UserLevel = ulAdvanced;
    TStartScreen StartScreen = ssMain;
    int StartMainTab = 0;
    QString AdminSkin;
    QString DefaultLib;
    bool AutoBackup = false;
    bool AllowNewItems = false, AllowNewPatrons = false;
    bool FontLarge = false;
    // State of the data module.
    bool IsMainCaliSystem = false;
    bool IsAdminLoggedIn = false;
    QString PatronBarcodeField = QStringLiteral("BARCODE"); // current name of the borrower barcode column
    QStringList LibNameList; // database names, the main one first
    int SelectedLibNdx = -1;
};

TAdminOptions &DMOptions();

// Switches the data module to the database at index (TDM.SetLibraryDB); a no-op until the
// database list lands.
void DMSetLibraryDB(int index);
// Writes the workstation's option files (TDM.SaveOptions).
void DMSaveOptions();

// Creates the data module into DM, writing its progress through status.
void CreateDataModule(const std::function<void(const QString &)> &status);
