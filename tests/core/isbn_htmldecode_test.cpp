#include <gtest/gtest.h>

#include "core/values/htmldecode.h"
#include "core/values/isbn.h"

TEST(Isbn, TenToThirteen)
{
    struct { const char *in, *out; } cases[] = {
        {"0306406152", "9780306406157"},
        {"030640615X", "9780306406157"},  // the old check character is dropped
        {"0000000000", "9780000000002"},
        {"080442957X", "9780804429573"},
        {"030640615", ""},                // nine characters
        {"0-306-40615-2", ""},            // separators are not removed here
        {"03064A6152", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Isbn10To13(c.in), c.out) << c.in;
}

TEST(Isbn, ThirteenToTen)
{
    struct { const char *in, *out; } cases[] = {
        {"9780306406157", "0306406152"},
        {"9780804429573", "080442957X"},  // check value 10
        {"9780000000000", "0000000000"},  // check value 11 gives "0"
        {"ABC0306406157", "0306406152"},  // the prefix is not examined
        {"978-0306406157", ""},           // one hyphen: 14 characters
        {"978030640615", ""},
        {"97803064A6157", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Isbn13To10(c.in), c.out) << c.in;
}

TEST(DecodeHtmlText, Table)
{
    struct { QString in, out; } cases[] = {
        {"Caf&#233;", QString::fromUtf8("Café")},
        {"&#x41;&#66;", "AB"},
        {"&#X4a;", "J"},
        {"a &# b", "a &# b"},                              // no ";": the rest stays
        {"a &#abc; &#65;", "a &#abc; A"},                  // not a number: kept, the next still read
        {"&#;", "&#;"},
        {"&#128512;", QString::fromUtf8("😀")},
        {"&#1114112;", "&#1114112;"},                      // beyond Unicode
        {QString::fromUtf8("MÃ¼ller"), QString::fromUtf8("Müller")},
        {QString::fromUtf8("â‚¬ 5"), QString::fromUtf8("€ 5")},              // E2 82 AC read as 1252
        {QString::fromUtf8("Ã") + QChar(0x81), QString::fromUtf8("Á")},     // C3 81: 81 is undefined in 1252
        {"M&#195;&#188;ller", QString::fromUtf8("Müller")},                  // references of misread bytes
        {QString::fromUtf8("Müller"), QString::fromUtf8("Müller")},          // FC alone is not UTF-8
        {QString::fromUtf8("Ð–Ã¼ &#1046;"), QString::fromUtf8("Ð–Ã¼ Ж")},  // outside 1252: nothing lost
        {"plain ASCII", "plain ASCII"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeHtmlText(c.in), c.out) << c.in.toStdString();
}
