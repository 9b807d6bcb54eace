#include "items/model/scriptvalues.h"

#include "items/model/scriptlimits.h"

#include <limits>

namespace lookup {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsTabOrBlank(char c) { return c == ' ' || c == '\t'; }

// Every occurrence of pattern in text, searched in haystack (text itself, or a copy of it in
// one letter case), replaced by repl.
QByteArray ReplaceEvery(const QByteArray &text, const QByteArray &haystack,
                        const QByteArray &pattern, const QByteArray &repl, qint64 cap)
{
    if (pattern.isEmpty())
        return text;
    // Counted first, so that a result past the cap ends the run before it is built.
    qint64 count = 0;
    for (qsizetype at = haystack.indexOf(pattern); at >= 0; at = haystack.indexOf(pattern, at + pattern.size()))
        ++count;
    if (count == 0)
        return text;
    CheckValueSize(text.size() + count * (qint64(repl.size()) - pattern.size()), cap);
    QByteArray out;
    out.reserve(text.size() + count * (repl.size() - pattern.size()));
    qsizetype from = 0;
    for (qsizetype at = haystack.indexOf(pattern); at >= 0; at = haystack.indexOf(pattern, from)) {
        out.append(text.constData() + from, at - from);
        out.append(repl);
        from = at + pattern.size();
    }
    out.append(text.constData() + from, text.size() - from);
    return out;
}

} // namespace

bool ScriptInt(const QByteArray &text, qint32 *value)
{
    qsizetype i = 0;
    const bool negative = text.startsWith('-');
    if (negative)
        i = 1;
    if (i >= text.size() || text.size() - i > 10)
        return false;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return false;
    *value = qint32(v);
    return true;
}

QByteArray TrimBlanks(const QByteArray &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    return text.mid(b, e - b);
}

QByteArray TrimLeftTabsBlanks(const QByteArray &text)
{
    qsizetype b = 0;
    while (b < text.size() && IsTabOrBlank(text[b]))
        ++b;
    return b == 0 ? text : text.mid(b);
}

QByteArray TrimRightTabsBlanks(const QByteArray &text)
{
    qsizetype e = text.size();
    while (e > 0 && IsTabOrBlank(text[e - 1]))
        --e;
    return text.left(e);
}

QByteArray PercentDecode(const QByteArray &text)
{
    if (!text.contains('%'))
        return text;
    // A decoded byte is written over the last digit it came from and looked at again there, so
    // that "%2541" decodes twice in one pass over the text.
    QByteArray s = text;
    QByteArray out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] != '%') {
            out += s[i++];
            continue;
        }
        int digits = 0;
        int value = 0;
        // Two digits, as percent-encoding has them: a third would swallow the next character.
        while (digits < 2 && i + 1 + digits < s.size()) {
            const int d = HexDigit(s[i + 1 + digits]);
            if (d < 0)
                break;
            value = value * 16 + d;
            ++digits;
        }
        if (digits == 0) {
            out += s[i++];
            continue;
        }
        i += digits;
        s[i] = char(value);
    }
    return out;
}

QByteArray DecodeCopiedValue(const QByteArray &text, bool trim, bool hexToDec)
{
    QByteArray v = trim ? TrimBlanks(text) : text;
    if (hexToDec)
        v = PercentDecode(v);
    if (v.contains("&nbsp;"))
        v.replace("&nbsp;", " ");
    return v;
}

QByteArray StrDelHtml(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype start = -1; // where the latest open "<" stands in out
    for (const char c : text) {
        if (c == '<') {
            start = out.size();
            out += c;
        } else if (c == '>' && start >= 0) {
            out.truncate(start);
            start = -1;
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray StrDelMarc(const QByteArray &delimiter, const QByteArray &end,
                      const QByteArray &replacement, const QByteArray &source, qint64 cap)
{
    const qsizetype stop = end.isEmpty() ? -1 : source.indexOf(end);
    if (stop < 0)
        return source;
    if (delimiter.isEmpty())
        return source.left(stop);
    // A forward scan (a replacement that holds the delimiter is not looked at again), run twice:
    // to size the result, so that one past the cap ends the run before it is built, and to build it.
    QByteArray out;
    for (int pass = 0; pass < 2; ++pass) {
        qint64 size = 0;
        qsizetype i = 0;
        while (i < stop) {
            const qsizetype at = source.indexOf(delimiter, i);
            if (at < 0 || at + delimiter.size() > stop) {
                size += stop - i;
                if (pass == 1)
                    out.append(source.constData() + i, stop - i);
                break;
            }
            size += (at - i) + replacement.size();
            if (pass == 1) {
                out.append(source.constData() + i, at - i);
                out.append(replacement);
            }
            i = qMin(stop, at + delimiter.size() + 1);
        }
        if (pass == 0) {
            CheckValueSize(size, cap);
            out.reserve(size);
        }
    }
    return out;
}

QByteArray ReplaceSpecial(const QByteArray &text)
{
    QByteArray s = text;
    const char *const pairs[][2] = {{"&amp;", "&"}, {"&gt;", ">"}, {"&lt;", "<"}};
    for (const auto &p : pairs)
        s = ReplaceEvery(s, s.toLower(), p[0], p[1], s.size());   // only shrinks
    return s;
}

QByteArray ReplaceFirst(const QByteArray &repl, const QByteArray &old, const QByteArray &source, qint64 cap)
{
    const qsizetype at = old.isEmpty() ? -1 : source.indexOf(old);
    if (at < 0)
        return source;
    CheckValueSize(qint64(source.size()) - old.size() + repl.size(), cap);
    return source.left(at) + repl + source.mid(at + old.size());
}

QByteArray ReplaceAll(const QByteArray &repl, const QByteArray &old, const QByteArray &source, qint64 cap)
{
    return ReplaceEvery(source, source, old, repl, cap);
}

QByteArray AssignHex(const QByteArray &hex)
{
    const QByteArray h = hex.toLower().left(16);
    QByteArray out;
    for (qsizetype i = 0; i + 1 < h.size(); i += 2) {
        const int hi = HexDigit(h[i]);
        const int lo = HexDigit(h[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        out += char(hi * 16 + lo);
    }
    return out;
}

} // namespace lookup
