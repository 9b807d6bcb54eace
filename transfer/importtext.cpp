/*
 * Cuts imported text by plain scanning, without touching the database. RemoveCopySuffix works
 * backwards from the end of a title and hands back the whole title as soon as an expected piece is
 * missing. SplitAddress works forwards over the lines of a memo and fills the parts it reaches.
 * The two share no state and can be called in any order.
 */
#include "transfer/importtext.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

QChar ClosingOf(const QString &symbol)
{
    if (symbol == QLatin1String("("))
        return QLatin1Char(')');
    if (symbol == QLatin1String("["))
        return QLatin1Char(']');
    if (symbol == QLatin1String("{"))
        return QLatin1Char('}');
    return QChar();
}

} // namespace

QString RemoveCopySuffix(const QString &title, const QString &symbol, bool removeCopyNumbers)
{
    if (!removeCopyNumbers || symbol.isEmpty() || symbol == QLatin1String(" ") || !title.contains(symbol))
        return title;
    // "Drill (3)" with "(": i goes from 8 over the bracket and the digit to 6, where the symbol
    // has to end; the text before it, "Drill ", then loses its blank.
    qsizetype i = title.size() - 1;
    for (int blanks = 0; blanks < 2 && i >= 0 && title[i] == QLatin1Char(' '); ++blanks)
        --i;
    const QChar closing = ClosingOf(symbol);
    if (!closing.isNull() && i >= 0 && title[i] == closing)
        --i;
    if (i < 0 || !IsAsciiDigit(title[i]))
        return title;
    while (i >= 0 && IsAsciiDigit(title[i]))
        --i;
    if (i < 1)
        return title; // the digits start the title, or only one character stands before them
    if (title[i] == QLatin1Char(' '))
        --i;
    const qsizetype symbolAt = i - symbol.size() + 1;
    if (symbolAt < 0 || title.mid(symbolAt, symbol.size()) != symbol)
        return title;
    QString before = title.left(symbolAt);
    if (before.endsWith(QLatin1Char(' ')))
        before.chop(1);
    return before;
}

SplitAddressParts SplitAddress(const QString &memo)
{
    // The pair stands first in the pattern, so that "\r\n" counts as one break and not as two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = memo.split(lineBreak);
    if (lines.last().isEmpty())
        lines.removeLast(); // a break at the end starts no line
    SplitAddressParts parts;
    if (!lines.isEmpty())
        parts.Address1 = lines[0];
    if (lines.size() >= 3)
        parts.Address2 = lines[1];
    if (lines.size() < 2)
        return parts;
    const QString &cityLine = lines.size() == 2 ? lines[1] : lines[2];
    const qsizetype comma = cityLine.indexOf(QLatin1Char(','));
    if (comma < 0)
        return parts;
    parts.City = cityLine.left(comma);
    // "Austin, TX 78701" gives the state "TX" and the zip "78701". The zip is all that follows the
    // first blank, further words included.
    QString rest = cityLine.mid(comma + 1);
    qsizetype start = 0;
    while (start < rest.size() && rest[start] == QLatin1Char(' '))
        ++start;
    rest = rest.mid(start);
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    parts.State = blank < 0 ? rest : rest.left(blank);
    parts.Zip = blank < 0 ? QString() : rest.mid(blank + 1);
    return parts;
}
