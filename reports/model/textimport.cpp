/*
 * Turns the bytes of a delimited file into rows of a staging dataset and then writes those rows to
 * the database in one transaction. Read decodes the bytes, lets Prepare build the column mapping,
 * and converts and posts record by record; Append relies on the rows and line numbers Read left
 * behind, so it comes second. A record that fails conversion or posting goes to the bad lines and
 * does not stop the run. Both steps report through Tick, whose false answer ends them. The preview
 * goes through the same Prepare and converter but adds no rows.
 */
#include "reports/model/textimport.h"

#include <QSaveFile>

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/datamodule/fieldlists.h"
#include "core/values/messages.h"
#include "core/values/sqlutil.h"
#include "core/files/textfile.h"
#include "core/db/transaction.h"
#include "reports/model/importreader.h"
#include "core/files/ownerfiles.h"

namespace {

const int kShownBadLines = 20;

QString NoNamesFoundText()
{
    return QStringLiteral("You selected \"First Line Contains Field Names\" option\n"
                          "and no fields were found that would correspong to\n"
                          "data fields in the database.\n"
                          "The import function is aborting.");
}

QString UnknownNamesText(const QStringList &unknown)
{
    QString names;
    for (const QString &n : unknown)
        names += n + QStringLiteral(", ");
    return QStringLiteral("You selected \"First Line Contains Field Names\" option, the following\n"
                          "field names in the 1st line of your text file do not have\n"
                          "corresponding data fields in the database: \n") +
           names +
           QStringLiteral("\nThose fields will not be imported. Only fields listed in\n"
                          "the preview window will be imported.");
}

QString MemoNotDelimitedText()
{
    return QStringLiteral("The MEMO fields are not correctly delimited!\nThe import function is aborting.");
}

} // namespace

TTextImport::TTextImport(ClientDataSet &staging, const QString &tableName) : staging_(staging), table_(tableName)
{
    // Due measures from here until the first Tick, so the clock must already run when Read begins.
    clock_.start();
}

int TTextImport::Records() const { return staging_.Active() ? staging_.RecordCount() : 0; }

// Without a callback this is false at once, so callers skip building status texts nobody would
// see.
bool TTextImport::Due() const { return OnProgress && clock_.elapsed() >= ProgressMs; }

// True means go on, which is also the answer when no callback is set. The clock restarts before
// the callback runs, so time spent inside it counts towards the next interval.
bool TTextImport::Tick(const QString &status1, const QString &status2, qint64 done, qint64 total)
{
    if (!OnProgress)
        return true;
    clock_.restart();
    return OnProgress(status1, status2, done, total);
}

// The mapping and the checks before the first record: the names of the first line, "Skip First
// Line", the memo delimiters of the sample line. False when the run must not go on (a message said
// why unless quiet).
bool TTextImport::Prepare(const TDecodedText &text, TDelimitedReader &reader, bool quiet)
{
    // Positions in this list are the dataset's column numbers; mapping_ holds one such number per
    // file column, negative where the file column has no match.
    const QStringList fieldNames = staging_.FieldNames();
    mapping_.clear();
    if (Settings.FirstLineNames) {
        TImportRecord names;
        if (!reader.Next(names))
            return false;
        QStringList unknown;
        mapping_ = MapColumnNames(names.Fields, fieldNames, &unknown);
        // Every name unknown means no column would be filled, so the run ends. With 3 names, 3
        // unknown stop it, while 1 unknown only brings the warning and the other 2 are imported.
        if (unknown.size() == mapping_.size()) {
            if (!quiet)
                ShowMessage(MsgKind::Warning, NoNamesFoundText());
            return false;
        }
        if (!unknown.isEmpty() && !quiet)
            ShowMessage(MsgKind::Warning, UnknownNamesText(unknown));
    } else {
        for (const QString &name : Settings.Included)
            mapping_ << IndexOfName(fieldNames, name);
        if (Settings.SkipFirstLine) {
            TImportRecord skipped;
            // Read only to move the reader past the line. At the end of the text the caller's own
            // loop finds no record either, so the result is not needed.
            reader.Next(skipped);
        }
    }
    QList<bool> memo;
    // The sign is tested first because Def needs a real column number; an unmatched column counts
    // as no memo.
    for (int column : mapping_)
        memo << (column >= 0 && staging_.Def(column).kind == FieldKind::Memo);
    // The reader must know the memo columns before the first data record is read, and they are
    // known only once the mapping stands.
    reader.SetMemoColumns(memo);
    if (!Settings.Options.Format.MemoDelimiter.isNull() && memo.contains(true)) {
        const int sample = Settings.FirstLineNames || Settings.SkipFirstLine ? 2 : 1;
        if (!MemoValuesDelimited(LineOfText(text.Text, sample), memo, Settings.Options.Format)) {
            if (!quiet)
                ShowMessage(MsgKind::Error, MemoNotDelimitedText());
            return false;
        }
    }
    return true;
}

TTextImport::ReadResult TTextImport::Read(const QByteArray &bytes)
{
    // Results of an earlier run go first, since the new line numbers must match the temporary keys
    // given below, which start again at 0.
    bad_.clear();
    refused_.clear();
    lines_.clear();
    appended_ = refusedByCheck_ = 0;
    const TDecodedText text = DecodeDelimitedText(bytes, Settings.Options.Format.Utf8);
    if (text.Text.isEmpty())
        return ReadResult::Empty;
    TDelimitedReader reader(text, Settings.Options.Format);
    if (!Prepare(text, reader, false))
        return ReadResult::Aborted;

    // Built after Prepare, because it works from the mapping made there.
    TImportConverter converter(staging_, mapping_, Settings.Options, BarcodeColumns, Today);
    const Field key = staging_.FindField(QStringLiteral("ID"));
    staging_.DisableControls();
    // Turns the controls back on at every way out of the function, an exception included.
    struct Enable {
        ClientDataSet &ds;
        ~Enable() { ds.EnableControls(); }
    } enable{staging_};
    auto status = [this] {
        return std::pair(QStringLiteral("Record #: %1").arg(lines_.size()), QStringLiteral("Errors : %1").arg(bad_.size()));
    };
    TImportRecord record;
    bool cancelled = false;
    // The record itself goes to the list of lines not imported, so that it can be mended there.
    auto badLine = [&text, &record](const QString &reason) {
        QString raw = text.Text.mid(record.Start, record.End - record.Start);
        // The pair is replaced before the single characters, so that a Windows line break becomes
        // one blank and not two.
        raw.replace(QLatin1String("\r\n"), QLatin1String(" "));
        raw.replace(u'\r', u' ').replace(u'\n', u' ');
        return TBadLine{record.Line, reason, raw, text.RawLines.value(record.Line)};
    };
    while (reader.Next(record)) {
        if (record.Error.isEmpty()) {
            staging_.Append();
            // An empty text means the record was converted; anything else is the reason shown for
            // the bad line.
            QString error = converter.Fill(record);
            // A temporary key of 0, -1, -2 ... after the mapped columns, so that a file's own "ID"
            // (the programs' exports have one) never reaches the table: the trigger gives the
            // real key, and the key generator stays ahead of every row.
            if (key.IsValid())
                staging_.Fields(key.Index()).SetValue(-int(lines_.size()));
            if (error.isEmpty()) {
                try {
                    staging_.Post();
                } catch (const DbError &e) {
                    error = e.Message();
                }
            }
            if (error.isEmpty()) {
                lines_ << record.Line;
            } else {
                // Takes back the row begun by Append, whether the conversion or the post failed,
                // so that only posted rows stay.
                staging_.Cancel();
                bad_.append(badLine(error));
            }
        } else {
            bad_.append(badLine(record.Error));
        }
        if (Due()) {
            const auto [s1, s2] = status();
            if (!Tick(s1, s2, reader.Position(), reader.Size())) {
                cancelled = true;
                break;
            }
        }
    }
    const auto [s1, s2] = status();
    // Shows the final counts even if the last interval had not run out; the answer no longer
    // matters, as the reading is over.
    Tick(s1, s2, reader.Position(), reader.Size());
    if (cancelled) {
        // Rows and line numbers go together, since a key without its entry in lines_ would lead to
        // no line.
        staging_.CancelUpdates();
        lines_.clear();
    }
    return cancelled ? ReadResult::Cancelled : ReadResult::Read;
}

QString TTextImport::BadLinesText() const
{
    if (bad_.isEmpty())
        return {};
    QString text = (bad_.size() == 1 ? QStringLiteral("1 line of the file could not be read and will not be imported:\n")
                                      : QStringLiteral("%1 lines of the file could not be read and will not be imported:\n")
                                            .arg(bad_.size()));
    // With 25 bad lines, 20 are listed and the text ends with "and 5 more"; with exactly 20 that
    // line is left out.
    for (int i = 0; i < bad_.size() && i < kShownBadLines; ++i)
        text += QStringLiteral("Line %1: %2\n").arg(bad_[i].Line).arg(bad_[i].Reason);
    if (bad_.size() > kShownBadLines)
        text += QStringLiteral("and %1 more\n").arg(bad_.size() - kShownBadLines);
    text += QStringLiteral("They are listed in \"notimported.txt\".");
    return text;
}

TTextImport::AppendResult TTextImport::Append(const std::function<void(int)> &log)
{
    // Reset first, so that a run that ends early does not report the numbers of the one before.
    appended_ = refusedByCheck_ = 0;
    refused_.clear();
    DbConnection &conn = *staging_.Connection();
    const int total = staging_.RecordCount();
    const Field key = staging_.FindField(QStringLiteral("ID"));
    // Finds the file line through the temporary key, because dropping refused records shifts the
    // row numbers but not the keys: a key of -7 leads to lines_[7]. It moves the dataset to that
    // row, and gives 0 when there is no entry.
    auto lineOfRow = [&](int row) {
        staging_.SetRecNo(row + 1);
        const int k = key.IsValid() ? -staging_.Fields(key.Index()).AsInteger() : row;
        return k >= 0 && k < lines_.size() ? lines_[k] : 0;
    };
    try {
        // Declared before the guard for the controls, so the controls come back on before the
        // scope ends. Every return without Commit leaves the work uncommitted.
        TransactionScope scope(conn);
        staging_.DisableControls();
        struct Enable {
            ClientDataSet &ds;
            ~Enable() { ds.EnableControls(); }
        } enable{staging_};
        const int column = IndexOfName(staging_.FieldNames(), Settings.NotIfColumn);
        // The check is left out when no column is chosen, the column is not in the staging table,
        // or the database does not list the table.
        if (!Settings.NotIfColumn.isEmpty() && column >= 0 &&
            IndexOfName(conn.TableNames(), table_) >= 0) {
            // Prepared once, the value bound: "%" and "_" in it keep their LIKE meaning.
            auto exists = conn.Prepare(QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE %2 LIKE '%' || ? || '%'")
                                           .arg(QuoteIdentifier(table_.toUpper()), QuoteIdentifier(staging_.Def(column).name)));
            // The first text columns of a refused record, to find it again in the list.
            QList<int> shown;
            for (int c = 0; c < staging_.FieldCount() && shown.size() < 5; ++c)
                if (staging_.Def(c).kind == FieldKind::Text)
                    shown << c;
            std::vector<int> drop;
            for (int row = 0; row < total; ++row) {
                staging_.SetRecNo(row + 1);
                const QString value = staging_.Fields(column).AsString();
                if (!exists->QueryRows({value}).isEmpty()) {
                    QStringList values;
                    for (int c : shown)
                        values << staging_.Fields(c).AsString();
                    refused_ << QStringLiteral("Line %1\t%2").arg(lineOfRow(row)).arg(values.join(u'\t'));
                    drop.push_back(row);
                }
                if (Due() && !Tick(QStringLiteral("Saving improted records :%1.").arg(row + 1), {}, row + 1, total))
                    return AppendResult::Cancelled;
            }
            // Rows are only collected in the loop and dropped here together, so the numbers it
            // walks over stay valid.
            staging_.DropRecords(drop);
            refusedByCheck_ = int(drop.size());
        }
        // Counted after the drop, so the progress total and the logged number cover only the
        // records to be written.
        const int count = staging_.RecordCount();
        Tick(QStringLiteral("Saving records."), QStringLiteral("0 records saved."), 0, count);
        ClientDataSet::ApplyProgress progress;
        progress.Every = SaveStep;
        progress.StopOnError = true;
        progress.OnRows = [&](int written) {
            // True lets the writing go on; between two due times the callback is not asked.
            return !Due() || Tick(QStringLiteral("Saving records."), QStringLiteral("%1 records saved.").arg(written),
                                  written, count);
        };
        // The first refused row ends the writing, and the message is built while LastApplyErrorRow
        // still tells which one it was.
        if (staging_.ApplyUpdates(0, progress) > 0) {
            const int row = staging_.LastApplyErrorRow();
            ShowMessage(MsgKind::Error, QStringLiteral("The database refused the record of line %1:\n%2\n"
                                                       "Nothing was imported.")
                                            .arg(row >= 0 ? lineOfRow(row) : 0)
                                            .arg(staging_.LastApplyError()));
            return AppendResult::Refused;
        }
        if (staging_.LastApplyStopped())
            return AppendResult::Cancelled;
        // Comes before the commit, so a database error thrown by the log also keeps the records
        // out.
        if (log)
            log(count);
        scope.Commit();
        // Set only after the commit has succeeded; if it throws, Appended() stays 0.
        appended_ = count;
        Tick(QStringLiteral("Saving records."), QStringLiteral("%1 records saved.").arg(count), count, count);
    } catch (const DbError &e) {
        ShowMessage(MsgKind::Error, QStringLiteral("%1\nNothing was imported.").arg(e.Message()));
        return AppendResult::Refused;
    }
    return AppendResult::Appended;
}

QStringList TTextImport::NotImportedLines() const
{
    QStringList lines = refused_;
    // All three texts go in with one call, so a "%1" inside the file's own text is not taken for a
    // place to fill.
    for (const TBadLine &b : bad_)
        lines << QStringLiteral("Line %1\t%2\t%3").arg(QString::number(b.Line), b.Reason, b.Text);
    return lines;
}

QByteArray TTextImport::NotImportedFile() const
{
    const QByteArray end = QString::fromUtf16(kDelimitedLineEnd).toUtf8();
    QByteArray out;
    for (const QString &line : refused_)
        out += line.toUtf8() + end;
    for (const TBadLine &b : bad_)
        out += QStringLiteral("Line %1\t%2\t").arg(QString::number(b.Line), b.Reason).toUtf8() +
               (b.Bytes.isEmpty() ? b.Text.toUtf8() : b.Bytes) + end;
    return out;
}

QStringList TTextImport::PreviewLines(const QByteArray &bytes, int records)
{
    QStringList out;
    const TDecodedText text = DecodeDelimitedText(bytes, Settings.Options.Format.Utf8);
    if (text.Text.isEmpty())
        return out;
    TDelimitedReader reader(text, Settings.Options.Format);
    if (!Prepare(text, reader, true))
        return out;
    TImportConverter converter(staging_, mapping_, Settings.Options, BarcodeColumns, Today);
    TImportRecord record;
    int shown = 0;
    while (shown < records && reader.Next(record)) {
        // A record with an error does not count towards the number asked for, so the preview goes
        // on to later ones.
        if (!record.Error.isEmpty())
            continue;
        ++shown;
        out << QStringLiteral("===== Record %1 =====").arg(shown);
        // A record may have fewer or more fields than the mapping; only pairs present in both are
        // shown.
        const int n = int(std::min(record.Fields.size(), mapping_.size()));
        for (int i = 0; i < n; ++i) {
            const int column = mapping_[i];
            if (converter.Skipped(column))
                continue;
            QString value;
            try {
                converter.Convert(column, record.Fields[i], &value);
            } catch (const DbError &) {
                // The preview shows what it can.
            }
            const QStringList valueLines = value.split(u'\n');
            // Splitting an empty value still gives one part, so first() has something to return.
            out << QStringLiteral("<%1>: %2").arg(staging_.Def(column).name, valueLines.first());
            for (int l = 1; l < valueLines.size(); ++l)
                out << valueLines[l];
        }
        out << QString();
    }
    return out;
}

bool ReadImportTemplate(const QString &path, TImportTemplate &out)
{
    bool ok = false;
    const QStringList lines = ReadTextLines(path, &ok);
    // Checked before anything is stored, so a failed read leaves out as it was. Exactly five lines
    // give a template without columns.
    if (!ok || lines.size() < 5)
        return false;
    out.Separator = lines[0];
    out.Delimiter = lines[1];
    out.MemoDelimiter = lines[2];
    out.ReplaceText = lines[3];
    out.ReplaceWith = lines[4];
    out.Columns = lines.mid(5);
    return true;
}

bool WriteImportBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    // QSaveFile remembers a failed write and commit then returns false, which is why the write is
    // not tested by itself. Until the commit the old file stays in place.
    if (!f.commit())
        return false;
    // Has to follow the commit, which puts a new file at this path.
    ShareWithGroupIfShared(path);
    return true;
}

bool WriteImportFile(const QString &path, const QStringList &lines)
{
    const QString end = QString::fromUtf16(kDelimitedLineEnd);
    QString text;
    for (const QString &line : lines)
        text += line + end;
    return WriteImportBytes(path, text.toUtf8());
}

bool WriteImportTemplate(const QString &path, const TImportTemplate &t)
{
    // The order must stay that of ReadImportTemplate, which takes the lines by position.
    return WriteImportFile(path, QStringList{t.Separator, t.Delimiter, t.MemoDelimiter, t.ReplaceText, t.ReplaceWith} +
                                     t.Columns);
}
