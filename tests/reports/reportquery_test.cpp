// The designers' query text without a database: the one-row field query, the Group By order, the
// quick preview's rows, the select-list rewrite of joins and the narrowing to the records from the
// caller's row on, with names from outside the query never spliced unchecked.
#include <QMap>
#include <gtest/gtest.h>

#include "reports/model/reportquery.h"

namespace {

// Takes the place of the database's column lookup and is handed to the rewrite as a function. A
// table not listed here, such as BORROWERS, gives an empty list. The cases that use it have no
// join and pass their own query fields instead.
QStringList Columns(const QString &table)
{
    static const QMap<QString, QStringList> tables{
        {"ITEMS", {"ID", "IDNO", "BARCODE", "DATE_ADDED", "PRINT_ITEM", "KIT_ID"}},
        {"INVENTORY", {"IDNO", "ITEM_NAME", "TYPE", "CATEGORY", "ISBN", "PRINT", "VALUE"}},
        {"KITS", {"KIT_ID", "KIT_NAME", "KIT_BARCODE"}},
        {"X", {"ID", "NAME"}},
        {"Y", {"ID"}},
        {"Z", {"ID"}},
    };
    return tables.value(table);
}

// Both tables have IDNO, so a plain IDNO means A's and IDNO_1 means B's. BARCODE is found only in
// A and VALUE only in B.
const QString kJoin = "SELECT * FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO";
// These are the same columns as INVENTORY has in Columns(). Change the two together.
const QStringList kInventoryFields{"IDNO", "ITEM_NAME", "TYPE", "CATEGORY", "ISBN", "PRINT", "VALUE"};

// One call of RewriteSelectList with the text it must return. The first member is shown when a
// case fails.
struct RewriteCase {
    const char *what;
    QString query;
    TSelectRewrite r;
    bool quick;
    QString expected;
};

TSelectRewrite Fields(QStringList included, QStringList queryFields = kInventoryFields)
{
    TSelectRewrite r;
    r.IncludedFields = std::move(included);
    r.QueryFields = std::move(queryFields);
    return r;
}

// Sets everything that narrowing needs in one place: the sort column, the value it starts from,
// the direction and FromCurrent. It works on its own copy, so the settings passed in by name would
// stay as they were.
TSelectRewrite Narrow(TSelectRewrite r, QString sort, QString value, bool asc = true)
{
    r.SortField = std::move(sort);
    r.SortField1Value = std::move(value);
    r.IsSortAsc = asc;
    r.FromCurrent = true;
    return r;
}

} // namespace

// The settings used by more than one check, or too long for a table row, are built first. The
// table then compares whole query texts, so the order of added columns and the spacing count too.
TEST(ReportQueryText, SelectListRewriteAndNarrowing)
{
    TSelectRewrite keyed = Fields({"ITEM_NAME"});
    keyed.UsePrintMarker = true;
    keyed.KeyField = "IDNO";
    keyed.IsbnField = "ISBN";
    // Sort columns are separated by semicolons. ITEM_NAME is already included and must not come
    // twice, so only TYPE is added, after the marker, key and ISBN columns. FromCurrent is not
    // set, so no WHERE is expected.
    keyed.SortField = "ITEM_NAME; TYPE";
    // Added columns need a table letter in a join as well. PRINT exists only in B and PRINT_ITEM
    // only in A, while IDNO is in both and takes the first, A.
    TSelectRewrite joinedKey = Fields({"BARCODE"});
    joinedKey.KeyField = "IDNO";
    joinedKey.UsePrintMarker = true;
    joinedKey.UsePrintItemMarker = true;
    // "+ TYPE" comes out as the column TYPE and "$SPACE" as nothing. OLD_IDNO ends in the key's
    // name: followed by a comma it makes the label rule take IDNO as listed, so the key is not
    // added.
    TSelectRewrite labels = Fields({"OLD_IDNO", "$SPACE", "+ TYPE"});
    labels.Labels = true;
    labels.KeyField = "IDNO";
    labels.GroupByField = "CATEGORY";
    // The same fields under the report's rule, which compares whole column names. OLD_IDNO is then
    // not IDNO, and the key is added at the end.
    TSelectRewrite report = labels;
    report.Labels = false;
    report.GroupByField.clear();

    // Narrowing puts a WHERE before any ORDER BY, with >= for ascending and <= for descending
    // order, and adds the sort column to the list if it is absent. It needs a SELECT * query
    // without a WHERE, a full run and an acceptable sort column. If one of these is missing, the
    // cases expect the query without it.
    const RewriteCase cases[] = {
        {"a join: the first table with the name, the _1 name from the second", kJoin, Fields({"BARCODE", "IDNO_1"}),
         false, "SELECT A.BARCODE, B.IDNO AS IDNO_1 FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO"},
        {"_2 from the third table, a name no rule finds left out",
         "SELECT * FROM X A JOIN Y B ON A.ID=B.ID JOIN Z C ON C.ID=A.ID", Fields({"ID", "ID_1", "ID_2", "NOPE"}),
         false, "SELECT A.ID, B.ID AS ID_1, C.ID AS ID_2 FROM X A JOIN Y B ON A.ID=B.ID JOIN Z C ON C.ID=A.ID"},
        {"VALUE quoted, also after an alias", kJoin, Fields({"VALUE"}), false,
         "SELECT B.\"VALUE\" FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO"},
        {"VALUE quoted without a join", "SELECT * FROM INVENTORY", Fields({"ITEM_NAME", "VALUE"}), false,
         "SELECT ITEM_NAME, \"VALUE\" FROM INVENTORY"},
        {"marker, key, ISBN and sort columns added once", "SELECT * FROM INVENTORY ORDER BY ITEM_NAME", keyed, false,
         "SELECT ITEM_NAME, PRINT, IDNO, ISBN, TYPE FROM INVENTORY ORDER BY ITEM_NAME"},
        {"key and markers qualified in a join", kJoin, joinedKey, false,
         "SELECT A.BARCODE, B.PRINT, A.PRINT_ITEM, A.IDNO FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO"},
        {"a named-column view runs unchanged", "SELECT ITEM_NAME, TYPE FROM INVENTORY", Fields({"ITEM_NAME"}), false,
         "SELECT ITEM_NAME, TYPE FROM INVENTORY"},
        {"labels: $SPACE left out, a name with a comma after it counts as listed", "SELECT * FROM INVENTORY", labels,
         false, "SELECT OLD_IDNO, TYPE FROM INVENTORY"},
        {"the report's test is the column itself", "SELECT * FROM INVENTORY", report, false,
         "SELECT OLD_IDNO, TYPE, IDNO FROM INVENTORY"},
        {"O'Brien doubled", "SELECT * FROM BORROWERS ORDER BY NAME", Narrow(Fields({"NAME"}, {"NAME"}), "NAME", "O'Brien"),
         false, "SELECT NAME FROM BORROWERS WHERE NAME>='O''Brien' ORDER BY NAME"},
        {"descending gives <=", "SELECT * FROM BORROWERS ORDER BY NAME DESC",
         Narrow(Fields({"NAME"}, {"NAME"}), "NAME", "M", false), false,
         "SELECT NAME FROM BORROWERS WHERE NAME<='M' ORDER BY NAME DESC"},
        {"a date value", "SELECT * FROM ITEMS", Narrow(Fields({"BARCODE"}, {"BARCODE", "DATE_ADDED"}), "DATE_ADDED", "5/03/2024"),
         false, "SELECT BARCODE, DATE_ADDED FROM ITEMS WHERE DATE_ADDED>='5/03/2024'"},
        {"a WHERE means no narrowing", "SELECT * FROM BORROWERS WHERE TYPE='STAFF' ORDER BY NAME",
         Narrow(Fields({"NAME"}, {"NAME"}), "NAME", "M"), false,
         "SELECT NAME FROM BORROWERS WHERE TYPE='STAFF' ORDER BY NAME"},
        {"never for the quick preview", "SELECT * FROM BORROWERS ORDER BY NAME", Narrow(Fields({"NAME"}, {"NAME"}), "NAME", "M"),
         true, "SELECT NAME FROM BORROWERS ORDER BY NAME"},
        {"a sort column that is neither a field nor a plain name is never spliced", "SELECT * FROM BORROWERS",
         Narrow(Fields({"NAME"}, {"NAME"}), "X) OR (1=1", "M"), false, "SELECT NAME FROM BORROWERS"},
        {"an alias letter is allowed", kJoin, Narrow(Fields({"BARCODE"}, {"BARCODE", "ITEM_NAME"}), "B.ITEM_NAME", "Saw"),
         false, "SELECT A.BARCODE, B.ITEM_NAME FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO WHERE B.ITEM_NAME>='Saw'"},
        {"an included name from a template that is no column is dropped", "SELECT * FROM INVENTORY",
         Fields({"ITEM_NAME", "1; DROP TABLE X"}), false, "SELECT ITEM_NAME FROM INVENTORY"},
        {"a query that is not SELECT * is never narrowed", "SELECT NAME FROM BORROWERS",
         Narrow(Fields({"NAME"}, {"NAME"}), "NAME", "M"), false, "SELECT NAME FROM BORROWERS"},
    };
    for (const RewriteCase &c : cases)
        EXPECT_EQ(RewriteSelectList(c.query, c.r, Columns, c.quick), c.expected) << c.what;
}

// Covers the three smaller text functions, each with one call per row and no settings.
TEST(ReportQueryText, GroupByOrderQuickRowsAndFieldQuery)
{
    // The results are worked out while the table is built, so the loop below only compares them.
    struct Case {
        const char *what;
        QString got, expected;
    };
    // The quick preview keeps the first row and takes ten more: 51 gives 51 TO 61, whatever the
    // old end was. A start of 0 is raised to 1, so ROWS 0 TO 5 becomes 1 TO 11. In the joined
    // field query a bare IDNO in the ORDER BY would be ambiguous and becomes B.IDNO, but only with
    // upper-case aliases.
    const Case cases[] = {
        {"appended", OrderByGroupField("SELECT * FROM INVENTORY", "TYPE"), "SELECT * FROM INVENTORY ORDER BY TYPE"},
        {"moved to the front once, upper case",
         OrderByGroupField("SELECT * FROM INVENTORY ORDER BY ITEM_NAME, type, IDNO", "TYPE"),
         "SELECT * FROM INVENTORY ORDER BY TYPE, ITEM_NAME, IDNO"},
        {"quoted VALUE found and put first quoted",
         OrderByGroupField("SELECT * FROM T ORDER BY A, \"VALUE\" ROWS 1 TO 5", "VALUE"),
         "SELECT * FROM T ORDER BY \"VALUE\", A ROWS 1 TO 5"},
        {"NONE changes nothing", OrderByGroupField("SELECT * FROM T", "NONE"), "SELECT * FROM T"},
        {"rows 51 to 100 preview 51 to 61", QuickPreviewRows("SELECT * FROM INVENTORY ROWS 51 TO 100"),
         "SELECT * FROM INVENTORY ROWS 51 TO 61"},
        {"no rows: 1 to 11", QuickPreviewRows("SELECT * FROM INVENTORY"), "SELECT * FROM INVENTORY ROWS 1 TO 11"},
        {"row 0 starts at 1", QuickPreviewRows("SELECT * FROM INVENTORY ROWS 0 TO 5"),
         "SELECT * FROM INVENTORY ROWS 1 TO 11"},
        {"field query", FieldListQuery("SELECT * FROM INVENTORY ORDER BY ITEM_NAME ROWS 1 TO 100;"),
         "SELECT * FROM INVENTORY ORDER BY ITEM_NAME ROWS 1 TO 1"},
        {"field query of a join repairs IDNO", FieldListQuery("SELECT A.*, B.* FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY ITEM_NAME, IDNO"),
         "SELECT A.*, B.* FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY ITEM_NAME, B.IDNO ROWS 1 TO 1"},
        {"the repair's tests are case-sensitive", FieldListQuery("SELECT a.*, b.* FROM ITEMS a JOIN INVENTORY b ON a.IDNO=b.IDNO ORDER BY IDNO"),
         "SELECT a.*, b.* FROM ITEMS a JOIN INVENTORY b ON a.IDNO=b.IDNO ORDER BY IDNO ROWS 1 TO 1"},
        {"empty", FieldListQuery(""), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

// Here the steps work together: the closing semicolon goes, the Group By field moves to the front
// of the order, the select list is rewritten, and a quick run also has its rows cut.
TEST(ReportQueryText, PreparedQueryOrdersRewritesAndCutsRows)
{
    TSelectRewrite r = Fields({"ITEM_NAME"});
    r.GroupByField = "TYPE";
    r.Grouped = true;
    // TYPE is both the Group By field and a header field, and ITEM_NAME is already included. Each
    // must appear once, so only TYPE and CATEGORY are added.
    r.GroupHeaderFields = {"TYPE", "CATEGORY", "ITEM_NAME"};
    EXPECT_EQ(PrepareReportQuery("SELECT * FROM INVENTORY ORDER BY ITEM_NAME;", r, Columns, false),
              "SELECT ITEM_NAME, TYPE, CATEGORY FROM INVENTORY ORDER BY TYPE, ITEM_NAME");
    // With quick set, the new ORDER BY has to go in before the ROWS clause, and 51 TO 100 shrinks
    // to 51 TO 61.
    EXPECT_EQ(PrepareReportQuery("SELECT * FROM INVENTORY ROWS 51 TO 100", r, Columns, true),
              "SELECT ITEM_NAME, TYPE, CATEGORY FROM INVENTORY ORDER BY TYPE ROWS 51 TO 61");
    // A custom view of named columns is run as it is, but ordered by the Group By field.
    EXPECT_EQ(PrepareReportQuery("SELECT ITEM_NAME, TYPE FROM INVENTORY", r, Columns, false),
              "SELECT ITEM_NAME, TYPE FROM INVENTORY ORDER BY TYPE");
    // The label designer has no Group By step.
    r.Labels = true;
    // The Group By field and header fields are still set from above, yet neither an ORDER BY nor
    // an extra column may appear.
    EXPECT_EQ(PrepareReportQuery("SELECT * FROM INVENTORY", r, Columns, false), "SELECT ITEM_NAME FROM INVENTORY");
}
