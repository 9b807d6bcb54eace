#include "websearch/usersession.h"

#include <QFileInfo>

#include "core/connectionfile.h"
#include "core/inifile.h"
#include "core/names.h"
#include "core/sqlutil.h"
#include "core/textfile.h"
#include "websearch/webapp.h"

namespace {

QStringList NonEmptyLines(const QString &path)
{
    QStringList names;
    for (const QString &line : ReadTextLines(path))
        if (!line.trimmed().isEmpty())
            names << line.trimmed();
    return names;
}

} // namespace

TIWUserSession::TIWUserSession(const Folders &folders) : folders_(folders)
{
    InventoryTable = QString::fromLatin1(names::Inventory);
    const QString dbIni = QString::fromLatin1(names::MainDbIni);
    const QString blankIni = QString::fromLatin1(names::BlankDbIni);
    for (DbConnection *c : {&SQLConnection1, &SQLConnection3}) {
        c->BeforeConnect = [this](DbConnection &conn) { SQLConnection1BeforeConnect(conn); };
        c->ParamsKey = [this, dbIni] { return ConnectionFileKey(folders_.DbDir, dbIni); };
    }
    BlankSQLConnection.BeforeConnect = [this](DbConnection &c) { BlankSQLConnectionBeforeConnect(c); };
    BlankSQLConnection.ParamsKey = [this, blankIni] { return ConnectionFileKey(folders_.DbDir, blankIni); };
    for (ClientDataSet *ds : {&ClientDataSet1, &ClientDataSet2, &ClientDataSet4})
        ds->SetConnection(&SQLConnection1);
    ClientDataSet3.SetConnection(&SQLConnection3);
    BlankClientDataSet.SetConnection(&BlankSQLConnection);

    // The table name of "search.ini" comes first: the column look-ups below read that table.
    ReadSearchTable();
    LoadBlankDbFields();
    LoadFields();
    LoadBarcodeOptions();
    LoadSearchSettings();
}

TIWUserSession::~TIWUserSession()
{
    try {
        CloseConnections();
    } catch (...) {
    }
}

void TIWUserSession::CloseConnections()
{
    ClientDataSet1.Close();
    ClientDataSet3.Close();
    SQLConnection1.Close();
    SQLConnection3.Close();
    BlankSQLConnection.Close();
}

// ---- connections ----

void TIWUserSession::SQLConnection1BeforeConnect(DbConnection &connection)
{
    LoadSessionConnection(connection, QString::fromLatin1(names::MainDbIni));
}

void TIWUserSession::BlankSQLConnectionBeforeConnect(DbConnection &connection)
{
    LoadSessionConnection(connection, QString::fromLatin1(names::BlankDbIni));
}

void TIWUserSession::LoadSessionConnection(DbConnection &connection, const QString &iniName)
{
    // While the desktop program backs up or restores, the lock marker keeps every connection
    // away: with no parameters the connection cannot open.
    if (LoadConnectionFile(connection, folders_.DbDir, iniName) != ConnectionFileState::Loaded)
        connection.ClearParams();
}

// ---- column names ----

QStringList TIWUserSession::ColumnsOf(ClientDataSet &ds, DbConnection &connection, const QString &table)
{
    ds.Close();
    ds.SetConnection(&connection);
    // One row at most: only the statement's column list is wanted.
    ds.Open(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ROWS 1 TO 1"));
    QStringList columns;
    for (int i = 0; i < ds.FieldCount(); ++i)
        columns << ds.Def(i).name;
    ds.Close();
    return columns;
}

void TIWUserSession::LoadBlankDbFields()
{
    BorFldLst = ColumnsOf(BlankClientDataSet, BlankSQLConnection, QString::fromLatin1(names::Borrowers));
    LibFldLst = ColumnsOf(BlankClientDataSet, BlankSQLConnection, InventoryTable);
    LoanFldLst = ColumnsOf(BlankClientDataSet, BlankSQLConnection, QString::fromLatin1(names::Loan));
    ResFldLst = ColumnsOf(BlankClientDataSet, BlankSQLConnection, QString::fromLatin1(names::Reserve));
}

void TIWUserSession::LoadFields()
{
    BorFieldList = ColumnsOf(ClientDataSet3, SQLConnection3, QString::fromLatin1(names::Borrowers));
    LibFieldList = ColumnsOf(ClientDataSet3, SQLConnection3, InventoryTable);
    LoanFieldList = ColumnsOf(ClientDataSet3, SQLConnection3, QString::fromLatin1(names::Loan));
    ResFieldList = ColumnsOf(ClientDataSet3, SQLConnection3, QString::fromLatin1(names::Reserve));

    const QString inventory = QString::fromLatin1(names::Inventory);
    const QString borrowers = QString::fromLatin1(names::Borrowers);
    const QString loan = QString::fromLatin1(names::Loan);
    LibTitleField = GetFldName(inventory, QString::fromLatin1(names::ItemName));
    PatronBarcodeField = GetFldName(borrowers, QString::fromLatin1(names::BBarcode));
    PatronNameField = GetFldName(borrowers, QString::fromLatin1(names::Name));
    LoanLoanDateField = GetFldName(loan, QStringLiteral("LOANDATE"));
    LoanDueDateField = GetFldName(loan, QStringLiteral("DUEDATE"));
    LoanReturnDateField = GetFldName(loan, QStringLiteral("RETURNDATE"));
}

const QStringList *TIWUserSession::TemplateList(const QString &tableName) const
{
    if (tableName.compare(QLatin1String(names::Borrowers), Qt::CaseInsensitive) == 0)
        return &BorFldLst;
    if (tableName.compare(QLatin1String(names::Inventory), Qt::CaseInsensitive) == 0 ||
        tableName.compare(InventoryTable, Qt::CaseInsensitive) == 0)
        return &LibFldLst;
    if (tableName.compare(QLatin1String(names::Loan), Qt::CaseInsensitive) == 0)
        return &LoanFldLst;
    if (tableName.compare(QLatin1String(names::Reserve), Qt::CaseInsensitive) == 0)
        return &ResFldLst;
    return nullptr;
}

const QStringList *TIWUserSession::CurrentList(const QString &tableName) const
{
    const QStringList *t = TemplateList(tableName);
    if (t == &BorFldLst)
        return &BorFieldList;
    if (t == &LibFldLst)
        return &LibFieldList;
    if (t == &LoanFldLst)
        return &LoanFieldList;
    if (t == &ResFldLst)
        return &ResFieldList;
    return nullptr;
}

int TIWUserSession::GetFldNdx(const QString &tableName, const QString &fieldName) const
{
    const QStringList *list = TemplateList(tableName);
    if (!list)
        return -1;
    for (int i = 0; i < list->size(); ++i)
        if (list->at(i).compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TIWUserSession::GetFldName(const QString &tableName, const QString &fieldName) const
{
    const int ndx = GetFldNdx(tableName, fieldName);
    const QStringList *current = CurrentList(tableName);
    if (ndx < 0 || !current || ndx >= current->size())
        return {};
    return current->at(ndx);
}

// ---- options and settings ----

void TIWUserSession::LoadBarcodeOptions()
{
    ClientDataSet3.Close();
    ClientDataSet3.SetConnection(&SQLConnection3);
    ClientDataSet3.Open(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(names::Options));
    if (!ClientDataSet3.IsEmpty()) {
        ClientDataSet3.First();
        const Field f = ClientDataSet3.FindField(QStringLiteral("BC_FIELD_BOR"));
        PatronBarcodeField = f.IsValid() ? f.AsString().trimmed() : QString();
    }
    ClientDataSet3.Close();
    // The column name is spliced into the borrower look-up: only a plain name is taken.
    if (!IsPlainIdentifier(PatronBarcodeField))
        PatronBarcodeField.clear();
    if (PatronBarcodeField.isEmpty())
        PatronBarcodeField = QString::fromLatin1(names::BorBarcode);
}

void TIWUserSession::ReadSearchTable()
{
    const QString path = folders_.DbDir + QString::fromLatin1(names::SearchIni);
    if (!QFileInfo::exists(path))
        return;
    const QString name = TIniFile(path).ReadString(QStringLiteral("db"), QStringLiteral("dbname")).trimmed();
    if (name.isEmpty())
        return;
    if (!IsPlainIdentifier(name))
        throw DbError(QStringLiteral("search.ini names a table that is not a plain name"));
    InventoryTable = name;
}

void TIWUserSession::LoadSearchSettings()
{
    DetailLst = NonEmptyLines(folders_.DbDir + QString::fromLatin1(names::SearchFieldsIni));
    if (DetailLst.isEmpty()) {
        DetailLst << LibTitleField;
        for (const char *standard : {"TYPE", "CATEGORY", "STORAGE", "MANUFACTURER", "MODEL", "MODELNR"}) {
            const QString name = GetFldName(QString::fromLatin1(names::Inventory), QString::fromLatin1(standard));
            if (!name.isEmpty())
                DetailLst << name;
        }
    }
    ISearchFieldsLst = NonEmptyLines(folders_.DbDir + QStringLiteral("isearch.txt"));
    ISearchFieldsArePlain = std::all_of(ISearchFieldsLst.cbegin(), ISearchFieldsLst.cend(), IsPlainIdentifier);
}

// ---- queries ----

bool TIWUserSession::ExecuteQuery(const QString &sql, const QVariantList &params)
{
    ClientDataSet1.Close();
    ClientDataSet1.SetConnection(&SQLConnection1);
    try {
        ClientDataSet1.Open(sql, params);
        return true;
    } catch (const DbError &e) {
        // Firebird's text names the failing object, never the password; the query's values
        // (typed text) are left out.
        WebLog(QStringLiteral("search query failed (SQL code %1): %2").arg(e.SqlCode()).arg(e.Message()));
    } catch (const std::exception &e) {
        WebLog(QStringLiteral("search query failed: %1").arg(QString::fromUtf8(e.what())));
    }
    ClientDataSet1.Close();
    return false;
}
