#pragma once
// The data module: the only door to the database. It owns the connections and the client
// datasets that windows fill through the query routines; each window keeps to the datasets it
// uses by convention. One instance, DM, lives for the whole run of the desktop program.
#include <QObject>
#include <QString>
#include <QVariantList>

#include "core/clientdataset.h"
#include "core/dbconnection.h"

class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    // ---- connections and datasets ------------------------------------------------------
    DbConnection SQLConnection1{"db.fdb"};      // the query routines' datasets
    DbConnection SQLQueryConnection1{"db.fdb"}; // statements (INSERT, UPDATE, DELETE, DDL)
    DbConnection TmpSQLConnection{"db.fdb"};    // the two temporary datasets
    DbConnection BlankSQLConnection{"blank.fdb"}; // the template database

    ClientDataSet ClientDataSet1{"ClientDataSet1"};
    ClientDataSet ClientDataSet3{"ClientDataSet3"};
    ClientDataSet ClientDataSet4{"ClientDataSet4"};
    ClientDataSet ClientDataSet5{"ClientDataSet5"};
    ClientDataSet ClientDataSet6{"ClientDataSet6"};
    ClientDataSet ClientDataSet7{"ClientDataSet7"};
    ClientDataSet ClientDataSet8{"ClientDataSet8"};
    ClientDataSet ClientDataSet9{"ClientDataSet9"};
    ClientDataSet ClientDataSet10{"ClientDataSet10"};
    ClientDataSet ClientDataSet11{"ClientDataSet11"};
    ClientDataSet TmpClientDataSet{"TmpClientDataSet"};
    ClientDataSet TmpClientDataSet2{"TmpClientDataSet2"};
    ClientDataSet BlankClientDataSet{"BlankClientDataSet"};

    // ---- query routines ------------------------------------------------------------------
    // Each drops the dataset's local sort, closes it and fills it with the rows of aQuery
    // (read-only). Errors of the database propagate as DbError.
    void ExecQuery(const QString &aQuery);
    void ExecQuery3(const QString &aQuery);
    void ExecQuery4(const QString &aQuery);
    void ExecQuery5(const QString &aQuery);
    void ExecQuery6(const QString &aQuery);
    void ExecQuery7(const QString &aQuery);
    void ExecQuery8(const QString &aQuery);
    void ExecQuery9(const QString &aQuery);
    void ExecQuery10(const QString &aQuery);
    void ExecQuery11(const QString &aQuery);
    void ExecQueryTmp(const QString &aQuery);
    void ExecQueryTmp2(const QString &aQuery);
    void ExecQueryBlank(const QString &aQuery);
    // Runs one statement; outside values go in params (bound, never spliced). Returns the rows
    // changed.
    int DeleteOrUpdateQuery(const QString &aQuery, const QVariantList &params = {});
    // Rows of aQuery; 0 for an empty text or on any error.
    int GetRecordCount(const QString &aQuery);

    // Closes the four connections (the next query connects again and reads its parameters).
    void CloseAllConnections();
    // Closes the datasets windows fill (not ClientDataSet11, TmpClientDataSet2, BlankClientDataSet).
    void CloseAllDbs();

    // The dataset of a routine by its number (1, 3..11), for code that picks one by number.
    ClientDataSet *ClientDataSetByNumber(int n);

private:
    void Fill(ClientDataSet &ds, DbConnection &conn, const QString &aQuery);
};

// The data module of the running program (null until it is created).
extern TDM *DM;
