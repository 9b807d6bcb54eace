#pragma once
// The options window: every database-wide setting of the OPTIONS row, the skins and the default
// database of "options.ini", on eleven tabs. It shows what the data module holds; Save writes the
// row in one transaction, then the data module's fields, the folders and the rule files. A few
// controls act at once (the lock-out minutes, the "Allow New ..." boxes, the default database, a
// picked folder, "Apply" of the skins) and survive Cancel.
#include <QDialog>
#include <QString>

#include "core/widgets/childwindows.h"

class ClientDataSet;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QTreeWidget;
class TRadioGroup;

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsForm(QWidget *parent = nullptr, const TChildModes &modes = {});
    ~TOptionsForm() override;

    // ---- window fields --------------------------------------------------------------------------
    // The barcode settings between the barcode options dialog and Save.
    QString IBcPrefix, IBcLength, BBcPrefix, BBcLength;
    // 1 while a skin is applied, so that showing the window again keeps the current tab.
    int Tag = 0;
    // False when a database other than the main one is selected: the "Users" tab is off.
    bool IsMainDatabase = true;

    // ---- layout ---------------------------------------------------------------------------------
    QTabWidget *PageControl1;
    QWidget *GeneralTab, *MaintenanceTab, *CheckIOTab, *LoanTab, *FineTab, *EmailTab, *UsersTab, *SkinsTab,
        *ModulesTab, *CoverTab, *RentalTab;
    QPushButton *BitBtn5;  // "Save" (OK)
    QPushButton *BitBtn1;  // "Cancel"
    QPushButton *BitBtn12; // "Web Help"
    QTimer *Timer1;        // 60 s after "Change" of the users tab

    // "General"
    QLabel *DefaultLibLabel;
    QComboBox *DefaultLibCB;
    QSpinBox *BrowserWidthEd;
    QCheckBox *LargeFontCB;
    QLineEdit *LockoutEd;
    TRadioGroup *StartScreenRG;
    QLineEdit *PageSizeEd;
    QCheckBox *UseKitsCB;
    QGroupBox *MainCaliGB;
    QCheckBox *UseMaintCB, *UseCalibCB;
    TRadioGroup *StartTabRG;
    QLineEdit *TechBCEdit, *Tech2BCEdit;
    TRadioGroup *UserLevelRG;     // hidden
    QComboBox *PictureFieldCB;    // hidden, never loaded or saved
    QLabel *Label19;

    // "Maintenance"
    QCheckBox *AutoBackupOnExitCB;
    QCheckBox *CopyRestoredCB;    // hidden
    QLineEdit *BFolderEd, *RFolderEd;
    QPushButton *BFolderBtn, *RFolderBtn; // "Select"
    QPushButton *ChangeFieldsBtn;         // "Change Field Names"
    QPushButton *DDListBtn;               // "Dropdown Lists"
    QPlainTextEdit *BackupNoteMemo;

    // "Check In/Out"
    QLineEdit *ReceiptHeadingEd;
    QCheckBox *ShowAutoPrCB;
    TRadioGroup *ScanModeRG;
    QCheckBox *ShowNotesFieldCB;
    QComboBox *ExtraItemFieldCB, *ExtraPatronFieldCB;
    QCheckBox *DispExtraCB, *NoAutoWarnCB;
    TRadioGroup *IOAllowRG;
    QPushButton *BarcodeOptBtn;

    // "Loan Options"
    QSpinBox *DueDateEd, *MaxItemsEd, *ResPeriodEd;
    QLineEdit *RuleItemFieldEd, *RulePatronFieldEd;
    QPushButton *LoanRuleFieldsBtn;
    QTreeWidget *LoanRulesLV;
    QPushButton *AddLoanRuleBtn, *EditLoanRuleBtn, *DeleteLoanRuleBtn;

    // "Fine Options"
    QLineEdit *FineAmountEd, *MaxFineEd;
    QComboBox *FineTypeCB;
    QCheckBox *UseFinesCB, *UseFutureFinesCB;
    QTreeWidget *FineRulesLV;
    QLineEdit *RuleFineIFieldEd, *RuleFinePFieldEd;
    QPushButton *FineRuleFieldsBtn;
    QPushButton *AddFineRuleBtn, *EditFineRuleBtn, *DeleteFineRuleBtn;

    // "Email Options"
    QLineEdit *SmtpServerAddressEd, *SmtpPortEd, *SmtpFromEd, *SmtpReplyEd, *SmtpSignonEd;
    QLineEdit *SmtpUseridEd, *SmtpPassEd;
    QComboBox *SmtpLoginTypeCB;
    QCheckBox *SmtpUseSSLCB;
    QPushButton *EmailMsgBtn; // "Edit Notification Messages"

    // "Users"
    QLineEdit *AdminidEd, *AdminPassEd, *SearchidEd, *SearchPassEd, *AddidEd, *AddPassEd, *IOidEd, *IOPassEd;
    QLabel *UsersLabel;
    QPushButton *BitBtn18; // "Change"
    QPushButton *BitBtn19; // "Save"

    // "Skins"
    QComboBox *AdminSkinCB, *SearchSkinCB, *AddSkinCB, *CheckIOSkinCB;
    QPushButton *ApplySkinBtn;

    // "Modules"
    QCheckBox *IOOnCB, *SearchOnCB, *AddOnCB;
    QCheckBox *AllowNewPatronsCB, *AllowNewItemsCB;
    QCheckBox *AllowItemsCB, *AllowPatronsCB; // hidden

    // "Cover Images" (hidden tab)
    TRadioGroup *CovImgModeRG;
    QCheckBox *CovImgCB;
    QLineEdit *CoverPageURLEd, *CoverPageURLEd2;

    // "Rental Options" (hidden tab; nothing of it is loaded or saved)
    QCheckBox *UseRentalFeesCB;
    QComboBox *RentalFeeTypeCB;
    QListWidget *RentalFeeLB;
    QLineEdit *RentalValueEd, *RentalFeeEd;
    QPushButton *RentalAddBtn;

    // ---- operations -----------------------------------------------------------------------------
    void FormShow();
    // Save: checks the numbers, writes the OPTIONS row in one transaction, then sets the data
    // module's fields, makes the folders and writes the rule files. False (the window stays open,
    // nothing saved) when a number is refused or the row could not be written.
    bool SaveAll();
    // BitBtn5 "Save".
    void BitBtn5Click();
    // Cancel: the rule lists go back to their files.
    void BitBtn1Click();
    void ApplySkinBtnClick();
    void BarcodeOptBtnClick();
    // "Select" of a folder: the folder is in use at once, stored only on Save.
    void SelectFolder(bool backup);
    // After the column renaming wizard: an extra field whose column is gone is cleared in the
    // combo, the data module and OPTIONS.
    void AfterChangeFields();
    // The rule lists' rows from the data module's lists.
    void FillRuleLists();

    // The rule tabs: the editors of circulation open through the registry; edits change the data
    // module's lists, which reach the files on Save.
    void AddLoanRuleClick();
    void EditLoanRuleClick();
    void AddFineRuleClick();
    void EditFineRuleClick();
    void DeleteRuleClick(bool fine);
    // "Change" of the columns all rules of a list test; a new choice empties the list.
    void ChangeRuleFieldsClick(bool fine);

    // The users tab: locked until "Change" (after the administrator login), for one minute.
    void SetUsersReadOnly(bool value);
    // BitBtn18 "Change" of the users tab (asks for the administrator login).
    void BitBtn18Click();
    // BitBtn19 "Save" of the users tab.
    void BitBtn19Click();
    // Timer1: a minute after "Change", the users tab reads its row again and locks.
    void Timer1Timer();
    // Writes the eight scrambled texts into OPTIONS (making the row when there is none), then the
    // data module's fields. False, nothing saved, when a text has a character the stored format
    // cannot hold.
    bool SaveUsers();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void BuildGeneralTab();
    void BuildMaintenanceTab();
    void BuildCheckIOTab();
    void BuildLoanTab();
    void BuildFineTab();
    void BuildEmailTab();
    void BuildUsersTab();
    void BuildSkinsTab();
    void BuildModulesTab();
    void BuildCoverTab();
    void BuildRentalTab();
    void ConnectImmediateControls();
    void ConnectRulesAndUsers();

    // The six tabs' columns on the row that ClientDataSet3 holds, in tab order.
    void SetGeneralColumns(ClientDataSet &row);
    void SetMaintenanceColumns(ClientDataSet &row);
    void SetLoanColumns(ClientDataSet &row);
    void SetFineColumns(ClientDataSet &row);
    void SetEmailColumns(ClientDataSet &row);
    void SetCheckIOColumns(ClientDataSet &row);
    // The data module's fields from the controls, once the row is written.
    void SetDataModuleFields(const ClientDataSet &row);
    void WidenSmtpColumns();
    void SaveSkins();

    bool hasUseMaint_ = false, hasUseCalib_ = false, hasStartTab_ = false, hasTechnicians_ = false;
    bool fillingIn_ = false;
};
