/*
 * Works out what a replace run should write into one field and leaves the writing to the caller.
 * ReplaceFieldValue first builds a candidate text for the requested mode, then settles whether it
 * becomes null, whether a typed number is rewritten, and whether the field counts as changed. The
 * one value carried from call to call is the caller's nextNumber, so numbering follows the order
 * of the calls.
 */
#include "core/fieldreplace.h"

#include <QLocale>

void ZeroPadLeft(QString &s)
{
    for (int i = 0; i < s.length() && s[i] == QLatin1Char(' '); ++i)
        s[i] = QLatin1Char('0');
}

int DigitCount(int n)
{
    // Widened before qAbs because the smallest int has no positive int counterpart. The sign isn't
    // counted: -120 gives 3, and 0 gives 1.
    return int(QString::number(qAbs(qint64(n))).length());
}

QString FileNamePart(const QString &path)
{
    // Without a separator both searches give -1, so mid(0) returns the whole text. A path ending
    // in a separator gives an empty name.
    const int cut = int(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))));
    return path.mid(cut + 1);
}

static bool ToNumber(const QString &text, double &out)
{
    bool ok = false;
    // The default locale goes first, so a text both locales can read takes its meaning there; the
    // C locale is only the fallback.
    out = QLocale().toDouble(text, &ok);
    if (!ok)
        out = QLocale::c().toDouble(text, &ok);
    return ok;
}

// Empty means "no number". With "," as group separator, "$1,250.50" fails at first because of the
// "$", then is read as "1250.50" and returned as "1250.5".
QString NormalizeNumberText(const QString &text)
{
    const QString t = text.trimmed();
    double d = 0;
    if (!ToNumber(t, d)) {
        QString stripped = t;
        if (stripped.startsWith(QLatin1Char('$')))
            stripped.remove(0, 1);
        stripped.remove(QLocale().groupSeparator());
        if (!ToNumber(stripped, d))
            return {};
    }
    return QLocale::c().toString(d, 'g', QLocale::FloatingPointShortest);
}

// sub must not be empty: it would match at every position and the loop would not end.
// ReplaceFieldValue checks this before calling.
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
    bool start = true;
    for (qsizetype i = 0; i < text.length(); ++i) {
        const QChar c = text[i];
        // Only a to z are raised, and only blanks, tabs and line ends start a word: "anna-maria
        // élan" gives "Anna-maria élan".
        if (start && c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            text[i] = c.toUpper();
        start = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
                c == QLatin1Char('\n');
    }
    return text;
}

ReplaceOutcome ReplaceFieldValue(const ReplaceRequest &req, const QString &current,
                                 const QString &other, ReplaceColumnKind kind, int &nextNumber)
{
    ReplaceOutcome out;
    auto set = [&](const QString &text) {
        out.write = true;
        out.text = text;
    };
    // An empty substring counts as found, so the two inserting modes then apply to every value.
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
            // arg pads with blanks to the width, which become zeros: 7 at width 3 gives "  7",
            // then "007". A longer number is not cut.
            QString s = QStringLiteral("%1").arg(nextNumber, req.width);
            ZeroPadLeft(s);
            set(s);
        }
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
        if (!current.isEmpty() && FileNamePart(current) != current)
            set(FileNamePart(current));
        break;
    case rmOtherField:
        if (kind == ReplaceColumnKind::Numeric) {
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

    // Blank text becomes null except in Text and Other columns. A numeric rmOtherField has already
    // turned a blank source into "0", so it isn't caught here.
    if (out.write && kind != ReplaceColumnKind::Text && kind != ReplaceColumnKind::Other &&
        out.text.trimmed().isEmpty())
        out.setNull = true;
    if (out.write && kind == ReplaceColumnKind::Numeric && !out.setNull && req.mode == rmEntireField) {
        const QString n = NormalizeNumberText(out.text);
        if (!n.isEmpty())
            out.text = n;
    }
    // These four modes count as a change even when the text is the same. The others must differ:
    // rmAllUpper on "ABC" sets write but not changed.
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
