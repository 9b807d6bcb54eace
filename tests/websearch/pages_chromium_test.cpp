// The pages in a real browser: Debian's headless chromium at a 320 x 640 phone viewport, posting
// the forms and following the links the way a phone does. One screenshot of each page is kept in
// the build folder (artefacts/websearch/).
#include <QJsonArray>
#include <gtest/gtest.h>

#include "core/values/dates.h"
#include "headless_chromium.h"
#include "pages_fixture.h"
#include "support/embedded_db.h"

using namespace websearchtest;

namespace {

// Shares one installation, one browser and one tab among all tests of the suite, since starting
// them is slow. What separates the tests is SetUp, which drops the cookies and loads the start
// page, and TearDown, which removes the backup lock. Whatever else a test changes in the
// installation it has to put back itself.
class PagesChromiumTest : public ::testing::Test {
protected:
    // Without chromium both pointers stay null; SetUp takes a null browser_ as the sign to skip.
    static void SetUpTestSuite()
    {
        if (HeadlessChromium::Program().isEmpty())
            return;
        install_ = new PagesInstallation;
        browser_ = new HeadlessChromium;
    }
    static void TearDownTestSuite()
    {
        // The tab goes first because it holds a reference to the browser, and the browser goes
        // before the installation whose pages it shows.
        tab_.reset();
        delete browser_;
        delete install_;
        browser_ = nullptr;
        install_ = nullptr;
    }
    void SetUp() override
    {
        if (!browser_)
            GTEST_SKIP() << "chromium is not installed";
        ASSERT_TRUE(browser_->Started()) << "chromium did not answer on its debugging pipe";
        // One tab for the suite (a new one starts a renderer); each test begins without a cookie,
        // so in a web session of its own.
        if (!tab_)
            tab_ = std::make_unique<ChromiumTab>(*browser_);
        ASSERT_TRUE(tab_->Ok());
        // The cookies must be gone before the page is loaded, or the request would continue the
        // web session of the previous test.
        ASSERT_TRUE(tab_->ClearCookies());
        ASSERT_TRUE(tab_->Navigate(install_->BaseUrl()));
    }
    void TearDown() override
    {
        // Runs after a failed test too, so a lock file left behind cannot block the pages for the
        // next one. install_ is null when the suite is skipped, and TearDown is called even then.
        if (install_)
            install_->RemoveSetting("backup.$$$");
    }

    // A missing element and an empty one both give "", so a test that has to tell them apart uses
    // Exists. The selector is placed between single quotes in the script and must not contain one
    // itself.
    QString Text(const QString &selector)
    {
        return tab_->Eval(QStringLiteral("(() => { const e = document.querySelector('%1'); return e ? e.textContent : null; })()")
                              .arg(selector))
            .toString();
    }
    bool Exists(const QString &selector)
    {
        return tab_->Eval(QStringLiteral("document.querySelector('%1') !== null").arg(selector)).toBool();
    }
    // Returns once the result page has loaded, so the caller can read it at once. The ASSERTs
    // leave only this helper; after a failure the calling test goes on.
    void Search(const QString &text)
    {
        ASSERT_TRUE(tab_->Type("IWEdit1", text));
        ASSERT_TRUE(tab_->ClickAndWait("input[name=IWButton1]"));
    }
    // Works on the borrower page, where IWButton2 sends the barcode; on the search page the button
    // of the same name leads there. An empty barcode skips the typing and sends the box as it is.
    void LookUp(const QString &barcode)
    {
        if (!barcode.isEmpty()) {
            ASSERT_TRUE(tab_->Type("IWEdit6", barcode));
        }
        ASSERT_TRUE(tab_->ClickAndWait("input[name=IWButton2]"));
    }

    // Plain pointers for the first two, so that TearDownTestSuite decides when they end and not
    // the order in which static objects are destroyed.
    static PagesInstallation *install_;
    static HeadlessChromium *browser_;
    static std::unique_ptr<ChromiumTab> tab_;
};

PagesInstallation *PagesChromiumTest::install_ = nullptr;
HeadlessChromium *PagesChromiumTest::browser_ = nullptr;
std::unique_ptr<ChromiumTab> PagesChromiumTest::tab_;

TEST_F(PagesChromiumTest, SearchPageHasThePhoneHeaderLinesAndDoesNotScrollSideways)
{
    EXPECT_EQ(tab_->Eval("document.querySelector('meta[name=viewport]').content").toString(),
              "width=320; initial-scale=1.0; maximum-scale=1.0; user-scalable=0;");
    EXPECT_EQ(tab_->Eval("document.querySelector('meta[name=HandheldFriendly]').content").toString(), "True");
    EXPECT_EQ(tab_->Eval("document.querySelector('meta[name=MobileOptimized]').content").toString(), "width");
    EXPECT_EQ(tab_->Eval("document.characterSet").toString(), "UTF-8");
    // Fills the list up to the limit of 100 rows, so the width is measured on the longest page a
    // search can give.
    Search("bulk crate");
    EXPECT_EQ(tab_->Eval("document.querySelectorAll('#DBGrid1 a').length").toInt(), 100);
    EXPECT_EQ(tab_->Eval("window.innerWidth").toInt(), 320);
    // scrollWidth grows beyond the viewport as soon as anything sticks out to the right, which is
    // what would make the phone scroll sideways.
    EXPECT_LE(tab_->Eval("document.documentElement.scrollWidth").toInt(), 320);
    EXPECT_TRUE(tab_->Screenshot(ArtefactFolder() + "search.png"));
}

// Follows the umlaut and the accent through the whole round: typed into the form, posted, bound in
// the query, and written back into both the box and the list. A wrong character set at one of
// these steps would change the text or find nothing.
TEST_F(PagesChromiumTest, AccentedTextIsPostedAndFoundUnchanged)
{
    const QString text = QString::fromUtf8("Größe Café");
    Search(text);
    EXPECT_EQ(tab_->Eval("document.querySelector('input[name=IWEdit1]').value").toString(), text);
    EXPECT_EQ(tab_->Eval("Array.from(document.querySelectorAll('#DBGrid1 a')).map(a => a.textContent)").toArray(),
              QJsonArray({QString::fromUtf8("Größe Café Tisch")}));
}

TEST_F(PagesChromiumTest, LinkDetailsAndReturnGivesAnEmptyList)
{
    Search("triple");
    ASSERT_EQ(tab_->Eval("document.querySelectorAll('#DBGrid1 a').length").toInt(), 3);
    // The selector fits all three links; the click goes to the first.
    ASSERT_TRUE(tab_->ClickAndWait("#DBGrid1 a"));
    ASSERT_TRUE(Exists("#DetailGrid"));
    EXPECT_EQ(Text("#DetailGrid tr:first-child td:first-child"), "ITEM_NAME");
    EXPECT_EQ(Text("#DetailGrid tr:first-child td:nth-child(2)"), "Triple saw");
    EXPECT_EQ(tab_->Eval("getComputedStyle(document.querySelector('#DetailGrid td')).fontStyle").toString(), "italic");
    // Every label shows whole, MANUFACTURER the longest, on one line and within the phone's width.
    EXPECT_EQ(tab_->Eval("Array.from(document.querySelectorAll('#DetailGrid td:first-child'))"
                         ".filter(td => { const r = document.createRange(); r.selectNodeContents(td);"
                         " return td.scrollWidth > td.clientWidth || r.getClientRects().length !== 1; })"
                         ".map(td => td.textContent).join()")
                  .toString(),
              "");
    EXPECT_TRUE(Text("#DetailGrid").contains("MANUFACTURER"));
    EXPECT_LE(tab_->Eval("document.documentElement.scrollWidth").toInt(), 320);
    EXPECT_TRUE(tab_->Screenshot(ArtefactFolder() + "detail.png"));
    // On the detail page IWButton1 is "Return". It starts afresh: neither the list nor the
    // searched word "triple" is kept.
    ASSERT_TRUE(tab_->ClickAndWait("input[name=IWButton1]"));
    EXPECT_FALSE(Exists("#DBGrid1"));
    EXPECT_EQ(tab_->Eval("document.querySelector('input[name=IWEdit1]').value").toString(), "");
}

// A copy deleted between the list and the click: its page says so, "Back to the list" searches
// again (the copy left opens as before), and "Return" gives the fresh search page.
TEST_F(PagesChromiumTest, ACopyDeletedSinceTheListIsSaidToBeGone)
{
    // A second connection to the database the pages read, so rows can change while the phone still
    // shows an older list.
    auto db = testsupport::ConnectTo(install_->ProgramFolder() + "db/db.fdb");
    db->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (97101, 'Fleeting clamp')");
    db->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (971001, 97101, 'FC1')");
    db->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (971002, 97101, 'FC2')");
    // Serves as a scope guard: the deleter runs at the end of the test even though the pointer is
    // null, and also when an ASSERT leaves early. It is declared after db, so db is still open
    // when it runs.
    const std::shared_ptr<void> cleanUp(nullptr, [&db](void *) {
        db->Execute("DELETE FROM ITEMS WHERE IDNO = 97101");
        db->Execute("DELETE FROM INVENTORY WHERE IDNO = 97101");
    });
    // Reads the list from the page anew at each call, so the same lambda serves before and after
    // the deletion.
    const auto links = [&] {
        return tab_->Eval("Array.from(document.querySelectorAll('#DBGrid1 a')).map(a => a.textContent)").toArray();
    };
    Search("fleeting");
    // The list has one link per copy, not per title, so the two copies give the same title twice.
    ASSERT_EQ(links(), QJsonArray({QStringLiteral("Fleeting clamp"), QStringLiteral("Fleeting clamp")}));
    // The page in the browser is not reloaded, so its links still include the deleted copy.
    db->Execute("DELETE FROM ITEMS WHERE ID = 971001");
    ASSERT_TRUE(tab_->ClickAndWait("#DBGrid1 a"));
    EXPECT_EQ(Text("#IWGone"), "This item is no longer in the library");
    EXPECT_EQ(tab_->Eval("document.querySelectorAll('#DetailGrid td').length").toInt(), 0);
    EXPECT_LE(tab_->Eval("document.documentElement.scrollWidth").toInt(), 320);
    // The words and both ways back show whole within the phone's width.
    EXPECT_TRUE(tab_->Eval("Array.from(document.querySelectorAll('#IWGone, input[type=submit]')).every(e => "
                           "e.scrollWidth <= e.clientWidth && e.getBoundingClientRect().right <= 320)")
                    .toBool());
    EXPECT_EQ(tab_->Eval("document.querySelector('input[name=IWButton2]').value").toString(), "Back to the list");
    EXPECT_TRUE(tab_->Screenshot(ArtefactFolder() + "detail_gone.png"));

    ASSERT_TRUE(tab_->ClickAndWait("input[name=IWButton2]"));
    // "Back to the list" keeps the searched word but runs the query again, so one link is left of
    // the two.
    EXPECT_EQ(tab_->Eval("document.querySelector('input[name=IWEdit1]').value").toString(), "fleeting");
    ASSERT_EQ(links(), QJsonArray({QStringLiteral("Fleeting clamp")}));
    ASSERT_TRUE(tab_->ClickAndWait("#DBGrid1 a"));
    EXPECT_FALSE(Exists("#IWGone"));
    EXPECT_EQ(Text("#DetailGrid tr:first-child td:nth-child(2)"), "Fleeting clamp");

    // Second round, for the other way out: a fresh search lists the last copy, which is then
    // deleted before the click, and "Return" must lead to an empty box without a list.
    ASSERT_TRUE(tab_->ClickAndWait("input[name=IWButton1]"));
    Search("fleeting");
    db->Execute("DELETE FROM ITEMS WHERE ID = 971002");
    ASSERT_TRUE(tab_->ClickAndWait("#DBGrid1 a"));
    EXPECT_EQ(Text("#IWGone"), "This item is no longer in the library");
    ASSERT_TRUE(tab_->ClickAndWait("input[name=IWButton1]"));
    EXPECT_EQ(tab_->Eval("document.querySelector('input[name=IWEdit1]').value").toString(), "");
    EXPECT_FALSE(Exists("#DBGrid1"));
}

TEST_F(PagesChromiumTest, EmptyBoxAsksForABarcodeAndFourWrongOnesLockTheSession)
{
    // Opens the borrower page; the look-ups that follow are made there.
    ASSERT_TRUE(tab_->ClickAndWait("input[name=IWButton2]"));
    LookUp("");
    EXPECT_EQ(Text("#IWPatronLabel"), "Please, enter Bar Code!");
    EXPECT_FALSE(Exists("#IWDBGrid2"));
    // Four barcodes no borrower has. The third is a piece of SQL that has to be treated as an
    // ordinary wrong barcode, and the last shows that a longer text is not cut down to a valid
    // one.
    for (const char *wrong : {"X1", "X2", "' OR ''='", "B002x"}) {
        LookUp(wrong);
        EXPECT_EQ(Text("#IWErrLabel2"), "ERROR! Incorrect Bar Code.") << wrong;
    }
    // After four wrong attempts even the right barcode is refused. The message is the same as for
    // a wrong one, so the page does not tell that the session is locked, and neither name nor
    // tables appear.
    LookUp(PagesInstallation::BorrowerBarcode);
    EXPECT_EQ(Text("#IWErrLabel2"), "ERROR! Incorrect Bar Code.");
    EXPECT_FALSE(Exists("#IWPatronLabel"));
    EXPECT_FALSE(Exists("#IWDBGrid2"));
    EXPECT_FALSE(Exists("#IWDBGrid3"));
}

TEST_F(PagesChromiumTest, RightBarcodeShowsNameDateOverdueInRedAndCurrentReservations)
{
    ASSERT_TRUE(tab_->ClickAndWait("input[name=IWButton2]"));
    LookUp(PagesInstallation::BorrowerBarcode);
    EXPECT_EQ(Text("#IWPatronLabel"), PagesInstallation::BorrowerName);
    EXPECT_EQ(Text("#IWLabel9"), DateToShortStr(PagesInstallation::Today()));
    // slice(1) leaves out the heading row. Each loan becomes a pair of its title and the computed
    // colour of its first cell, so the overdue one must be pure red and the other black.
    const QString loans = "Array.from(document.querySelectorAll('#IWDBGrid2 tr')).slice(1).map(r => "
                          "[r.cells[0].textContent, getComputedStyle(r.cells[0]).color])";
    EXPECT_EQ(tab_->Eval(loans).toArray(), QJsonArray({QJsonArray{"O'Neil torque wrench", "rgb(255, 0, 0)"},
                                                      QJsonArray{"Triple saw", "rgb(0, 0, 0)"}}));
    // Sorted in the script because the order of the reservations is not what is tested here; by
    // character code "G" comes before "L".
    const QString reservations =
        "Array.from(document.querySelectorAll('#IWDBGrid3 tr')).slice(1).map(r => r.cells[0].textContent).sort()";
    EXPECT_EQ(tab_->Eval(reservations).toArray(), QJsonArray({QString::fromUtf8("Größe Café Tisch"), "Ladder"}));
    // The headings are the column names of the reservation query, so its aliases show up here as
    // they are.
    EXPECT_EQ(tab_->Eval("Array.from(document.querySelectorAll('#IWDBGrid3 th')).map(h => h.textContent)").toArray(),
              QJsonArray({"ITEM_NAME", "RESERVED", "FROM", "UNTIL"}));
    EXPECT_TRUE(tab_->Screenshot(ArtefactFolder() + "borrower.png"));
    ASSERT_TRUE(tab_->ClickAndWait("input[name=IWButton1]"));
    EXPECT_TRUE(Exists("input[name=IWEdit1]"));
}

// The lock is the mere presence of a file in the installation. The test makes one search before it
// appears and one while it is there, then checks which of them the session remembers.
TEST_F(PagesChromiumTest, BackupLockShowsAPlainTryAgainPageAndTheSessionComesBackAfterIt)
{
    Search("triple");
    install_->WriteSetting("backup.$$$", "stop\n");
    Search("ladder");
    EXPECT_EQ(Text("h3"), "The database is being backed up");
    EXPECT_EQ(Text("p"), "Please, try again shortly.");
    EXPECT_LE(tab_->Eval("document.documentElement.scrollWidth").toInt(), 320);
    EXPECT_TRUE(tab_->Screenshot(ArtefactFolder() + "backup_lock.png"));
    install_->RemoveSetting("backup.$$$");
    ASSERT_TRUE(tab_->ClickAndWait("a")); // "Try again"
    // Three links are the result of "triple", the search made before the lock. The one for
    // "ladder" was turned away with the notice and did not replace it in the session.
    EXPECT_EQ(tab_->Eval("document.querySelectorAll('#DBGrid1 a').length").toInt(), 3);
}

TEST_F(PagesChromiumTest, LockedNetworkIsToldWholeOnThePhonePage)
{
    // The counter of failures belongs to the installation and is reached directly from the test,
    // so its limit can be lowered without sending many wrong barcodes.
    AddressFailures &failures = install_->Controller().Failures();
    const int lockAt = failures.LockAt();
    failures.SetLockAt(1); // this address locks at its first wrong barcode
    ASSERT_TRUE(tab_->ClickAndWait("input[name=IWButton2]"));
    // One wrong barcode is enough with the limit at 1. The session's own lock comes only after
    // four, so the refusal of the right barcode that follows comes from the address alone, which
    // its different message confirms.
    LookUp("nobody");
    LookUp(PagesInstallation::BorrowerBarcode);
    EXPECT_EQ(Text("#IWErrLabel2"), "Borrower look-up locked for this network: try again in 10 minutes.");
    EXPECT_FALSE(Exists("#IWPatronLabel"));
    EXPECT_LE(tab_->Eval("document.documentElement.scrollWidth").toInt(), 320);
    // The notice is longer than the other error text, so it is checked both for being cut off in
    // its own box and for reaching past the right edge.
    EXPECT_TRUE(tab_->Eval("(() => { const e = document.querySelector('#IWErrLabel2');"
                           " return e.scrollWidth <= e.clientWidth && e.getBoundingClientRect().right <= 320; })()")
                    .toBool());
    EXPECT_TRUE(tab_->Screenshot(ArtefactFolder() + "borrower_network_locked.png"));
    // The installation is shared by the suite, so the former limit is put back for the tests that
    // follow.
    failures.SetLockAt(lockAt);
}

} // namespace
