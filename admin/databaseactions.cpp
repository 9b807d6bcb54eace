/*
 * Carries out the database commands of the admin window: switch, create, rename, delete, empty,
 * install a template, back up and restore. InstallDatabaseActions puts these functions into the
 * admin hooks, the button commands under their button's name. They share the global data module
 * DM, whose LibNameList and LibDbList are parallel lists indexed by SelectedLibNdx, and global
 * folder settings. Small scope objects change those settings, the cursor or the window for one
 * action and put them back on return or exception. Delete, empty and restore pass questions and a
 * login check before they change data.
 */
#include "admin/databaseactions.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <utility>

#include "admin/adminform.h"
#include "admin/dmadapter.h"
#include "admin/gbakprogress.h"
#include "admin/synchronizeloans.h"
#include "core/datamodule/databasefiles.h"
#include "core/datamodule/datamod.h"
#include "core/db/attachmentholders.h"
#include "core/db/connectionfault.h"
#include "core/db/dberror.h"
#include "core/db/gbak.h"
#include "core/db/serverdb.h"
#include "core/db/transaction.h"
#include "core/files/folders.h"
#include "core/files/zipfolder.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/filedialogs.h"
#include "core/widgets/formsettings.h"
#include "core/widgets/inputbox.h"
#include "core/widgets/loginform.h"
#include "core/files/ownerfiles.h"

namespace {

const QString kMainDb = QStringLiteral("db.fdb");
const QString kDatabase = QLatin1String(names::DatabaseWordCap);
const QString kDatabaseLower = QLatin1String(names::DatabaseWord);
const QString kCR = QStringLiteral("\r");

// The hourglass and a disabled main window for the length of an action, also on an error.
class BusyWindow {
public:
    explicit BusyWindow(QWidget &window) : window_(window)
    {
        window_.setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyWindow()
    {
        // Override cursors form a stack, so this takes off just the one that the constructor
        // pushed.
        QApplication::restoreOverrideCursor();
        window_.setEnabled(true);
    }

private:
    QWidget &window_;
};

// Puts the settings folder and connection file in force back at the end of the scope.
class KeepDbFolder {
public:
    // Copies the values at construction, so the object has to be created before DbIniName or DbDir
    // is changed.
    KeepDbFolder() : dbIni_(DbIniName), dbDir_(DbDir) {}
    ~KeepDbFolder()
    {
        // The two names go back before the folders are set and the connections closed, so neither
        // step works with the temporary values.
        DbIniName = dbIni_;
        DbDir = dbDir_;
        gFolders.SetDataSubdirs();
        DM->CloseAllConnections();
    }

private:
    QString dbIni_, dbDir_;
};

// True during the life of a GbakRun. The CloseMustWait hook then refuses a close and notes it in
// gCloseAsked, which ~GbakRun carries out.
bool gGbakRunning = false;
bool gCloseAsked = false;

// While gbak runs: the main window disabled, the progress window showing gbak's last line, and a
// close of the main window put off until the end. Events keep running meanwhile.
class GbakRun {
public:
    GbakRun(TAdminForm &form, const QString &action) : form_(form), progress_(action, &form)
    {
        gGbakRunning = true;
        form_.setEnabled(false);
        // Disabling a widget disables its children too, and the progress window is a child of the
        // form, so it has to be enabled again here.
        progress_.setEnabled(true);
        CentreOverOwner(&progress_, &form_);
        progress_.show();
        previous_ = SetGbakLineHandler([this](const QString &line) { progress_.SetLine(line); });
    }
    ~GbakRun()
    {
        // The handler captures this object, so the previous one goes back before the progress
        // window is closed and destroyed.
        SetGbakLineHandler(previous_);
        progress_.close();
        form_.setEnabled(true);
        gGbakRunning = false;
        if (gCloseAsked) {
            gCloseAsked = false;
            // Posted rather than called, so that the close does not run inside this destructor. By
            // then gGbakRunning is false and the hook lets the close through.
            QTimer::singleShot(0, &form_, &QWidget::close);
        }
    }

private:
    TAdminForm &form_;
    TGbakProgressForm progress_;
    GbakLineHandler previous_;
};

bool AskYesNo(MsgKind kind, const QString &text) { return ShowMessage(kind, text, MbYes | MbNo) == MbYes; }

// value() gives an empty name for an index outside the list, such as the -1 that SwitchDatabase
// sets for a moment.
QString CurrentName() { return DM->LibNameList.value(DM->SelectedLibNdx); }

void BringToFront(TAdminForm &form)
{
    form.raise();
    form.activateWindow();
}

// The start messages of the database now selected, shown again.
void RestartMessages(TAdminForm &form)
{
    SetWindowTag(form.Timer4, 0);
    form.MessagesMemo->clear();
    form.ShowStartMessages();
}

QString FolderMissingText(const QString &which)
{
    return QStringLiteral("ERROR! ") + which + QStringLiteral(" Folder not found.") + kCR
        + QStringLiteral("If you are using an external hard drive") + kCR
        + QStringLiteral("make sure it is connected to your computer and turned on!");
}

// Sets BackupDir and RestoreDir to the folders in force for one action.
class FoldersInForce {
public:
    // The raw settings are saved before the defaults are filled in, so a folder that was unset is
    // unset again afterwards and the default does not stick as if it had been chosen.
    FoldersInForce() : backup_(BackupDir), restore_(RestoreDir)
    {
        BackupDir = BackupFolder();
        RestoreDir = RestoreFolder();
    }
    ~FoldersInForce()
    {
        BackupDir = backup_;
        RestoreDir = restore_;
    }

private:
    QString backup_, restore_;
};

void CreateDatabase(TAdminForm &form)
{
    BringToFront(form);
    DM->CreateNewLibrary();
    form.LoadLibraryCombo();
}

void RenameDatabase(TAdminForm &form)
{
    BringToFront(form);
    DM->RenameLibrary();
    form.LoadLibraryCombo();
}

void DeleteDatabase(TAdminForm &form)
{
    BringToFront(form);
    // Index 0 is the main database, whose DBS table lists the databases, so it is refused before a
    // question is asked.
    if (DM->SelectedLibNdx == 0) {
        ShowMessage(MsgKind::Warning, QStringLiteral("WARNING! This ") + kDatabase + QStringLiteral(" cannot be deleted."));
        return;
    }
    if (!AskYesNo(MsgKind::Warning, QStringLiteral("WARNING! This function is EXTREMELY DANGEROUS.") + kCR
                                        + QStringLiteral("It will permanently erase the selected ") + kDatabase
                                        + QStringLiteral("!!!") + kCR + QStringLiteral("Make sure nobody is currently using it.")
                                        + kCR + QStringLiteral("Are you sure you want to Continue?")))
        return;
    if (!CheckAdminLogin())
        return;
    // The second question comes after the login and names the database, the last chance to notice
    // that the wrong one is selected.
    if (!ConfirmAction(QStringLiteral("Are you sure you want to delete ") + CurrentName() + QLatin1Char(' ') + kDatabase
                       + QLatin1Char('?')))
        return;
    if (!DM->DeleteLibrary())
        return;
    // Reached only when DeleteLibrary reported success. The selector, statistics, messages, report
    // and label lists are then loaded again, since they may still show the deleted database.
    form.LoadLibraryCombo();
    ShowMessage(MsgKind::Information, kDatabase + QStringLiteral(" deleted."));
    form.LoadStatList();
    RestartMessages(form);
    form.LoadReportLists();
    form.LoadLabelLists();
}

void EmptyDatabase(TAdminForm &form)
{
    BringToFront(form);
    const QString name = CurrentName();
    if (!AskYesNo(MsgKind::Warning, QStringLiteral("WARNING! This function is EXTREMELY DANGEROUS.") + kCR
                                        + QStringLiteral("It will erase all records from all tables in the selected ")
                                        + kDatabaseLower + QStringLiteral("!!!") + kCR
                                        + QStringLiteral("Are you sure you want to Continue?")))
        return;
    if (!CheckAdminLogin())
        return;
    if (!ConfirmAction(QStringLiteral("Are you sure you want to Empty all tables in ") + name + QLatin1Char(' ')
                       + kDatabaseLower + QLatin1Char('?')))
        return;
    // The statistics grid is detached before the tables change underneath it; RefreshStatistics
    // reads the figures again at the end.
    form.DetachStatGrid();
    EmptyDatabaseTables(*DM, name);
    ShowMessage(MsgKind::Information, QStringLiteral("DATABASE has been emptied."));
    form.RefreshStatistics();
}

void InstallTemplate(TAdminForm &form)
{
    BringToFront(form);
    const QString zip = GetOpenFileName(&form, QStringLiteral("Select database template file"), DataDir,
                                        QStringLiteral("Zip Files|*.zip"), QStringLiteral("zip"));
    if (zip.isEmpty())
        return;
    if (!AskYesNo(MsgKind::Confirmation, QStringLiteral("Are you sure you want to Install a database template?")))
        return;
    const QString name = InputBox(QStringLiteral("Enter Database Name"), QStringLiteral("Database Name"), QString(), &form);
    if (name.isEmpty())
        return;
    // The comparison ignores case, so "Library" is refused while "library" is listed.
    if (DM->LibNameList.contains(name, Qt::CaseInsensitive)) {
        ShowError(QStringLiteral("Database : ") + name + QStringLiteral(" already exists!"));
        return;
    }
    // Created before the two names are changed below, so that the database selected by the user is
    // in force again on whichever way this function is left.
    KeepDbFolder keep;
    QString why;
    const QString file = UnzipTemplate(zip, &why);
    if (file.isEmpty()) {
        // UnzipTemplate fills why for database errors alone; after another failure it stays empty
        // and just the first sentence is shown.
        ShowError(QStringLiteral("Template installation failed!!!") + (why.isEmpty() ? QString() : kCR + why));
        return;
    }
    // The file name decides the folder and the ini name: "db7.fdb" gives "db7", so the settings go
    // to DataDir + "db7/db7.ini".
    const QString base = QFileInfo(file).completeBaseName();
    // The list and the main database's options live in the main database.
    DbIniName = QStringLiteral("db.ini");
    DbDir = DataDir + QStringLiteral("db/");
    // Connections are closed after each change of the names, so that the next query does not run
    // on the database opened before.
    DM->CloseAllConnections();
    DM->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES (?, ?)"), {name, file});
    // Both lists grow together, because a database's name and file are found under the same index.
    DM->LibNameList << name;
    DM->LibDbList << file;
    // Read while the main database is the current one. Its first row is written into the new
    // database below, after the names and connections have moved on.
    const QList<QVariantList> rows = DM->SQLConnection1.QueryRows(QStringLiteral("SELECT * FROM OPTIONS"));
    DM->CloseAllConnections();

    DbDir = DataDir + base + QLatin1Char('/');
    gFolders.PrepareDbIni(DbDir + base + QStringLiteral(".ini"));
    gFolders.PrepareBlankIni(DbDir + base + QStringLiteral(".ini"));
    DM->CloseAllConnections();
    if (!rows.isEmpty())
        WriteOptionsByPosition(DM->SQLQueryConnection1, rows.first());
    form.LoadLibraryCombo();
    ShowMessage(MsgKind::Information, QStringLiteral("Template installed successfully."));
}

// BackupDatabase returns no result, so the statistics and messages are refreshed even when the
// user declined or a check failed.
void BackupButton(TAdminForm &form)
{
    form.DetachStatGrid();
    BringToFront(form);
    BackupDatabase(form, false);
    form.RefreshStatistics();
    RestartMessages(form);
}

} // namespace

// DBS of the restored main database may list other databases than before: it keeps the ones
// that exist and gains the listed ones it lacks. Every file is checked before anything changes,
// so that a check the server could not answer (too many attachments, a database shut down, a
// lock time-out) leaves DBS and the selector as they were instead of unlisting a database that
// may well exist.
void ReconcileDbs(TAdminForm &form)
{
    TDM &dm = *DM;
    QList<QVariantList> rows = dm.SQLQueryConnection1.QueryRows(QStringLiteral("SELECT DB_NAME, DB_FILE FROM DBS"));
    QHash<QString, bool> exists;
    QString checking;
    try {
        // Collects the files of the selector and of the restored table. The hash keeps one answer
        // per file, so a file named in both is checked once.
        QStringList files = dm.LibDbList;
        for (const QVariantList &r : rows)
            files << r.value(1).toString();
        for (const QString &file : std::as_const(files)) {
            if (file.isEmpty() || exists.contains(file))
                continue;
            // Kept outside the try block, so that the error message can name the file whose check
            // failed.
            checking = file;
            exists.insert(file, DatabaseFileExists(file));
        }
    } catch (const DbError &e) {
        QString server, path;
        gFolders.GetServerName(server, path);
        ShowError(QStringLiteral("ERROR! Could not check database ") + checking + QStringLiteral(" on ") + server +
                  QStringLiteral(":") + kCR + e.Message());
        return;
    }

    bool changed = false;
    const auto inTable = [&rows](const QString &file) {
        for (const QVariantList &r : rows)
            if (r.value(1).toString() == file)
                return true;
        return false;
    };
    // First pass: a listed database that exists but is absent from the restored table gets its row
    // back. It is added to rows as well, so the second pass sees the table as it now is.
    for (int i = 0; i < dm.LibDbList.size(); ++i) {
        const QString file = dm.LibDbList[i];
        if (!inTable(file) && exists.value(file)) {
            dm.DeleteOrUpdateQuery(QStringLiteral("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES (?, ?)"),
                                   {dm.LibNameList.value(i), file});
            rows.append({dm.LibNameList.value(i), file});
            changed = true;
        }
    }
    // Second pass: rows whose file exists join the selector, and the others are dropped. With db1
    // and db2 in the selector and db1 and db9 in the table, where db9 is gone, the first pass
    // inserts db2 and this one deletes the row of db9.
    for (const QVariantList &r : rows) {
        const QString name = r.value(0).toString();
        const QString file = r.value(1).toString();
        const int listed = int(dm.LibDbList.indexOf(file));
        if (!file.isEmpty() && exists.value(file)) {
            if (listed < 0) {
                dm.LibNameList << name;
                dm.LibDbList << file;
            }
            continue;
        }
        // Greater than 0, not "at least 0": the entry of the main database at index 0 stays in the
        // selector.
        if (listed > 0) {
            dm.LibNameList.removeAt(listed);
            dm.LibDbList.removeAt(listed);
        }
        // An empty file name was not checked above and so counts as absent. A NULL also reads as
        // empty text, and "= ?" would not match it in SQL, hence the separate statement.
        if (file.isEmpty())
            dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM DBS WHERE DB_FILE IS NULL OR DB_FILE = ''"));
        else
            dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM DBS WHERE DB_FILE = ?"), {file});
        changed = true;
    }
    // Removing entries shifts the indexes behind them, so the selection falls back to the main
    // database. Entries merely appended to the selector leave the other indexes alone and do not
    // set changed.
    if (changed)
        dm.SelectedLibNdx = 0;
    form.LoadLibraryCombo();
}

namespace {

void RestoreDatabase(TAdminForm &form)
{
    form.DetachStatGrid();
    BringToFront(form);
    // Has to stay alive until DoRestore has returned, since the checks and the restore below read
    // the two globals.
    FoldersInForce folders;
    if (!QFileInfo(BackupDir).isDir()) {
        ShowError(QStringLiteral("ERROR! Backup Folder not found."));
        return;
    }
    if (!QFileInfo(RestoreDir).isDir()) {
        ShowError(QStringLiteral("ERROR! Restore Folder not found."));
        return;
    }
    const QString name = CurrentName();
    if (!AskYesNo(MsgKind::Confirmation,
                  QStringLiteral("If you are using the software on a network please, make sure nobody is using this database.")
                      + kCR + QStringLiteral("Are you sure you want to Restore ") + name + QStringLiteral(" database?")))
        return;
    if (!CheckAdminLogin())
        return;
    if (FindGbak(AppDir).isEmpty()) {
        ShowError(QStringLiteral("ERROR! Restore Utility not found: ") + AppDir + QStringLiteral("gbak"));
        return;
    }
    const QString bak = GetOpenFileName(&form, QString(), BackupDir, QStringLiteral("Firebird database|*.fdb"),
                                        QStringLiteral("fdb"));
    if (bak.isEmpty())
        return;
    // Canonical paths, so that a link or "a/../" does not slip a restore copy back in; case kept,
    // since Linux folders differing in case are different folders.
    const QString chosenDir = QFileInfo(QFileInfo(bak).absolutePath()).canonicalFilePath();
    const QString restoreDir = QFileInfo(RestoreDir).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist; without the first test two
    // empty results would count as the same folder.
    if (!restoreDir.isEmpty() && chosenDir == restoreDir) {
        ShowError(QStringLiteral("ERROR! You are not allowed to restore a database from a Restore Folder.") + kCR
                  + QStringLiteral("Please, select a backup file from Backup Folder."));
        return;
    }
    const QString file = DM->SelectedDbFile();
    // The main database may be given as "db.fdb" or "db", in either case of letters. It holds the
    // DBS table, so the list is reconciled only after its restore.
    const bool isMain = file.compare(kMainDb, Qt::CaseInsensitive) == 0 || file.compare(QStringLiteral("db"), Qt::CaseInsensitive) == 0;
    {
        // The inner block ends the run before ReconcileDbs, so the progress window is closed and
        // the main window enabled again by the time further messages appear.
        GbakRun run(form, QStringLiteral("Restoring ") + name + QStringLiteral(" database..."));
        DM->DoRestore(BackupDir, RestoreDir, bak, DM->CopyRestore);
    }
    if (isMain)
        ReconcileDbs(form);
    // Run after the restore of whichever database was selected, because options and fields may
    // differ in the restored copy.
    if (DM->OnLoadDbOptions)
        DM->OnLoadDbOptions();
    if (DM->OnLoadFields)
        DM->OnLoadFields();
    form.RefreshStatistics();
}

void RestoreDataFolder(TAdminForm &form)
{
    BringToFront(form);
    FoldersInForce folders;
    // The login comes before the question here, so a refused login ends the action before a backup
    // file can be picked.
    if (!CheckAdminLogin())
        return;
    if (!ConfirmAction(QStringLiteral("Are you sure you want to Restore DATA folder?")))
        return;
    if (!QFileInfo(BackupDir).isDir()) {
        ShowError(QStringLiteral("ERROR! Backup Folder not found."));
        return;
    }
    const QString zip = GetOpenFileName(&form, QString(), BackupDir, QStringLiteral("Zip Files|*.zip"), QStringLiteral("zip"));
    if (zip.isEmpty())
        return;
    if (DM->DoRestoreDataZip(RestoreDir, zip, DM->CopyRestore))
        ShowMessage(MsgKind::Information, QStringLiteral("DATA Folder restored."));
    else
        ShowError(QStringLiteral("ERROR! DATA Folder could not be fully restored."));
}

} // namespace


// With AppDir "/opt/app/" an unset folder becomes "/opt/app/backup/". AppDir has to end in a
// slash, as none is added.
QString BackupFolder() { return BackupDir.isEmpty() ? AppDir + QStringLiteral("backup/") : BackupDir; }
QString RestoreFolder() { return RestoreDir.isEmpty() ? AppDir + QStringLiteral("restore/") : RestoreDir; }

void InstallDatabaseActions()
{
    TAdminHooks &hooks = AdminHooks();
    hooks.LibraryChange = SwitchDatabase;
    hooks.BackupDatabase = BackupDatabase;
    // The result tells the form whether to stay open. A close is noted only while gbak runs, so no
    // old request is left for a later run.
    hooks.CloseMustWait = [](TAdminForm &) {
        if (gGbakRunning)
            gCloseAsked = true;
        return gGbakRunning;
    };
    hooks.ButtonActions.insert(QStringLiteral("CreateDatabaseBtn"), CreateDatabase);
    hooks.ButtonActions.insert(QStringLiteral("ChangeDatabaseNameBtn"), RenameDatabase);
    hooks.ButtonActions.insert(QStringLiteral("DeleteDatabaseBtn"), DeleteDatabase);
    hooks.ButtonActions.insert(QStringLiteral("EmptyDatabaseBtn"), EmptyDatabase);
    hooks.ButtonActions.insert(QStringLiteral("InstallTemplateBtn"), InstallTemplate);
    hooks.ButtonActions.insert(QStringLiteral("BackupDatabaseBtn"), BackupButton);
    hooks.ButtonActions.insert(QStringLiteral("RestoreDatabaseBtn"), RestoreDatabase);
    hooks.ButtonActions.insert(QStringLiteral("RestoreDataFolderBtn"), RestoreDataFolder);
    hooks.ButtonActions.insert(QStringLiteral("SynchronizeLoansBtn"), SynchronizeLoans);
}

void SwitchDatabase(TAdminForm &form, int index)
{
    BusyWindow busy(form);
    const int old = DM->SelectedLibNdx;
    const auto backToOld = [old] {
        // Back to the database that worked, so that folders, connections and selector agree.
        DM->SelectedLibNdx = -1;
        DMSetLibraryDB(old);
    };
    try {
        // A server that went away is said with Retry, which runs the whole switch again.
        bool again = false;
        // The first attempt finds again false and leaves the index alone; exchange sets it to
        // true, so a retry first resets the index.
        const bool switched = RunWithServerRetry(CurrentDatabaseLocation, [index, &again] {
            if (std::exchange(again, true))
                DM->SelectedLibNdx = -1; // a half-done switch is done again
            DMSetLibraryDB(index);
            // A listed database whose file is gone fails here, before anything is read from it.
            DM->SQLQueryConnection1.QueryValue(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        });
        // False means that the switch was given up. Going back can meet the same dead server, so
        // it runs under the retry helper too, with MbClose passed for its buttons.
        if (!switched)
            RunWithServerRetry(CurrentDatabaseLocation, backToOld, MbClose);
    } catch (const DbError &e) {
        // Other database errors end up here, such as the file of a listed database being gone.
        ShowError(e.Message());
        backToOld();
    }
    // From here on a successful switch and a return to the old database take the same path: the
    // form is refreshed for whatever is selected now.
    form.SetCaptionsAndTabs();
    // After a return to the old database the combo still shows the refused choice, so it is set to
    // the index in force.
    if (form.LibraryCombo->currentIndex() != DM->SelectedLibNdx)
        form.LibraryCombo->setCurrentIndex(DM->SelectedLibNdx);
    if (DM->OnLoadOptions)
        DM->OnLoadOptions();
    form.ApplyAdminSkin();
    form.LoadStatList();
    RestartMessages(form);
    form.LoadReportLists();
    form.LoadLabelLists();
    form.ShowKitsButton();
}

void EmptyDatabaseTables(TDM &dm, const QString &dbName, const std::function<void()> &beforeCommit)
{
    QStringList statements;
    for (const char *table : {"BORROWERS", "BORROWERS_NEW", "BORROWERS_OLD", "INVENTORY", "INVENTORY_NEW", "INVENTORY_LOST",
                              "ITEMS", "FINES", "RESERVE", "LOAN", "OLD_LOANS", "LOG"})
        statements << QStringLiteral("DELETE FROM ") + QLatin1String(table);
    // A generator holds the last number given out, so with a step of 1 the next borrower number is
    // 101, the next ITEMS number 1001 and the next loan number 1.
    statements << QStringLiteral("SET GENERATOR BORROWERS_GEN TO 100") << QStringLiteral("SET GENERATOR FINES_GEN TO 0")
               << QStringLiteral("SET GENERATOR LOAN_GEN TO 0") << QStringLiteral("SET GENERATOR RESERVE_GEN TO 0")
               << QStringLiteral("SET GENERATOR INVENTORY_GEN TO 0") << QStringLiteral("SET GENERATOR ITEMS_GEN TO 1000");
    if (dm.IsMainCaliSystem)
        statements << QStringLiteral("DELETE FROM MAIN_CAL") << QStringLiteral("SET GENERATOR MAIN_CAL_GEN TO 0");

    // The generators are set while nothing of ours has the database open: a worker's count
    // must not see the tables half emptied, and comes back to read them emptied.
    LetGoOfAttachments letGo;
    TransactionScope scope(dm.SQLQueryConnection1);
    for (const QString &sql : statements)
        dm.DeleteOrUpdateQuery(sql);
    // Has to follow the statements, because one of them empties LOG and would take this entry with
    // it.
    dm.AddToLog(QStringLiteral("DATABASE EMPTIED"), QString(), dbName);
    // Runs with the work done but not yet committed; an exception from it skips the Commit.
    if (beforeCommit)
        beforeCommit();
    scope.Commit();
}

// Quiet drops the question and the messages of this function, so a failed check just returns. The
// login check applies either way.
void BackupDatabase(TAdminForm &form, bool quiet)
{
    FoldersInForce folders;
    // The backup folder is created when missing and the test below decides whether that worked;
    // the restore folder is merely checked.
    QDir().mkpath(BackupDir);
    if (!QFileInfo(BackupDir).isDir()) {
        if (!quiet)
            ShowError(FolderMissingText(QStringLiteral("Backup")));
        return;
    }
    if (!QFileInfo(RestoreDir).isDir()) {
        if (!quiet)
            ShowError(FolderMissingText(QStringLiteral("Restore")));
        return;
    }
    if (!quiet && !AskYesNo(MsgKind::Confirmation, QStringLiteral("Are you sure you want to Back Up ") + CurrentName()
                                                       + QStringLiteral(" database?")))
        return;
    if (!CheckAdminLogin())
        return;
    if (FindGbak(AppDir).isEmpty()) {
        if (!quiet)
            ShowError(QStringLiteral("ERROR! Backup Utility not found: ") + AppDir + QStringLiteral("gbak"));
        return;
    }
    // Destroyed before folders, at the end of the function, so the folder settings hold for the
    // whole gbak run.
    GbakRun run(form, QStringLiteral("Backing up ") + CurrentName() + QStringLiteral(" database..."));
    DM->DoBackup(quiet, BackupDir, RestoreDir);
}

bool DatabaseFileExists(const QString &file)
{
    const QString base = QFileInfo(file).completeBaseName();
    QString server, path;
    gFolders.GetServerName(server, path);
    // Locally a database needs both its file and its data folder: "db3.fdb" in DbLocation and
    // "db3" in DataDir.
    if (IsEmbedded || server.isEmpty())
        return QFileInfo::exists(DbLocation + base + QStringLiteral(".fdb")) && QFileInfo(DataDir + base).isDir();
    // Just the answer 1 counts as existing here, while UnzipTemplate treats every answer but 0 as
    // a name in use.
    return F_DBEXISTS(server, path, base + QStringLiteral(".fdb")) == 1;
}

QString UnzipTemplate(const QString &zipFile, QString *why)
{
    if (DM && DM->SetBusyCursor)
        DM->SetBusyCursor(true);
    // Turns the busy cursor off again on each of the many returns below.
    struct Cursor {
        ~Cursor()
        {
            if (DM && DM->SetBusyCursor)
                DM->SetBusyCursor(false);
        }
    } cursor;
    const QFileInfo given(zipFile);
    // The last suffix is replaced by ".zip": "lib" becomes "lib.zip", and "lib.v2.zip" stays as it
    // is.
    const QString zip = given.path() + QLatin1Char('/') + given.completeBaseName() + QStringLiteral(".zip");
    // A fresh folder of its own, never one a guess could find in use; it goes with its content.
    QTemporaryDir tmp(DataDir + QStringLiteral("tmpXXXXXX"));
    if (!tmp.isValid())
        return {};
    // The temporary folder itself already exists, so the archive goes into a new folder below it.
    const QString unpacked = tmp.path() + QStringLiteral("/t/");
    // The archive has to hold db.fdb at its top level; the "db" folder beside it is optional.
    if (!UnzipToNewFolder(zip, unpacked) || !QFileInfo::exists(unpacked + kMainDb))
        return {};
    QString server, path;
    gFolders.GetServerName(server, path);
    // On a server the template's database is restored there (the file copy of a local folder
    // cannot reach it); a database the server already has is never replaced.
    const auto taken = [&](const QString &file) {
        return server.isEmpty() ? QFileInfo::exists(DbLocation + file) : F_DBEXISTS(server, path, file) != 0;
    };
    const auto remove = [&](const QString &file) {
        if (server.isEmpty())
            QFile::remove(DbLocation + file);
        else
            DropDatabaseAt(server + QLatin1Char(':') + path + file);
    };
    // Takes the first free number: with db1 and db2 in use the result is "db3.fdb". When the 998
    // names are used up, the function ends with an empty result.
    for (int i = 1; i <= 998; ++i) {
        const QString base = QStringLiteral("db") + QString::number(i);
        const QString file = base + QStringLiteral(".fdb");
        try {
            // One trace is enough to skip a number: a data folder, a listed file or an existing
            // database. The local tests come first, so a server is asked only when they find
            // nothing.
            if (QFileInfo::exists(DataDir + base) || DM->LibDbList.contains(file, Qt::CaseInsensitive) || taken(file))
                continue;
            if (!server.isEmpty()) {
                CopyDatabaseToServer(unpacked + kMainDb, tmp.path(), server, path, file);
            } else {
                // QFile::copy does not overwrite, so a file that appeared since the test makes
                // this fail instead of being replaced.
                if (!QFile::copy(unpacked + kMainDb, DbLocation + file))
                    return {};
                QFile(DbLocation + file)
                    .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
            }
        } catch (const DbError &e) {
            // The whole error goes to the log, while the caller gets the line picked by
            // GbakErrorLine for its message.
            LogDbError(e, QStringLiteral("Installing the template ") + zip);
            if (why)
                *why = GbakErrorLine(e.Message());
            return {};
        }
        if (QFileInfo(unpacked + QStringLiteral("db")).isDir()) {
            // The temporary folder lies inside DataDir, so this is a move within one folder tree.
            // If it fails, the new database is removed again, so that none is left without its
            // data folder.
            if (!QDir().rename(unpacked + QStringLiteral("db"), DataDir + base)) {
                try {
                    remove(file);
                } catch (const DbError &e) {
                    // A failed removal is only logged; the caller gets the empty result of a
                    // failed installation either way.
                    LogDbError(e, QStringLiteral("Removing ") + file);
                }
                return {};
            }
        } else {
            // Without a "db" folder in the template an empty one is made, since DatabaseFileExists
            // looks for it on a local installation.
            MakeFolder(DataDir + base);
        }
        // The bare file name, without a folder, is the form that DBS and LibDbList hold.
        return file;
    }
    return {};
}
