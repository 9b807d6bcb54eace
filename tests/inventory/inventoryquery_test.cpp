// The inventory window's query as text, without a window: the select list at both levels, the
// eleven service choices, the conditions joined into one WHERE, the order rules and their
// tie-break, grid entries translated to current names, typed text escaped.
#include <gtest/gtest.h>

#include "inventory/model/inventoryquery.h"

namespace {

// These tests set up a query value, hand it to the builder functions and compare the returned SQL
// text character by character, so spacing and column order are part of what is fixed. Query()
// supplies the common starting point and each test changes only the fields it is about. Build()
// passes the query on with search conditions and a sort state, from which the WHERE and ORDER BY
// parts are read separately. Several tests go on changing the same objects between checks, so
// later expectations depend on values set earlier in the test.
TInventoryQuery Query(bool eachCopy = true)
{
    TInventoryQuery q;
    q.EachCopy = eachCopy;
    // These two lists decide which table a name belongs to: at the copy level a name from
    // LibFields gets the prefix B (INVENTORY), one from CopyFields the prefix A (ITEMS).
    q.LibFields = {"IDNO", "ITEM_NAME", "TYPE", "AUTHOR", "NOTES", "PRINT"};
    q.CopyFields = {"ID", "IDNO", "BARCODE", "CALL", "DATE_ADDED", "MAINT_LAST", "MAINT_NEXT", "MAINT_DATE",
                    "CAL_LAST", "CAL_NEXT", "CAL_DATE"};
    q.TitleField = "ITEM_NAME";
    q.ExtraGridFields = {"ITEM_NAME", "AUTHOR", "TYPE"};
    q.ExtraGridFields2 = {"BARCODE", "CALL"};
    q.Maintenance.Column = "MAINT_NEXT";
    q.Calibration.Column = "CAL_NEXT";
    return q;
}

// The defaults let a test pass {} for the part it does not look at.
TBuiltQuery Build(const TInventoryQuery &q, TSearchConditions search = {}, TSortState sort = {})
{
    return BuildInventoryQuery(q, search, sort);
}

TEST(InventoryQuery, SelectsTheKeysTheServiceDatesInUseAndTheChosenColumns)
{
    TInventoryQuery q = Query();
    EXPECT_EQ(InventorySelectList(q), "A.ID, B.IDNO, B.ITEM_NAME, B.AUTHOR, B.TYPE, A.BARCODE, A.CALL");
    q.MaintenanceColumns = {"MAINT_LAST", "MAINT_NEXT", "MAINT_DATE"};
    EXPECT_EQ(InventorySelectList(q), "A.ID, B.IDNO, A.MAINT_LAST, A.MAINT_NEXT, A.MAINT_DATE, B.ITEM_NAME, B.AUTHOR, "
                                      "B.TYPE, A.BARCODE, A.CALL");
    q.MaintenanceColumns.clear();
    q.CalibrationColumns = {"CAL_LAST", "CAL_NEXT", "CAL_DATE"};
    EXPECT_EQ(InventorySelectList(q), "A.ID, B.IDNO, A.CAL_LAST, A.CAL_NEXT, A.CAL_DATE, B.ITEM_NAME, B.AUTHOR, B.TYPE, "
                                      "A.BARCODE, A.CALL");
    EXPECT_EQ(InventoryFrom(q), " FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO");

    // With EachCopy false only INVENTORY is read, so the prefixes, A.ID and the chosen copy
    // columns all drop out.
    const TInventoryQuery records = Query(false);
    EXPECT_EQ(InventorySelectList(records), "IDNO, ITEM_NAME, AUTHOR, TYPE");
    EXPECT_EQ(InventoryFrom(records), " FROM INVENTORY");
}

TEST(InventoryQuery, ANameListedTwiceOrHeldByTheFixedPartIsSelectedOnce)
{
    TInventoryQuery q = Query();
    q.MaintenanceColumns = {"MAINT_LAST", "MAINT_NEXT", "MAINT_DATE"};
    // Names are compared without regard to case, so "item_name" adds nothing; IDNO is already in
    // the fixed part.
    q.ExtraGridFields = {"ITEM_NAME", "item_name", "IDNO"};
    // MAINT_NEXT came in with the service dates, and NO_SUCH is in neither field list, so only
    // BARCODE is left to add.
    q.ExtraGridFields2 = {"MAINT_NEXT", "BARCODE", "BARCODE", "NO_SUCH"};
    EXPECT_EQ(InventorySelectList(q), "A.ID, B.IDNO, A.MAINT_LAST, A.MAINT_NEXT, A.MAINT_DATE, B.ITEM_NAME, A.BARCODE");
}

TEST(InventoryQuery, ElevenServiceChoices)
{
    const QString x = "A.MAINT_NEXT";
    // NextWeek runs from Sunday to Sunday, as Firebird counts Sunday as weekday 0: on a Wednesday
    // (3) it starts at -3+7, 4 days ahead, and ends before -3+14, 11 days ahead. NextMonth takes
    // month and year from the shifted date, so December leads to January of the following year.
    const struct {
        TServiceChoice choice;
        const char *condition;
    } cases[] = {
        {TServiceChoice::All, ""},
        {TServiceChoice::Scheduled, "A.MAINT_NEXT IS NOT NULL"},
        {TServiceChoice::NotScheduled, "A.MAINT_NEXT IS NULL"},
        {TServiceChoice::Missed, "A.MAINT_NEXT<CURRENT_DATE"},
        {TServiceChoice::ThisWeek, "A.MAINT_NEXT>=CURRENT_DATE AND EXTRACT(WEEK FROM A.MAINT_NEXT)=EXTRACT(WEEK FROM "
                                   "CURRENT_DATE) AND EXTRACT(YEAR FROM A.MAINT_NEXT)=EXTRACT(YEAR FROM CURRENT_DATE)"},
        {TServiceChoice::NextWeek,
         "A.MAINT_NEXT>=CURRENT_DATE AND A.MAINT_NEXT>=DATEADD(DAY,-(EXTRACT(WEEKDAY FROM CURRENT_DATE))+7,CURRENT_DATE) "
         "AND A.MAINT_NEXT<DATEADD(DAY,-(EXTRACT(WEEKDAY FROM CURRENT_DATE))+14,CURRENT_DATE)"},
        {TServiceChoice::ThisMonth, "A.MAINT_NEXT>=CURRENT_DATE AND EXTRACT(MONTH FROM A.MAINT_NEXT)=EXTRACT(MONTH FROM "
                                    "CURRENT_DATE) AND EXTRACT(YEAR FROM A.MAINT_NEXT)=EXTRACT(YEAR FROM CURRENT_DATE)"},
        {TServiceChoice::NextMonth,
         "A.MAINT_NEXT>=CURRENT_DATE AND EXTRACT(MONTH FROM A.MAINT_NEXT)=EXTRACT(MONTH FROM "
         "DATEADD(MONTH,1,CURRENT_DATE)) AND EXTRACT(YEAR FROM A.MAINT_NEXT)=EXTRACT(YEAR FROM "
         "DATEADD(MONTH,1,CURRENT_DATE))"},
        {TServiceChoice::InLessThan, "A.MAINT_NEXT>=CURRENT_DATE AND A.MAINT_NEXT<DATEADD(DAY,7,CURRENT_DATE)"},
        {TServiceChoice::InMoreThan, "A.MAINT_NEXT>DATEADD(DAY,7,CURRENT_DATE)"},
        {TServiceChoice::NextDay, "A.MAINT_NEXT=DATEADD(DAY,1,CURRENT_DATE)"},
    };
    // An ASSERT, because the loop uses the enum value as an index into the captions; their order
    // must therefore follow the enum.
    ASSERT_EQ(ServiceChoiceCaptions().size(), 11);
    for (const auto &c : cases)
        EXPECT_EQ(ServiceCondition(c.choice, x, 7), c.condition) << ServiceChoiceCaptions().at(int(c.choice)).toStdString();
    // The day count stays within the spinner's range.
    EXPECT_EQ(ServiceCondition(TServiceChoice::InMoreThan, x, 9999), "A.MAINT_NEXT>DATEADD(DAY,365,CURRENT_DATE)");
}

TEST(InventoryQuery, TheQuickSearchAndTheServiceChoicesShareOneWhere)
{
    TInventoryQuery q = Query();
    q.Maintenance = {true, "MAINT_NEXT", TServiceChoice::Missed, 0};
    TSearchConditions search;
    EXPECT_EQ(Build(q, search).Where, " WHERE A.MAINT_NEXT<CURRENT_DATE");

    // The quick search comes first in the WHERE although it was set after the maintenance choice.
    // UPPER on both sides lets "i0001" find "I0001".
    search.QuickField = "BARCODE";
    search.QuickText = "i0001";
    EXPECT_EQ(Build(q, search).Where, " WHERE UPPER(A.BARCODE) LIKE UPPER('%i0001%') AND A.MAINT_NEXT<CURRENT_DATE");

    q.Calibration = {true, "CAL_NEXT", TServiceChoice::Scheduled, 0};
    EXPECT_EQ(Build(q, search).Where,
              " WHERE UPPER(A.BARCODE) LIKE UPPER('%i0001%') AND A.MAINT_NEXT<CURRENT_DATE AND A.CAL_NEXT IS NOT NULL");

    // A typed quote stays inside the text.
    search.QuickField = "ITEM_NAME";
    search.QuickText = "o'brien";
    // All yields an empty condition, which must leave no dangling AND behind.
    q.Calibration.Choice = TServiceChoice::All;
    EXPECT_EQ(Build(q, search).Where, " WHERE UPPER(B.ITEM_NAME) LIKE UPPER('%o''brien%') AND A.MAINT_NEXT<CURRENT_DATE");
}

TEST(InventoryQuery, ServiceChoicesAndTheDateAddedAreIgnoredAtTheRecordLevelAndWithTheirTabHidden)
{
    // Both conditions name ITEMS columns, which the record level does not select from; with
    // nothing left, the word WHERE goes too.
    TInventoryQuery q = Query(false);
    q.Maintenance = {true, "MAINT_NEXT", TServiceChoice::Missed, 0};
    TSearchConditions search;
    search.DateField = "DATE_ADDED";
    search.DateOp = TDateFilter::GreaterThan;
    search.Date = QDate(2024, 5, 1);
    EXPECT_EQ(Build(q, search).Where, "");

    q = Query();
    // The false flag alone switches the choice off; the date filter still set in search is
    // independent of it. The date is written month first, the day padded to two digits.
    q.Maintenance = {false, "MAINT_NEXT", TServiceChoice::Missed, 0};
    EXPECT_EQ(Build(q, search).Where, " WHERE A.DATE_ADDED>'5/01/2024'");
    // A blank picker compares with the date zero.
    search.DateOp = TDateFilter::EqualTo;
    search.Date = QDate();
    EXPECT_EQ(Build(q, search).Where, " WHERE A.DATE_ADDED='12/30/1899'");
}

TEST(InventoryQuery, OrderRulesAndTheTieBreakOfTheSortedColumnsTable)
{
    const TInventoryQuery q = Query();
    TSortState sort;
    // With no sort column chosen the title field leads, and IDNO settles equal titles.
    EXPECT_EQ(Build(q, {}, sort).OrderBy, " ORDER BY B.ITEM_NAME, B.IDNO");
    EXPECT_EQ(Build(Query(false), {}, sort).OrderBy, " ORDER BY ITEM_NAME, IDNO");

    sort.SortColumnField = "TYPE";
    // DESC applies to the chosen column only; the tie-break stays ascending.
    sort.IsSortDesc = true;
    EXPECT_EQ(Build(q, {}, sort).OrderBy, " ORDER BY B.TYPE DESC, B.IDNO");
    sort.SortColumnField = "BARCODE";
    sort.IsSortDesc = false;
    // A copy column ties on the copy's ID, where a record column ties on IDNO.
    EXPECT_EQ(Build(q, {}, sort).OrderBy, " ORDER BY A.BARCODE, A.ID");
    EXPECT_EQ(Build(Query(false), {}, sort).OrderBy, " ORDER BY ITEM_NAME, IDNO"); // no copies there

    // The menu's list wins over the BARCODE column still set above. The flag in each pair means
    // descending, and no tie-break is added.
    sort.MenuSortFieldsLst = {{"CALL", true}, {"ITEM_NAME", false}};
    EXPECT_EQ(Build(q, {}, sort).OrderBy, " ORDER BY A.CALL DESC, B.ITEM_NAME");

    // Once active, this list wins over the menu's list, which is still filled. A trailing ~ marks
    // descending, and GONE is skipped as no known column.
    sort.SortFLstActive = true;
    sort.SortFieldsLst = {"TYPE=String~", "DATE_ADDED=Date", "GONE=String"};
    EXPECT_EQ(Build(q, {}, sort).OrderBy, " ORDER BY B.TYPE DESC, A.DATE_ADDED");
}

TEST(InventoryQuery, GridEntriesThatAreNoLongerColumnsAreReadAsStandardNames)
{
    QStringList list{"ITEM_NAME", "AUTHOR", "MAKER", "GONE"};
    // The callback maps a standard name to its current column: MAKER becomes BRAND in the same
    // place, while GONE gets an empty answer and is removed.
    TranslateGridEntries(list, {"IDNO", "ITEM_NAME", "AUTHOR", "BRAND"}, [](const QString &standard) {
        return standard == "MAKER" ? QString("BRAND") : QString();
    });
    EXPECT_EQ(list, (QStringList{"ITEM_NAME", "AUTHOR", "BRAND"}));
}

} // namespace
