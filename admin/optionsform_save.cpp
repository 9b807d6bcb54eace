// Saving the options window: the OPTIONS row in one transaction, then the data module's fields,
// the folders, the rule files and the skins; the barcode options dialog, the folder selection and
// the clean-up after the column renaming wizard.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include "admin/barcodeoptform.h"
#include "admin/optionsform.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "core/values/sqlutil.h"
#include "core/db/transaction.h"
#include "core/widgets/filedialogs.h"
#include "core/widgets/radiogroup.h"

namespace {

// Most flags of OPTIONS are stored as this text, but not all: IS_LARGE_FONT is 1 or 0, and
// USE_KITS is "Y" or empty.
QString YN(bool b) { return b ? QStringLiteral("Y") : QStringLiteral("N"); }

// Sets a column of the row being edited; a column the table lacks is left out (older databases).
void Set(ClientDataSet &row, const char *column, const QVariant &value)
{
    // FindField hands back an invalid field for an unknown column, so the save goes on without it.
    // A misspelled column name is therefore skipped silently too.
    Field f = row.FindField(QLatin1String(column));
    if (f.IsValid())
        f.SetValue(value);
}

// The folder in use for a folder text: as typed with a trailing "/", the program's default for
// an empty text (an empty folder would put the next backup into the working folder).
QString FolderInUse(const QString &text, const char *defaultName)
{
    // With defaultName "backup/", a text of blanks gives AppDir followed by "backup/", while
    // "D:/keep" gives "D:/keep/". Only the folder in use is completed like this; the column keeps
    // the text as typed.
    if (text.trimmed().isEmpty())
        return AppDir + QLatin1String(defaultName);
    QString folder = text;
    AddTrailingSlash(folder);
    return folder;
}

// A port that is not a number is 25.
int PortOf(const QString &text)
{
    // "587" and " 587 " give 587; "" and "smtp" give 25. The column and the data module's field
    // both go through here, so they agree.
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok ? port : 25;
}

// The extra field's text as stored: the combo's text, "" when nothing is chosen.
QString ComboText(const QComboBox *combo) { return combo->currentIndex() < 0 ? QString() : combo->currentText(); }

} // namespace

// ---- Save -----------------------------------------------------------------------------------------

void TOptionsForm::BitBtn5Click()
{
    // accept closes the window, so it must wait for true; after a refused number or a failed write
    // the user's entries stay on screen.
    if (SaveAll())
        accept();
}

// The order carries the guarantee: numbers are checked before the database is touched, the row is
// written before any field of the data module changes, and files and folders come last because a
// transaction cannot take them back.
bool TOptionsForm::SaveAll()
{
    TDM &o = *DM;
    // Numbers first: a refused number saves nothing.
    double fine = 0, maxFine = 0;
    // Each entry ties an edit to its caption for the message and to the variable that receives the
    // number. An empty edit skips the conversion, so its variable keeps the 0 it started with.
    const std::tuple<QLineEdit *, const char *, double *> amounts[] = {
        {FineAmountEd, "Default Fine Amount:", &fine}, {MaxFineEd, "Max. Fine Amount:", &maxFine}};
    for (const auto &[edit, caption, value] : amounts) {
        // An emptied amount means no fine.
        if (edit->text().trimmed().isEmpty() || TryStrToFloat(edit->text(), *value))
            continue;
        // The refused edit may be on a tab that is not showing, so its tab is brought to the front
        // before the message.
        PageControl1->setCurrentWidget(FineTab);
        edit->setFocus();
        ShowMessage(MsgKind::Warning, QStringLiteral("\"") + QLatin1String(caption) +
                                          QStringLiteral("\" is not a number: ") + edit->text() +
                                          QStringLiteral("\r\nNothing was saved."));
        return false;
    }

    // Taken before the try block so that the handler can mask it. The handler leaves an empty
    // password out, because replacing an empty string would put the mark between all characters of
    // the message.
    const QString password = SmtpPassEd->text();
    // Stays false when OPTIONS has no row. Then no column, data module field or folder of this
    // window is set, but the default database, the rule files and the skins still are.
    bool hasRow = false;
    try {
        // Has to run before the row is written, or a long user id or password would not fit its
        // column. It is inside the try so that a DbError from it is reported like a failed save.
        WidenSmtpColumns();
        o.ExecQuery3(QStringLiteral("SELECT * FROM OPTIONS"));
        ClientDataSet &row = o.ClientDataSet3;
        hasRow = !row.IsEmpty();
        if (hasRow) {
            row.First();
            row.Edit();
            SetGeneralColumns(row);
            SetMaintenanceColumns(row);
            SetLoanColumns(row);
            Set(row, "FINE_AMOUNT", fine);
            SetFineColumns(row);
            Set(row, "MAX_FINE", maxFine);
            SetEmailColumns(row);
            SetCheckIOColumns(row);
            row.Post();
            // Covers only the sending of the row. When ApplyUpdates reports errors, the throw
            // leaves the scope without reaching Commit.
            TransactionScope scope(o.SQLQueryConnection1);
            if (row.ApplyUpdates(0) > 0)
                throw DbError(row.LastApplyError());
            scope.Commit();
        }
    } catch (const DbError &e) {
        // The error may have come before the query opened the data set, hence the test. Cancelling
        // drops the pending edit, which would otherwise remain in the shared ClientDataSet3.
        if (o.ClientDataSet3.Active())
            o.ClientDataSet3.CancelUpdates();
        QString why = e.Message();
        // The SMTP password travels in the row; an error text never shows it.
        if (!password.isEmpty())
            why.replace(password, QStringLiteral("*****"));
        ShowError(QStringLiteral("ERROR! The options could not be saved:\r\n") + why);
        return false;
    }

    // From here on the row is committed, so the running program may take over the same values.
    if (hasRow) {
        o.FineAmount = fine;
        o.MaxFine = maxFine;
        SetDataModuleFields(o.ClientDataSet3);
        // The folders are created from the typed texts; an empty one is skipped here, as the
        // program's default folder is used for it.
        for (const QString &folder : {BFolderEd->text(), RFolderEd->text()})
            if (!folder.trimmed().isEmpty())
                QDir().mkpath(folder);
    }
    // The default database can be changed only while the main database is selected, and an empty
    // choice in the combo leaves the old one in place.
    if (o.SelectedDbFile().compare(QLatin1String("db.fdb"), Qt::CaseInsensitive) == 0 && DefaultLibCB->currentIndex() >= 0)
        o.DefaultLib = DefaultLibCB->currentText();
    // The rule files are written whether or not the database has its row.
    for (bool written : {o.LoanRulesList.SaveRules(), o.FineRulesList.SaveRules()})
        if (!written)
            ShowError(QStringLiteral("ERROR! The rules could not be written into ") + DbDir);
    // Comes after the rules and does not depend on them: a rule file that could not be written is
    // reported, yet the skins are kept and the window closes.
    SaveSkins();
    return true;
}

void TOptionsForm::WidenSmtpColumns()
{
    // The table is altered only when one of the texts needs it. With a password of 25 characters
    // and a short user id both columns are still checked, and two old columns of 20 become 40 and
    // 30.
    if (SmtpUseridEd->text().size() <= 20 && SmtpPassEd->text().size() <= 20)
        return;
    // Older databases have 20 characters for both; Firebird refuses to narrow a column, so only a
    // narrower one is altered.
    for (const char *column : {"SMTPUSERID", "SMTPPASS"}) {
        const int wanted = QLatin1String(column) == QLatin1String("SMTPUSERID") ? 40 : 30;
        const int length = DM->SQLQueryConnection1.ColumnLength(QStringLiteral("OPTIONS"), QLatin1String(column));
        // A length of 0 or less gives nothing to compare with, so the column is left alone; one
        // that is already wide enough is skipped as well.
        if (length > 0 && length < wanted)
            DM->DeleteOrUpdateQuery(QStringLiteral("ALTER TABLE OPTIONS ALTER COLUMN ") + QLatin1String(column) +
                                    QStringLiteral(" TYPE VARCHAR(") + QString::number(wanted) + QLatin1Char(')'));
    }
}

// Also writes the barcode settings and the controls of the modules and cover image tabs.
// SetDataModuleFields repeats these conversions for the running program, so a change to one
// belongs in both.
void TOptionsForm::SetGeneralColumns(ClientDataSet &row)
{
    Set(row, "BC_PREFIX_LIB", IBcPrefix);
    Set(row, "BC_LENGTH_LIB", SafeStrToInt(IBcLength));
    Set(row, "BC_PREFIX_BOR", BBcPrefix);
    Set(row, "BC_LENGTH_BOR", SafeStrToInt(BBcLength));
    // The suffix setting has no control here: the column is emptied and IsBarcodeSuffix is set to
    // false to match.
    Set(row, "BC_IS_SUFFIX", QString());
    Set(row, "ADD_ON", YN(AddOnCB->isChecked()));
    Set(row, "SEARCH_ON", YN(SearchOnCB->isChecked()));
    Set(row, "IO_ON", YN(IOOnCB->isChecked()));
    Set(row, "ALLOW_NEW_IT", YN(AllowNewItemsCB->isChecked()));
    Set(row, "ALLOW_NEW_B", YN(AllowNewPatronsCB->isChecked()));
    Set(row, "ALLOW_IT", YN(AllowItemsCB->isChecked()));
    Set(row, "ALLOW_B", YN(AllowPatronsCB->isChecked()));
    Set(row, "IO_ALLOW", IOAllowRG->ItemIndex());
    Set(row, "PAGE_SIZE", SafeStrToInt(PageSizeEd->text()));
    Set(row, "RES_PERIOD", ResPeriodEd->value());
    Set(row, "BROWSER_WIDTH", BrowserWidthEd->value());
    Set(row, "LOCKOUT_MIN", SafeStrToInt(LockoutEd->text()));
    Set(row, "IS_LARGE_FONT", LargeFontCB->isChecked() ? 1 : 0);
    // The check box overrides the radio group with mode 4. Without it the group's index is stored,
    // and no selection (-1) becomes 0.
    Set(row, "COVIMG_MODE", CovImgCB->isChecked() ? 4 : std::max(0, CovImgModeRG->ItemIndex()));
    Set(row, "COVIMG_URL", CoverPageURLEd->text());
    Set(row, "COVIMG_URL2", CoverPageURLEd2->text());
    // The raw index is stored here and for START_SCR, whereas SetDataModuleFields limits both to
    // the range of their enums.
    Set(row, "USER_LEVEL", UserLevelRG->ItemIndex());
    Set(row, "START_SCR", StartScreenRG->ItemIndex());
    Set(row, "USE_KITS", UseKitsCB->isChecked() ? QStringLiteral("Y") : QString());
}

void TOptionsForm::SetMaintenanceColumns(ClientDataSet &row)
{
    // Stored as typed, even when empty. The default folder and the trailing slash are added only
    // for the folders in use, so an empty column goes on meaning "use the default".
    Set(row, "BACKUP_DIR", BFolderEd->text());
    Set(row, "RESTORE_DIR", RFolderEd->text());
    Set(row, "AUTOBACKUP", YN(AutoBackupOnExitCB->isChecked()));
    Set(row, "COPYRESTORE", YN(CopyRestoredCB->isChecked()));
}

void TOptionsForm::SetLoanColumns(ClientDataSet &row)
{
    Set(row, "DEF_DD_PERIOD", DueDateEd->value());
    // The text "NONE" is stored as it stands, while the data module gets an empty field name for
    // it.
    Set(row, "RULE_I_FIELD", RuleItemFieldEd->text());
    Set(row, "MAX_ITEMS", MaxItemsEd->value());
    Set(row, "RULE_P_FIELD", RulePatronFieldEd->text());
}

void TOptionsForm::SetFineColumns(ClientDataSet &row)
{
    Set(row, "FINE_TYPE", FineTypeCB->currentIndex());
    Set(row, "FINE_I_FIELD", RuleFineIFieldEd->text());
    Set(row, "FINE_P_FIELD", RuleFinePFieldEd->text());
    Set(row, "USEFINES", YN(UseFinesCB->isChecked()));
    Set(row, "USERFEES", YN(UseFutureFinesCB->isChecked()));
}

void TOptionsForm::SetEmailColumns(ClientDataSet &row)
{
    Set(row, "SMTPSERVER", SmtpServerAddressEd->text());
    Set(row, "SMTPPORT", PortOf(SmtpPortEd->text()));
    Set(row, "SMTPFROM", SmtpFromEd->text());
    Set(row, "SMTPREPLY", SmtpReplyEd->text());
    Set(row, "SMTPSIGNON", SmtpSignonEd->text());
    Set(row, "SMTPUSERID", SmtpUseridEd->text());
    Set(row, "SMTPPASS", SmtpPassEd->text());
    Set(row, "SMTPTYPE", SmtpLoginTypeCB->currentIndex());
    Set(row, "SMTPUSESSL", YN(SmtpUseSSLCB->isChecked()));
}

// Besides the check in/out tab this covers the maintenance, calibration, start tab and technician
// controls of the "General" tab. Their columns may be missing in older tables, where Set skips
// them.
void TOptionsForm::SetCheckIOColumns(ClientDataSet &row)
{
    Set(row, "IORECEIPT", ReceiptHeadingEd->text());
    Set(row, "EXITEMFIELD", ComboText(ExtraItemFieldCB));
    Set(row, "EXPATRONFIELD", ComboText(ExtraPatronFieldCB));
    Set(row, "SHOWAUTOPROC", YN(ShowAutoPrCB->isChecked()));
    Set(row, "SHOWNOTES", YN(ShowNotesFieldCB->isChecked()));
    Set(row, "SCANMODE", ScanModeRG->ItemIndex());
    Set(row, "DISP_EXTRA", YN(DispExtraCB->isChecked()));
    // The box is worded negatively and the column positively, so a checked box stores "N".
    // AutoWarning is inverted in the same way.
    Set(row, "AUTO_WARN", YN(!NoAutoWarnCB->isChecked()));
    // "Shown" is the box's own visibility: a group hidden for another product keeps its boxes.
    Set(row, "USE_MAINT", YN(!UseMaintCB->isHidden() && UseMaintCB->isChecked()));
    // isHidden is true only for a widget hidden explicitly. isVisible would also be false for a
    // box on a tab that is not in front, and saving from another tab would switch the setting off.
    Set(row, "USE_CALIB", YN(!UseCalibCB->isHidden() && UseCalibCB->isChecked()));
    Set(row, "START_TAB", StartTabRG->ItemIndex());
    Set(row, "TECHNICIAN_BC", TechBCEdit->text());
    Set(row, "TECHNICIAN2_BC", Tech2BCEdit->text());
}

// Call it only after the row has been written. The values come from the controls; the row serves
// only to tell which columns this database has.
void TOptionsForm::SetDataModuleFields(const ClientDataSet &row)
{
    TDM &o = *DM;
    // A setting whose column is missing could not be stored, so it must not be switched on for
    // this session either, only to be gone after the next start.
    auto has = [&row](const char *column) { return row.FieldIndex(QLatin1String(column)) >= 0; };
    // General.
    o.ItemBarcodePrefix = IBcPrefix;
    o.ItemBarcodeLength = SafeStrToInt(IBcLength);
    o.PatronBarcodePrefix = BBcPrefix;
    o.PatronBarcodeLength = SafeStrToInt(BBcLength);
    o.IsBarcodeSuffix = false;
    o.AddIsOn = AddOnCB->isChecked();
    o.SearchIsOn = SearchOnCB->isChecked();
    o.IOIsOn = IOOnCB->isChecked();
    o.IOAllow = IOAllowRG->ItemIndex();
    o.PageSize = SafeStrToInt(PageSizeEd->text());
    o.ReservePeriod = ResPeriodEd->value();
    o.BrowserWidth = BrowserWidthEd->value();
    o.LockoutMinutes = SafeStrToInt(LockoutEd->text());
    o.FontLarge = LargeFontCB->isChecked();
    o.CoverImgMode = CovImgCB->isChecked() ? 4 : std::max(0, CovImgModeRG->ItemIndex());
    o.CoverImgURL = CoverPageURLEd->text();
    o.CoverImgURL2 = CoverPageURLEd2->text();
    // An index outside the enum is pulled to its nearest end, so no selection (-1) gives ulEasy
    // when that is 0. The start screen below is limited in the same way.
    o.UserLevel = TUserLevel(std::clamp(UserLevelRG->ItemIndex(), int(ulEasy), int(ulAdvanced)));
    o.StartScreen = TStartScreen(std::clamp(StartScreenRG->ItemIndex(), int(ssMain), int(ssManageLoans)));
    o.UseBaskets = UseKitsCB->isChecked();
    // Maintenance.
    BackupDir = FolderInUse(BFolderEd->text(), "backup/");
    RestoreDir = FolderInUse(RFolderEd->text(), "restore/");
    o.AutoBackup = AutoBackupOnExitCB->isChecked();
    o.CopyRestore = CopyRestoredCB->isChecked();
    // Loans.
    o.DefaultDueDatePeriod = DueDateEd->value();
    // The rest of the program sees "no column" as an empty name; "NONE" is only the wording of the
    // edit and the table.
    o.RuleItemField = RuleItemFieldEd->text() == QLatin1String("NONE") ? QString() : RuleItemFieldEd->text();
    o.MaxItems = MaxItemsEd->value();
    o.RulePatronField = RulePatronFieldEd->text() == QLatin1String("NONE") ? QString() : RulePatronFieldEd->text();
    // Fines (the amounts are set by the caller, the rule columns by "Change").
    o.FineType = FineTypeCB->currentIndex();
    o.UseFines = UseFinesCB->isChecked();
    UseFutureFines = UseFutureFinesCB->isChecked();
    // E-mail.
    o.SmtpServerAddress = SmtpServerAddressEd->text();
    o.SmtpPort = PortOf(SmtpPortEd->text());
    o.SmtpFrom = SmtpFromEd->text();
    o.SmtpReply = SmtpReplyEd->text();
    o.SmtpSignon = SmtpSignonEd->text();
    o.SmtpUserid = SmtpUseridEd->text();
    o.SmtpPass = SmtpPassEd->text();
    o.SmtpLoginType = SmtpLoginTypeCB->currentIndex();
    o.SmtpUseSSL = SmtpUseSSLCB->isChecked();
    // Check in/out.
    o.ReceiptHeading = ReceiptHeadingEd->text();
    o.ExtraItemField = ComboText(ExtraItemFieldCB);
    o.ExtraPatronField = ComboText(ExtraPatronFieldCB);
    o.ShowAutoProcessing = ShowAutoPrCB->isChecked();
    o.ShowNotesField = ShowNotesFieldCB->isChecked();
    o.ScanMode = ScanModeRG->ItemIndex();
    o.DisplayExtra12Fields = DispExtraCB->isChecked();
    o.AutoWarning = !NoAutoWarnCB->isChecked();
    o.UseMaintenance = has("USE_MAINT") && !UseMaintCB->isHidden() && UseMaintCB->isChecked();
    o.UseCalibration = has("USE_CALIB") && !UseCalibCB->isHidden() && UseCalibCB->isChecked();
    // Without the column the main window starts on tab 0, whatever the radio group shows. The
    // technician barcodes below differ: without their columns they keep the values they had.
    o.StartMainTab = has("START_TAB") ? StartTabRG->ItemIndex() : 0;
    if (has("TECHNICIAN_BC"))
        o.Technician_BC = TechBCEdit->text();
    if (has("TECHNICIAN2_BC"))
        o.Technician2_BC = Tech2BCEdit->text();
}

// Takes the combos' texts as they are and needs no OPTIONS row, so SaveAll can call it even when
// the table is empty.
void TOptionsForm::SaveSkins()
{
    DM->SearchSkin = SearchSkinCB->currentText();
    DM->AddSkin = AddSkinCB->currentText();
    DM->CheckIOSkin = CheckIOSkinCB->currentText();
    DM->AdminSkin = AdminSkinCB->currentText();
}

// ---- barcode options, folders, column renaming ----------------------------------------------------

void TOptionsForm::BarcodeOptBtnClick()
{
    TBarcodeOptForm dialog(this);
    // The four strings of this window are the dialog's input and, after OK, its output. They reach
    // the table and the data module only on Save, where the lengths are turned from text into
    // numbers.
    dialog.SetValues(IBcPrefix, IBcLength, BBcPrefix, BBcLength);
    if (dialog.exec() == QDialog::Accepted)
        dialog.GetValues(IBcPrefix, IBcLength, BBcPrefix, BBcLength);
}

void TOptionsForm::SelectFolder(bool backup)
{
    // A reference to the global folder, used both as the starting point of the selection and as
    // the target of the choice. A cancelled selection returns empty text and changes nothing.
    QString &inUse = backup ? BackupDir : RestoreDir;
    QString folder = GetExistingDirectory(this, QString(), inUse);
    if (folder.isEmpty())
        return;
    AddTrailingBackslash(folder);
    inUse = folder;
    (backup ? BFolderEd : RFolderEd)->setText(folder);
}

// BorFieldList and LibFieldList must already hold the renamed columns when this is called, since a
// field counts as gone when its list no longer contains it.
void TOptionsForm::AfterChangeFields()
{
    TDM &o = *DM;
    // Ties together the places where one extra field lives, so that the borrower and the item
    // field are cleared by the same steps.
    struct Extra {
        QString *field;
        const QStringList *columns;
        QComboBox *combo;
        const char *column;
    };
    const Extra extras[] = {{&o.ExtraPatronField, &o.BorFieldList, ExtraPatronFieldCB, "EXPATRONFIELD"},
                            {&o.ExtraItemField, &o.LibFieldList, ExtraItemFieldCB, "EXITEMFIELD"}};
    for (const Extra &e : extras) {
        // "NONE" is no column: nothing to clear.
        if (e.field->isEmpty() || *e.field == QLatin1String("NONE") || e.columns->contains(*e.field))
            continue;
        e.field->clear();
        e.combo->setCurrentIndex(-1);
        // Queried for each field that has to be cleared, which gives every change its own fresh
        // row and its own write. Without a row the combo and the data module's field are cleared
        // all the same.
        o.ExecQuery3(QStringLiteral("SELECT * FROM OPTIONS"));
        ClientDataSet &row = o.ClientDataSet3;
        if (row.IsEmpty())
            continue;
        row.First();
        row.Edit();
        Set(row, e.column, QString());
        row.Post();
        // The error goes to the caller as a DbError; the combo and the data module's field have
        // been cleared by then.
        if (row.ApplyUpdates(0) > 0)
            throw DbError(row.LastApplyError());
    }
}
