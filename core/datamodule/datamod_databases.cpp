// The databases of one installation: the list kept in DBS of the main database, switching the
// selected one, and creating, renaming and deleting them, for local files and on a server.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <ibase.h>

#include "core/datamodule/databasefiles.h"
#include "core/datamodule/datamod.h"
#include "core/db/attachmentholders.h"
#include "core/db/connectionfault.h"
#include "core/db/serverdb.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/files/ownerfiles.h"

namespace {

const QString kMainDb = QStringLiteral("db.fdb");

QString BaseName(const QString &file) { return QFileInfo(file).completeBaseName(); }

bool ContainsNoCase(const QStringList &list, const QString &value)
{
    return list.contains(value, Qt::CaseInsensitive);
}

// Waits with the event loop running, so that the window stays responsive.
void WaitWithEvents(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A database file name that stays inside the database folder.
bool IsPlainDbFileName(const QString &file)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_ .-]*$"));
    return plain.match(file).hasMatch() && !file.contains(QLatin1String(".."));
}

// Puts the main database's settings folder and connection file in place for a statement on the
// main database, and the previous ones back at the end of the scope.
class MainDbScope {
public:
    explicit MainDbScope(TDM &dm) : dm_(dm), dbIni_(DbIniName), dbDir_(DbDir)
    {
        DbIniName = QStringLiteral("db.ini");
        DbDir = DataDir + QStringLiteral("db/");
        dm_.SQLQueryConnection1.Close();
    }
    ~MainDbScope()
    {
        DbIniName = dbIni_;
        DbDir = dbDir_;
        dm_.SQLQueryConnection1.Close();
    }

private:
    TDM &dm_;
    QString dbIni_, dbDir_;
};

} // namespace

QString TDM::SelectedDbFile() const
{
    if (SelectedLibNdx >= 0 && SelectedLibNdx < LibDbList.size())
        return LibDbList[SelectedLibNdx];
    return kMainDb;
}

void TDM::InstallDatabaseSteps()
{
    OnLoadDbList = [this] { LoadDbList(); };
    OnSetLibraryDB = [this](int ndx) { SetLibraryDB(ndx); };
}

void TDM::LoadDbList()
{
    LibNameList = QStringList{QStringLiteral("Main")};
    LibDbList = QStringList{kMainDb};
    ExecQuery3(QStringLiteral("SELECT * FROM DBS"));
    bool hasMain = false;
    for (ClientDataSet3.First(); !ClientDataSet3.Eof(); ClientDataSet3.Next()) {
        const QString name = ClientDataSet3.FieldByName(QStringLiteral("DB_NAME")).AsString();
        const QString file = ClientDataSet3.FieldByName(QStringLiteral("DB_FILE")).AsString();
        if (!ContainsNoCase(LibDbList, file)) {
            LibNameList << name;
            LibDbList << file;
        }
        if (file == kMainDb) {
            LibNameList[0] = name;
            hasMain = true;
        }
    }
    ClientDataSet3.Close();
    if (!hasMain)
        DeleteOrUpdateQuery(QStringLiteral("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES (?, ?)"), {LibNameList[0], kMainDb});
}

void TDM::SetLibraryDB(int ndx)
{
    if (ndx < 0 || ndx >= LibDbList.size() || ndx == SelectedLibNdx)
        return;
    SelectedLibNdx = ndx;
    const QString base = BaseName(LibDbList[ndx]);
    const QString root = GetDataDirRoot();
    if (DbDir.size() > 3 && !root.isEmpty()) {
        DataDir = root;
        DbDir = DataDir + base + QLatin1Char('/');
    }
    // A database created on another workstation has no settings folder here yet.
    MakeFolder(DbDir);
    gFolders.PrepareDbIni(DbDir + base + QStringLiteral(".ini"));
    gFolders.PrepareBlankIni(DbDir + base + QStringLiteral(".ini"));
    SetDataSubdirs();
    CloseAllConnections();
    QFile::remove(DbDir + QLatin1String(names::BackupLockFile));
    // The column lists and the options of the new selection (the start-up steps' own hooks).
    if (OnLoadFields)
        OnLoadFields();
    if (OnLoadDbOptions)
        OnLoadDbOptions();
}

QString TDM::GetUniqueDbName() const
{
    QString server, path;
    gFolders.GetServerName(server, path);
    for (int i = 1; i <= 1001; ++i) {
        const QString name = QStringLiteral("db") + QString::number(i) + QStringLiteral(".fdb");
        if (ContainsNoCase(LibDbList, name))
            continue;
        // An unlisted file of that name (a database left behind) must not be overwritten.
        if (server.isEmpty() && QFileInfo::exists(DbLocation + name))
            continue;
        return name;
    }
    return {};
}

void TDM::CreateNewLibrary()
{
    // The selected database stays selected: its folder and connection file come back at the end.
    struct Restore {
        QString dbIni = DbIniName, dbDir = DbDir;
        TDM *dm;
        ~Restore()
        {
            DbIniName = dbIni;
            DbDir = dbDir;
            gFolders.SetDataSubdirs();
            dm->CloseAllConnections();
        }
    } restore{DbIniName, DbDir, this};

    QString server, path;
    gFolders.GetServerName(server, path);

    LibraryNameRequest request;
    request.IsNew = true;
    request.File = GetUniqueDbName();
    if (!AskLibraryName || !AskLibraryName(request))
        return;
    const QString name = request.Name;
    const QString file = request.File.trimmed();
    const QString cannotCreate = QStringLiteral("ERROR! ") + QLatin1String(names::DatabaseWordCap) + QStringLiteral(" could not be created.");
    if (file.isEmpty() || !IsPlainDbFileName(file) || ContainsNoCase(LibDbList, file)) {
        ShowError(cannotCreate);
        return;
    }

    bool created = false;
    if (server.isEmpty()) {
        // The template may be open in this process; its pages must be on disk before the copy.
        CloseAllConnections();
        const QString target = DbLocation + file;
        created = !QFileInfo::exists(target) && QFile::copy(DbLocation + QLatin1String(names::BlankDbFile), target)
            && QFileInfo::exists(target);
    } else {
        try {
            F_CREATEDB(server, path, file);
            created = true;
        } catch (const DbError &e) {
            // The server's refusal is the only clue the administrator gets: it is shown.
            LogDbError(e, QStringLiteral("Creating ") + server + QLatin1Char(':') + path + file);
            ShowError(cannotCreate + QLatin1Char('\r') + (IsConnectionFault(e) ? UnreachableText(server + QLatin1Char(':') + path) : e.Message()));
            return;
        }
    }
    if (!created) {
        ShowError(cannotCreate);
        return;
    }

    LibNameList << name;
    LibDbList << file;
    {
        // The list and the audit trail of databases live in the main database.
        MainDbScope main(*this);
        DeleteOrUpdateQuery(QStringLiteral("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES (?, ?)"), {name, file});
        AddToLog(QStringLiteral("Create New Database"), QString(), name + QStringLiteral(" : ") + file);
    }

    const QString base = BaseName(file);
    QString newDir = DbDir;
    if (!GetDataDirRoot().isEmpty()) {
        newDir = DataDir + base + QLatin1Char('/');
        MakeFolder(newDir);
        DbDir = newDir;
        SetDataSubdirs();
        CopyTemplateSettings(DataDir, DbDir);
        CopyViewTemplates(DataDir + QStringLiteral("db/view/"), DataDir + base + QStringLiteral("/view/"));
    }

    // The new database starts with the options of the one in use, column by column.
    DbIniName = restore.dbIni;
    DbDir = restore.dbDir;
    CloseAllConnections();
    const QList<QVariantList> rows = SQLConnection1.QueryRows(QStringLiteral("SELECT * FROM OPTIONS"));
    const QVariantList saved = rows.isEmpty() ? QVariantList() : rows.first();
    SQLConnection1.Close();
    DbDir = newDir;
    gFolders.PrepareDbIni(DbDir + base + QStringLiteral(".ini"));
    gFolders.PrepareBlankIni(DbDir + base + QStringLiteral(".ini"));
    CloseAllConnections();
    WriteOptionsByPosition(SQLQueryConnection1, saved);
    CloseAllConnections();
    ShowMessage(MsgKind::Information, QStringLiteral("New ") + QLatin1String(names::DatabaseWord) + QStringLiteral(" created."));
}

void TDM::RenameLibrary()
{
    if (SelectedLibNdx < 0 || SelectedLibNdx >= LibDbList.size())
        return;
    LibraryNameRequest request;
    request.IsNew = false;
    request.Name = LibNameList.value(SelectedLibNdx);
    request.File = LibDbList[SelectedLibNdx];
    if (!AskLibraryName || !AskLibraryName(request))
        return;
    if (request.File.isEmpty() || request.Name.trimmed().isEmpty()) {
        ShowError(QStringLiteral("ERROR! ") + QLatin1String(names::DatabaseWordCap) + QStringLiteral(" Name cannot be blank."));
        return;
    }
    LibNameList[SelectedLibNdx] = request.Name;
    MainDbScope main(*this);
    DeleteOrUpdateQuery(QStringLiteral("UPDATE DBS SET DB_NAME = ? WHERE DB_FILE = ?"),
                        {request.Name, LibDbList[SelectedLibNdx]});
}

bool TDM::DeleteLibrary()
{
    if (SelectedLibNdx < 0 || SelectedLibNdx >= LibDbList.size())
        return false;
    const QString selected = LibDbList[SelectedLibNdx];
    const QString base = BaseName(selected);
    const QString fileName = base + QStringLiteral(".fdb");
    const QString file = DbLocation + fileName;
    const QString name = LibNameList.value(SelectedLibNdx);
    const QString word = QLatin1String(names::DatabaseWordCap);
    QString server, path;
    gFolders.GetServerName(server, path);

    if (selected.compare(kMainDb, Qt::CaseInsensitive) == 0) {
        ShowError(QStringLiteral("WARNING! Main ") + word + QStringLiteral(" cannot be deleted!"));
        return false;
    }

    const auto exists = [&]() -> bool {
        if (server.isEmpty())
            return QFileInfo::exists(file);
        return F_DBEXISTS(server, path, fileName) != 0;
    };
    if (!exists()) {
        ShowError(QStringLiteral("ERROR! ") + word + QStringLiteral(" file does not exist!"));
        return false;
    }

    // Linux removes a file that others hold open, so "in use" is asked of the engine: it refuses
    // to drop a database while any attachment, of any process, is open; ours go first, workers
    // included.
    LetGoOfAttachments letGo;
    const QString location = server.isEmpty() ? file : server + QLatin1Char(':') + path + fileName;
    for (int attempt = 0; attempt < DeleteRetries && exists(); ++attempt) {
        WaitWithEvents(DeleteRetryWaitMs);
        try {
            DropDatabaseAt(location);
        } catch (const DbError &e) {
            // The engine has already waited for the other attachments to go; waiting again
            // would only multiply its wait.
            if (e.GdsCode() == isc_lock_timeout || e.GdsCode() == isc_obj_in_use)
                break;
            // Not a database at all: nothing can be using it as one.
            if (server.isEmpty() && e.GdsCode() == isc_bad_db_format) {
                QFile::remove(file);
                continue;
            }
            // Any other refusal (no right to remove the file, a server that cannot) is not a
            // user to wait for: the engine's own words say what is wrong.
            ShowError(QStringLiteral("ERROR! ") + word + QStringLiteral(" file could not be deleted!") + QLatin1Char('\r') +
                      e.Message());
            return false;
        }
    }
    if (exists()) {
        ShowError(QStringLiteral("ERROR! ") + word + QStringLiteral(" file could not be deleted!") + QLatin1Char('\r')
                  + QStringLiteral("Make sure nobody is using it."));
        return false;
    }

    // Only this database's own settings folder goes, never the main one or the data folder.
    const QString ownDir = DataDir + base + QLatin1Char('/');
    if (!base.isEmpty() && base.compare(QStringLiteral("db"), Qt::CaseInsensitive) != 0
        && QDir::cleanPath(DbDir) == QDir::cleanPath(ownDir) && QDir::cleanPath(ownDir) != QDir::cleanPath(DataDir))
        QDir(ownDir).removeRecursively();

    DbIniName = QStringLiteral("db.ini");
    DbDir = DataDir + QStringLiteral("db/");
    CloseAllConnections();
    DeleteOrUpdateQuery(QStringLiteral("DELETE FROM DBS WHERE DB_FILE = ?"), {selected});
    const int removed = SelectedLibNdx;
    LibNameList.removeAt(removed);
    LibDbList.removeAt(removed);
    SetLibraryDB(0);
    AddToLog(QStringLiteral("Delete Database"), QString(), file + QStringLiteral(" : ") + name);
    return true;
}
