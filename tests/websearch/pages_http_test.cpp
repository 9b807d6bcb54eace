// The search, detail and borrower pages over HTTP against an embedded database: what is found,
// how many rows, the escaping of every value, the checked row index, the error page of a bad
// detail column and the borrower look-up with its per-session failure count.
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "core/values/dates.h"
#include "http_client.h"
#include "pages_fixture.h"
#include "support/embedded_db.h"
#include "websearch/querygate.h"

using namespace websearchtest;

namespace {

// The tests share one installation, so rows or settings that a test leaves behind would reach the
// tests after it. Settings files are removed after each test; a test that writes rows deletes them
// itself.
class PagesHttpTest : public ::testing::Test {
protected:
    // Held by pointer so that the server is stopped at the end of the suite and not during the
    // destruction of static objects at program exit.
    static void SetUpTestSuite() { install_ = new PagesInstallation; }
    static void TearDownTestSuite()
    {
        delete install_;
        install_ = nullptr;
    }
    void TearDown() override
    {
        // Done whether or not the test wrote them: removing an absent file does nothing, and a
        // left-over isearch.txt would change which columns the next test searches.
        for (const char *f : {"searchf.ini", "isearch.txt"})
            install_->RemoveSetting(f);
    }
    static PagesInstallation *install_;
};

PagesInstallation *PagesHttpTest::install_ = nullptr;

// The cases run in one tab, so each search also has to replace the list of the one before. "crate
// 10_" finds 100 and 101, which shows the underscore standing for any one character; taken
// literally it would find nothing.
TEST_F(PagesHttpTest, SearchFindsByTitleInAnyCaseOneRowPerCopyAtMost100)
{
    struct Case {
        const char *text;
        int rows;
        const char *first;
    } cases[] = {
        {"o'neil", 1, "O&#39;Neil torque wrench"},
        {"O'NEIL", 1, "O&#39;Neil torque wrench"},
        {"oNeil", 0, nullptr},
        {"triple", 3, "Triple saw"},          // one record, three copies
        {"bulk crate", 100, "Bulk crate 001"}, // 101 matches
        {"crate 10_", 2, "Bulk crate 100"},    // "_" stays a wildcard
        {"crate%101", 1, "Bulk crate 101"},    // and "%"
        {"GC-2", 0, nullptr},                  // the model is not searched by default
    };
    Tab tab(install_->Port());
    for (const Case &c : cases) {
        tab.Search(QString::fromUtf8(c.text));
        ASSERT_EQ(tab.Page().status, 200) << c.text;
        EXPECT_TRUE(tab.Html().contains("id=\"DBGrid1\"")) << c.text;
        const QStringList titles = tab.Titles();
        EXPECT_EQ(titles.size(), c.rows) << c.text;
        if (c.first) {
            // value(0) gives an empty string for an empty list, so a missing row fails the check
            // instead of stopping the program.
            EXPECT_EQ(titles.value(0), c.first) << c.text;
        }
    }
    // Of the 101 matches it is the last by title, "Bulk crate 101", that the limit leaves out.
    tab.Search("bulk crate");
    EXPECT_EQ(tab.Titles().last(), "Bulk crate 100");
}

TEST_F(PagesHttpTest, EmptyBoxAndClearHideTheList)
{
    Tab tab(install_->Port());
    EXPECT_FALSE(tab.Html().contains("id=\"DBGrid1\"")); // DoQuery0 ran, its list stays hidden
    tab.Search("saw");
    EXPECT_EQ(tab.Titles().size(), 3);
    // Searching for nothing after a list was shown must hide that list, not keep it or list every
    // copy.
    tab.Search("");
    EXPECT_FALSE(tab.Html().contains("id=\"DBGrid1\""));
    tab.Search("saw");
    // The typed text is posted along with the button, so the empty box in the answer shows that
    // the server cleared it.
    tab.Post({{"IWEdit1", "saw"}, {"IWButton3", "Clear"}});
    EXPECT_FALSE(tab.Html().contains("id=\"DBGrid1\""));
    EXPECT_TRUE(tab.Html().contains("name=\"IWEdit1\" value=\"\""));
}

TEST_F(PagesHttpTest, ValuesAndEchoedInputAreEscaped)
{
    Tab tab(install_->Port());
    // Typed markup is matched as plain text against the stored title. Titles() gives the page's
    // escaped form, hence the entities in the expected value.
    tab.Search("<b>bold");
    EXPECT_EQ(tab.Titles(), QStringList({"Script &lt;b&gt;bold&lt;/b&gt; &amp; more"}));
    EXPECT_TRUE(tab.Html().contains("value=\"&lt;b&gt;bold\""));
    // Echoed as it is, this text would close the value attribute and open a script element.
    tab.Search("\"><script>x</script>");
    EXPECT_FALSE(tab.Html().contains("<script>"));
    EXPECT_TRUE(tab.Html().contains("value=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\""));
}

TEST_F(PagesHttpTest, SearchColumnsFromIsearchTxt)
{
    // One column per line. "gc-2" is found through MODEL and "torque" through ITEM_NAME, so the
    // two columns are searched as alternatives.
    install_->WriteSetting("isearch.txt", "ITEM_NAME\nMODEL\n");
    Tab tab(install_->Port());
    tab.Search("gc-2");
    EXPECT_EQ(tab.Titles(), QStringList({QString::fromUtf8("Größe Café Tisch")}));
    tab.Search("torque");
    EXPECT_EQ(tab.Titles().size(), 1);
    // A name that is not a column: the query fails quietly and the list is empty.
    install_->WriteSetting("isearch.txt", "NO_SUCH_COLUMN\n");
    Tab other(install_->Port());
    other.Search("torque");
    // Status 200 sets this apart from an unknown column in searchf.ini, which ends in the error
    // page with status 500.
    EXPECT_EQ(other.Page().status, 200);
    EXPECT_TRUE(other.Titles().isEmpty());
}

TEST_F(PagesHttpTest, TitleLinkOpensTheDetailsAndReturnGivesAFreshSearchPage)
{
    Tab tab(install_->Port());
    tab.Search("bold");
    tab.ClickTitle(0);
    const QString html = tab.Html();
    EXPECT_TRUE(html.contains("id=\"DetailGrid\""));
    // Either way of writing italics passes, as a tag or as a style.
    EXPECT_TRUE(html.contains("<i") || html.contains("font-style:italic"));
    // The ">" and "<" around most values tie the match to the whole text of an element, so a
    // longer value containing it does not pass.
    for (const char *expected : {">ITEM_NAME<", ">Script &lt;b&gt;bold&lt;/b&gt; &amp; more<", ">MODEL<", ">X&lt;1&gt;<", ">Tool<"})
        EXPECT_TRUE(html.contains(expected)) << expected;
    EXPECT_TRUE(html.contains("value=\"Return\""));
    tab.Post({{"IWButton1", "Return"}});
    EXPECT_TRUE(tab.Html().contains("name=\"IWEdit1\" value=\"\""));
    EXPECT_FALSE(tab.Html().contains("id=\"DBGrid1\""));
}

TEST_F(PagesHttpTest, DetailColumnsFromSearchfIniWithMemoText)
{
    // MODEL and NOTES are stored with the record and BARCODE with the copy, so the page has to
    // bring both tables together. The line break inside NOTES must survive.
    install_->WriteSetting("searchf.ini", "MODEL\nNOTES\nBARCODE\n");
    Tab tab(install_->Port());
    tab.Search(QString::fromUtf8("größe"));
    tab.ClickTitle(0);
    EXPECT_TRUE(tab.Html().contains(">GC-2<"));
    EXPECT_TRUE(tab.Html().contains(QString::fromUtf8(">Notes of Größe Café Tisch\nline 2<")));
    EXPECT_TRUE(tab.Html().contains(">C2<")); // the copy's own barcode
}

// The detail page reads its copy when it opens: a title changed since the search shows as it is
// then, and a copy gone since is said to be gone, with the way back to the list as it is now.
TEST_F(PagesHttpTest, TheDetailPageShowsTheCopyAsItIsWhenOpened)
{
    // A second attachment beside the server's, so that rows can change between two requests of the
    // same tab.
    auto db = testsupport::ConnectTo(install_->ProgramFolder() + "db/db.fdb");
    db->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODEL) VALUES (97001, 'Ephemeral lamp', 'EL-1')");
    db->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (970001, 97001, 'EL1')");
    // Deletes the rows when the test ends, also when an ASSERT returns early. A shared_ptr calls
    // its deleter even for a null pointer, which a unique_ptr would not. It is declared after db
    // and therefore runs while db is still open.
    const std::shared_ptr<void> cleanUp(nullptr, [&db](void *) {
        db->Execute("DELETE FROM ITEMS WHERE IDNO IN (97001, 97002)");
        db->Execute("DELETE FROM INVENTORY WHERE IDNO IN (97001, 97002)");
    });
    Tab tab(install_->Port());
    tab.Search("ephemeral");
    ASSERT_EQ(tab.Titles(), QStringList{"Ephemeral lamp"});
    // Changed after the list was made, so the old title is still in the list that the click comes
    // from.
    db->Execute("UPDATE INVENTORY SET ITEM_NAME = 'Ephemeral lamp, renamed' WHERE IDNO = 97001");
    tab.ClickTitle(0);
    EXPECT_TRUE(tab.Html().contains(">Ephemeral lamp, renamed<"));
    EXPECT_TRUE(tab.Html().contains(">EL-1<"));

    tab.Post({{"IWButton1", "Return"}});
    // A second match, so that the list made again at the end still has a row to show.
    db->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (97002, 'Ephemeral stool')");
    db->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (970002, 97002, 'ES1')");
    tab.Search("ephemeral");
    ASSERT_EQ(tab.Titles(), (QStringList{"Ephemeral lamp, renamed", "Ephemeral stool"}));
    // Only the copy goes and its record stays. The lamp sorts before the stool, so title 0 is the
    // one whose copy is gone.
    db->Execute("DELETE FROM ITEMS WHERE IDNO = 97001");
    tab.ClickTitle(0);
    EXPECT_EQ(tab.Page().status, 200);
    EXPECT_EQ(ElementText(tab.Html(), "IWGone"), "This item is no longer in the library");
    EXPECT_FALSE(tab.Html().contains(">ITEM_NAME<")) << "no row of empty values";
    EXPECT_FALSE(tab.Html().contains("Ephemeral lamp"));
    EXPECT_TRUE(tab.Html().contains("value=\"Return\""));

    // Back to the list: the same search, made again.
    tab.Post({{"IWButton2", "Back to the list"}});
    EXPECT_EQ(tab.Page().status, 200);
    EXPECT_TRUE(tab.Html().contains("name=\"IWEdit1\" value=\"ephemeral\""));
    // The lamp's record still matches the text, but without a copy it gives no row.
    EXPECT_EQ(tab.Titles(), QStringList{"Ephemeral stool"});
}

// The way back to the list is the gone page's alone: posted to a detail page that shows its
// copy, it does nothing.
TEST_F(PagesHttpTest, BackToTheListIsOnlyAGonePagesWay)
{
    Tab tab(install_->Port());
    tab.Search("triple");
    tab.ClickTitle(0);
    ASSERT_TRUE(tab.Html().contains(">Triple saw<"));
    EXPECT_FALSE(tab.Html().contains("Back to the list"));
    // The page shows no such button; the post stands for a request that sends its name all the
    // same.
    tab.Post({{"IWButton2", "Back to the list"}});
    EXPECT_EQ(tab.Page().status, 200);
    EXPECT_TRUE(tab.Html().contains("id=\"DetailGrid\""));
    EXPECT_TRUE(tab.Html().contains(">Triple saw<"));
}

TEST_F(PagesHttpTest, RowIndexOutOfRangeStaysOnTheSearchPage)
{
    Tab tab(install_->Port());
    tab.Search("torque");
    const QString link = tab.Links().value(0);
    ASSERT_FALSE(link.isEmpty());
    // "torque" lists one row, so 0 is the only valid index: "1" is the first past the end, "-1"
    // lies below the range, and "x" and the empty text are no numbers.
    for (const char *row : {"1", "-1", "99999", "x", ""}) {
        QString bad = link;
        // Only the row number is exchanged; the rest of the link stays as the server wrote it, so
        // the index alone can be the reason for refusal.
        bad.replace(QRegularExpression("DBGrid1=\\d+"), QString("DBGrid1=") + row);
        tab.Get(bad);
        EXPECT_EQ(tab.Page().status, 200) << row;
        EXPECT_TRUE(tab.Html().contains("id=\"DBGrid1\"")) << row;
        EXPECT_FALSE(tab.Html().contains("id=\"DetailGrid\"")) << row;
    }
}

TEST_F(PagesHttpTest, DetailColumnThatIsNotInTheResultGivesTheErrorPage)
{
    // One unknown name is enough, even beside a valid one. The search still works, and the error
    // comes when the detail page opens.
    install_->WriteSetting("searchf.ini", "ITEM_NAME\nNO_SUCH_COLUMN\n");
    Tab tab(install_->Port());
    tab.Search("torque");
    tab.ClickTitle(0);
    EXPECT_EQ(tab.Page().status, 500);
    EXPECT_TRUE(tab.Html().contains("/$/start"));
}

TEST_F(PagesHttpTest, BorrowerPageShowsOpenLoansAndCurrentReservations)
{
    Tab tab(install_->Port());
    // IWButton2 means what the session's current page makes of it: on the search page it opens the
    // borrower page, and there it starts the look-up.
    tab.Post({{"IWEdit1", ""}, {"IWButton2", "Borrower Info"}});
    EXPECT_TRUE(tab.Html().contains("Patron Bar Code:"));
    EXPECT_FALSE(tab.Html().contains("id=\"IWDBGrid2\""));

    tab.Post({{"IWEdit6", ""}, {"IWButton2", "Outstanding/Overdue"}});
    EXPECT_EQ(ElementText(tab.Html(), "IWPatronLabel"), "Please, enter Bar Code!");
    EXPECT_FALSE(tab.Html().contains("id=\"IWDBGrid2\""));

    tab.Post({{"IWEdit6", PagesInstallation::BorrowerBarcode}, {"IWButton2", "Outstanding/Overdue"}});
    const QString html = tab.Html();
    EXPECT_EQ(ElementText(html, "IWPatronLabel"), "Anna &lt;Smith&gt; &amp; Co");
    EXPECT_EQ(ElementText(html, "IWLabel9"), DateToShortStr(PagesInstallation::Today()));
    EXPECT_FALSE(html.contains("id=\"IWErrLabel2\""));
    EXPECT_TRUE(html.contains("<th style=\"width:80px\">ITEM_NAME</th>"));
    for (const char *header : {">LOAN<", ">DUE<", ">RETURN<", ">RESERVED<", ">FROM<", ">UNTIL<"})
        EXPECT_TRUE(html.contains(header)) << header;
    // Due on 14 June with today fixed at 15 June, so overdue and red. The saw below is due on the
    // 15th itself and stays plain.
    EXPECT_TRUE(html.contains("color:red\">O&#39;Neil torque wrench</td>"));
    EXPECT_TRUE(html.contains("<td style=\"width:80px\">Triple saw</td>"));
    // The part between the two grids' ids holds the loans and the rest of the page the
    // reservations. This matters because Ladder must be missing from the first and present in the
    // second.
    const QString loans = html.mid(html.indexOf("id=\"IWDBGrid2\""), html.indexOf("id=\"IWDBGrid3\"") - html.indexOf("id=\"IWDBGrid2\""));
    EXPECT_FALSE(loans.contains(">Ladder<")); // returned
    EXPECT_FALSE(loans.contains(QString::fromUtf8(">Größe"))); // another borrower's
    const QString reservations = html.mid(html.indexOf("id=\"IWDBGrid3\""));
    EXPECT_TRUE(reservations.contains(QString::fromUtf8(">Größe Café Tisch<")));
    EXPECT_TRUE(reservations.contains(">Ladder<"));          // held until today
    EXPECT_FALSE(reservations.contains(">Script &lt;b"));    // ended yesterday
    EXPECT_FALSE(reservations.contains(">Bulk crate 001<")); // another borrower's
    EXPECT_FALSE(reservations.contains("color:red"));
    // A header row and two open loans, then a header row and two current reservations: six rows.
    EXPECT_EQ(html.count("<tr>"), 1 + 2 + 1 + 2);

    tab.Post({{"IWEdit6", "B002"}, {"IWButton1", "Back"}});
    EXPECT_TRUE(tab.Html().contains("name=\"IWEdit1\" value=\"\""));
}

TEST_F(PagesHttpTest, FourWrongBarcodesLockTheLookUpForTheSession)
{
    Tab tab(install_->Port());
    tab.Post({{"IWButton2", "Borrower Info"}});
    // An unknown barcode, a text that would match every borrower if pasted into the SQL, the real
    // barcode cut short, and the real one in lower case. None may pass, so the comparison is exact
    // and minds case.
    for (const char *wrong : {"X1", "' OR '1'='1", "B'00", "b'001"}) {
        tab.Post({{"IWEdit6", wrong}, {"IWButton2", "Outstanding/Overdue"}});
        EXPECT_EQ(ElementText(tab.Html(), "IWErrLabel2"), "ERROR! Incorrect Bar Code.") << wrong;
        EXPECT_FALSE(tab.Html().contains("id=\"IWPatronLabel\"")) << wrong;
    }
    // The right barcode gets the same message as a wrong one, so the page does not tell that the
    // look-up is locked.
    tab.Post({{"IWEdit6", PagesInstallation::BorrowerBarcode}, {"IWButton2", "Outstanding/Overdue"}});
    EXPECT_EQ(ElementText(tab.Html(), "IWErrLabel2"), "ERROR! Incorrect Bar Code.");
    EXPECT_FALSE(tab.Html().contains("Anna"));
    EXPECT_FALSE(tab.Html().contains("id=\"IWDBGrid2\""));
    // Back and in again: still the same session, still locked.
    tab.Post({{"IWButton1", "Back"}});
    tab.Post({{"IWButton2", "Borrower Info"}});
    tab.Post({{"IWEdit6", PagesInstallation::BorrowerBarcode}, {"IWButton2", "Outstanding/Overdue"}});
    EXPECT_FALSE(tab.Html().contains("Anna"));

    // A new session counts anew (the count lives in the server's session by design).
    Tab fresh(install_->Port());
    fresh.Post({{"IWButton2", "Borrower Info"}});
    fresh.Post({{"IWEdit6", PagesInstallation::BorrowerBarcode}, {"IWButton2", "Outstanding/Overdue"}});
    EXPECT_TRUE(fresh.Html().contains("Anna &lt;Smith&gt; &amp; Co"));
}

TEST_F(PagesHttpTest, EmptyBoxDoesNotCountAsAFailure)
{
    Tab tab(install_->Port());
    tab.Post({{"IWButton2", "Borrower Info"}});
    // Five empty posts and three wrong barcodes: only the three count, one short of the four that
    // lock the session, so the right barcode still works.
    for (int i = 0; i < 5; ++i)
        tab.Post({{"IWEdit6", ""}, {"IWButton2", "Outstanding/Overdue"}});
    for (int i = 0; i < 3; ++i)
        tab.Post({{"IWEdit6", "nobody"}, {"IWButton2", "Outstanding/Overdue"}});
    tab.Post({{"IWEdit6", PagesInstallation::BorrowerBarcode}, {"IWButton2", "Outstanding/Overdue"}});
    EXPECT_TRUE(tab.Html().contains("id=\"IWDBGrid2\""));
}

TEST_F(PagesHttpTest, BlanksAroundSearchTextAndBarcodeAreDropped)
{
    // A phone keyboard adds a blank after a word it completes.
    Tab tab(install_->Port());
    tab.Search("Triple ");
    EXPECT_EQ(tab.Titles().size(), 3);
    // A blank in front and a tab behind, so both ends are trimmed and not of spaces alone.
    tab.Search(QString::fromUtf8(" o'neil\t"));
    EXPECT_EQ(tab.Titles().value(0), "O&#39;Neil torque wrench");

    // Blanks alone are an empty box: never a failure, however often (four would lock the session).
    tab.Post({{"IWButton2", "Borrower Info"}});
    for (int i = 0; i < 5; ++i) {
        tab.Post({{"IWEdit6", "   "}, {"IWButton2", "Outstanding/Overdue"}});
        EXPECT_EQ(ElementText(tab.Html(), "IWPatronLabel"), "Please, enter Bar Code!");
    }
    // Finding the borrower here shows both that the trailing blank is dropped and that the five
    // blank posts did not lock the session.
    tab.Post({{"IWEdit6", QString(PagesInstallation::BorrowerBarcode) + " "}, {"IWButton2", "Outstanding/Overdue"}});
    EXPECT_EQ(ElementText(tab.Html(), "IWPatronLabel"), "Anna &lt;Smith&gt; &amp; Co");
    EXPECT_TRUE(tab.Html().contains("id=\"IWDBGrid2\""));
}

} // namespace

TEST_F(PagesHttpTest, TurnWaitedOutIsToldOnTheSearchPageWithTheTypedText)
{
    QueryGate &gate = QueryGate::Instance();
    // The gate is one for the whole process and the server runs in it, so these settings act on
    // the server and must be put back for later tests. The checks here are EXPECTs, which do not
    // return before that happens.
    const int keptSlots = gate.Slots();
    const auto keptWait = gate.Wait();
    EXPECT_EQ(keptWait, std::chrono::seconds(10)); // as the server waits
    gate.SetSlots(1);
    // Waited out: the wait's length is no part of what is told.
    gate.SetWait(std::chrono::milliseconds(100));
    // Opened before the slot is taken, because the first page already runs a query and would have
    // to wait as well.
    Tab tab(install_->Port());
    {
        // With one slot in the gate, holding it makes the search wait its 100 ms in vain. The
        // block's end frees it for the second search.
        QueryGate::Slot held; // another request works on the database all the while
        tab.Search("saw");
    }
    EXPECT_EQ(tab.Page().status, 200);
    EXPECT_EQ(ElementText(tab.Html(), "IWBusy"), "The server is busy. Please, try again shortly.");
    EXPECT_TRUE(tab.Html().contains("name=\"IWEdit1\" value=\"saw\""));
    EXPECT_FALSE(tab.Html().contains("id=\"DBGrid1\""));
    // The same tab tries again and gets its list, so a turn waited out costs neither the session
    // nor the message's disappearance.
    tab.Search("saw");
    EXPECT_EQ(tab.Titles().size(), 3);
    EXPECT_FALSE(tab.Html().contains("IWBusy"));
    gate.SetSlots(keptSlots);
    gate.SetWait(keptWait);
}
