/*
 * Checks that UnscrambleText undoes ScrambleText and pins the scrambled form itself. Each
 * character is followed by fillers; letters and digits are replaced, while signs such as '-' stay.
 * Reading back must depend on the kept positions alone, whatever the fillers are.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "core/values/scrambler.h"

namespace {

TEST(Scrambler, RoundTripsPrintableTexts)
{
    const QStringList texts = {
        "a", "admin", "Secret99", "0123456789", "ABCDEFGHIJKLMNOPQRST", "nopqrstuvwxyzNOPQRSZ",
        "p@ss w0rd!~{}[]", "'quote\"s'", "12345678901234567890", "é ü ß €",
    };
    for (const QString &text : texts) {
        for (int run = 0; run < 5; ++run)
            EXPECT_EQ(UnscrambleText(ScrambleText(text)), text) << text.toStdString();
    }
}

TEST(Scrambler, LengthGrowsByOneToFourFillersPerCharacter)
{
    // The fillers number 1, 2, 3, 4 and then 1 again: "abcd" takes 2+3+4+5 = 14, a fifth character
    // adds 2, and 20 characters make five rounds of 14, or 70.
    const struct { QString text; int length; } cases[] = {
        {"", 0}, {"x", 2}, {"abcd", 14}, {"abcde", 16}, {QString(20, 'z'), 70},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScrambleText(c.text).size(), c.length) << c.text.toStdString();
}

TEST(Scrambler, KeptCharactersAreSubstitutedOthersStay)
{
    // Positions 0, 2, 5, 9, 14 hold the kept characters.
    const QString s = ScrambleText("a5Z-_");
    EXPECT_EQ(s.at(0), QChar('n'));
    EXPECT_EQ(s.at(2), QChar('0'));
    EXPECT_EQ(s.at(5), QChar('M'));
    EXPECT_EQ(s.at(9), QChar('-'));
    EXPECT_EQ(s.at(14), QChar('_'));
}

TEST(Scrambler, EmptyStaysEmpty)
{
    EXPECT_EQ(ScrambleText(""), "");
    EXPECT_EQ(UnscrambleText(""), "");
}

TEST(Scrambler, ReadsAStoredFormWhateverItsFillers)
{
    // "ab" scrambled with any fillers: n?o??
    EXPECT_EQ(UnscrambleText("nXoYZ"), "ab");
    EXPECT_EQ(UnscrambleText("n#o!!"), "ab");
}

} // namespace
