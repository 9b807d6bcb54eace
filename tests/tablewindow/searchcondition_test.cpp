// The advanced search's condition builder as text: one table of the conditions the window's
// "Include =>" appends.
#include <gtest/gtest.h>

#include "tablewindow/searchcondition.h"

namespace {

// One row of the table: the members from memo to orJoin are copied into a TConditionInput, and
// expected is compared as a whole, so each leading space counts.
struct Case {
    const char *name;
    const char *memo;
    const char *column;
    bool text;
    TSearchOp op;
    const char *value;
    bool orJoin;
    const char *expected;
};

TEST(IncludeCondition, TheConditionTable)
{
    // Value conditions on a text column start with a space and wrap both sides in UPPER. Is Empty
    // and Is Not Empty, and conditions on other columns, have neither. Emptiness is ='' on a text
    // column but IS NULL on a number or date, which cannot hold an empty string. A quote inside
    // the value is doubled, so O'Neil becomes 'O''Neil'. The join word appears only when the memo
    // already holds something besides white space.
    const Case cases[] = {
        {"contains drill on a text column", "", "ITEM_NAME", true, TSearchOp::Contains, "drill", false,
         " UPPER(ITEM_NAME) LIKE UPPER('%drill%')"},
        {"is empty on a memo, joined by OR", " UPPER(ITEM_NAME) LIKE UPPER('%drill%')", "NOTES", true, TSearchOp::IsEmpty, "",
         true, " UPPER(ITEM_NAME) LIKE UPPER('%drill%') OR NOTES=''"},
        {"is not empty on text, joined by AND", "X=1", "TYPE", true, TSearchOp::IsNotEmpty, "", false,
         "X=1 AND TYPE<>''"},
        {"is empty on a number column", "", "TOTAL_QTY", false, TSearchOp::IsEmpty, "", false, "TOTAL_QTY IS NULL"},
        {"is not empty on a number column", "", "TOTAL_QTY", false, TSearchOp::IsNotEmpty, "", false,
         "TOTAL_QTY IS NOT NULL"},
        {"date less than 1 March 2021", "", "DATE_ADDED", false, TSearchOp::LessThan, "3/01/2021", false,
         "DATE_ADDED<'3/01/2021'"},
        {"VALUE in double quotes", "", "\"VALUE\"", false, TSearchOp::GreaterThan, "5", false, "\"VALUE\">'5'"},
        {"O'Neil equal to on text", "", "AUTHOR", true, TSearchOp::EqualTo, "O'Neil", false,
         " UPPER(AUTHOR)=UPPER('O''Neil')"},
        {"not equal to on text", "", "TYPE", true, TSearchOp::NotEqualTo, "saw", false, " UPPER(TYPE)<>UPPER('saw')"},
        {"contains on a number column keeps the case", "", "MODELNR", false, TSearchOp::Contains, "ab'c", false,
         "MODELNR LIKE '%ab''c%'"},
        {"an empty value adds nothing for Contains", " A=1", "TYPE", true, TSearchOp::Contains, "", false, " A=1"},
        {"an empty value adds nothing for Is Less Than", "", "TYPE", true, TSearchOp::LessThan, "", false, ""},
        {"an empty value adds for Is Empty", "", "TYPE", true, TSearchOp::IsEmpty, "", false, "TYPE=''"},
        {"no join before the first condition (OR chosen)", "", "TYPE", true, TSearchOp::EqualTo, "x", true,
         " UPPER(TYPE)=UPPER('x')"},
        {"a memo of line breaks only takes no join", "\n  \n", "TYPE", true, TSearchOp::EqualTo, "x", false,
         " UPPER(TYPE)=UPPER('x')"},
    };
    for (const Case &c : cases) {
        TConditionInput in;
        in.Memo = QString::fromUtf8(c.memo);
        in.Column = QString::fromUtf8(c.column);
        in.TextColumn = c.text;
        in.Op = c.op;
        in.Value = QString::fromUtf8(c.value);
        in.OrJoin = c.orJoin;
        // The rows share this one assertion, so the row's name is what tells a failure apart.
        EXPECT_EQ(IncludeCondition(in).toStdString(), c.expected) << c.name;
    }
}

TEST(IncludeCondition, TheSevenCaptionsInListOrder)
{
    // The search panel tests pick operators by these texts, so a changed caption has to be changed
    // there as well.
    EXPECT_EQ(SearchOpCaptions(), (QStringList{"Contains", "Is Less Than", "Is Equal To", "Is Not Equal To",
                                               "Is Greater Than", "Is Empty", "Is Not Empty"}));
}

} // namespace
