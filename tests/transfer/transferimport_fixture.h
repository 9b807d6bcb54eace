#pragma once
// The setting of the import tests: an older program's DATA folder of the test's own tables (its
// "MASTER.DBF" lists them), a target installation of the program's schema, and the transfer
// window with a source and a target table chosen.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "core/db/dbconnection.h"
#include "support/dbase_writer.h"
#include "transfer/transfer_fixture.h"

class TTransferForm;

namespace transfertest {

// One table of the older program: its file, its name in MASTER.DBF, fields after F0 and FILTER,
// and records of values for those fields (F0 is the record's number).
struct SourceTable {
    QString File, Name;
    QList<testsupport::DbfFieldSpec> Fields;
    QList<QList<QByteArray>> Rows;
    quint8 Version = 0x8B; // dBase IV with memos; 0x83 dBase III, whose memos end at a mark
};

// Writes a dBase table (IV unless the table says otherwise) with memos whose first two fields are F0 and FILTER, and its ".lab" of
// the other fields' names as labels (first letter capital).
void WriteSourceTable(const QString &folder, const SourceTable &table);

class TransferImportTest : public TransferFormTest {
protected:
    // Writes the tables and their MASTER.DBF into a folder of their own and returns it.
    QString WriteSource(const QList<SourceTable> &tables);
    // The window with the source folder's table and a target table chosen. Without the older
    // schema's LIBRARY_NEW the loan import reads the current schema's tables.
    TTransferForm &Open(const QString &sourceFolder, const QString &sourceName, const QString &target,
                 bool dropLibraryNew = true);
    // Runs "Start Importing" (its question answered Yes).
    void StartImport();

    // The test's own connection to the target database.
    DbConnection &Db();
    QList<QVariantList> Rows(const QString &sql, const QVariantList &params = {});
    QStringList Column(const QString &sql, const QVariantList &params = {});
    QString StatusText();

    QString dbFile;

private:
    std::unique_ptr<DbConnection> db_;
};

} // namespace transfertest
