// The table windows' query builder and page arithmetic, as text and numbers, without a window.
#include <gtest/gtest.h>

#include "tablewindow/tablepager.h"
#include "tablewindow/model/tablequery.h"

namespace {

// The columns the builder may use in these tests. VALUE is among them because it is a reserved
// word and has to come out in double quotes.
const QStringList kNewItemColumns{"ID", "DATE_ADDED", "ITEM_NAME", "TYPE", "NOTES", "VALUE"};

TQueryInput NewItems()
{
    TQueryInput in;
    in.From = " FROM INVENTORY_NEW";
    in.TitleField = "ITEM_NAME";
    in.KeyField = "ID";
    in.Column = ColumnsOf(kNewItemColumns);
    in.Search.DateField = "DATE_ADDED";
    return in;
}

TEST(TableQuery, DrillAmongItemsAddedAfterTheFirstOfMarchReadsAsDocumented)
{
    TQueryInput in = NewItems();
    in.Search.QuickField = "ITEM_NAME";
    in.Search.QuickText = "drill";
    in.Search.DateOp = TDateFilter::GreaterThan;
    in.Search.Date = QDate(2021, 3, 1);
    const TBuiltQuery q = BuildTableQuery(in);
    // The query is From, then Where, then the order. Where is also returned on its own, with its
    // leading space, so that it can be put after another SELECT.
    EXPECT_EQ(q.Text, "SELECT * FROM INVENTORY_NEW WHERE UPPER(ITEM_NAME) LIKE UPPER('%drill%') AND DATE_ADDED>'3/01/2021' "
                      "ORDER BY ITEM_NAME, ID");
    EXPECT_EQ(q.Where, " WHERE UPPER(ITEM_NAME) LIKE UPPER('%drill%') AND DATE_ADDED>'3/01/2021'");
    EXPECT_EQ(PagedQuery(q.Text, 100, 1, 100), q.Text + " ROWS 1 TO 100");
    // A page size of 0 means no paging, and the text comes back without a ROWS clause.
    EXPECT_EQ(PagedQuery(q.Text, 0, 1, 0), q.Text);
}

TEST(TableQuery, WhereClauseFromEachSearchValue)
{
    struct Case {
        const char *name;
        TSearchConditions search;
        QString where;
    };
    TSearchConditions obrien;
    obrien.QuickField = "ITEM_NAME";
    obrien.QuickText = "o'brien";
    TSearchConditions fieldOnly;
    fieldOnly.QuickField = "ITEM_NAME";
    TSearchConditions textOnly;
    textOnly.QuickText = "saw";
    TSearchConditions memoAndDate;
    memoAndDate.Memo = " NOTES=''";
    memoAndDate.DateField = "DATE_ADDED";
    memoAndDate.DateOp = TDateFilter::EqualTo;
    memoAndDate.Date = QDate(2024, 12, 5);
    TSearchConditions unknownField;
    // Quick field names are looked up in the column list. This one is not there, so the whole
    // condition is dropped and none of its text reaches the query.
    unknownField.QuickField = "ITEM_NAME) OR 1=1 --";
    unknownField.QuickText = "x";
    TSearchConditions reserved;
    // The lookup ignores case: "value" finds VALUE, which is then quoted as a reserved word.
    reserved.QuickField = "value";
    reserved.QuickText = "7";
    reserved.Extra = {"TYPE='SAW'"};
    TSearchConditions memoAndExtra;
    // AND binds tighter than OR. Without parentheses the extra condition would apply only to the
    // drills, and a saw named X would still be found.
    memoAndExtra.Memo = "TYPE='SAW' OR TYPE='DRILL'";
    memoAndExtra.Extra = {"ITEM_NAME<>'X'"};
    const Case cases[] = {
        {"a quote is doubled", obrien, " WHERE UPPER(ITEM_NAME) LIKE UPPER('%o''brien%')"},
        {"a field without text adds nothing", fieldOnly, ""},
        {"a text without field adds nothing", textOnly, ""},
        {"memo after the date filter, unchanged", memoAndDate, " WHERE DATE_ADDED='12/05/2024' AND  NOTES=''"},
        {"a name not of the table is refused", unknownField, ""},
        {"a reserved name is quoted, extra conditions last", reserved,
         " WHERE UPPER(\"VALUE\") LIKE UPPER('%7%') AND TYPE='SAW'"},
        {"a memo before extra conditions goes in parentheses", memoAndExtra,
         " WHERE (TYPE='SAW' OR TYPE='DRILL') AND ITEM_NAME<>'X'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildWhere(c.search, ColumnsOf(kNewItemColumns)), c.where) << c.name;
}

TEST(TableQuery, OrderByFollowsDefaultListThenMenuListThenSortedColumnThenTitle)
{
    struct Case {
        const char *name;
        TSortState sort;
        QString orderBy;
    };
    TSortState none;
    TSortState defaults;
    defaults.SortFLstActive = true;
    // A trailing ~ marks a descending column. The list counts only while SortFLstActive is set.
    defaults.SortFieldsLst = {"ITEM_NAME=Text", "DATE_ADDED=Date~"};
    // Copied after the list is filled, so the two cases differ in nothing but the flag.
    TSortState defaultsOff = defaults;
    defaultsOff.SortFLstActive = false;
    TSortState menu;
    // The second value of each pair is true for descending. An order made from a list, this one or
    // the default one, ends without the key, while the title and clicked orders add it.
    menu.MenuSortFieldsLst = {{"TYPE", true}, {"ITEM_NAME", false}};
    TSortState clicked;
    clicked.SortColumnField = "DATE_ADDED";
    clicked.IsSortDesc = true;
    TSortState refused;
    refused.SortFLstActive = true;
    // The name before the = has to be a column of the table. Here the list's only entry is
    // dropped, so the order is built as if no list were given.
    refused.SortFieldsLst = {"ITEM_NAME; DROP TABLE X=Text"};
    const Case cases[] = {
        {"nothing chosen: title and key", none, " ORDER BY ITEM_NAME, ID"},
        {"the default list with its ~", defaults, " ORDER BY ITEM_NAME, DATE_ADDED DESC"},
        {"a default list not in force", defaultsOff, " ORDER BY ITEM_NAME, ID"},
        {"the menu list", menu, " ORDER BY TYPE DESC, ITEM_NAME"},
        {"a clicked column descending, then the key", clicked, " ORDER BY DATE_ADDED DESC, ID"},
        {"names not of the table fall back to the default order", refused, " ORDER BY ITEM_NAME, ID"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildOrderBy(c.sort, "ITEM_NAME", "ID", ColumnsOf(kNewItemColumns)), c.orderBy) << c.name;
}

TEST(TableQuery, NewestFirstOrdersByTheKeyDescendingUntilAColumnIsSorted)
{
    TSortState none;
    TSortState clicked;
    clicked.SortColumnField = "DATE_ADDED";
    const TColumnSql columns = ColumnsOf(kNewItemColumns);
    // The last argument asks for newest first. It replaces the title order even when a title field
    // is given, as the next line checks, but it yields to a clicked column, where the key is
    // ascending again.
    EXPECT_EQ(BuildOrderBy(none, "", "ID", columns, true), " ORDER BY ID DESC");
    EXPECT_EQ(BuildOrderBy(none, "ITEM_NAME", "ID", columns, true), " ORDER BY ID DESC");
    EXPECT_EQ(BuildOrderBy(clicked, "", "ID", columns, true), " ORDER BY DATE_ADDED, ID");
}

TEST(TableQuery, AnotherTableOrdersByItsOwnNameAndKey)
{
    TQueryInput in;
    in.From = " FROM BORROWERS";
    in.TitleField = "NAME";
    in.KeyField = "BOR_IDNO";
    in.Column = ColumnsOf({"BOR_IDNO", "NAME", "BARCODE"});
    // The key after the name settles ties: two borrowers of the same name would otherwise have no
    // fixed order, and a row could move between pages from one query to the next.
    EXPECT_EQ(BuildTableQuery(in).Text, "SELECT * FROM BORROWERS ORDER BY NAME, BOR_IDNO");
}

TEST(TableQuery, DelimitedNamesAreQuoted)
{
    const TColumnSql column = ColumnsOf({"ID", "my col", "DATE"});
    // The match ignores case, but the result keeps the table's spelling. "my col" needs quotes for
    // its space and small letters, DATE because it is a reserved word, and an unknown name gives
    // an empty text.
    EXPECT_EQ(column("MY COL"), "\"my col\"");
    EXPECT_EQ(column("date"), "\"DATE\"");
    EXPECT_EQ(column("NOPE"), "");
}

TEST(TablePager, PagesMoveByThePageSize)
{
    TTablePager p;
    p.Reset(100);
    EXPECT_EQ(p.RowsClause(), " ROWS 1 TO 100");
    EXPECT_FALSE(p.CanPgUp());
    // RecCount is the number of rows the current page loaded. A full page may have another one
    // after it, so moving down is allowed.
    p.RecCount = 100;
    EXPECT_TRUE(p.CanPgDn());
    p.PgDn();
    EXPECT_EQ(p.RowsClause(), " ROWS 101 TO 200");
    EXPECT_TRUE(p.CanPgUp());
    p.PgUp();
    EXPECT_EQ(p.RowsClause(), " ROWS 1 TO 100");
    p.PgUp(); // disabled on page 1: never ROWS 0 TO 99
    EXPECT_EQ(p.RowsClause(), " ROWS 1 TO 100");
    EXPECT_TRUE(p.GoToPage("3"));
    // Page 3 starts at (3 - 1) * 100 + 1 = 201.
    EXPECT_EQ(p.RowsClause(), " ROWS 201 TO 300");
    EXPECT_EQ(p.PageNumber(), 3);
    // Zero, a negative number, an empty text and a text that is no number are refused with false,
    // and the position stays as it was.
    for (const char *nothing : {"0", "x", "", "-2"}) {
        EXPECT_FALSE(p.GoToPage(nothing)) << nothing;
        EXPECT_EQ(p.RowsClause(), " ROWS 201 TO 300") << nothing;
    }
    p.RecCount = 99;
    EXPECT_FALSE(p.CanPgDn());
}

TEST(TablePager, CounterShowsRowOfTheWholeResult)
{
    TTablePager p;
    p.Reset(100);
    p.PgDn();
    p.RecCount = 100;
    p.TotRecCount = 250;
    // The counter adds the page's offset: row 1 of the page that starts at 101 is row 101 of the
    // result.
    EXPECT_EQ(p.CounterText(1), "101/250");
    // A total of -1 stands for a total not known yet and is shown as dots; the row number does not
    // wait for it.
    p.TotRecCount = -1;
    EXPECT_EQ(p.CounterText(5), "105/...");
    p.TotRecCount = 0;
    // Without a current row the offset is left out, so an empty result reads 0/0 even on page 2.
    EXPECT_EQ(p.CounterText(0), "0/0");

    TTablePager all;
    // Without paging there is one page with all the rows: the row number is shown as it is, no
    // other page can be chosen and no ROWS clause is made.
    all.Reset(0);
    all.RecCount = 7;
    all.TotRecCount = 7;
    EXPECT_EQ(all.CounterText(3), "3/7");
    EXPECT_FALSE(all.GoToPage("2"));
    EXPECT_EQ(all.RowsClause(), "");
}

TEST(TablePager, APageThatIsNotFullTellsTheTotal)
{
    TTablePager p;
    p.Reset(100);
    p.RecCount = 100;
    EXPECT_EQ(p.KnownTotal(), -1);
    p.RecCount = 40;
    // A page that is not full is the last one, so the total is the rows before it plus its own: 0
    // + 40.
    EXPECT_EQ(p.KnownTotal(), 40);
    p.PgDn();
    p.RecCount = 0;
    EXPECT_EQ(p.KnownTotal(), -1); // past the end: only a count tells
    p.Reset(100);
    p.RecCount = 0;
    // An empty first page has nothing before it, so unlike an empty later page it does settle the
    // total, at 0.
    EXPECT_EQ(p.KnownTotal(), 0);
}

} // namespace
