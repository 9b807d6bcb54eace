// The label designer's included-field list: line groups, same-line entries and attributes that
// follow their entries through every edit.
#include <gtest/gtest.h>

#include "reports/model/labelrec.h"
#include "reports/model/labelfields.h"

namespace {

// The kind letter of each field. M marks the memo and G the picture, the two kinds that the tests
// below keep off shared lines.
const QHash<QString, QChar> Kinds = {
    {"TITLE", 'T'}, {"AUTHOR", 'T'}, {"YEAR", 'N'}, {"NOTES", 'M'}, {"PICTURE", 'G'}, {"CALL", 'T'},
};

} // namespace

TEST(LabelFieldList, EditsOfOneTable)
{
    // The edit returns the index to select afterwards. Attributes are strings of four characters,
    // one per entry, and the list may be empty or shorter than the fields.
    struct Case {
        const char *what;
        QStringList fields;
        QStringList attrs;
        std::function<int(TLabelFieldList &)> edit;
        QStringList wantFields;
        QStringList wantAttrs;
        int wantSelected;
    };
    // An entry starting with "+ " prints on the line of the entry before it, so a line is a
    // leading entry with its "+ " followers, and it moves or goes as one. Moving TITLE, + AUTHOR
    // down past CALL, + YEAR puts it at index 2, with its attributes "CB  " and "  U " beside it.
    // Where an edit changes the fields, missing attributes are filled with four blanks; a refused
    // edit leaves the empty list empty and the selection where it was.
    const QList<Case> cases = {
        {"include after the selected entry's group", {"TITLE", "+ AUTHOR", "CALL"}, {"CB  ", "    ", "R   "},
         [](TLabelFieldList &l) { return l.Include(0, "YEAR"); },
         {"TITLE", "+ AUTHOR", "YEAR", "CALL"}, {"CB  ", "    ", "    ", "R   "}, 2},
        {"include without a selection appends", {"TITLE"}, {},
         [](TLabelFieldList &l) { return l.Include(-1, "YEAR"); }, {"TITLE", "YEAR"}, {"    ", "    "}, 1},
        {"include on the same line", {"TITLE", "CALL"}, {"    ", " B  "},
         [](TLabelFieldList &l) { return l.IncludeSameLine(0, "AUTHOR"); },
         {"TITLE", "+ AUTHOR", "CALL"}, {"    ", "    ", " B  "}, 1},
        {"a memo never shares a line", {"TITLE"}, {},
         [](TLabelFieldList &l) { return l.IncludeSameLine(0, "NOTES"); }, {"TITLE"}, {}, 0},
        {"nothing joins the line of a picture", {"PICTURE"}, {},
         [](TLabelFieldList &l) { return l.IncludeSameLine(0, "TITLE"); }, {"PICTURE"}, {}, 0},
        {"exclude a group of three", {"TITLE", "+ AUTHOR", "+ YEAR", "CALL"}, {"    ", "    ", "    ", " B  "},
         [](TLabelFieldList &l) { return l.Exclude(0); }, {"CALL"}, {" B  "}, 0},
        {"exclude a same-line entry alone", {"TITLE", "+ AUTHOR", "+ YEAR"}, {"C   ", " I  ", "  U "},
         [](TLabelFieldList &l) { return l.Exclude(1); }, {"TITLE", "+ YEAR"}, {"C   ", "  U "}, 1},
        {"exclude the last selects the new last", {"TITLE", "CALL"}, {},
         [](TLabelFieldList &l) { return l.Exclude(1); }, {"TITLE"}, {"    "}, 0},
        {"move a line down past the next line", {"TITLE", "+ AUTHOR", "CALL", "+ YEAR", "NOTES"},
         {"CB  ", "  U ", "R   ", "    ", "  I "},
         [](TLabelFieldList &l) { return l.MoveDown(0); },
         {"CALL", "+ YEAR", "TITLE", "+ AUTHOR", "NOTES"}, {"R   ", "    ", "CB  ", "  U ", "  I "}, 2},
        {"move a line up past the previous line", {"TITLE", "+ AUTHOR", "CALL", "+ YEAR"},
         {"CB  ", "  U ", "R   ", " I  "},
         [](TLabelFieldList &l) { return l.MoveUp(2); },
         {"CALL", "+ YEAR", "TITLE", "+ AUTHOR"}, {"R   ", " I  ", "CB  ", "  U "}, 0},
        {"the last line stays at the end", {"TITLE", "CALL", "+ YEAR"}, {},
         [](TLabelFieldList &l) { return l.MoveDown(1); }, {"TITLE", "CALL", "+ YEAR"}, {}, 1},
        {"the first line stays at the top", {"TITLE", "CALL"}, {},
         [](TLabelFieldList &l) { return l.MoveUp(0); }, {"TITLE", "CALL"}, {}, 0},
        {"a same-line entry swaps within its line", {"TITLE", "+ AUTHOR", "+ YEAR"}, {"    ", " B  ", "R   "},
         [](TLabelFieldList &l) { return l.MoveDown(1); },
         {"TITLE", "+ YEAR", "+ AUTHOR"}, {"    ", "R   ", " B  "}, 2},
        {"a same-line entry never leaves its line downwards", {"TITLE", "+ AUTHOR", "CALL"}, {},
         [](TLabelFieldList &l) { return l.MoveDown(1); }, {"TITLE", "+ AUTHOR", "CALL"}, {}, 1},
        {"a same-line entry never leaves its line upwards", {"TITLE", "+ AUTHOR"}, {},
         [](TLabelFieldList &l) { return l.MoveUp(1); }, {"TITLE", "+ AUTHOR"}, {}, 1},
        {"include all copies the list and clears attributes", {"TITLE"}, {"CB  "},
         [](TLabelFieldList &l) { l.IncludeAll({"TITLE", "CALL", "$SPACE"}); return 0; },
         {"TITLE", "CALL", "$SPACE"}, {}, 0},
    };
    for (const Case &c : cases) {
        // The list edits this record in place, so the results are read from the record itself and
        // it has to outlive the list.
        TLabelRec rec;
        rec.fields = c.fields;
        rec.FieldAttr = c.attrs;
        TLabelFieldList list(rec, Kinds);
        // The edit runs inside this check, so it must come before the two that read the record.
        EXPECT_EQ(c.edit(list), c.wantSelected) << c.what;
        EXPECT_EQ(rec.fields, c.wantFields) << c.what;
        EXPECT_EQ(rec.FieldAttr, c.wantAttrs) << c.what;
    }
}

TEST(LabelFieldList, SameLineNeedsASelectionAndNoMemoOnEitherSide)
{
    TLabelRec rec;
    // Set directly, since the list's own edits would not put + TITLE on a memo's line. It gives a
    // "+ " entry to select at index 1.
    rec.fields = {"NOTES", "+ TITLE", "TITLE"};
    TLabelFieldList list(rec, Kinds);
    // An index of -1 stands for no selection, so there is no line to join.
    EXPECT_FALSE(list.CanIncludeSameLine(-1, "TITLE"));
    EXPECT_FALSE(list.CanIncludeSameLine(0, "TITLE"));  // the selected entry is a memo
    EXPECT_TRUE(list.CanIncludeSameLine(1, "TITLE"));   // a "+ " entry is not looked at as a memo
    EXPECT_FALSE(list.CanIncludeSameLine(2, "NOTES"));  // the field to add is a memo
    // A picture is refused as the field to add, just as a memo is.
    EXPECT_FALSE(list.CanIncludeSameLine(2, "PICTURE"));
    EXPECT_TRUE(list.CanIncludeSameLine(2, "YEAR"));
    // Strips the "+ " prefix to get the plain name under which a field's kind is looked up.
    // Entries without the prefix come back unchanged.
    EXPECT_EQ(TLabelFieldList::FieldOf("+ AUTHOR"), "AUTHOR");
    EXPECT_EQ(TLabelFieldList::FieldOf("$SPACE"), "$SPACE");
}
