// The loans window's query builder: the text of each mode's query for its search values and sort,
// each also run on the sample library, so that every text the window can build is one the
// database takes and that selects the rows it should.
#include <QStringList>
#include <gtest/gtest.h>

#include "circulation/model/loansquery.h"
#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "support/sample_library.h"
#include "support/schema_db.h"

namespace {

using testsupport::kSampleToday;

// Fixture for the query builder tests. Each fills a TLoansQueryInput, builds the query and
// compares the exact text, then usually runs it on the sample library, so a wrong text and a text
// that selects wrong rows both fail. No window is involved.
class LoansQueryTest : public testsupport::SampleLibraryTest {
protected:
    // Common starting input for a mode, with no search or sort set. Today is fixed to the sample's
    // date, 20 March 2024, so that the overdue conditions select the same rows whenever the tests
    // run.
    TLoansQueryInput Input(TLoansMode mode)
    {
        TLoansQueryInput in;
        in.Mode = mode;
        in.UseKits = true;
        in.FutureFines = true;
        in.Today = kSampleToday;
        return in;
    }
    // The column names come from the open database, which lets the builder find the table a field
    // belongs to.
    TLoansQuery Build(const TLoansQueryInput &in) { return BuildLoansQuery(LoansNamesOf(*DM), in); }
    // The rows the query selects and the count the window would run for it must agree.
    int RunAndCount(const TLoansQuery &q)
    {
        const int rows = Rows(q.Text()).size();
        EXPECT_EQ(Value(q.CountText()).toInt(), rows) << q.CountText().toStdString();
        EXPECT_EQ(Rows(q.ExportText()).size(), rows) << q.ExportText().toStdString();
        return rows;
    }
};

// Loans use LEFT JOIN, so a loan outlives its borrower or item in the list; the other three use
// JOIN. The ID after the date settles the order of rows of the same day, without which pages could
// overlap.
TEST_F(LoansQueryTest, EachPlainModeJoinsItsTablesAndOrdersNewestFirst)
{
    struct Case {
        TLoansMode mode;
        const char *text;
        int rows;
    } cases[] = {
        {TLoansMode::Loans,
         "SELECT B.NAME, C.ITEM_NAME, A.* FROM LOAN A LEFT JOIN BORROWERS B ON A.BOR_IDNO=B.BOR_IDNO LEFT JOIN "
         "INVENTORY C ON A.ITEM_IDNO=C.IDNO ORDER BY A.LOANDATE DESC, A.ID DESC",
         5},
        {TLoansMode::OldLoans,
         "SELECT B.NAME, C.ITEM_NAME, A.* FROM OLD_LOANS A JOIN BORROWERS B ON A.BOR_IDNO=B.BOR_IDNO JOIN "
         "INVENTORY C ON A.ITEM_IDNO=C.IDNO ORDER BY A.LOANDATE DESC, A.ID DESC",
         0},
        {TLoansMode::Fines,
         "SELECT A.*, B.NAME, B.BARCODE FROM FINES A JOIN BORROWERS B ON A.BOR_IDNO=B.BOR_IDNO ORDER BY "
         "A.FINEDATE DESC, A.ID DESC",
         3},
        {TLoansMode::Reservations,
         "SELECT A.*, B.NAME, B.BARCODE, C.ITEM_NAME FROM RESERVE A JOIN BORROWERS B ON A.BOR_IDNO=B.BOR_IDNO "
         "JOIN INVENTORY C ON A.IDNO=C.IDNO ORDER BY A.RESERVEDON DESC, A.ID DESC",
         2},
    };
    for (const Case &c : cases) {
        const TLoansQuery q = Build(Input(c.mode));
        EXPECT_EQ(q.Text(), c.text);
        EXPECT_EQ(RunAndCount(q), c.rows) << c.text;
    }
    // Newest first: the loans of 13 March, 6 March, 5 March ...
    const auto rows = Rows(Build(Input(TLoansMode::Loans)).Text());
    QStringList ids;
    // Column 2 is the loan's ID: NAME and ITEM_NAME come first, then A.* begins.
    for (const auto &r : rows)
        ids << r.value(2).toString();
    EXPECT_EQ(ids.join(","), "3,1,2,5,4");
}

// The parts are joined as quick search, date, advanced text, the first after WHERE and the rest
// after AND. Dates are written month first, with the day padded but not the month: 5 March 2024
// becomes 3/05/2024.
TEST_F(LoansQueryTest, PlainSearchConditionsComeInTheirOrderWithOneWhere)
{
    TLoansQueryInput in = Input(TLoansMode::Loans);
    in.Search.QuickField = "NAME";
    in.Search.QuickText = "anna";
    in.Search.DateOp = TDateFilter::GreaterThan;
    in.Search.Date = QDate(2024, 3, 5);
    in.Search.Memo = "A.ITEM_IDNO=10";
    const TLoansQuery q = Build(in);
    EXPECT_EQ(q.Where, " WHERE UPPER(B.NAME) LIKE UPPER('%anna%') AND A.LOANDATE>'3/05/2024' AND A.ITEM_IDNO=10");
    // Anna's loans are of 13, 6 and 5 March. The strict comparison drops the one of the 5th, and
    // the item condition then leaves only loan 1.
    EXPECT_EQ(RunAndCount(q), 1); // loan 1 of 6 March

    // The date filter is each mode's own date column.
    in = Input(TLoansMode::Fines);
    in.Search.DateOp = TDateFilter::LessThan;
    in.Search.Date = QDate(2024, 2, 1);
    EXPECT_EQ(Build(in).Where, " WHERE A.FINEDATE<'2/01/2024'");
    EXPECT_EQ(RunAndCount(Build(in)), 1);
    in = Input(TLoansMode::Reservations);
    in.Search.DateOp = TDateFilter::EqualTo;
    in.Search.Date = QDate(2024, 3, 18);
    EXPECT_EQ(Build(in).Where, " WHERE A.RESERVEDON='3/18/2024'");
    EXPECT_EQ(RunAndCount(Build(in)), 1);
}

// A quote in the text would end the SQL literal early, so it is doubled: O'Neil becomes O''Neil,
// which the database reads as the single name again. Both the quick search and the manage tab's
// name box are covered.
TEST_F(LoansQueryTest, AQuotedNameIsSearchedWithItsQuoteDoubled)
{
    Sql("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (9, 'Pat O''Neil', 'B00009')");
    Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE) VALUES (9, 9, 200, 20, '2024-03-01')");
    TLoansQueryInput in = Input(TLoansMode::Loans);
    in.Search.QuickField = "NAME";
    in.Search.QuickText = "O'Neil";
    const TLoansQuery q = Build(in);
    EXPECT_EQ(q.Where, " WHERE UPPER(B.NAME) LIKE UPPER('%O''Neil%')");
    EXPECT_EQ(RunAndCount(q), 1);

    in = Input(TLoansMode::ManageLoans);
    in.BorrowerName = "o'neil";
    // The borrowers are table C in Manage Loans but B in the plain list. The text keeps the case
    // it was typed in, as UPPER on both sides evens it out.
    EXPECT_EQ(Build(in).Where, " WHERE UPPER(C.NAME) LIKE UPPER('%o''neil%')");
    EXPECT_EQ(RunAndCount(Build(in)), 1);
}

// Unlike names, barcodes are compared whole with =, after the typed value is put in upper case.
// The column is left bare, not wrapped in UPPER.
TEST_F(LoansQueryTest, BarcodeBoxesCompareWholeUpperCasedValuesWithQuotesDoubled)
{
    TLoansQueryInput in = Input(TLoansMode::ManageLoans);
    in.ItemBarcode = "i00100";
    in.BorrowerBarcode = "b00001";
    TLoansQuery q = Build(in);
    EXPECT_EQ(q.Where, " WHERE C.BARCODE='B00001' AND A.I_BARCODE='I00100'");
    EXPECT_EQ(RunAndCount(q), 1);

    // With its quotes doubled the whole input stays one literal. It is compared as a single odd
    // barcode, which matches nothing, and adds no condition of its own.
    in.ItemBarcode = "I0' OR 'X'='X";
    q = Build(in);
    EXPECT_EQ(q.Where, " WHERE C.BARCODE='B00001' AND A.I_BARCODE='I0'' OR ''X''=''X'");
    EXPECT_EQ(RunAndCount(q), 0);

    in = Input(TLoansMode::ManageReservations);
    in.BorrowerBarcode = "b'2";
    EXPECT_EQ(Build(in).Where, " WHERE C.BARCODE='B''2'");
    EXPECT_EQ(RunAndCount(Build(in)), 0);
}

// The days condition and the advanced text come from different controls, yet must be joined in one
// WHERE. With no Show choice set, the days are counted from the loan date.
TEST_F(LoansQueryTest, ManageLoansDaysAndAdvancedTextShareOneWhere)
{
    TLoansQueryInput in = Input(TLoansMode::ManageLoans);
    in.Days = 3;
    in.MoreThan = true;
    in.Search.Memo = "STATUS='X'";
    const TLoansQuery q = Build(in);
    EXPECT_EQ(q.Where, " WHERE CURRENT_DATE-A.LOANDATE>'3' AND STATUS='X'");
    EXPECT_EQ(q.Text().count("WHERE"), 1);
    EXPECT_EQ(RunAndCount(q), 0);
    // The order of this list matters as well: the window hides grid columns by position, so adding
    // or moving a field here shifts which ones are shown.
    EXPECT_EQ(q.Select,
              "SELECT B.ITEM_NAME, A.I_BARCODE, C.NAME, A.B_BARCODE, A.LOANDATE, A.LOANTIME, A.DUEDATE, A.DUETIME, "
              "A.RETURNDATE, A.RETURNTIME, A.NOTES, A.EXTRA1, A.EXTRA2, A.KIT_ID, C.EMAIL, C.LASTEMAIL, A.ID, "
              "A.ITEM_ID, A.ITEM_IDNO, A.BOR_IDNO");
}

// Checks the condition and the row count of each Show choice in the three manage tabs, first
// preparing rows that the sample lacks.
TEST_F(LoansQueryTest, EveryShowChoiceOfTheManageTabsSelectsItsRows)
{
    // Loans 3 and 5 get one service mark each, so that maintenance and calibration find one row
    // apiece and mixing them up would show in the text.
    Sql("UPDATE LOAN SET MAINT_CAL = 'M' WHERE ID = 3");
    Sql("UPDATE LOAN SET MAINT_CAL = 'C' WHERE ID = 5");
    // One of the two reservations gets a date, so that Active and Not Active split them evenly.
    Sql("UPDATE RESERVE SET AVAILABLEFROM = '2024-03-19' WHERE ID = 1");
    struct LoanCase {
        TLoanShow show;
        const char *where;
        int rows;
    } loans[] = {
        {TLoanShow::All, "", 5},
        {TLoanShow::Outstanding, " WHERE A.RETURNDATE IS NULL AND A.DUEDATE>='3/20/2024'", 2},
        {TLoanShow::Overdue, " WHERE A.RETURNDATE IS NULL AND A.DUEDATE<'3/20/2024'", 2},
        {TLoanShow::AllLoanedOut, " WHERE A.RETURNDATE IS NULL", 4},
        {TLoanShow::InMaintenance, " WHERE A.RETURNDATE IS NULL AND A.MAINT_CAL='M'", 1},
        {TLoanShow::InCalibration, " WHERE A.RETURNDATE IS NULL AND A.MAINT_CAL='C'", 1},
    };
    // Due today is still outstanding, as the comparison is >= today, and overdue is strictly
    // before. The two never overlap: 2 and 2 make the 4 loaned out, and the one returned loan
    // brings All to 5.
    for (const LoanCase &c : loans) {
        TLoansQueryInput in = Input(TLoansMode::ManageLoans);
        in.MainCali = true;
        in.LoanShow = c.show;
        const TLoansQuery q = Build(in);
        EXPECT_EQ(q.Where, c.where);
        // A maintenance system adds MAINT_CAL just before KIT_ID, which moves the columns after it
        // by one.
        EXPECT_TRUE(q.Select.contains("A.MAINT_CAL, A.KIT_ID"));
        EXPECT_EQ(RunAndCount(q), c.rows) << c.where;
    }

    struct ResCase {
        TResShow show;
        const char *where;
        int rows;
    } reservations[] = {{TResShow::All, "", 2},
                        {TResShow::Active, " WHERE A.AVAILABLEFROM IS NOT NULL", 1},
                        {TResShow::NotActive, " WHERE A.AVAILABLEFROM IS NULL", 1}};
    for (const ResCase &c : reservations) {
        TLoansQueryInput in = Input(TLoansMode::ManageReservations);
        in.ResShow = c.show;
        const TLoansQuery q = Build(in);
        EXPECT_EQ(q.Where, c.where);
        EXPECT_EQ(RunAndCount(q), c.rows) << c.where;
    }

    // Fines are stored as negative amounts and payments as positive ones. The single list
    // therefore has one fine and two payments, while the summary has one borrower who owes and one
    // who has overpaid.
    struct FineCase {
        bool summary;
        int show;
        const char *condition;
        int rows;
    } fines[] = {{false, 0, "", 3},
                 {false, 1, " WHERE A.AMOUNT<'0'", 1},
                 {false, 2, " WHERE A.AMOUNT>'0'", 2},
                 {true, 0, "", 2},
                 {true, 1, " HAVING SUM(A.AMOUNT)<'0'", 1},
                 {true, 2, " HAVING SUM(A.AMOUNT)>'0'", 1}};
    for (const FineCase &c : fines) {
        TLoansQueryInput in = Input(TLoansMode::ManageFines);
        in.FineSummary = c.summary;
        in.FineShow = c.show;
        const TLoansQuery q = Build(in);
        // A sum exists only after grouping, so in the summary the Show condition goes to HAVING;
        // for single fines it stays in WHERE.
        EXPECT_EQ(c.summary ? q.Having : q.Where, c.condition);
        EXPECT_EQ(RunAndCount(q), c.rows) << c.condition;
    }
}

// The days are measured from a different date for each choice: days left until the due date, days
// past it, or days since the loan. Each difference is written so that its normal value is
// positive.
TEST_F(LoansQueryTest, TheDaysConditionFollowsTheShowChoice)
{
    struct Case {
        TLoanShow show;
        bool moreThan;
        const char *condition;
    } cases[] = {
        {TLoanShow::Outstanding, true, "A.DUEDATE-CURRENT_DATE>'7'"},
        {TLoanShow::InCalibration, false, "A.DUEDATE-CURRENT_DATE<'7'"},
        {TLoanShow::Overdue, true, "CURRENT_DATE-A.DUEDATE>'7'"},
        {TLoanShow::AllLoanedOut, false, "CURRENT_DATE-A.LOANDATE<'7'"},
    };
    for (const Case &c : cases) {
        TLoansQueryInput in = Input(TLoansMode::ManageLoans);
        in.LoanShow = c.show;
        in.Days = 7;
        in.MoreThan = c.moreThan;
        const TLoansQuery q = Build(in);
        // The days condition follows the Show condition, so only the end of the WHERE is compared.
        EXPECT_TRUE(q.Where.endsWith(c.condition)) << q.Where.toStdString();
        // No row count is pinned here, because CURRENT_DATE is the database's real date and not
        // the sample's. The call still checks that the query runs and that its rows, count and
        // export agree.
        RunAndCount(q);
    }
    EXPECT_EQ(DaysLabelText(TLoanShow::Outstanding), "Due in : ");
    EXPECT_EQ(DaysLabelText(TLoanShow::Overdue), "Overdue by : ");
    EXPECT_EQ(DaysLabelText(TLoanShow::AllLoanedOut), "Loaned : ");
}

// Puts every kind of condition on the summary at once. The date goes to WHERE and limits which
// fines are added up; the name and the advanced text go to HAVING and limit which borrowers are
// shown.
TEST_F(LoansQueryTest, TheSummaryReplacesEveryBalanceAndGroupsBeforeItsConditions)
{
    TLoansQueryInput in = Input(TLoansMode::ManageFines);
    in.FineSummary = true;
    // BALANCE is an alias that the HAVING condition cannot use, so each is replaced by
    // SUM(A.AMOUNT). BALANCE_X must stay as it is, since only the whole word counts.
    in.Search.Memo = "BALANCE<'0' AND BALANCE>'-20' AND C.NAME<>'BALANCE_X'";
    in.BorrowerName = "ann";
    in.TabDateOp = TDateFilter::GreaterThan;
    in.TabDate = QDate(2024, 1, 1);
    const TLoansQuery q = Build(in);
    EXPECT_EQ(q.Text(),
              "SELECT C.NAME, C.BARCODE, C.EMAIL, C.LASTEMAIL, SUM(A.AMOUNT) AS BALANCE, 0.00 AS FUTURE_FINES, "
              "C.BOR_IDNO FROM FINES A JOIN BORROWERS C ON A.BOR_IDNO=C.BOR_IDNO WHERE A.FINEDATE>'1/01/2024' "
              "GROUP BY C.NAME, C.BARCODE, C.EMAIL, C.LASTEMAIL, C.BOR_IDNO HAVING UPPER(C.NAME) LIKE UPPER('%ann%') AND "
              "SUM(A.AMOUNT)<'0' AND SUM(A.AMOUNT)>'-20' AND C.NAME<>'BALANCE_X' ORDER BY C.NAME");
    const auto rows = Rows(q.Text());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(0).toString(), "Anna Berg");
    // Anna's sum is negative because she owes; -12.5 lies between the limits of -20 and 0.
    EXPECT_DOUBLE_EQ(rows[0].value(4).toDouble(), -12.5);
    EXPECT_EQ(RunAndCount(q), 1);
    // The export is the same statement cut off before its ORDER BY, so the grouping and the HAVING
    // conditions stay in.
    EXPECT_EQ(q.ExportText(), q.Text().left(q.Text().indexOf(" ORDER BY")));

    in.FutureFines = false;
    EXPECT_FALSE(Build(in).Select.contains("FUTURE_FINES"));
}

// Covers how a clicked column, the default sort list and the menu's list become an ORDER BY, and
// which of them wins when several are set.
TEST_F(LoansQueryTest, OrderRulesTakeTheirTieColumns)
{
    TLoansQueryInput in = Input(TLoansMode::OldLoans);
    in.Sort.SortColumnField = "LOANDATE";
    EXPECT_EQ(Build(in).OrderBy, " ORDER BY A.LOANDATE, A.ITEM_ID");
    // DESC applies to the clicked column only; the tie column ITEM_ID stays ascending.
    in.Sort.IsSortDesc = true;
    in.Sort.SortColumnField = "NAME";
    EXPECT_EQ(Build(in).OrderBy, " ORDER BY B.NAME DESC, A.ITEM_ID");
    Sql("INSERT INTO OLD_LOANS (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE) VALUES (1, 1, 200, 20, '2023-01-01')");
    // The IDs run against the item numbers on purpose: ordered by ID, item 200 would come first,
    // so getting 100 first shows that ITEM_ID breaks the tie.
    Sql("INSERT INTO OLD_LOANS (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE) VALUES (2, 1, 100, 10, '2023-01-01')");
    in.Sort.SortColumnField = "LOANDATE";
    in.Sort.IsSortDesc = false;
    const auto rows = Rows(Build(in).Text());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(4).toInt(), 100); // tied on the date: by ITEM_ID

    // The default sort list first, then a clicked column, then the menu's list.
    in = Input(TLoansMode::ManageLoans);
    in.Sort.SortFLstActive = true;
    in.Sort.SortFieldsLst = {"NAME=Text", "DUEDATE=Date~", "NO_SUCH=Text"};
    // The trailing ~ becomes DESC, and NO_SUCH is left out because no joined table has such a
    // column.
    EXPECT_EQ(Build(in).OrderBy, " ORDER BY C.NAME, A.DUEDATE DESC");
    in.Sort.SortFLstActive = false;
    in.Sort.MenuSortFieldsLst = {{"ITEM_NAME", false}, {"LOANDATE", true}};
    EXPECT_EQ(Build(in).OrderBy, " ORDER BY B.ITEM_NAME, A.LOANDATE DESC");
    // The menu's list is still set, yet the clicked column replaces it instead of being put in
    // front.
    in.Sort.SortColumnField = "ID";
    EXPECT_EQ(Build(in).OrderBy, " ORDER BY A.ID");
    RunAndCount(Build(in));

    in = Input(TLoansMode::ManageFines);
    in.FineSummary = true;
    in.Sort.SortColumnField = "BALANCE";
    in.Sort.IsSortDesc = true;
    EXPECT_EQ(Build(in).OrderBy, " ORDER BY BALANCE DESC"); // no tie column in the summary
    RunAndCount(Build(in));
    in.FineSummary = false;
    // With no column and no lists the default order returns, even though IsSortDesc is still true.
    in.Sort.SortColumnField = {};
    EXPECT_EQ(Build(in).OrderBy, " ORDER BY A.FINEDATE DESC, A.ID DESC");
}

// The same field can have a different alias in each mode: ITEM_NAME is C in Loans but B in Manage
// Loans. Names are matched without regard to case, and an unknown one gives an empty string.
TEST_F(LoansQueryTest, NamesTakeTheAliasOfTheTableThatHasThem)
{
    const TLoansNames n = LoansNamesOf(*DM);
    struct Case {
        TLoansMode mode;
        const char *field;
        const char *column;
    } cases[] = {
        {TLoansMode::Loans, "NOTES", "A.NOTES"},       {TLoansMode::Loans, "NAME", "B.NAME"},
        {TLoansMode::Loans, "ITEM_NAME", "C.ITEM_NAME"}, {TLoansMode::Reservations, "NOTES", "A.NOTES"},
        {TLoansMode::Reservations, "BARCODE", "B.BARCODE"}, {TLoansMode::ManageLoans, "ITEM_NAME", "B.ITEM_NAME"},
        {TLoansMode::ManageLoans, "EMAIL", "C.EMAIL"},  {TLoansMode::ManageFines, "LASTEMAIL", "C.LASTEMAIL"},
        {TLoansMode::Fines, "note", "A.NOTE"},          {TLoansMode::Fines, "NO_SUCH", ""},
    };
    for (const Case &c : cases) {
        TLoansQueryInput in = Input(c.mode);
        EXPECT_EQ(LoansColumn(n, in, c.field), c.column) << c.field;
    }
    // Only BALANCE standing as a whole word is replaced. Brackets and operators end a word, while
    // a letter before it or an underscore after it makes it another name.
    EXPECT_EQ(ReplaceBalance("BALANCE<'0' OR XBALANCE=1 OR BALANCE_2=3 OR (BALANCE)>'1'", "S"),
              "S<'0' OR XBALANCE=1 OR BALANCE_2=3 OR (S)>'1'");
}

// Removes a borrower and an item that loans still refer to. An inner join on either table would
// lose rows, so the count staying at 5 proves both are LEFT JOINs.
TEST_F(LoansQueryTest, APlainLoanWhoseBorrowerIsGoneStillShows)
{
    Sql("DELETE FROM BORROWERS WHERE BOR_IDNO = 2");
    Sql("DELETE FROM INVENTORY WHERE IDNO = 20");
    EXPECT_EQ(RunAndCount(Build(Input(TLoansMode::Loans))), 5);
    // Manage Loans lists them too, so that they can be checked in.
    EXPECT_EQ(RunAndCount(Build(Input(TLoansMode::ManageLoans))), 5);
}

// Reads the database's plan for the first page of each mode. Walking an index in list order lets
// it stop after 100 rows; a SORT would first have to read the whole table, however small the page.
TEST_F(LoansQueryTest, TheDefaultOrdersWalkTheNewestFirstIndexes)
{
    struct Case {
        TLoansMode mode;
        const char *index;
    } cases[] = {{TLoansMode::Loans, "IDX_LOAN_NEWEST"},         {TLoansMode::OldLoans, "IDX_OLD_LOANS_NEWEST"},
                 {TLoansMode::Fines, "IDX_FINES_NEWEST"},        {TLoansMode::Reservations, "IDX_RESERVE_NEWEST"},
                 {TLoansMode::ManageLoans, "IDX_LOAN_NEWEST"},    {TLoansMode::ManageReservations, "IDX_RESERVE_NEWEST"},
                 {TLoansMode::ManageFines, "IDX_FINES_NEWEST"}};
    for (const Case &c : cases) {
        // The row range is added because the window asks for pages like this, and the plan should
        // be that of the statement it runs.
        const QString plan =
            testsupport::QueryPlan(DM->SQLConnection1, Build(Input(c.mode)).Text() + " ROWS 1 TO 100");
        EXPECT_TRUE(plan.contains(c.index)) << plan.toStdString();
        EXPECT_FALSE(plan.contains("SORT")) << plan.toStdString();
    }
}

TEST_F(LoansQueryTest, AnOlderDatabaseGetsTheNewestFirstIndexesWhenOpened)
{
    // Firebird refuses to drop an index that an open statement is using, so the connections are
    // closed first.
    DM->CloseAllConnections();
    for (const char *index : {"IDX_LOAN_NEWEST", "IDX_OLD_LOANS_NEWEST", "IDX_FINES_NEWEST", "IDX_RESERVE_NEWEST"})
        Sql(QString("DROP INDEX %1").arg(index));
    DM->SelectedLibNdx = 1; // not the main database: the template is left alone
    DM->UpgradeIndexes();
    // The second call finds the indexes in place and must neither fail nor add more, as the
    // upgrade may run each time a database is opened.
    DM->UpgradeIndexes();
    // System names are padded with blanks, so they are trimmed before the pattern is applied. An
    // index type of 1 means descending in Firebird, and the LOG table is left out because the test
    // deals with the four loans tables.
    const auto rows = Rows("SELECT TRIM(RDB$INDEX_NAME), RDB$INDEX_TYPE FROM RDB$INDICES WHERE "
                           "TRIM(RDB$INDEX_NAME) LIKE '%_NEWEST' AND RDB$RELATION_NAME <> 'LOG' ORDER BY 1");
    ASSERT_EQ(rows.size(), 4);
    for (const auto &r : rows)
        EXPECT_EQ(r.value(1).toInt(), 1) << r.value(0).toString().toStdString(); // descending
}

} // namespace
