#pragma once
// The settings of the selected database (its OPTIONS row) and of the workstation (small files of
// the settings folder) as the data module holds them; windows read them here and never query
// OPTIONS themselves. TDM::LoadDbOptions, LoadOptions and SaveOptions fill and write them.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

enum TUserLevel { ulEasy, ulMedium, ulAdvanced };
enum TStartScreen { ssMain, ssCatalog, ssPatrons, ssCheckInOut, ssManageLoans };

// Process-wide: the loan lists carry the fines that open overdue loans would incur.
extern bool UseFutureFines;

class TDbOptions {
public:
    // Module users (plain text; stored scrambled), taken from the main database only.
    QString Adminid, AdminPass, Addid, AddPass, Searchid, SearchPass, IOid, IOPass;

    // Barcodes.
    QString ItemBarcodePrefix;
    int ItemBarcodeLength = 6;
    QString PatronBarcodePrefix;
    int PatronBarcodeLength = 5;
    bool IsBarcodeSuffix = false;
    QString BasketBarcodePrefix = QStringLiteral("K");
    int BasketBarcodeLength = 5;

    // Modules and the desk.
    bool AddIsOn = false, SearchIsOn = false, IOIsOn = false, IsIOSimpleMode = false;
    int IOAllow = 0;
    QString ReceiptHeading, ExtraItemField, ExtraPatronField;
    bool ShowNotesField = false, ShowAutoProcessing = false, DisplayExtra12Fields = false, AutoWarning = false;
    int ScanMode = 0;

    // Loans and rules.
    int DefaultDueDatePeriod = 0;
    QString RuleItemField = QStringLiteral("TYPE"), RulePatronField = QStringLiteral("TYPE");
    int MaxItems = 0;
    QString BorrowerDueField;
    int ReservePeriod = 0;

    // Fines and fees.
    double FineAmount = 0;
    int FineType = 0;
    double MaxFine = 0;
    QString FineItemField = QStringLiteral("TYPE"), FinePatronField = QStringLiteral("TYPE");
    double RentalFeeAmount = 0;
    int RentalFeeType = 0;
    QString RentalFeeField;
    bool UseFines = false;
    bool UseRentalFees = false;

    // E-mail. SmtpPass stays readable because it is sent to the server; it is never logged.
    QString SmtpServerAddress;
    int SmtpPort = 25;
    QString SmtpFrom, SmtpReply, SmtpSignon, SmtpUserid, SmtpPass;
    int SmtpLoginType = 0;
    bool SmtpUseSSL = false;

    // Windows.
    int PageSize = 0;
    int BrowserWidth = 0;
    int LockoutMinutes = 0;
    TUserLevel UserLevel = ulAdvanced;
    TStartScreen StartScreen = ssMain;

    // Backups.
    bool AutoBackup = false, CopyRestore = false;

    // Labels printed last.
    QString Last_IBarcode_Printed, Last_PBarcode_Printed;
    QDateTime Last_IDate_Printed, Last_PDate_Printed;

    // What may be added.
    bool AllowNewItems = false, AllowNewPatrons = false, AllowItems = false, AllowPatrons = false;

    // Cover images.
    int CoverImgMode = 0;
    QString CoverImgURL, CoverImgURL2;

    // Kits, maintenance and calibration.
    bool UseMaintenance = false, UseCalibration = false;
    QString MaintenanceName = QStringLiteral("MAINTENANCE"), CalibrationName = QStringLiteral("CALIBRATION");

    // Workstation file "certdir.txt" of the settings folder (the skins and the default database
    // of "options.ini" are start-up fields of TDM).
    QString CertificatesFolder;

    // Value lists: "dd.txt", "max.txt", "loan.map" (and the fine and fee lists of the options
    // window).
    QStringList DueDateValueList, MaxItemsValueList, FineValueList, RentalFeeValueList, LoanFieldMap;

    // Loads "loan.txt" and "fine.txt" at the end of LoadOptions; set by the rule lists.
    std::function<void()> LoadRulesHook;
};
