// The data module's start-up: its creation steps, where its connections find their parameters,
// and the audit log writer.
#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include "core/values/clock.h"
#include "core/db/connectionfile.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "core/values/sqlutil.h"

namespace {

// A worker thread (TMyThread1) must not open a box; its caller sees the dataset closed. While a
// backup or restore runs, the connection keeps its parameters.
void LoadConnectionParams(DbConnection &connection, const QString &iniName)
{
    if (LoadConnectionFile(connection, gFolders.DbDir, iniName) == ConnectionFileState::Missing &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
        ShowMessage(MsgKind::Error, QStringLiteral("Could not load file : ") + iniName, MbOK);
}

} // namespace

void TDM::SQLConnection1BeforeConnect(DbConnection &connection)
{
    LoadConnectionParams(connection, gFolders.DbIniName);
}

void TDM::BlankSQLConnectionBeforeConnect(DbConnection &connection)
{
    LoadConnectionParams(connection, QStringLiteral("blank.ini"));
}

void TDM::InstallBeforeConnectHandlers()
{
    for (DbConnection *c : {&SQLConnection1, &SQLQueryConnection1, &TmpSQLConnection}) {
        c->BeforeConnect = [this](DbConnection &conn) { SQLConnection1BeforeConnect(conn); };
        c->ParamsKey = [] { return ConnectionFileKey(gFolders.DbDir, gFolders.DbIniName); };
    }
    BlankSQLConnection.BeforeConnect = [this](DbConnection &conn) { BlankSQLConnectionBeforeConnect(conn); };
    BlankSQLConnection.ParamsKey = [] { return ConnectionFileKey(gFolders.DbDir, QStringLiteral("blank.ini")); };
}

void TDM::SetSchemaToTables()
{
    TmpClientDataSet.Close();
    TmpClientDataSet.Schema = ClientDataSet::SchemaMode::Tables;
}

void TDM::ResetSchemaToNormal()
{
    TmpClientDataSet.Close();
    TmpClientDataSet.Schema = ClientDataSet::SchemaMode::Query;
}

void TDM::SetSchemaToTables2()
{
    TmpClientDataSet2.Close();
    TmpClientDataSet2.Schema = ClientDataSet::SchemaMode::Tables;
}

void TDM::ResetSchemaToNormal2()
{
    TmpClientDataSet2.Close();
    TmpClientDataSet2.Schema = ClientDataSet::SchemaMode::Query;
}

void TDM::AddToLog(const QString &aOperation, const QString &aTableName, const QString &aNotes)
{
    DeleteOrUpdateQuery(QStringLiteral("INSERT INTO LOG (TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, NOTES) "
                                       "VALUES (?, ?, ?, ?, ?, ?)"),
                        {TimeToHHMM(Clock::Time()), gFolders.ComputerName, gFolders.IPAddress, aOperation, aTableName,
                         aNotes});
}

bool TDM::DataModuleCreate()
{
    const auto status = [this](const QString &text) {
        if (OnStatus)
            OnStatus(text);
        QCoreApplication::processEvents();
    };
    const auto run = [](const std::function<void()> &hook) {
        if (hook)
            hook();
    };
    try {
        // 1. flags of the product and the desk
        IsMainCaliSystem = false;
        UseBaskets = true;
        UseQuantity = false;
        UseConsumable = false;
        StartMainTab = 0;
        Technician_BC.clear();
        Technician2_BC.clear();
        IOLookupPageSize = 1000;
        FontLarge = false;
        IsAdminLoggedIn = false;
        UseTime = false;

        // 2. this computer's address, written into every log row
        gFolders.IPAddress = GetLocalIPAddress();
        QCoreApplication::processEvents();

        // 4. connection name and the visual styles
        SQLConnection1.ConnectionName = QStringLiteral("db.fdb");
        AdminSkin.clear();
        AddSkin.clear();
        SearchSkin.clear();
        CheckIOSkin.clear();
        SkinLst = StyleNames(gFolders.DataDir);

        status(QStringLiteral("Loading Options..."));
        run(OnLoadOptions);

        status(QStringLiteral("Initializing Databases..."));
        run(OnLoadBlankDbFields);
        run(OnLoadFields);
        if (IsMainCaliSystem)
            run(OnMainCaliSystem);

        // 7. the list of databases
        LibDbList.clear();
        LibNameList.clear();
        SelectedLibNdx = -1;
        run(OnLoadDbList);

        status(QStringLiteral("Finalizing Initialization..."));
        run(OnLoadDbOptions);
        ClientDataSet3.Close();
        if (!LibNameList.isEmpty())
            SelectedLibNdx = 0;
        SetDataSubdirs();

        run(OnCreateDropDownLists);

        // 10. the default database of the options, when it is not the main one
        const int index = IndexOfName(LibNameList, DefaultLib);
        if (index > 0 && OnSetLibraryDB)
            OnSetLibraryDB(index);

        // 11.
        if (gFolders.BackupDir.isEmpty())
            gFolders.BackupDir = gFolders.AppDir + QStringLiteral("backup/");
        if (gFolders.RestoreDir.isEmpty())
            gFolders.RestoreDir = gFolders.AppDir + QStringLiteral("restore/");
        QDir().mkpath(gFolders.BackupDir);
        QDir().mkpath(gFolders.RestoreDir);
    } catch (const DbError &e) {
        // A server that cannot be reached is not this step's fault: the caller says so and
        // offers Retry.
        if (e.ConnectionFault())
            throw;
        ShowError(e.Message());
        return false;
    } catch (const std::exception &e) {
        ShowError(QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}
