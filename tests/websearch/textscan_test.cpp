// The fast literal search of the search memory finds what QStringView::indexOf finds: every
// place, the first one, at the ends, across the eight-at-a-time blocks, with surrogate pairs and
// characters that share a low byte. The memory's records, passed over by the pairs of characters
// they hold, match as their values do one by one.
#include <QString>
#include <gtest/gtest.h>
#include <random>

#include "websearch/likecontains.h"
#include "websearch/searchindex.h"
#include "websearch/textscan.h"

TEST(TextScanTest, FindsWhatIndexOfFinds)
{
    std::mt19937 rng(7);
    // Characters that agree in one byte and differ in the other, a surrogate pair's halves.
    const char16_t alphabet[] = {u'a', u'b', u'c', u'\u0161', u'\u6100', u'\xd83d', u'\xde00'};
    for (int round = 0; round < 20000; ++round) {
        QString haystack, needle;
        const int length = int(rng() % 90), needleLength = 1 + int(rng() % 6);
        for (int i = 0; i < length; ++i)
            haystack += QChar(alphabet[rng() % (round % 2 ? 3 : 7)]);
        for (int i = 0; i < needleLength; ++i)
            needle += QChar(alphabet[rng() % (round % 2 ? 3 : 7)]);
        const qsizetype from = qsizetype(rng() % 12) - 2;
        ASSERT_EQ(FindText(haystack, needle, from), QStringView(haystack).indexOf(needle, std::max<qsizetype>(0, from)))
            << haystack.toStdString() << " / " << needle.toStdString() << " from " << from;
    }
}

TEST(TextScanTest, EdgesOfTheText)
{
    const QString text = QStringLiteral("RECORD 1") + QChar(0) + QStringLiteral("RECORD 12") + QChar(0) +
                         QStringLiteral("RECORD 123");
    EXPECT_EQ(FindText(text, u"RECORD 1", 0), 0);
    EXPECT_EQ(FindText(text, u"RECORD 12", 0), 9);
    EXPECT_EQ(FindText(text, u"RECORD 123", 0), 19);
    EXPECT_EQ(FindText(text, u"RECORD 123", 20), -1);
    EXPECT_EQ(FindText(text, u"3", 0), 28);
    EXPECT_EQ(FindText(text, u"RECORD 1234", 0), -1);
    EXPECT_EQ(FindText(text, u"", 5), 5);
    EXPECT_EQ(FindText(text, u"X", 0), -1);
    EXPECT_EQ(FindText(u"", u"A", 0), -1);
}

TEST(TextScanTest, TheMemorysNextMatchIsTheFirstRecordWithAMatchingValue)
{
    std::mt19937 rng(11);
    const char16_t alphabet[] = {u'a', u'b', u'c', u' ', u'\u0161', u'\xd83d', u'\xde00'};
    const auto randomText = [&](int most) {
        QString s;
        for (int i = int(rng() % unsigned(most + 1)); i > 0; --i)
            s += QChar(alphabet[rng() % 7]);
        return s;
    };
    for (int round = 0; round < 300; ++round) {
        FoldedTitles m;
        m.columns = 1 + round % 3;
        const int records = int(rng() % 40);
        for (int r = 0; r < records; ++r) {
            m.keys.push_back(r);
            for (int j = 0; j < m.columns; ++j) {
                m.starts.push_back(quint32(m.text.size()));
                m.nulls.push_back(rng() % 8 == 0);
                m.text += (m.nulls.back() ? QString() : randomText(12)) + QChar(0);
            }
        }
        m.starts.push_back(quint32(m.text.size()));
        m.IndexPairs();
        for (int t = 0; t < 20; ++t) {
            const QString needle = randomText(4);
            const LikeContains pattern(needle);
            const int from = int(rng() % unsigned(records + 2));
            int expected = records;
            for (int r = from; r < records && expected == records; ++r)
                for (int j = 0; j < m.columns; ++j) {
                    const size_t v = size_t(r * m.columns + j);
                    if (!m.nulls[v] && pattern.Matches(m.Value(v)))
                        expected = r;
                }
            ASSERT_EQ(m.NextMatch(pattern, from), expected) << needle.toStdString() << " from " << from;
        }
    }
}
