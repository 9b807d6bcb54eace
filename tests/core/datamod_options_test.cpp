// Loading the OPTIONS row and the settings files into the data module.
#include <gtest/gtest.h>

#include <QFile>

#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/files/inifile.h"
#include "core/values/scrambler.h"
#include "support/schema_db.h"

namespace {

// Each test runs against its own database made from the template, with the data module attached to
// it and the process-wide DbDir pointed at the test's folder. Files written with WriteFile
// therefore lie where LoadOptions and SaveOptions look for them. Googletest builds a new fixture
// object for each test, so changes to dm_ do not carry over, while DbDir would and has to be put
// back.
class OptionsTest : public testsupport::SchemaDbTest {
protected:
    void SetUp() override
    {
        db_ = MakeTemplate("db.fdb");
        testsupport::AttachDataModule(dm_, db_, MakeTemplate());
        // The field lists are loaded before the database options, the same order as the steps in
        // CreationStepsTest. LoadDbOptions is left to the tests, which first prepare the row and
        // the starting values.
        dm_.LoadBlankDbFields();
        dm_.LoadFields();
        savedDbDir_ = DbDir;
        DbDir = Path();
    }
    void TearDown() override { DbDir = savedDbDir_; }
    // The column name has to be spliced into the text because SQL cannot bind an identifier, but
    // the value is bound, so "it's secret" needs no escaping. There is no WHERE clause, so with an
    // empty OPTIONS table the update changes nothing. The write goes through a connection of its
    // own and reaches dm_ only at the next LoadDbOptions.
    void SetOption(const QString &column, const QVariant &value)
    {
        testsupport::ConnectTo(db_)->Execute(QStringLiteral("UPDATE OPTIONS SET %1 = ?").arg(column), {value});
    }
    QString db_, savedDbDir_;
    TDM dm_;
};

// The cases share one module and one row, so a column set by one case stays set for the later
// ones. A case that depends on the field's earlier value has to set it in "before".
TEST_F(OptionsTest, ValuesAndTheirDefaults)
{
    struct Case {
        const char *column;
        QVariant stored;
        // Optional starting value; an empty function is skipped by the loop. With AutoBackup set
        // to true first, a blank or NULL column must leave it true, while "N" must turn it off.
        // Without the starting value, a kept field and a written one could look the same.
        std::function<void(TDM &)> before;
        std::function<void(const TDM &)> check;
    };
    // A length of 0 means the default: BC_LENGTH_LIB = 0 gives 6 for items and 5 for baskets, and
    // 8 gives 8 and 7, so the basket length stays one below the item length. Flags are matched
    // exactly: "y" does not count as "Y", and 2 does not count as 1 for the large font.
    const Case cases[] = {
        {"BC_LENGTH_LIB", 0, {}, [](const TDM &d) { EXPECT_EQ(d.ItemBarcodeLength, 6); EXPECT_EQ(d.BasketBarcodeLength, 5); }},
        {"BC_LENGTH_LIB", 8, {}, [](const TDM &d) { EXPECT_EQ(d.ItemBarcodeLength, 8); EXPECT_EQ(d.BasketBarcodeLength, 7); }},
        {"BC_LENGTH_BOR", 0, {}, [](const TDM &d) { EXPECT_EQ(d.PatronBarcodeLength, 5); }},
        {"AUTOBACKUP", "", [](TDM &d) { d.AutoBackup = true; }, [](const TDM &d) { EXPECT_TRUE(d.AutoBackup); }},
        {"AUTOBACKUP", QVariant(), [](TDM &d) { d.AutoBackup = true; }, [](const TDM &d) { EXPECT_TRUE(d.AutoBackup); }},
        {"AUTOBACKUP", "N", [](TDM &d) { d.AutoBackup = true; }, [](const TDM &d) { EXPECT_FALSE(d.AutoBackup); }},
        {"RULE_I_FIELD", "NONE", {}, [](const TDM &d) { EXPECT_EQ(d.RuleItemField, "NONE"); }},
        {"RULE_I_FIELD", "", {}, [](const TDM &d) { EXPECT_EQ(d.RuleItemField, "TYPE"); }},
        {"FINE_P_FIELD", QVariant(), {}, [](const TDM &d) { EXPECT_EQ(d.FinePatronField, "TYPE"); }},
        {"USEFINES", "Y", {}, [](const TDM &d) { EXPECT_TRUE(d.UseFines); }},
        {"USEFINES", "y", [](TDM &d) { d.UseFines = true; }, [](const TDM &d) { EXPECT_FALSE(d.UseFines); }},
        {"IS_LARGE_FONT", 1, {}, [](const TDM &d) { EXPECT_TRUE(d.FontLarge); }},
        {"IS_LARGE_FONT", 2, {}, [](const TDM &d) { EXPECT_FALSE(d.FontLarge); }},
        {"USER_LEVEL", 1, {}, [](const TDM &d) { EXPECT_EQ(d.UserLevel, ulMedium); }},
        {"START_SCR", 3, {}, [](const TDM &d) { EXPECT_EQ(d.StartScreen, ssCheckInOut); }},
        {"FINE_AMOUNT", 0.25, {}, [](const TDM &d) { EXPECT_DOUBLE_EQ(d.FineAmount, 0.25); }},
        {"BC_FIELD_LIB", "OTHER", {}, [](const TDM &d) { EXPECT_EQ(d.ItemBarcodeField, "BARCODE"); }},
        {"SMTPPASS", "it's secret", {}, [](const TDM &d) { EXPECT_EQ(d.SmtpPass, "it's secret"); }},
        {"USE_MAINT", "Y", {}, [](const TDM &d) { EXPECT_TRUE(d.UseMaintenance); }},
        {"USE_KITS", "Y", [](TDM &d) { d.UseBaskets = false; }, [](const TDM &d) { EXPECT_TRUE(d.UseBaskets); }},
    };
    for (const Case &c : cases) {
        // The checks fail inside lambdas, so the trace is what ties a failure to its case. A NULL
        // and an empty string both print as nothing after the equals sign.
        SCOPED_TRACE(std::string(c.column) + "=" + c.stored.toString().toStdString());
        SetOption(c.column, c.stored);
        if (c.before)
            c.before(dm_);
        dm_.LoadDbOptions();
        c.check(dm_);
    }
}

TEST_F(OptionsTest, DatabaseWithoutRowKeepsPreviousValues)
{
    testsupport::ConnectTo(db_)->Execute("DELETE FROM OPTIONS");
    dm_.PageSize = 50;
    dm_.UseFines = true;
    // Emptied on purpose: the expected "TYPE" can then come only from LoadDbOptions, which fills
    // in this default even when there is no row to read. PageSize and UseFines have no such
    // fallback here and keep what they held.
    dm_.RuleItemField = "";
    dm_.LoadDbOptions();
    EXPECT_EQ(dm_.PageSize, 50);
    EXPECT_TRUE(dm_.UseFines);
    EXPECT_EQ(dm_.RuleItemField, "TYPE");
}

TEST_F(OptionsTest, ModuleUsersComeUnscrambledFromTheMainDatabaseOnly)
{
    SetOption("ADMIN_ID", ScrambleText("boss"));
    SetOption("ADMIN_PASS", ScrambleText("Pa55word!"));
    dm_.LoadDbOptions();
    EXPECT_EQ(dm_.Adminid, "boss");
    EXPECT_EQ(dm_.AdminPass, "Pa55word!");

    // The row now holds a different name, so "boss" surviving the second load shows that the
    // module user is not read again while a database other than the main one is selected.
    SetOption("ADMIN_ID", ScrambleText("other"));
    dm_.SelectedLibNdx = 1;
    dm_.LoadDbOptions();
    EXPECT_EQ(dm_.Adminid, "boss");
}

TEST_F(OptionsTest, FoldersAreTakenOnlyWhenSet)
{
    // BackupDir is process-wide and TearDown restores only DbDir, so this test puts it back
    // itself. The checks are EXPECT and not ASSERT, which lets the last line run after a failed
    // check too.
    const QString savedBackup = BackupDir;
    BackupDir = "/keep/";
    SetOption("BACKUP_DIR", "");
    dm_.LoadDbOptions();
    EXPECT_EQ(BackupDir, "/keep/");
    SetOption("BACKUP_DIR", "/srv/backup/");
    dm_.LoadDbOptions();
    EXPECT_EQ(BackupDir, "/srv/backup/");
    BackupDir = savedBackup;
}

TEST_F(OptionsTest, SettingsFilesLoadAndSave)
{
    // The empty "add" entry tests that a blank value does not overwrite a field, and the "desk"
    // section is there to be found again after SaveOptions.
    WriteFile("options.ini", "[skins]\nadmin=Carbon\nadd=\n[options]\ndefault_library=Workshop\n[desk]\nauto_io=1\n");
    WriteFile("certdir.txt", "[certificates]\nfolder=/data/certs/\n");
    WriteFile("dd.txt", "7\n14\n28\n");
    WriteFile("loan.map", "TYPE=TYPE\n");
    dm_.AddSkin = "Light";
    dm_.MaxItemsValueList = QStringList{"3"};
    bool rulesLoaded = false;
    dm_.LoadRulesHook = [&] { rulesLoaded = true; };

    dm_.LoadOptions();
    EXPECT_EQ(dm_.AdminSkin, "Carbon");
    EXPECT_EQ(dm_.AddSkin, "Light"); // an empty value keeps the field
    EXPECT_EQ(dm_.DefaultLib, "Workshop");
    EXPECT_EQ(dm_.CertificatesFolder, "/data/certs/");
    EXPECT_EQ(dm_.DueDateValueList, QStringList({"7", "14", "28"}));
    EXPECT_EQ(dm_.MaxItemsValueList, QStringList{"3"}); // no "max.txt": unchanged
    EXPECT_EQ(dm_.LoanFieldMap, QStringList{"TYPE=TYPE"});
    EXPECT_TRUE(rulesLoaded);

    // A list file that is there but cannot be read leaves its list; an empty one empties it.
    QFile::remove(Path() + "dd.txt");
    // A folder with the list's name makes the path exist while opening it as a file fails. This
    // does not depend on file permissions, which a privileged user could bypass.
    QDir().mkpath(Path() + "dd.txt");
    WriteFile("loan.map", "");
    dm_.LoadOptions();
    EXPECT_EQ(dm_.DueDateValueList, QStringList({"7", "14", "28"}));
    EXPECT_TRUE(dm_.LoanFieldMap.isEmpty());
    QDir(Path() + "dd.txt").removeRecursively();

    dm_.CheckIOSkin = "Dark";
    dm_.CertificatesFolder = "/other/";
    dm_.SaveOptions();
    TIniFile options(Path() + "options.ini");
    EXPECT_EQ(options.ReadString("skins", "checkio"), "Dark");
    // The file had an empty "add" entry, so "Light" can only have been written by SaveOptions from
    // the field that LoadOptions left alone.
    EXPECT_EQ(options.ReadString("skins", "add"), "Light");
    EXPECT_EQ(options.ReadString("desk", "auto_io"), "1"); // other keys stay
    EXPECT_EQ(TIniFile(Path() + "certdir.txt").ReadString("certificates", "folder"), "/other/");
}

TEST_F(OptionsTest, DefaultLibraryIsReadOnlyForTheMainDatabase)
{
    WriteFile("options.ini", "[options]\ndefault_library=Workshop\n");
    // Any index other than the main database's would do. The file names "Workshop", so "Main"
    // staying in place shows that the entry was skipped and not merely absent.
    dm_.SelectedLibNdx = 2;
    dm_.DefaultLib = "Main";
    dm_.LoadOptions();
    EXPECT_EQ(dm_.DefaultLib, "Main");
}

} // namespace

namespace {

// The creation steps of the program's data module load the options and the column lists.
class CreationStepsTest : public testsupport::SchemaDbTest {};

TEST_F(CreationStepsTest, InstalledStepsLoadOptionsAndColumnLists)
{
    const QString savedDbDir = DbDir;
    DbDir = Path();
    const QString db = MakeTemplate("db.fdb");
    testsupport::ConnectTo(db)->Execute("UPDATE OPTIONS SET USEFINES = 'Y', USER_LEVEL = 0");
    WriteFile("options.ini", "[skins]\nadmin=Carbon\n");
    {
        // The inner block ends the module's life before DbDir is put back, so the module does not
        // outlive the folder setting it was created under.
        TDM dm;
        testsupport::AttachDataModule(dm, db, MakeTemplate());
        dm.InstallOptionsAndFieldSteps();
        // ASSERT, because the steps are called directly below and an unset one must stop the test
        // before that. The four calls then keep the order in which the program needs them:
        // settings files, blank fields, fields, database options.
        ASSERT_TRUE(dm.OnLoadOptions && dm.OnLoadBlankDbFields && dm.OnLoadFields && dm.OnLoadDbOptions);
        dm.OnLoadOptions();
        dm.OnLoadBlankDbFields();
        dm.OnLoadFields();
        dm.OnLoadDbOptions();
        EXPECT_EQ(dm.AdminSkin, "Carbon");
        EXPECT_EQ(dm.LibTitleField, "ITEM_NAME");
        EXPECT_TRUE(dm.IsMainCaliSystem);
        EXPECT_TRUE(dm.UseFines);
        EXPECT_EQ(dm.UserLevel, ulEasy);
    }
    DbDir = savedDbDir;
}

} // namespace
