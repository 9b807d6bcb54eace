/*
 * Turns a dataset into a delimited text file or an XML file, one row at a time. Both writers open
 * a Target, write what comes before the rows, and hand WalkRows a lambda that writes the current
 * row. Progress, stop requests and failures all meet in one TExportResult, passed by reference
 * through the steps. Target::Finish comes last, because it reads that result to decide between
 * replacing the file and dropping the new one.
 */
#include "reports/model/exportwriter.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <vector>

#include "core/db/clientdataset.h"
#include "core/db/dberror.h"

namespace {

const QString kLineEnd = QString::fromUtf16(kDelimitedLineEnd);

bool HasLineBreak(const QString &s) { return s.contains(u'\n') || s.contains(u'\r'); }

// Tells the caller the count at most every 100 ms; false when the caller asks to stop.
class ProgressTicker {
public:
    // Keeps a reference to the caller's function, so that function has to outlive the ticker.
    ProgressTicker(const TExportProgress &progress, int intervalMs) : progress_(progress), intervalMs_(intervalMs)
    {
        clock_.start();
    }
    // An empty function or a call inside the interval answers true, so the run goes on. With 100
    // ms, rows done at 30 and 90 ms pass silently and one at 120 ms is reported; a stop request is
    // therefore seen at a report, not between two.
    bool Tick(qint64 rows)
    {
        if (!progress_ || clock_.elapsed() < intervalMs_)
            return true;
        // Restarted before the call, so time spent in the callback counts towards the next
        // interval.
        clock_.restart();
        return progress_(rows);
    }

private:
    const TExportProgress &progress_;
    int intervalMs_;
    QElapsedTimer clock_;
};

// The target file, committed only by Commit(): a run left on the way keeps the old file.
class Target {
public:
    explicit Target(const QString &fileName) : file_(fileName) {}
    // QSaveFile writes to a temporary file, so opening does not touch an existing file of that
    // name.
    bool Open(TExportResult &result)
    {
        if (file_.open(QIODevice::WriteOnly))
            return true;
        result.Error = file_.errorString();
        return false;
    }
    QSaveFile &File() { return file_; }
    bool Write(const QByteArray &bytes, TExportResult &result)
    {
        // A short write counts as a failure too, not just the -1 of an error.
        if (file_.write(bytes) == bytes.size())
            return true;
        result.Error = file_.errorString();
        return false;
    }
    // Call it once Error and Aborted are final. A failed commit sets Error, so Finished() turns
    // false for the caller as well.
    void Finish(TExportResult &result)
    {
        if (result.Finished()) {
            if (!file_.commit())
                result.Error = file_.errorString();
        } else {
            file_.cancelWriting();
        }
    }

private:
    QSaveFile file_;
};

// Walks ds from its first row, calling row() for each, until the end, an abort or an error.
template <class RowFn>
void WalkRows(ClientDataSet &ds, const TExportProgress &progress, int progressMs, TExportResult &result,
              RowFn row)
{
    ProgressTicker ticker(progress, progressMs);
    // The try also covers row(), so a DbError thrown while a field is read ends up in result.Error
    // like one from moving through the rows.
    try {
        if (!ds.Unidirectional)
            ds.First();
        for (; !ds.Eof(); ds.Next()) {
            // The callback has stored its own error by then, and the failed row is not counted.
            if (!row())
                return;
            // Counted before the tick, so the reported number includes the row just written. A
            // stop at the third row leaves Rows at 3 although the file is then discarded.
            ++result.Rows;
            if (!ticker.Tick(result.Rows)) {
                result.Aborted = true;
                return;
            }
        }
    } catch (const DbError &e) {
        result.Error = e.Message();
    }
}

// These words become the "kind" attributes of the XML file, so changing one changes the file
// format. A value outside the listed cases falls through to "unknown".
const char *KindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text: return "text";
    case FieldKind::Memo: return "memo";
    case FieldKind::SmallInt: return "smallint";
    case FieldKind::Integer: return "integer";
    case FieldKind::BigInt: return "bigint";
    case FieldKind::Float: return "float";
    case FieldKind::Double: return "double";
    case FieldKind::Numeric: return "numeric";
    case FieldKind::Date: return "date";
    case FieldKind::Time: return "time";
    case FieldKind::Timestamp: return "timestamp";
    case FieldKind::Blob: return "blob";
    case FieldKind::Boolean: return "boolean";
    case FieldKind::Unknown: break;
    }
    return "unknown";
}

} // namespace

QString ExportTextFileName(const QString &name, const QString &expimpDir)
{
    const QFileInfo info(name);
    QString result = name;
    const QString suffix = info.suffix();
    // The extra 1 takes the dot. Just the last suffix goes: "a.tar.gz" becomes "a.tar.txt", and a
    // name without a suffix simply gains ".txt".
    if (!suffix.isEmpty())
        result.chop(suffix.size() + 1);
    result += QStringLiteral(".txt");
    if (!name.contains(u'/'))
        result = expimpDir + result;
    return result;
}

QString ExportTextValue(const QString &value, bool memo, const TExportTextSettings &settings,
                        int *delimiterHits, int *separatorHits)
{
    if (memo) {
        // The memo delimiter is never empty, so a memo is always enclosed: its delimiter is
        // doubled inside and its separators and line breaks are read back as part of it.
        const QStringList lines = value.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        // The pattern tries "\r\n" first, so that pair is one break and not two: "a\r\nb\nc" comes
        // out as "a\r\nb\r\nc" between the delimiters.
        return EnquoteDelimited(lines.join(kLineEnd), settings.MemoDelimiter);
    }
    // With a double quote as delimiter, a"b becomes "a""b". Without one, a value counts at most
    // one separator hit however many it holds: "a,b,c" with a comma adds 1.
    if (!settings.Delimiter.isNull())
        return EnquoteDelimited(value, settings.Delimiter);
    // Raw: a separator or a line break in the value splits the row on reading.
    if (separatorHits && (value.contains(settings.Separator) || HasLineBreak(value)))
        ++*separatorHits;
    (void)delimiterHits;
    return value;
}

QString ExportWarningText(const TExportResult &result)
{
    return QStringLiteral("Warning! Field delimiter or field separator characters are found in some records.\n"
                          "Delimiter (or Memo Delimiter) found at least: %1 times.\n"
                          "Separator found at least: %2 times.\n"
                          "It is recommended that you use different Separator or Delimiter Characters.")
        .arg(result.DelimiterHits)
        .arg(result.SeparatorHits);
}

TExportResult WriteExportText(ClientDataSet &ds, const QStringList &columns,
                              const TExportTextSettings &settings, const QString &fileName,
                              const TExportProgress &progress, int progressMs)
{
    TExportResult result;
    // The result is then empty and its Finished() is true, though no file was opened.
    if (settings.Separator.isNull() || columns.isEmpty())
        return result;
    std::vector<Field> fields;
    // The columns are looked up before the target is opened, so a DbError here ends the run with
    // no file begun. The Field objects are then reused for the whole walk, reading whichever row
    // the dataset stands on.
    try {
        for (const QString &name : columns)
            fields.push_back(ds.FieldByName(name));
    } catch (const DbError &e) {
        result.Error = e.Message();
        return result;
    }
    auto encode = [&settings](const QString &line) { return EncodeDelimitedText(line, settings.Utf8); };
    Target target(fileName);
    if (!target.Open(result))
        return result;
    // The byte-order mark must be the first bytes of the file, ahead of the header line. On
    // failure the comma runs Finish before the result is copied out, and the stored error makes it
    // cancel.
    if (settings.Utf8 && !target.Write(DelimitedTextStart(true), result))
        return target.Finish(result), result;
    if (settings.Header && !target.Write(encode(columns.join(settings.Separator) + kLineEnd), result))
        return target.Finish(result), result;

    QString line;
    WalkRows(ds, progress, progressMs, result, [&] {
        // The string is shared by all calls of the lambda, so the previous row has to be emptied
        // out first.
        line.clear();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                line += settings.Separator;
            const Field &f = fields[i];
            line += ExportTextValue(f.AsString(), f.Kind() == FieldKind::Memo, settings,
                                    &result.DelimiterHits, &result.SeparatorHits);
        }
        line += kLineEnd;
        return target.Write(encode(line), result);
    });
    target.Finish(result);
    return result;
}

TExportResult WriteExportXml(ClientDataSet &ds, const QString &fileName, const TExportProgress &progress, int progressMs)
{
    TExportResult result;
    Target target(fileName);
    if (!target.Open(result))
        return result;
    // The XML writer goes straight to the file, past Target::Write, so its failures have to be
    // picked up through hasError().
    QXmlStreamWriter xml(&target.File());
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("DATAPACKET"));
    xml.writeStartElement(QStringLiteral("METADATA"));
    xml.writeStartElement(QStringLiteral("FIELDS"));
    const int count = ds.FieldCount();
    for (int i = 0; i < count; ++i) {
        const FieldDef &def = ds.Fields(i).Def();
        // An empty element still accepts attributes until the next node is written, and it takes
        // no writeEndElement().
        xml.writeEmptyElement(QStringLiteral("FIELD"));
        xml.writeAttribute(QStringLiteral("name"), def.name);
        xml.writeAttribute(QStringLiteral("kind"), QLatin1String(KindName(def.kind)));
        xml.writeAttribute(QStringLiteral("size"), QString::number(def.size));
    }
    xml.writeEndElement(); // FIELDS
    xml.writeEndElement(); // METADATA
    xml.writeStartElement(QStringLiteral("ROWDATA"));
    WalkRows(ds, progress, progressMs, result, [&] {
        xml.writeStartElement(QStringLiteral("ROW"));
        for (int i = 0; i < count; ++i) {
            const Field f = ds.Fields(i);
            if (f.IsNull()) {
                xml.writeEmptyElement(QStringLiteral("COL"));
                xml.writeAttribute(QStringLiteral("name"), f.FieldName());
                xml.writeAttribute(QStringLiteral("null"), QStringLiteral("true"));
            } else {
                xml.writeStartElement(QStringLiteral("COL"));
                xml.writeAttribute(QStringLiteral("name"), f.FieldName());
                // writeCharacters escapes markup, so a value such as a<b is stored as a&lt;b.
                xml.writeCharacters(f.AsString());
                xml.writeEndElement();
            }
        }
        xml.writeEndElement(); // ROW
        // Checked after every row, so a write failure ends the walk instead of running through the
        // remaining rows.
        if (xml.hasError()) {
            result.Error = target.File().errorString();
            return false;
        }
        return true;
    });
    // writeEndDocument closes ROWDATA and DATAPACKET, which are still open here. Its error check
    // has to come before Finish, so that a file whose end could not be written is cancelled and
    // not committed.
    if (result.Finished()) {
        xml.writeEndDocument();
        if (xml.hasError())
            result.Error = target.File().errorString();
    }
    target.Finish(result);
    return result;
}
