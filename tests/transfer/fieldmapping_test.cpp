// The mapping rules apart from the window.
#include <gtest/gtest.h>

#include "transfer/fieldmapping.h"
#include "transfer/transfersettings.h"

TEST(FieldMapping, TargetFieldALabelSuggests)
{
    const QStringList fields = {"ID", "TITLE", "AUTHOR", "NOTES", "ITEM_NOTES", "Subtitle"};
    struct Case { const char *label; int expected; };
    const Case cases[] = {
        {"title", 1},      // same name but for case
        {"Notes", 3},      // the exact match wins over ITEM_NOTES
        {"AUTH", 2},       // contained in a field
        {"AUTHORS", 2},    // containing a field
        {"Id", -1},        // the first field counts as no match
        {"ID_NUMBER", -1}, // contains ID, the first field: no match
        {"subtitle", 5},   // the same name but for case, even after a field that contains it
        {"itle", 5},       // contained, case as written: in Subtitle, not in TITLE
        {"ITLE", 1},
        {"Itle", -1},      // case as written: no field contains "Itle"
        {"Price", -1},
        {"", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchTargetField(c.label, fields), c.expected) << c.label;
}

TEST(FieldMapping, LinesAndIncludeAll)
{
    QString label, field;
    EXPECT_TRUE(SplitMappingLine("Title=>TITLE", &label, &field));
    EXPECT_EQ(label, "Title");
    EXPECT_EQ(field, "TITLE");
    EXPECT_TRUE(SplitMappingLine("a=>b=>c", &label, &field));
    EXPECT_EQ(field, "b=>c");
    EXPECT_FALSE(SplitMappingLine("no arrow", &label, &field));
    EXPECT_TRUE(MappingContains({"Title=>TITLE"}, "TITLE=>title"));
    EXPECT_EQ(IncludeAllMapping({"Title", "Price", "notes", "Title"}, {"ID", "TITLE", "NOTES"}),
              QStringList({"Title=>TITLE", "notes=>NOTES", "Title=>TITLE"}));
}

TEST(TransferSettings, TargetTablesAndItemsStagingNames)
{
    EXPECT_EQ(TargetTableNames({"BORROWERS", "BORROWERS_NEW", "LIBRARY", "LIBRARY_NEW", "LOAN", "LIB_COPIES", "CUSTOM"}),
              QStringList({"BORROWERS_NEW", "LIBRARY_NEW", "LOAN", "CUSTOM"}));
    for (const char *name : {"library_new", "ITEMS_NEW", "Inventory_New"})
        EXPECT_TRUE(IsLibraryNewTableName(name)) << name;
    for (const char *name : {"INVENTORY", "BORROWERS_NEW", "LIBRARY_NEW2"})
        EXPECT_FALSE(IsLibraryNewTableName(name)) << name;
}

TEST(FieldMapping, ResolvedOnceAsTheImportAppliesIt)
{
    const QStringList labels = {"Title", "Author", "Address"};
    const QStringList fields = {"ID", "TITLE", "AUTHOR", "ADDRESS1", "CITY"};
    const QList<MappedField> resolved = ResolveMapping(
        {"Title=>TITLE", "no arrow", "Price=>TITLE", "Author=>PUBLISHER", "ADDRESS=>address1", "author=>Author"},
        labels, fields);
    ASSERT_EQ(resolved.size(), 3);
    EXPECT_EQ(resolved[0].SourceField, 2); // after F0 and FILTER
    EXPECT_EQ(resolved[0].TargetField, 1);
    EXPECT_EQ(resolved[1].SourceField, 4);
    EXPECT_EQ(resolved[1].TargetField, 3);
    EXPECT_EQ(resolved[1].Label, "ADDRESS");
    EXPECT_EQ(resolved[2].SourceField, 3);
    EXPECT_EQ(resolved[2].TargetField, 2);
}
