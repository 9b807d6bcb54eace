// The item editor's layout file read without windows: which columns, in which order, on which
// tabs.
#include <gtest/gtest.h>

#include "core/files/layoutfile.h"
#include "items/model/itemlayoutfile.h"
#include "support/temp_dir.h"

namespace {

// Positions in a layout line are 1-based indexes into this list, so 2 is ITEM_NAME and 6 is MODEL.
// Reordering it changes what the cases below expect.
const QStringList kMain = {"IDNO", "ITEM_NAME", "TYPE", "CATEGORY", "MANUFACTURER", "MODEL"};
// Numbers under [COPY_DB] count in this list instead: there 3 is BARCODE, not TYPE.
const QStringList kCopy = {"ID", "IDNO", "BARCODE", "DATE_ADDED"};

struct LayoutCase {
    const char *name;
    QStringList lines;
    bool hasCopy;
    QStringList dataFields;
    QStringList copyFields;
    QStringList tabs;
    // Per tab, the zero-based position of the last valid number on its line, not the highest:
    // "Other=5,3" gives 2, and "Copy=3,4,9" gives 3 because 9 is past the four copy columns.
    QList<int> limits;
};

// Letters inside a number are dropped, so x6 reads as 6 and 3a as 3. Blank entries, 0 and numbers
// past the list are skipped, and a line without "=" or without a valid number makes no tab.
// Without a main column the whole result stays empty, even when the copy section names one.
const LayoutCase kCases[] = {
    {"TwoTabs", {"[MAIN_DB]", "General=2,1", "Other=5,3"}, true, {"ITEM_NAME", "IDNO", "MANUFACTURER", "TYPE"}, {},
     {"General", "Other"}, {0, 2}},
    {"WrongFirstLine", {"[MAIN]", "General=2,1"}, true, {}, {}, {}, {}},
    {"OneLineOnly", {"[MAIN_DB]"}, true, {}, {}, {}, {}},
    {"EmptyNumbersLettersAndPositionsPastTheColumns",
     {"[MAIN_DB]", "General=,,2,x6,,99,0,x7", "Other=", "No equals sign 3,4", "Last=3a,1"}, true,
     {"ITEM_NAME", "MODEL", "TYPE", "IDNO"}, {}, {"General", "Last"}, {5, 0}},
    {"CopySectionWithoutCopyRow", {"[MAIN_DB]", "General=2", "[COPY_DB]", "Copy=3,4"}, false, {"ITEM_NAME"}, {},
     {"General"}, {1}},
    {"CopySection", {"[MAIN_DB]", "General=2", "[COPY_DB]", "Copy=3,4,9"}, true, {"ITEM_NAME"},
     {"BARCODE", "DATE_ADDED"}, {"General", "Copy"}, {1, 3}},
    {"NoCopySection", {"[MAIN_DB]", "General=2,3"}, true, {"ITEM_NAME", "TYPE"}, {}, {"General"}, {2}},
    {"OnlyCopyColumnsMeansTheDefaultLayout", {"[MAIN_DB]", "[COPY_DB]", "Copy=3"}, true, {}, {}, {}, {}},
    {"BlanksAroundTheMarkersAndCaptions", {" [MAIN_DB] ", "  General = 2 , 1 "}, true, {"ITEM_NAME", "IDNO"}, {},
     {"General"}, {0}},
};

class ItemLayoutRead : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ItemLayoutRead, ListsTheColumnsAndTabsOfTheFile)
{
    const LayoutCase &c = GetParam();
    const TItemLayout layout = ReadItemLayout(c.lines, kMain, c.hasCopy, kCopy);
    EXPECT_EQ(layout.DataFields, c.dataFields);
    EXPECT_EQ(layout.CopyDataFields, c.copyFields);
    EXPECT_EQ(layout.Tabs, c.tabs);
    EXPECT_EQ(layout.TabLimits, c.limits);
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Files, ItemLayoutRead, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

class ItemLayoutFind : public testsupport::TempDirTest {};

TEST_F(ItemLayoutFind, FindsTheTablesFileWithoutRegardToCase)
{
    WriteFile("Inventory.FRM", "[MAIN_DB]\n");
    // The result carries the spelling found on disk, not the one asked for.
    EXPECT_EQ(FindLayoutFile(Path(), "INVENTORY"), Path() + "Inventory.FRM");
    EXPECT_TRUE(FindLayoutFile(Path(), "ITEMS").isEmpty());
}

TEST_F(ItemLayoutFind, ATableNameThatIsNoPlainIdentifierNamesNoFile)
{
    // Both files exist, so the empty results below come from the form of the name and not from a
    // missing file. From sub/, "../x" would otherwise reach the second one.
    WriteFile("sub/x.frm", "[MAIN_DB]\n");
    WriteFile("x.frm", "[MAIN_DB]\n");
    EXPECT_TRUE(FindLayoutFile(Path(), "sub/x").isEmpty());
    EXPECT_TRUE(FindLayoutFile(Path() + "sub/", "../x").isEmpty());
    EXPECT_EQ(FindLayoutFile(Path(), "x"), Path() + "x.frm");
}

} // namespace
