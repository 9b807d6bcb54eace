/*
 * Computes and writes new values for one column, either row by row or with a single UPDATE. For a
 * row, ReplaceFieldInRecord reads it by key into a shared dataset, ReplaceFieldValue decides the
 * new text without touching the database, and the result is converted to the column's kind, posted
 * and applied. ReplaceFieldInTable leaves the work to the database and takes only modes that need
 * no row-by-row text handling. Both look up table and column names in the database first and build
 * their SQL from the names found there. The running number and the count of changes belong to the
 * caller and are passed by reference from row to row.
 */
#include "core/datamodule/fieldreplace.h"

#include <QLocale>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/dates.h"
#include "core/values/sqlutil.h"

void ZeroPadLeft(QString &s)
{
    // Stops at the first character that is not a blank, so blanks inside the text stay.
    for (int i = 0; i < s.length() && s[i] == QLatin1Char(' '); ++i)
        s[i] = QLatin1Char('0');
}

int DigitCount(int n)
{
    // Widened to 64 bits before qAbs, because the absolute value of the smallest int does not fit
    // an int. Zero has one digit.
    return int(QString::number(qAbs(qint64(n))).length());
}

QString FileNamePart(const QString &path)
{
    // lastIndexOf gives -1 for a separator that is absent, so a text with neither is returned
    // whole (mid(0)). With both kinds the later one counts: "C:\pics/a.jpg" gives "a.jpg".
    const int cut = int(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))));
    return path.mid(cut + 1);
}

static bool ToNumber(const QString &text, double &out)
{
    bool ok = false;
    // The user's locale goes first because the two readings can differ: with a decimal comma
    // "1,234" means 1.234, while the C locale would take the comma as grouping and read 1234.
    out = QLocale().toDouble(text, &ok);
    if (!ok)
        out = QLocale::c().toDouble(text, &ok);
    return ok;
}

QString NormalizeNumberText(const QString &text)
{
    const QString t = text.trimmed();
    double d = 0;
    if (!ToNumber(t, d)) {
        // Second try for money-like text. In a US locale "$1,234.50" fails above because of the
        // "$", becomes "1234.50" here and is returned as "1234.5".
        QString stripped = t;
        if (stripped.startsWith(QLatin1Char('$')))
            stripped.remove(0, 1);
        stripped.remove(QLocale().groupSeparator());
        if (!ToNumber(stripped, d))
            return {};
    }
    return QLocale::c().toString(d, 'g', QLocale::FloatingPointShortest);
}

// Replaces each occurrence of sub, matched in any letter case. sub must not be empty: an empty
// text is found at every position and the loop would not end, which is why the caller handles an
// empty substring itself.
static QString ReplaceAll(QString text, const QString &sub, const QString &value)
{
    // The search goes on after the value just inserted, so a value that holds the substring
    // cannot make it loop.
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(sub, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        text.replace(at, sub.length(), value);
        from = at + value.length();
    }
    return text;
}

static QString CapitalizeWords(QString text)
{
    // Only a to z directly after a blank, tab or line break, or at the start, are raised; other
    // characters stay as they are. "new york-based" becomes "New York-based".
    bool start = true;
    for (qsizetype i = 0; i < text.length(); ++i) {
        const QChar c = text[i];
        if (start && c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            text[i] = c.toUpper();
        start = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
                c == QLatin1Char('\n');
    }
    return text;
}

// Works in three steps: the mode proposes a text, the column kind may turn it into NULL or a
// normalized number, and the last switch decides whether the row counts as changed. An unknown
// mode proposes nothing, so the column is left alone.
ReplaceOutcome ReplaceFieldValue(const ReplaceRequest &req, const QString &current,
                                 const QString &other, ReplaceColumnKind kind, int &nextNumber)
{
    ReplaceOutcome out;
    auto set = [&](const QString &text) {
        out.write = true;
        out.text = text;
    };
    // An empty substring means no filter: the insert and append modes then apply to every row.
    const bool containsSub =
        req.substring.isEmpty() || current.contains(req.substring, Qt::CaseInsensitive);

    switch (req.mode) {
    case rmEntireField:
        set(req.value);
        break;
    case rmSubstring:
        set(req.substring.isEmpty() ? req.value : ReplaceAll(current, req.substring, req.value));
        break;
    case rmAutoIncrement:
    case rmAutoDecrement:
        if (kind == ReplaceColumnKind::Numeric) {
            set(QString::number(nextNumber));
        } else {
            // arg() pads with blanks on the left up to the width. With 250 rows the width is 3, so
            // 12 becomes " 12" and then "012"; a number longer than the width is not cut.
            QString s = QStringLiteral("%1").arg(nextNumber, req.width);
            ZeroPadLeft(s);
            set(s);
        }
        // The number is used up as soon as a value is proposed, so a row whose write fails later
        // leaves a gap.
        nextNumber += req.mode == rmAutoIncrement ? 1 : -1;
        break;
    case rmInsertInFront:
        if (containsSub)
            set(req.value + current);
        break;
    case rmAppendToEnd:
        if (containsSub)
            set(current + req.value);
        break;
    case rmRemoveFilePath:
        // Skipped when there is no path to remove, so such a row is not written at all.
        if (!current.isEmpty() && FileNamePart(current) != current)
            set(FileNamePart(current));
        break;
    case rmOtherField:
        if (kind == ReplaceColumnKind::Numeric) {
            // A blank source becomes "0" here, so in this mode a numeric column is not set to NULL
            // further down.
            const QString n = other.trimmed().isEmpty() ? QStringLiteral("0") : NormalizeNumberText(other);
            // A text that is still no number goes on as it is, so that writing it fails.
            set(n.isEmpty() ? other : n);
        } else {
            set(other);
        }
        break;
    case rmFirstLetterUpper:
        set(CapitalizeWords(current));
        break;
    case rmAllUpper:
        if (!current.isEmpty())
            set(current.toUpper());
        break;
    case rmAllLower:
        if (!current.isEmpty())
            set(current.toLower());
        break;
    default:
        break;
    }

    // Number and date columns cannot hold an empty text, so blank means NULL for them. Text and
    // Other columns keep the empty text.
    if (out.write && kind != ReplaceColumnKind::Text && kind != ReplaceColumnKind::Other &&
        out.text.trimmed().isEmpty())
        out.setNull = true;
    // Only a typed value is normalized here; the other-column mode has already done it. Text that
    // is no number stays as it is for the write to judge.
    if (out.write && kind == ReplaceColumnKind::Numeric && !out.setNull && req.mode == rmEntireField) {
        const QString n = NormalizeNumberText(out.text);
        if (!n.isEmpty())
            out.text = n;
    }
    // The first four modes count a row even if it already held the same value. The rest compare
    // with current, letter case included, so upper-casing "ABC" counts nothing.
    switch (req.mode) {
    case rmEntireField:
    case rmAutoIncrement:
    case rmAutoDecrement:
    case rmOtherField:
        out.changed = true;
        break;
    default:
        out.changed = out.write && out.text != current;
        break;
    }
    return out;
}

// ---- the routines over the data module ------------------------------------------------------

static ReplaceColumnKind ReplaceKindOf(FieldKind k)
{
    if (k == FieldKind::Text || k == FieldKind::Memo)
        return ReplaceColumnKind::Text;
    if (k == FieldKind::Date)
        return ReplaceColumnKind::Date;
    if (IsNumericKind(k))
        return ReplaceColumnKind::Numeric;
    return ReplaceColumnKind::Other;
}

// A date as the Replace tab gives it: the short form shown to the user or the SQL form.
static QDate ParseReplaceDate(const QString &text)
{
    // The user's short form has precedence; M/d/yyyy is tried only when that fails. The result may
    // be invalid, and callers must check it.
    QDate d = ShortStrToDate(text);
    if (!d.isValid())
        d = QDate::fromString(text.trimmed(), "M/d/yyyy");
    return d;
}

// The name as the table has it, or "" when the table has no such column.
static QString CheckedColumn(DbConnection &conn, const QString &table, const QString &column)
{
    // Returns the database's own spelling, not the caller's, and this is the text that goes into
    // the SQL, where a name cannot be bound as a parameter.
    for (const QString &c : conn.TableColumns(table)) {
        if (c.compare(column.trimmed(), Qt::CaseInsensitive) == 0)
            return c;
    }
    return {};
}

static QString CheckedTable(DbConnection &conn, const QString &table)
{
    for (const QString &t : conn.TableNames()) {
        if (t.compare(table.trimmed(), Qt::CaseInsensitive) == 0)
            return t;
    }
    return {};
}

static QString SqlName(QString name)
{
    QuoteReservedName(name);
    return name;
}

// Defined here rather than in the header, which only forward-declares PreparedStatement;
// unique_ptr needs the complete type to destroy it.
TRecordReplaceRun::TRecordReplaceRun() = default;
TRecordReplaceRun::~TRecordReplaceRun() = default;

void ReplaceFieldInRecord(int &changedCount, int &nextNumber, const QString &tableName,
                          const QString &substring, const QString &keyField,
                          const QString &otherField, const QString &value,
                          const QString &fieldName, int mode, TRecordReplaceRun *run)
{
    ClientDataSet &grid = DM->ClientDataSet1;
    ReplaceRequest req;
    req.mode = mode;
    req.substring = substring;
    req.value = value;
    // The width follows the size of the grid, not the highest number that will be given out.
    req.width = DigitCount(grid.RecordCount());

    DbConnection &conn = DM->TmpSQLConnection;
    const QString table = CheckedTable(conn, tableName);
    const QString key = table.isEmpty() ? QString() : CheckedColumn(conn, table, keyField);
    if (table.isEmpty() || key.isEmpty())
        throw DbError(QString("Column %1 is not in table %2").arg(keyField, tableName));
    const QString keyValue = grid.FieldByName(keyField).AsString();

    ClientDataSet &ds = DM->TmpClientDataSet2;
    const QString select = "SELECT * FROM " + table + " WHERE " + SqlName(key) + "=?";
    if (run) {
        // A query of "*" is not kept by the connection's statement cache; the run keeps it.
        if (!run->select_ || run->select_->Sql() != select)
            run->select_ = conn.Prepare(select);
        ds.SetIndexName(QString());
        ds.Close();
        ds.SetConnection(&conn);
        ds.Open(*run->select_, {keyValue});
    } else {
        DM->ExecQueryTmp2(select, {keyValue});
    }
    // The row has been deleted since the grid was read. The return comes before ReplaceFieldValue,
    // so no number is used up.
    if (ds.IsEmpty())
        return;
    Field f = ds.FindField(fieldName);
    if (!f.IsValid())
        throw DbError(QString("Column %1 is not in table %2").arg(fieldName, tableName));
    Field other;
    if (mode == rmOtherField) {
        other = ds.FindField(otherField);
        if (!other.IsValid())
            throw DbError(QString("Column %1 is not in table %2").arg(otherField, tableName));
    }

    const ReplaceColumnKind kind = ReplaceKindOf(f.Kind());
    const ReplaceOutcome out =
        ReplaceFieldValue(req, f.AsString(), other.IsValid() ? other.AsString() : QString(), kind, nextNumber);
    if (!out.write)
        return;

    ds.Edit();
    try {
        if (out.setNull) {
            f.Clear();
        } else if (kind == ReplaceColumnKind::Date) {
            // Between two date columns the date is copied directly, without a detour through text
            // and its format. A blank value does not get here, because setNull was handled first.
            const QDate d = mode == rmOtherField && other.Kind() == FieldKind::Date ? other.AsDate()
                                                                                     : ParseReplaceDate(out.text);
            if (!d.isValid())
                throw DbError(QString("'%1' is not a valid date").arg(out.text));
            f.SetAsDate(d);
        } else {
            f.SetAsString(out.text);
        }
        ds.Post();
    } catch (...) {
        // The dataset is shared through the data module, so it must leave edit mode before the
        // error goes on to the caller.
        ds.Cancel();
        throw;
    }
    // A row that fails to apply is skipped; only written rows count as changed.
    if (ds.ApplyUpdates(-1) == 0 && out.changed)
        ++changedCount;
}

int ReplaceFieldInTable(int mode, const QString &fieldName, const QString &value,
                        const QString &whereText, bool isNumeric, bool isDate,
                        const QString &tableName, const QString &substring,
                        const QString &otherField)
{
    // None of the modes handled here searches for a substring.
    Q_UNUSED(substring);
    DbConnection &conn = DM->SQLQueryConnection1;
    const QString table = CheckedTable(conn, tableName);
    const QString column = table.isEmpty() ? QString() : CheckedColumn(conn, table, fieldName);
    if (column.isEmpty())
        throw DbError(QString("Column %1 is not in table %2").arg(fieldName, tableName));
    // An empty clause is allowed and updates every row of the table. Any other text must begin
    // with WHERE and a blank, and is appended to the statement as given.
    const QString where = whereText.trimmed();
    if (!where.isEmpty() && !where.startsWith("WHERE ", Qt::CaseInsensitive))
        throw DbError(QString("Not a WHERE clause: %1").arg(where));
    const QString tail = where.isEmpty() ? QString() : " " + where;
    const QString head = "UPDATE " + table + " SET " + SqlName(column) + "=";

    switch (mode) {
    case rmEntireField: {
        // The parameter starts as the raw text and is replaced by NULL, a normalized number or a
        // date where the column calls for it. Text that cannot be converted is bound unchanged.
        QVariant param = value;
        if ((isNumeric || isDate) && value.trimmed().isEmpty()) {
            param = QVariant();
        } else if (isNumeric) {
            const QString n = NormalizeNumberText(value);
            if (!n.isEmpty())
                param = n;
        } else if (isDate) {
            const QDate d = ParseReplaceDate(value);
            if (d.isValid())
                param = d;
        }
        return DM->DeleteOrUpdateQuery(head + "?" + tail, {param});
    }
    case rmOtherField: {
        const QString other = CheckedColumn(conn, table, otherField);
        if (other.isEmpty())
            throw DbError(QString("Column %1 is not in table %2").arg(otherField, tableName));
        // The database copies column to column, so isNumeric and isDate play no part and a NULL in
        // the source arrives as NULL.
        return DM->DeleteOrUpdateQuery(head + SqlName(other) + tail);
    }
    case rmAllUpper:
        return DM->DeleteOrUpdateQuery(head + "UPPER(" + SqlName(column) + ")" + tail);
    case rmAllLower:
        return DM->DeleteOrUpdateQuery(head + "LOWER(" + SqlName(column) + ")" + tail);
    default:
        // The remaining modes work on the text of each row or on a running number and go through
        // ReplaceFieldInRecord.
        throw DbError(QString("Replace mode %1 runs row by row").arg(mode));
    }
}
