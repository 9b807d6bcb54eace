#pragma once
// The mapped import: each source record becomes one row of a staging table (or any other target
// table), field by field through the mapping. It is the row step of a move run: the run gives the
// batches, a savepoint per record, "Abort" and the progress; this class writes one record.
//
// Everything that does not change between records is settled once per run: the mapping is
// resolved, each line's treatment chosen (address split, copy number off the title, plain text),
// and one INSERT of exactly the columns the run can write is prepared; a record binds its values.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/clientdataset.h"
#include "inventory/tablewindow/moverun.h"

class DbaseTable;
class DbConnection;
class PreparedStatement;
class TSourceRecords;

struct TMappedImportSettings {
    QString Target;          // a table of the database's own list
    QStringList Mapping;     // lines "label=>field"
    QStringList Labels;      // the source fields' labels (fields 2, 3, ...)
    bool IsLibraryNewTable = false; // an items staging table: copy numbers come off the titles
    QString CopySymbol;      // "Multiple Copy Symbol"
    bool RemoveCopyNumbers = false; // "Check Source Database for Multiple Copies (remove copy #)"
};

class TMappedImport : public TRowMover {
public:
    // Reads the target's columns and prepares the run's INSERT; throws DbError.
    TMappedImport(DbConnection &connection, const DbaseTable &table, const TSourceRecords &records,
                  const TMappedImportSettings &settings);
    ~TMappedImport() override;

    // Writes the current record. A value its column refuses (a text that is no number, a number
    // out of the column's range) leaves that column out and the next line follows; a record the
    // database refuses is NotMoved and uses up no key.
    TMoveOutcome MoveRow() override;

    // The key column given -1, -2, ... ("" when the target has none of BOR_IDNO, ID, IDNO).
    QString KeyColumn() const;

private:
    enum class LineKind { Text, TitleText, AddressSplit };
    struct Line {
        int SourceField;
        int Column; // index into the written columns
        LineKind Kind;
    };
    // Converts a value as the column's type takes it and cuts text to the column's length; throws
    // DbError when the column refuses it.
    QVariant ColumnValue(int column, const QVariant &value);
    void SetValue(int column, const QVariant &value);
    int WrittenColumn(int targetField);

    const DbaseTable &table_;
    const TSourceRecords &records_;
    TMappedImportSettings settings_;
    ClientDataSet row_;              // an empty result of the target, for its column types
    std::vector<int> written_;       // target fields the INSERT writes, in its order
    std::vector<QVariant> values_;   // the current record's values of the written columns
    std::vector<Line> lines_;
    int keyColumn_ = -1;             // into written_
    int address_[5] = {-1, -1, -1, -1, -1}; // ADDRESS1, ADDRESS2, CITY, STATE, ZIP into written_
    int nextKey_ = -1;
    std::unique_ptr<PreparedStatement> insert_;
};
