/*
 * Writes one source record as one row of a target table. The constructor turns the mapping into a
 * plan: lines_ says which source field is treated how, written_ lists the target columns to fill,
 * and the INSERT is prepared from that list. MoveRow runs the plan for the current record,
 * collects converted values in values_ and binds them. written_ and values_ run in parallel, and
 * the column numbers kept in lines_, address_ and keyColumn_ are positions in both, not field
 * numbers of the target.
 */
#include "transfer/mappedimport.h"

#include "core/files/dbasetable.h"
#include "core/db/dbconnection.h"
#include "core/datamodule/fieldlists.h"
#include "core/values/sqlutil.h"
#include "transfer/fieldmapping.h"
#include "transfer/importtext.h"
#include "transfer/sourcerecords.h"

namespace {

// The same order is used by address_ and by the list of parts in MoveRow; the three must change
// together.
const char *const kAddressColumns[5] = {"ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP"};

bool IsAddressLabel(const QString &label)
{
    return label.compare(QLatin1String("ADDRESS"), Qt::CaseInsensitive) == 0 ||
           label.compare(QLatin1String("ADDR"), Qt::CaseInsensitive) == 0;
}

} // namespace

TMappedImport::TMappedImport(DbConnection &connection, const DbaseTable &table, const TSourceRecords &records,
                             const TMappedImportSettings &settings)
    : table_(table), records_(records), settings_(settings), row_(QStringLiteral("ImportRow"))
{
    row_.SetConnection(&connection);
    const QString target = QuoteIdentifier(settings.Target);
    row_.Open(QStringLiteral("SELECT * FROM ") + target + QStringLiteral(" ROWS 0"));
    const QStringList fields = row_.FieldNames();

    // An address is split only if the target has all three of these columns; otherwise the memo is
    // written as plain text to its mapped column.
    const bool splitting = IndexOfName(fields, QStringLiteral("CITY")) >= 0 &&
                           IndexOfName(fields, QStringLiteral("STATE")) >= 0 &&
                           IndexOfName(fields, QStringLiteral("ZIP")) >= 0;
    bool anySplit = false;
    for (const MappedField &m : ResolveMapping(settings.Mapping, settings.Labels, fields)) {
        if (m.SourceField >= table.FieldCount())
            continue; // the label file names more fields than the table has
        const DbaseField &source = table.Field(m.SourceField);
        const bool targetIsMemo = row_.Def(m.TargetField).kind == FieldKind::Memo;
        if (source.IsMemo() && !targetIsMemo && splitting && IsAddressLabel(m.Label) &&
            fields[m.TargetField] != QLatin1String("ADDRESS1")) {
            // The -1 says that this line has no column of its own: its parts go to the columns in
            // address_, and the mapped column is not added for it.
            lines_.push_back({m.SourceField, -1, LineKind::AddressSplit});
            anySplit = true;
        } else if (!source.IsMemo() && settings.IsLibraryNewTable &&
                   (m.SourceField == kFirstLabelledField ||
                    source.Name.compare(QLatin1String("TITLE"), Qt::CaseInsensitive) == 0)) {
            lines_.push_back({m.SourceField, WrittenColumn(m.TargetField), LineKind::TitleText});
        } else {
            lines_.push_back({m.SourceField, WrittenColumn(m.TargetField), LineKind::Text});
        }
    }
    // This runs after the loop, yet an address column that the mapping already uses keeps its
    // place, since WrittenColumn returns the existing one. A column the target lacks leaves -1,
    // which SetValue skips.
    if (anySplit)
        for (int i = 0; i < 5; ++i)
            if (const int at = IndexOfName(fields, QLatin1String(kAddressColumns[i])); at >= 0)
                address_[i] = WrittenColumn(at);
    // The order matters: a target with both BOR_IDNO and ID gets its generated key in BOR_IDNO.
    for (const char *key : {"BOR_IDNO", "ID", "IDNO"})
        if (const int at = IndexOfName(fields, QLatin1String(key)); at >= 0) {
            keyColumn_ = WrittenColumn(at);
            break;
        }

    QStringList columns, marks;
    // written_ must be complete at this point; a column added later would have no mark in the
    // INSERT.
    for (int field : written_) {
        columns << QuoteIdentifier(fields[field]);
        marks << QStringLiteral("?");
    }
    // An INSERT with an empty column list is not valid SQL, hence the separate form.
    insert_ = connection.Prepare(
        columns.isEmpty() ? QStringLiteral("INSERT INTO ") + target + QStringLiteral(" DEFAULT VALUES")
                          : QStringLiteral("INSERT INTO ") + target + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                                QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")"));
    values_.resize(written_.size());
    // The appended row is only a buffer in which the dataset layer converts values by column type;
    // it is never posted.
    row_.Append();
}

TMappedImport::~TMappedImport()
{
    if (row_.Active())
        row_.Cancel();
}

int TMappedImport::WrittenColumn(int targetField)
{
    // Each target field is listed once, as an INSERT may not name a column twice. Fields 7, 3 and
    // 7 again give the positions 0, 1 and 0; the later line then overwrites the value of the
    // earlier one.
    for (size_t i = 0; i < written_.size(); ++i)
        if (written_[i] == targetField)
            return int(i);
    written_.push_back(targetField);
    return int(written_.size()) - 1;
}

QString TMappedImport::KeyColumn() const
{
    return keyColumn_ < 0 ? QString() : row_.Def(written_[size_t(keyColumn_)]).name;
}

QVariant TMappedImport::ColumnValue(int column, const QVariant &value)
{
    // Writing to the field and reading it back does the conversion, which needs the row appended
    // in the constructor. Only then is text cut to the column's size.
    Field field = row_.Fields(written_[size_t(column)]);
    field.SetValue(value);
    QVariant v = field.Value();
    if (field.Kind() == FieldKind::Text && field.Size() > 0 && v.typeId() == QMetaType::QString &&
        v.toString().size() > field.Size())
        v = v.toString().left(field.Size());
    return v;
}

void TMappedImport::SetValue(int column, const QVariant &value)
{
    // If the conversion throws, the assignment does not happen and the column keeps what it held
    // before.
    if (column >= 0)
        values_[size_t(column)] = ColumnValue(column, value);
}

void TMappedImport::LogUnreadable(int record, int sourceField, const QString &reason)
{
    // The value is counted before the path is checked, so the count is right even when no log is
    // kept.
    ++unreadable_;
    if (settings_.ValueLogPath.isEmpty())
        return;
    if (!log_)
        log_ = std::make_unique<TImportLog>(settings_.ValueLogPath);
    log_->Line(QStringLiteral("%1 record %2 field %3: %4")
                   .arg(table_.FileName())
                   .arg(record + 1)
                   .arg(table_.Field(sourceField).Name, reason));
}

TMoveOutcome TMappedImport::MoveRow()
{
    // Without this reset, a column that is skipped for this record would take over the value of
    // the record before.
    std::fill(values_.begin(), values_.end(), QVariant());
    const int record = records_.Record();
    // A memo cut short (its file ends before the memo's end mark) keeps what could be read; the
    // log says it was cut.
    const auto text = [&](int field) {
        try {
            return table_.Text(record, field);
        } catch (const DbaseCutMemo &cut) {
            LogUnreadable(record, field,
                          cut.Message() +
                              QStringLiteral(" The %1 characters before the end of the file were kept, cut there.")
                                  .arg(cut.Readable.size()));
            return cut.Readable;
        }
    };
    for (const Line &line : lines_) {
        // The try stands inside the loop, so that a failure costs one line of the mapping and the
        // next one still runs.
        try {
            switch (line.Kind) {
            case LineKind::Text:
                SetValue(line.Column, text(line.SourceField));
                break;
            case LineKind::TitleText:
                SetValue(line.Column,
                         RemoveCopySuffix(text(line.SourceField), settings_.CopySymbol, settings_.RemoveCopyNumbers));
                break;
            case LineKind::AddressSplit: {
                const SplitAddressParts parts = SplitAddress(text(line.SourceField));
                const std::optional<QString> *values[5] = {&parts.Address1, &parts.Address2, &parts.City, &parts.State,
                                                           &parts.Zip};
                // A part that is not set writes nothing: its column stays null or keeps the value
                // of an earlier line.
                for (int i = 0; i < 5; ++i)
                    if (*values[i])
                        SetValue(address_[i], **values[i]);
                break;
            }
            }
        } catch (const DbError &) {
            // The column refuses the value: the line is left out.
        } catch (const DbaseError &e) {
            // A damaged memo: the record goes in without it, and the user learns which it was.
            LogUnreadable(record, line.SourceField, e.Message());
        }
    }
    // Set after the loop, so that the generated key replaces a value the mapping may have put in
    // the key column.
    if (keyColumn_ >= 0)
        values_[size_t(keyColumn_)] = nextKey_;
    // A refused record (a throw here) counts once, as not moved: the run puts the counter back.
    insert_->Execute(QVariantList(values_.begin(), values_.end()));
    --nextKey_; // a refused record (the throw above) uses up no key
    return TMoveOutcome::Moved;
}
