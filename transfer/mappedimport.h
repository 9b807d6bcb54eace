#pragma once
// The mapped import: each source record becomes one row of a staging table (or any other target
// table), field by field through the mapping. It is the row step of a move run: the run gives the
// batches, a savepoint per record, "Abort" and the progress; this class writes one record.
//
// Everything that does not change between records is settled once per run: the mapping is
// resolved, each line's treatment chosen (address split, copy number off the title, plain text),
// and one INSERT of exactly the columns the run can write is prepared; a record binds its values.
//
// A value the source cannot give (a memo whose block lies past the end of its memo file) is no
// reason to lose the record: the record goes in without it, the value counts as one error, and a
// line of the value log says which record and field it was. A memo cut short (its file ends before
// its end mark) goes in with the characters that could be read; its log line says it was cut.
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

#include "core/db/clientdataset.h"
#include "tablewindow/moverun.h"
#include "transfer/importlog.h"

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
    QString ValueLogPath;    // the log of unreadable values, opened at the first one ("": none kept)
};

class TMappedImport : public TRowMover {
public:
    // Reads the target's columns and prepares the run's INSERT; throws DbError.
    TMappedImport(DbConnection &connection, const DbaseTable &table, const TSourceRecords &records,
                  const TMappedImportSettings &settings);
    ~TMappedImport() override;

    // Writes the current record. A value its column refuses (a text that is no number, a number
    // out of the column's range) leaves that column out and the next line follows; so does a value
    // that cannot be read, which is also counted and logged ("TABLE.dbf record N field F: reason",
    // N as the grid numbers the records). A record the database refuses is NotMoved and uses up
    // no key. Throws TImportStop when the value log cannot be opened.
    TMoveOutcome MoveRow() override;

    // The unreadable values of the records written so far (a record that was not written counts
    // once, as not moved). Kept as the run's counter, so that an undone batch takes its own back.
    int UnreadableValues() const { return unreadable_; }
    std::array<int, 3> Counters() const override { return {unreadable_, 0, 0}; }
    void SetCounters(const std::array<int, 3> &counters) override { unreadable_ = counters[0]; }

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
    void LogUnreadable(int record, int sourceField, const QString &reason);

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
    int unreadable_ = 0;
    std::unique_ptr<TImportLog> log_;
};
