// The record filter as one predicate: numbers compared as numbers, other fields by their text.
#include <gtest/gtest.h>

#include "core/files/dbasetable.h"
#include "support/dbase_writer.h"
#include "support/temp_dir.h"
#include "transfer/recordfilter.h"

namespace {

class RecordFilterTest : public testsupport::TempDirTest {};

TEST_F(RecordFilterTest, OneFieldAgainstOneValue)
{
    testsupport::DbaseWriter w({{"F0", 'N', 4, 0}, {"NAME", 'C', 10, 0}, {"PRICE", 'N', 8, 2}, {"OK", 'L', 1, 0}}, 0x03);
    w.AddRecord({"1", "apple", "9.50", "T"});
    w.AddRecord({"2", "Banana", "10", "F"});
    w.AddRecord({"3", "10", "", " "});
    w.AddRecord({"4", "9", "100.5", "T"});
    w.Write(Path() + "t.dbf");
    const DbaseTable t(Path() + "t.dbf");
    using C = TRecordFilter::Compare;
    struct Case { int field; C op; const char *value; QList<int> accepted; };
    const Case cases[] = {
        {2, C::Less, "10", {0, 2}},            // blank counts 0
        {2, C::Equal, "10.00", {1}},
        {2, C::Greater, "10", {3}},
        {2, C::Greater, "abc", {0, 1, 3}},     // no number: 0
        {1, C::Less, "B", {2, 3}},             // "10" and "9" sort before "B"
        {1, C::Greater, "Banana", {0}},        // case-sensitive: "apple" after "B..."
        {1, C::Equal, "Banana", {1}},
        {1, C::Contains, "an", {1}},
        {2, C::Contains, ".5", {0, 3}},        // numbers by their text form "9.5", "100.5"
        {3, C::Equal, "True", {0, 3}},
        {9, C::Equal, "x", {0, 1, 2, 3}},      // no such field: nothing filtered
    };
    for (const Case &c : cases) {
        const TRecordFilter filter{true, c.field, c.op, QString::fromLatin1(c.value)};
        QList<int> accepted;
        for (int r = 0; r < t.RecordCount(); ++r)
            if (Table2FilterRecord(t, r, filter))
                accepted << r;
        EXPECT_EQ(accepted, c.accepted) << c.field << " " << c.value;
        EXPECT_EQ(AcceptedRecordCount(t, filter), c.accepted.size());
    }
    EXPECT_EQ(AcceptedRecordCount(t, TRecordFilter{}), 4);
}

} // namespace
