#include "reports/model/importconvert.h"

#include <QLocale>

#include "core/values/dates.h"
#include "core/datamodule/fieldlists.h"
#include "core/values/sqlutil.h"
#include "reports/model/importreader.h"

namespace {

// The day a stored date of the older files counts from; earlier dates are not stored.
const QDate kDateZero(1899, 12, 30);

struct DatePart {
    QChar kind; // 'd', 'm' or 'y'
    int width;  // letters in the format
};

QList<DatePart> DateParts(const QString &format)
{
    QList<DatePart> parts;
    const QString f = format.toLower();
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        qsizetype j = i;
        while (j < f.size() && f[j] == c)
            ++j;
        if (c == u'd' || c == u'm' || c == u'y')
            parts.append({c, int(j - i)});
        i = j;
    }
    return parts;
}

int FullYear(int year, int digits, const QDate &today)
{
    if (digits > 2)
        return year;
    // The hundred years from 50 before today.
    const int first = today.year() - 50;
    int full = first - first % 100 + year;
    if (full < first)
        full += 100;
    return full;
}

} // namespace

// The month a name stands for (1-12; 0 for none): English, as the older program wrote them, or
// the locale's, long or short, without regard to case.
int MonthOfName(const QString &name)
{
    const QLocale english(QLocale::English), local;
    for (int m = 1; m <= 12; ++m)
        for (const QLocale *l : {&english, &local})
            for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat})
                if (name.compare(l->monthName(m, f), Qt::CaseInsensitive) == 0 ||
                    name.compare(l->standaloneMonthName(m, f), Qt::CaseInsensitive) == 0)
                    return m;
    return 0;
}

QDate ParseImportDate(const QString &text, const QString &format, const QDate &today)
{
    const QString t = text.trimmed();
    const QList<DatePart> parts = DateParts(format);
    if (t.isEmpty() || parts.size() != 3)
        return {};
    // Runs of digits, or of letters for a month by name ("1 Jan 2023", the short date of the C
    // locale that the exports write), each after one separator; what follows the third (a time)
    // is not read.
    QStringList groups;
    QString run;
    for (qsizetype i = 0; i <= t.size() && groups.size() < 3; ++i) {
        const QChar c = i < t.size() ? t[i] : QChar();
        const bool sameKind = !run.isEmpty() && ((run[0].isDigit() && c.isDigit()) || (run[0].isLetter() && c.isLetter()));
        if (run.isEmpty() && (c.isDigit() || c.isLetter())) {
            run = c;
            continue;
        }
        if (sameKind) {
            run += c;
            continue;
        }
        if (run.isEmpty())
            return {}; // two separators in a row, or one in front
        groups << run;
        run.clear();
        if (c.isDigit() || c.isLetter())
            run = c; // "01Jan2023": a kind change separates too
    }
    if (groups.size() == 1 && groups[0][0].isDigit() && groups[0].size() == parts[0].width + parts[1].width + parts[2].width) {
        // A format without separators: the parts by their widths.
        const QString all = groups[0];
        groups = {all.left(parts[0].width), all.mid(parts[0].width, parts[1].width),
                  all.mid(parts[0].width + parts[1].width)};
    }
    if (groups.size() != 3)
        return {};
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString &g = groups[i];
        const bool named = g[0].isLetter();
        if (named && parts[i].kind != u'm')
            return {};
        const int value = named ? MonthOfName(g) : g.toInt();
        switch (parts[i].kind.unicode()) {
        case u'd':
            if (g.size() > 2)
                return {};
            day = value;
            break;
        case u'm':
            if (!named && g.size() > 2)
                return {};
            month = value;
            break;
        default:
            if (g.size() != 4 && g.size() > 2)
                return {};
            year = FullYear(value, int(g.size()), today);
            break;
        }
    }
    return QDate(year, month, day); // invalid for a day that does not exist
}

QString ImportDateFormatOfLocale() { return ShortDateFormat().toLower(); }

TImportConverter::TImportConverter(ClientDataSet &ds, const QList<int> &mapping, const TImportOptions &options,
                                   const QStringList &barcodeColumns, const QDate &today)
    : ds_(ds), mapping_(mapping), options_(options), today_(today)
{
    for (int c = 0; c < ds.FieldCount(); ++c)
        skipped_ << (options.BlankBarcodes && barcodeColumns.contains(ds.Def(c).name.toUpper()));
}

QString TImportConverter::Unquoted(const QString &text) const
{
    // Values written with double quotes round them by programs that quote every field.
    if (options_.Format.Delimiter.isNull() && text.size() >= 3 && text.startsWith(u'"') && text.endsWith(u'"'))
        return text.mid(1, text.size() - 2);
    return text;
}

bool TImportConverter::Skipped(int column) const { return column < 0 || column >= skipped_.size() || skipped_[column]; }

QVariant TImportConverter::Convert(int column, const QString &text, QString *shown) const
{
    const FieldDef &def = ds_.Def(column);
    QString value = Unquoted(text);
    auto show = [shown](const QString &s) {
        if (shown)
            *shown = s;
    };
    if (IsNumericKind(def.kind)) {
        QString t = value.trimmed();
        if (t.isEmpty())
            return show({}), QVariant();
        const QLocale locale;
        t.remove(locale.groupSeparator());
        if (const QString currency = locale.currencySymbol(); !currency.isEmpty() && t.startsWith(currency))
            t = t.mid(currency.size()).trimmed();
        double x = 0;
        if (!TryStrToFloat(t, x))
            return show({}), QVariant(0.0);
        show(QString::number(x, 'g', 15));
        return x;
    }
    if (def.kind == FieldKind::Date || def.kind == FieldKind::Timestamp) {
        const QDate d = ParseImportDate(value, options_.DateFormat, today_);
        if (!d.isValid() || d < kDateZero)
            return show({}), QVariant();
        show(DateToShortStr(d));
        return def.kind == FieldKind::Date ? QVariant(d) : QVariant(QDateTime(d, QTime(0, 0)));
    }
    if (!options_.ReplaceText.isEmpty())
        value.replace(options_.ReplaceText, options_.ReplaceWith);
    show(value);
    if (value.isEmpty())
        return {};
    return value;
}

QString TImportConverter::Fill(const TImportRecord &record)
{
    const int n = int(std::min(record.Fields.size(), mapping_.size()));
    for (int i = 0; i < n; ++i) {
        const int column = mapping_[i];
        if (Skipped(column))
            continue;
        const FieldDef &def = ds_.Def(column);
        const QVariant value = Convert(column, record.Fields[i]);
        // A date that cannot be read is the line's error, never an empty date left to a default.
        const QString given = Unquoted(record.Fields[i]);
        if ((def.kind == FieldKind::Date || def.kind == FieldKind::Timestamp) && !given.trimmed().isEmpty() &&
            !ParseImportDate(given, options_.DateFormat, today_).isValid())
            return QStringLiteral("%1: \"%2\" is not a date of the form %3").arg(def.name, given.trimmed(), options_.DateFormat);
        // A text longer than its column is the line's error: the record is not imported cut.
        if (def.kind == FieldKind::Text && def.size > 0 && value.toString().size() > def.size)
            return QStringLiteral("%1: the value has %2 characters, the column holds %3")
                .arg(def.name)
                .arg(value.toString().size())
                .arg(def.size);
        try {
            ds_.Fields(column).SetValue(value);
        } catch (const DbError &e) {
            return QStringLiteral("%1: %2").arg(ds_.Def(column).name, e.Message());
        }
    }
    return {};
}

QList<int> MapColumnNames(const QStringList &names, const QStringList &fieldNames, QStringList *unknown)
{
    QList<int> mapping;
    for (const QString &name : names) {
        const QString trimmed = name.trimmed();
        const int at = IndexOfName(fieldNames, trimmed);
        mapping << at;
        if (at < 0 && unknown)
            *unknown << trimmed;
    }
    return mapping;
}

bool MemoValuesDelimited(const QString &line, const QList<bool> &memoColumns, const TDelimitedFormat &format)
{
    if (format.MemoDelimiter.isNull())
        return true;
    int column = 0;
    qsizetype pos = 0;
    const qsizetype n = line.size();
    while (pos < n) {
        if (column < memoColumns.size() && memoColumns[column] && line[pos] != format.MemoDelimiter)
            return false;
        // Past this field: a delimited value to its closing delimiter, then on to the separator.
        const QChar quote = !format.Delimiter.isNull() && line[pos] == format.Delimiter ? format.Delimiter
                            : line[pos] == format.MemoDelimiter ? format.MemoDelimiter
                                                                : QChar();
        if (!quote.isNull()) {
            ++pos;
            while (pos < n) {
                if (line[pos] == quote) {
                    if (pos + 1 < n && line[pos + 1] == quote) {
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                ++pos;
            }
        }
        while (pos < n && line[pos] != format.Separator)
            ++pos;
        if (pos >= n)
            break;
        ++pos;
        ++column;
    }
    return true;
}
