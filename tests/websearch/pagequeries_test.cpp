// The SQL of the search and borrower pages: column lists, bound values and the quoted aliases.
#include <gtest/gtest.h>

#include "websearch/pagequeries.h"

namespace {

// The text is bound once per column, so two columns give two equal parameters. The quote in o'neil
// appears only among the values and never in the SQL, which is why it needs no doubling.
TEST(PageQueriesTest, SearchColumnsOfIsearchTxtAreJoinedByOrWithOneBoundValueEach)
{
    const PageQueryNames n;
    const BoundQuery q = SearchQuery(n, {"ITEM_NAME", "MODEL"}, "o'neil");
    EXPECT_EQ(q.sql, "SELECT * FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO"
                     " WHERE UPPER(ITEM_NAME) LIKE '%' || UPPER(CAST(? AS VARCHAR(8191) CHARACTER SET UTF8)) || '%'"
                     " OR UPPER(MODEL) LIKE '%' || UPPER(CAST(? AS VARCHAR(8191) CHARACTER SET UTF8)) || '%'"
                     " ORDER BY ITEM_NAME ROWS 100;");
    EXPECT_EQ(q.params, QVariantList({"o'neil", "o'neil"}));
}

TEST(PageQueriesTest, WithoutIsearchTxtTheTitleAloneIsSearchedAndSorted)
{
    PageQueryNames n;
    n.inventoryTable = "INVENTORY_NEW";
    n.titleField = "TITLE_TEXT";
    // The text is bound as typed. As the LIKE has no ESCAPE clause, % and _ in it keep their
    // wildcard meaning: 50%_x also finds "50 mm x".
    const BoundQuery q = SearchQuery(n, {}, "50%_x");
    EXPECT_EQ(q.sql, "SELECT * FROM ITEMS A JOIN INVENTORY_NEW B ON A.IDNO=B.IDNO"
                     " WHERE UPPER(TITLE_TEXT) LIKE '%' || UPPER(CAST(? AS VARCHAR(8191) CHARACTER SET UTF8)) || '%' ORDER BY TITLE_TEXT ROWS 100;");
    EXPECT_EQ(q.params, QVariantList({"50%_x"}));
    // The list shown before a search has the same join, order and limit, but no condition and so
    // nothing to bind.
    const BoundQuery all = InitialListQuery(n);
    EXPECT_EQ(all.sql, "SELECT * FROM ITEMS A JOIN INVENTORY_NEW B ON A.IDNO=B.IDNO ORDER BY TITLE_TEXT ROWS 100;");
    EXPECT_TRUE(all.params.isEmpty());
}

// The renamed fields must turn up in the SQL, while the alias DUE stays the same whatever the due
// date column is called. RETURN, FROM and UNTIL are quoted because they would otherwise be read as
// keywords.
TEST(PageQueriesTest, BorrowerLoansAndReservationsBindTheirValues)
{
    PageQueryNames n;
    n.patronBarcodeField = "CARD_NO";
    n.dueDateField = "DUE_ON";
    const BoundQuery b = BorrowerQuery(n, "B'1");
    EXPECT_EQ(b.sql, "SELECT * FROM BORROWERS WHERE CARD_NO=CAST(? AS VARCHAR(8191) CHARACTER SET UTF8);");
    EXPECT_EQ(b.params, QVariantList({"B'1"}));

    const BoundQuery loans = OpenLoansQuery(n, 7);
    // The condition on RETURNDATE holds only for loans without a return date, since COALESCE with
    // NULL gives the date back unchanged.
    EXPECT_EQ(loans.sql, "SELECT B.ITEM_NAME, A.LOANDATE AS LOAN, A.DUE_ON AS DUE, A.RETURNDATE AS \"RETURN\" FROM LOAN A"
                         " JOIN INVENTORY B ON A.ITEM_IDNO=B.IDNO JOIN BORROWERS C ON A.BOR_IDNO=C.BOR_IDNO"
                         " WHERE A.BOR_IDNO=? AND COALESCE(A.RETURNDATE, NULL) IS NULL;");
    EXPECT_EQ(loans.params, QVariantList({7}));

    // The day is passed in, so the result does not depend on the clock. With >= a reservation
    // until 15 June 2026 still counts on that day, and one until 14 June does not; one without an
    // end date always counts.
    const QDate today(2026, 6, 15);
    const BoundQuery res = ReservationsQuery(n, 7, today);
    EXPECT_EQ(res.sql, "SELECT B.ITEM_NAME, A.RESERVEDON AS RESERVED, A.AVAILABLEFROM AS \"FROM\","
                       " A.RESERVEDUNTIL AS \"UNTIL\" FROM RESERVE A JOIN INVENTORY B ON A.IDNO=B.IDNO"
                       " JOIN BORROWERS C ON A.BOR_IDNO=C.BOR_IDNO"
                       " WHERE A.BOR_IDNO=? AND (A.RESERVEDUNTIL IS NULL OR A.RESERVEDUNTIL>=?) ;");
    EXPECT_EQ(res.params, QVariantList({7, today}));
}

} // namespace
