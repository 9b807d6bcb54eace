/*
 * Ties each client dataset to one of the module's four connections and fills it with the rows of a
 * query. The query routines differ only in the dataset and connection they hand to Fill, so a
 * second call of the same routine replaces the rows an earlier caller may still be reading.
 * Statements bypass the datasets and run on SQLQueryConnection1. GetRecordCount borrows the
 * dataset of ExecQueryTmp.
 */
#include "core/datamod.h"

TDM *DM = nullptr;

TDM::TDM(QObject *parent) : QObject(parent)
{
    for (ClientDataSet *ds : {&ClientDataSet1, &ClientDataSet3, &ClientDataSet4, &ClientDataSet5, &ClientDataSet6,
                              &ClientDataSet7, &ClientDataSet8, &ClientDataSet9, &ClientDataSet10, &ClientDataSet11})
        ds->SetConnection(&SQLConnection1);
    TmpClientDataSet.SetConnection(&TmpSQLConnection);
    TmpClientDataSet2.SetConnection(&TmpSQLConnection);
    BlankClientDataSet.SetConnection(&BlankSQLConnection);
    InstallBeforeConnectHandlers();
}

TDM::~TDM()
{
    // A second instance leaves the settings files and the global pointer alone. DM still points
    // here while SaveOptions runs, and the datasets and connections are destroyed only after this
    // body.
    if (DM == this) {
        // The program's data module writes the workstation's settings files as it goes.
        SaveOptions();
        DM = nullptr;
    }
}

void TDM::Fill(ClientDataSet &ds, DbConnection &conn, const QString &aQuery)
{
    // The sort goes before the new rows arrive, since it may rest on a column they lack.
    ds.SetIndexName(QString());
    ds.Close();
    ds.SetConnection(&conn);
    ds.Open(aQuery);
}

void TDM::ExecQuery(const QString &aQuery) { Fill(ClientDataSet1, SQLConnection1, aQuery); }
void TDM::ExecQuery3(const QString &aQuery) { Fill(ClientDataSet3, SQLConnection1, aQuery); }
void TDM::ExecQuery4(const QString &aQuery) { Fill(ClientDataSet4, SQLConnection1, aQuery); }
void TDM::ExecQuery5(const QString &aQuery) { Fill(ClientDataSet5, SQLConnection1, aQuery); }
void TDM::ExecQuery6(const QString &aQuery) { Fill(ClientDataSet6, SQLConnection1, aQuery); }
void TDM::ExecQuery7(const QString &aQuery) { Fill(ClientDataSet7, SQLConnection1, aQuery); }
void TDM::ExecQuery8(const QString &aQuery) { Fill(ClientDataSet8, SQLConnection1, aQuery); }
void TDM::ExecQuery9(const QString &aQuery) { Fill(ClientDataSet9, SQLConnection1, aQuery); }
void TDM::ExecQuery10(const QString &aQuery) { Fill(ClientDataSet10, SQLConnection1, aQuery); }
void TDM::ExecQuery11(const QString &aQuery) { Fill(ClientDataSet11, SQLConnection1, aQuery); }
void TDM::ExecQueryTmp(const QString &aQuery) { Fill(TmpClientDataSet, TmpSQLConnection, aQuery); }
void TDM::ExecQueryTmp2(const QString &aQuery) { Fill(TmpClientDataSet2, TmpSQLConnection, aQuery); }
void TDM::ExecQueryBlank(const QString &aQuery) { Fill(BlankClientDataSet, BlankSQLConnection, aQuery); }

int TDM::DeleteOrUpdateQuery(const QString &aQuery, const QVariantList &params)
{
    return SQLQueryConnection1.Execute(aQuery, params);
}

int TDM::GetRecordCount(const QString &aQuery)
{
    // A blank text would give "FROM ()", which is no valid SQL.
    if (aQuery.trimmed().isEmpty())
        return 0;
    try {
        // The query becomes a derived table, so it must be a single SELECT without a closing
        // semicolon. The rows of the last ExecQueryTmp are lost.
        ExecQueryTmp("SELECT COUNT(*) FROM (" + aQuery + ")");
        if (TmpClientDataSet.IsEmpty())
            return 0;
        return int(TmpClientDataSet.Fields(0).AsLargeInt());
    } catch (...) {
        // A caller cannot tell a failed query from one without rows.
        return 0;
    }
}

void TDM::CloseAllConnections()
{
    for (DbConnection *c : {&SQLConnection1, &SQLQueryConnection1, &BlankSQLConnection, &TmpSQLConnection})
        c->Close();
}

void TDM::CloseAllDbs()
{
    // The connections themselves stay open.
    for (ClientDataSet *ds : {&ClientDataSet1, &ClientDataSet3, &ClientDataSet4, &ClientDataSet5, &ClientDataSet6,
                              &ClientDataSet7, &ClientDataSet8, &ClientDataSet9, &ClientDataSet10, &TmpClientDataSet})
        ds->Close();
}

ClientDataSet *TDM::ClientDataSetByNumber(int n)
{
    // The numbers follow the routines' names: 3 gives the dataset of ExecQuery3, and 1 that of
    // ExecQuery. There is no 2, so 2 gives null, as do 0 and 12.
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
