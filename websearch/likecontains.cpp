#include "websearch/likecontains.h"

namespace {

// One character further: a surrogate pair is one character to the engine.
qsizetype NextChar(QStringView s, qsizetype i)
{
    if (i + 1 < s.size() && s.at(i).isHighSurrogate() && s.at(i + 1).isLowSurrogate())
        return i + 2;
    return i + 1;
}

// The end of the segment matched at pos, or -1.
qsizetype MatchAt(QStringView value, qsizetype pos, const QString &segment)
{
    for (qsizetype i = 0; i < segment.size(); ++i) {
        if (pos >= value.size())
            return -1;
        if (segment.at(i) == QLatin1Char('_')) {
            pos = NextChar(value, pos);
            continue;
        }
        if (value.at(pos) != segment.at(i))
            return -1;
        ++pos;
    }
    return pos;
}

// The end of the earliest match of the segment at or after from, or -1.
qsizetype FindFrom(QStringView value, qsizetype from, const QString &segment)
{
    if (!segment.contains(QLatin1Char('_'))) {
        const qsizetype at = value.indexOf(segment, from);
        return at < 0 ? -1 : at + segment.size();
    }
    for (qsizetype start = from; start < value.size(); start = NextChar(value, start)) {
        const qsizetype end = MatchAt(value, start, segment);
        if (end >= 0)
            return end;
    }
    return -1;
}

} // namespace

LikeContains::LikeContains(const QString &folded) : text_(folded)
{
    literal_ = !folded.contains(QLatin1Char('%')) && !folded.contains(QLatin1Char('_'));
    for (const QString &part : folded.split(QLatin1Char('%'), Qt::SkipEmptyParts))
        segments_.push_back(part);
}

bool LikeContains::Matches(QStringView value) const
{
    qsizetype pos = 0;
    for (const QString &segment : segments_) {
        pos = FindFrom(value, pos, segment);
        if (pos < 0)
            return false;
    }
    return true;
}
