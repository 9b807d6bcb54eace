// Copy numbers off titles and addresses split into columns, as the import writes them.
#include <gtest/gtest.h>

#include "transfer/importtext.h"

TEST(RemoveCopySuffix, TitlesWithAndWithoutACopyNumber)
{
    struct Case { const char *title, *symbol; bool on; const char *expected; };
    const Case cases[] = {
        {"Drill-2", "-", true, "Drill"},
        {"Drill - 12", "-", true, "Drill"},
        {"Drill-12  ", "-", true, "Drill"},    // two blanks after the number
        {"Drill-12   ", "-", true, "Drill-12   "}, // three: not a copy number
        {"Drill-", "-", true, "Drill-"},
        {"Drill-x2", "-", true, "Drill-x2"},
        {"-2", "-", true, "-2"},
        {"x-2", "-", true, "x"},
        {"Drill (3)", "(", true, "Drill"},
        {"Drill (3", "(", true, "Drill"},      // the closing bracket may be missing
        {"Drill [14]", "[", true, "Drill"},
        {"Tool {5}", "{", true, "Tool"},
        {"Tool {5}", "{", false, "Tool {5}"},  // copy numbers are not to be removed
        {"Tool 5", " ", true, "Tool 5"},       // a one-blank symbol does nothing
        {"Tool 5", "", true, "Tool 5"},
        {"Tool #5", "#", true, "Tool"},
        {"Saw cpy 7", "cpy", true, "Saw"},     // a symbol of several characters
        {"Saw xcpy 7", "cpy", true, "Saw x"},
        {"Saw py 7", "cpy", true, "Saw py 7"},
        {"Drill-2", "(", true, "Drill-2"},     // the title lacks the symbol
        {"Drill-\u0662", "-", true, "Drill-\u0662"}, // an Arabic-Indic two is no ASCII digit
        {"Éclair-2", "-", true, "Éclair"},
        {"", "-", true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RemoveCopySuffix(QString::fromUtf8(c.title), c.symbol, c.on), QString::fromUtf8(c.expected))
            << c.title << " with " << c.symbol;
}

TEST(SplitAddress, OneToFourLines)
{
    struct Case {
        const char *memo;
        std::optional<QString> address1, address2, city, state, zip;
    };
    const std::nullopt_t none = std::nullopt;
    const Case cases[] = {
        {"", none, none, none, none, none},
        {"12 Main St", "12 Main St", none, none, none, none},
        {"12 Main St\r\nSpringfield, IL 62704", "12 Main St", none, "Springfield", "IL", "62704"},
        {"12 Main St\nSpringfield, IL 62704\n", "12 Main St", none, "Springfield", "IL", "62704"},
        {"12 Main St\r\nSuite 4\r\nSpringfield, IL 62704", "12 Main St", "Suite 4", "Springfield", "IL", "62704"},
        {"12 Main St\r\nSuite 4\r\nSpringfield, IL 62704\r\nUSA", "12 Main St", "Suite 4", "Springfield", "IL", "62704"},
        {"12 Main St\r\nSpringfield IL 62704", "12 Main St", none, none, none, none}, // no comma
        {"12 Main St\r\nSpringfield,IL", "12 Main St", none, "Springfield", "IL", ""}, // no blank after the state
        {"12 Main St\r\n Spring field ,   IL 627 04", "12 Main St", none, " Spring field ", "IL", "627 04"},
        {"12 Main St\r\nSpringfield, IL  62704", "12 Main St", none, "Springfield", "IL", " 62704"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.memo);
        const SplitAddressParts parts = SplitAddress(QString::fromUtf8(c.memo));
        EXPECT_EQ(parts.Address1, c.address1);
        EXPECT_EQ(parts.Address2, c.address2);
        EXPECT_EQ(parts.City, c.city);
        EXPECT_EQ(parts.State, c.state);
        EXPECT_EQ(parts.Zip, c.zip);
    }
}
