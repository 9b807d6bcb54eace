/*
 * Ties the client datasets to their connections and runs queries and statements for the windows.
 * The ExecQuery routines all pass through Fill, which resets a dataset and opens it on a given
 * connection, while DeleteOrUpdateQuery uses a connection of its own. Construction also registers
 * a hold, through which an action that needs the database to itself can close the four
 * connections, and starts an hourly trim of the search log. Destruction removes the hold first and
 * saves the options only for the module that DM points to.
 */
#include "core/datamodule/datamod.h"

#include <QTimer>
#include <map>
#include <memory>

#include "core/datamodule/searchlog.h"
#include "core/db/attachmentholders.h"
#include "core/values/names.h"

TDM *DM = nullptr;

namespace {

// A data module's four connections close for an action that needs the database to itself; its
// next query attaches again.
class ConnectionsHold : public AttachmentHolder {
public:
    // The object registers its own address, so it must stay in place until the destructor
    // unregisters it; the map below holds it by unique_ptr for that reason.
    explicit ConnectionsHold(TDM &dm) : dm_(dm) { RegisterAttachmentHolder(this); }
    ~ConnectionsHold() override { UnregisterAttachmentHolder(this); }
    void LetGo() override { dm_.CloseAllConnections(); }
    void Resume() override {}

private:
    TDM &dm_;
};

// Data modules are made and freed on the main thread.
std::map<const TDM *, std::unique_ptr<ConnectionsHold>> &Holds()
{
    static std::map<const TDM *, std::unique_ptr<ConnectionsHold>> holds;
    return holds;
}

} // namespace

TDM::TDM(QObject *parent) : QObject(parent)
{
    for (ClientDataSet *ds : {&ClientDataSet1, &ClientDataSet3, &ClientDataSet4, &ClientDataSet5, &ClientDataSet6,
                              &ClientDataSet7, &ClientDataSet8, &ClientDataSet9, &ClientDataSet10, &ClientDataSet11})
        ds->SetConnection(&SQLConnection1);
    TmpClientDataSet.SetConnection(&TmpSQLConnection);
    TmpClientDataSet2.SetConnection(&TmpSQLConnection);
    BlankClientDataSet.SetConnection(&BlankSQLConnection);
    InstallBeforeConnectHandlers();
    Holds()[this] = std::make_unique<ConnectionsHold>(*this);
    // The program's daily work: a desktop program left open for days still trims the web search's
    // change log of its database.
    auto *searchLogTimer = new QTimer(this);
    // 3600 * 1000 ms is one hour; the first trim comes an hour after construction, not at once.
    searchLogTimer->setInterval(3600 * 1000);
    // The lock file's path is put together at each tick, so it follows the current DbDir. With
    // this as context object, the connection ends with the data module.
    connect(searchLogTimer, &QTimer::timeout, this, [this] {
        searchlog::TrimSearchLogUnlessLocked(TmpSQLConnection, DbDir + QLatin1String(names::BackupLockFile));
    });
    searchLogTimer->start();
}

TDM::~TDM()
{
    // The hold refers to this module, so it goes before the connections it would close are
    // destroyed.
    Holds().erase(this);
    if (DM == this) {
        // The program's data module writes the workstation's settings files as it goes.
        SaveOptions();
        DM = nullptr;
    }
}

void TDM::Fill(ClientDataSet &ds, DbConnection &conn, const QString &aQuery, const QVariantList &params)
{
    // The sort of the previous query goes first, since it may name a field that the new rows lack.
    ds.SetIndexName(QString());
    ds.Close();
    // Set again on each query, so the dataset reads from conn whatever it was attached to before.
    ds.SetConnection(&conn);
    ds.Open(aQuery, params);
}

void TDM::ExecQuery(const QString &aQuery, const QVariantList &params)
{
    Fill(ClientDataSet1, SQLConnection1, aQuery, params);
}

void TDM::ExecQuery3(const QString &aQuery, const QVariantList &params)
{
    Fill(ClientDataSet3, SQLConnection1, aQuery, params);
}

void TDM::ExecQuery4(const QString &aQuery, const QVariantList &params)
{
    Fill(ClientDataSet4, SQLConnection1, aQuery, params);
}

void TDM::ExecQuery5(const QString &aQuery, const QVariantList &params)
{
    Fill(ClientDataSet5, SQLConnection1, aQuery, params);
}

void TDM::ExecQuery6(const QString &aQuery, const QVariantList &params)
{
    Fill(ClientDataSet6, SQLConnection1, aQuery, params);
}

void TDM::ExecQuery7(const QString &aQuery, const QVariantList &params)
{
    Fill(ClientDataSet7, SQLConnection1, aQuery, params);
}

void TDM::ExecQuery8(const QString &aQuery, const QVariantList &params)
{
    Fill(ClientDataSet8, SQLConnection1, aQuery, params);
}

void TDM::ExecQuery9(const QString &aQuery, const QVariantList &params)
{
    Fill(ClientDataSet9, SQLConnection1, aQuery, params);
}

void TDM::ExecQuery10(const QString &aQuery, const QVariantList &params)
{
    Fill(ClientDataSet10, SQLConnection1, aQuery, params);
}

void TDM::ExecQuery11(const QString &aQuery, const QVariantList &params)
{
    Fill(ClientDataSet11, SQLConnection1, aQuery, params);
}

void TDM::ExecQueryTmp(const QString &aQuery, const QVariantList &params)
{
    Fill(TmpClientDataSet, TmpSQLConnection, aQuery, params);
}

// Rows kept here survive a call of GetRecordCount, which refills TmpClientDataSet.
void TDM::ExecQueryTmp2(const QString &aQuery, const QVariantList &params)
{
    Fill(TmpClientDataSet2, TmpSQLConnection, aQuery, params);
}

void TDM::ExecQueryBlank(const QString &aQuery, const QVariantList &params)
{
    Fill(BlankClientDataSet, BlankSQLConnection, aQuery, params);
}

// Does not refill any dataset: a window sees the change in its rows after running its query again.
int TDM::DeleteOrUpdateQuery(const QString &aQuery, const QVariantList &params)
{
    return SQLQueryConnection1.Execute(aQuery, params);
}

// Wraps the query as a derived table: "SELECT BOR_IDNO FROM LOAN" is sent as "SELECT COUNT(*) FROM
// (SELECT BOR_IDNO FROM LOAN)". The text must therefore be valid inside parentheses, without a
// closing semicolon. The count replaces the rows of TmpClientDataSet, so a caller must not be
// reading that dataset at the time.
int TDM::GetRecordCount(const QString &aQuery, const QVariantList &params)
{
    if (aQuery.trimmed().isEmpty())
        return 0;
    try {
        ExecQueryTmp("SELECT COUNT(*) FROM (" + aQuery + ")", params);
        if (TmpClientDataSet.IsEmpty())
            return 0;
        return int(TmpClientDataSet.Fields(0).AsLargeInt());
    } catch (...) {
        // A failed query looks the same as one without rows, so 0 does not prove that nothing
        // matches.
        return 0;
    }
}

void TDM::CloseAllConnections()
{
    for (DbConnection *c : {&SQLConnection1, &SQLQueryConnection1, &BlankSQLConnection, &TmpSQLConnection})
        c->Close();
}

// Closes datasets only; the connections stay as they are, which is the reverse of
// CloseAllConnections.
void TDM::CloseAllDbs()
{
    for (ClientDataSet *ds : {&ClientDataSet1, &ClientDataSet3, &ClientDataSet4, &ClientDataSet5, &ClientDataSet6,
                              &ClientDataSet7, &ClientDataSet8, &ClientDataSet9, &ClientDataSet10, &TmpClientDataSet})
        ds->Close();
}

// There is no dataset 2, so 2 gives null like any other unknown number, and callers have to test
// for it. The dataset returned still belongs to the data module.
ClientDataSet *TDM::ClientDataSetByNumber(int n)
{
    switch (n) {
    case 1: return &ClientDataSet1;
    case 3: return &ClientDataSet3;
    case 4: return &ClientDataSet4;
    case 5: return &ClientDataSet5;
    case 6: return &ClientDataSet6;
    case 7: return &ClientDataSet7;
    case 8: return &ClientDataSet8;
    case 9: return &ClientDataSet9;
    case 10: return &ClientDataSet10;
    case 11: return &ClientDataSet11;
    default: return nullptr;
    }
}
