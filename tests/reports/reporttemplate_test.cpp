// Report templates written and read by the designer: a hand-written template read back with its
// same-line entries, a field included twice, totals, centimetres, a decimal comma and fields that
// are gone; the saved caller's query only from the main window; and a table of broken or hostile
// files, each opened in the designer without harm.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/datamodule/datamod.h"
#include "printform_fixture.h"
#include "reports/repsave.h"

using namespace printformtest;

namespace {

// Adds nothing to PrintFormTest but a suite name. The tests share one path: write the .rpt file
// into the library folder, list it in the catalogue, open the designer on its name, then compare
// the settings or the Snapshot bytes the designer would write.
class ReportTemplateTest : public PrintFormTest {};

// Each oddity is there for a check below: a decimal comma in ITEM_NAME and LMargin, "+ " entries
// after a field that exists, names that INVENTORY lacks (GONE, MISSING), ITEM_NAME twice, a minus
// sign for a total, and a view name that no longer exists. The sections stand in the order in
// which the designer writes them, so the output can be compared as text.
const QByteArray kHandWritten = "[Fields]\n"
                                "ITEM_NAME=2,5\n"
                                "+ TYPE=\n"
                                "CATEGORY=1\n"
                                "+ GONE=\n"
                                "IDNO=-2\n"
                                "MISSING=1\n"
                                "ITEM_NAME=2.5\n"
                                "[OrderGroup]\n"
                                "OrderBy=CATEGORY\n"
                                "Group=1\n"
                                "Summary=0\n"
                                "GroupByHeader=TYPE, \n"
                                "[Options]\n"
                                "FieldNames=1\n"
                                "Layout=0\n"
                                "Grid=1\n"
                                "Units=1\n"
                                "Total=0\n"
                                "[Page]\n"
                                "LMargin=1,5\n"
                                "RMargin=1.5\n"
                                "TMargin=2\n"
                                "BMargin=2\n"
                                "PgWidth=21\n"
                                "PgHeight=29.7\n"
                                "PageSize=2\n"
                                "Orientation=1\n"
                                "[Fonts]\n"
                                "FontName=DejaVu Sans\n"
                                "FontStyle=Bold Italic \n"
                                "FontSize=12\n"
                                "[Title]\n"
                                "Title=Tools by category\n"
                                "TitleOpt=1\n"
                                "PageNo=2\n"
                                "[Advanced]\n"
                                "SQL=1\n"
                                "HiddenQuery=\n"
                                "SQLQuery=Deleted View\n";

TEST_F(ReportTemplateTest, AHandWrittenTemplateReadsBackAndSavesTheSame)
{
    // The file and its catalogue entry must both exist before Open, because the form reads the
    // template while it opens.
    WriteAll(DbDir + "hand.rpt", kHandWritten);
    Catalogues().AddReport("INVENTORY", "hand", "By hand");
    auto form = Open("hand");
    // A reference into the form, valid as long as the form lives; later checks see its current
    // state.
    const TReportSettings &s = form->Settings;
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_FALSE(form->InDesignMode());
    EXPECT_EQ(s.Included, (QStringList{"ITEM_NAME", "+ TYPE", "CATEGORY", "IDNO", "ITEM_NAME"}))
        << "a field twice kept, missing fields and their same-line entries dropped";
    EXPECT_EQ(s.WidthOf("ITEM_NAME"), "2.5") << "a decimal comma reads as a point";
    EXPECT_EQ(s.WidthOf("IDNO"), "-2") << "totalled";
    EXPECT_EQ(s.WidthOf("CATEGORY"), "1");
    EXPECT_FALSE(s.UseInches);
    // Units=1 is centimetres, and the number stays as written. A conversion would have turned 1.5
    // into 3.81 or 0.59.
    EXPECT_EQ(s.LMargin, "1.5") << "centimetres are not converted on reading";
    EXPECT_EQ(s.TMargin, "2");
    EXPECT_EQ(s.PageSize, TReportPageSize::A4);
    EXPECT_FALSE(s.IsPortrait);
    // The stored numbers do not share one meaning: FieldNames=1 and Grid=1 read as "no", Group=1
    // and TitleOpt=1 as "yes", and Orientation=1 as landscape.
    EXPECT_FALSE(s.PrintFieldNames);
    EXPECT_FALSE(s.PrintGrid);
    EXPECT_EQ(s.GroupByField, "CATEGORY");
    EXPECT_TRUE(s.Grouped);
    // The closing ", " of "TYPE, " ends the entry and does not add an empty second field.
    EXPECT_EQ(s.GroupByHLst, QStringList{"TYPE"});
    EXPECT_EQ(s.FontName, "DejaVu Sans");
    // TakeOver turns the texts of the settings into what a run uses: the style words become flags
    // and "12" becomes the number 12.
    const TReportOptions o = s.TakeOver();
    EXPECT_TRUE(o.Bold) << "the style words set the printed style";
    EXPECT_TRUE(o.Italic);
    EXPECT_FALSE(o.Underline);
    EXPECT_EQ(o.FontSize, 12);
    EXPECT_EQ(form->RepTitleEd->text(), "Tools by category");
    EXPECT_TRUE(s.TitleOnAllPages);
    EXPECT_EQ(s.PageNoAndDate, TPageNoAndDate::Bottom);
    // A view that was deleted: no text, and the fields stay those of the caller's query.
    EXPECT_TRUE(form->UseSQLQuery);
    EXPECT_EQ(form->SQLQueryMemo->toPlainText(), "");
    EXPECT_EQ(form->CustViewsCB->currentIndex(), -1);
    EXPECT_GE(s.FieldIndex("ITEM_NAME"), 0);
    EXPECT_EQ(form->PreviewDoc.PageCount(), 1) << "the quick preview ran";

    // Written back: the fixed key order, "." decimals, the field twice; read again, the same.
    const QByteArray written = Snapshot(*form);
    // The lines for GONE and MISSING have disappeared and "2,5" has become "2.5". The sections are
    // compared piece by piece, which leaves room for keys not listed here.
    EXPECT_TRUE(written.startsWith("[Fields]\nITEM_NAME=2.5\n+ TYPE=\nCATEGORY=1\nIDNO=-2\nITEM_NAME=2.5\n"
                                   "[OrderGroup]\nOrderBy=CATEGORY\nGroup=1\nSummary=0\nGroupByHeader=TYPE, \n"))
        << written.toStdString();
    EXPECT_TRUE(written.contains("[Page]\nLMargin=1.5\nRMargin=1.5\nTMargin=2\nBMargin=2\nPgWidth=21\nPgHeight=29.7\n"
                                 "PageSize=2\nOrientation=1\n"));
    // The blank that ended the style in the source file is not written back.
    EXPECT_TRUE(written.contains("[Fonts]\nFontName=DejaVu Sans\nFontStyle=Bold Italic\nFontSize=12\n"));
    WriteAll(DbDir + "hand2.rpt", written);
    Catalogues().AddReport("INVENTORY", "hand2", "");
    // The second trip starts from the designer's own output, so equal snapshots mean that nothing
    // more changes after the first reading.
    auto again = Open("hand2");
    EXPECT_EQ(Snapshot(*again).toStdString(), Snapshot(*form).toStdString());
}

// One template opened twice, with the last argument of Open as the difference. NAME is a field of
// the saved query and ITEM_NAME one of INVENTORY, so the field that survives tells which query
// supplied the field list.
TEST_F(ReportTemplateTest, TheSavedCallersQueryIsUsedOnlyFromTheMainWindow)
{
    WriteAll(DbDir + "hidden.rpt", "[Fields]\nNAME=2\nITEM_NAME=2\n[Advanced]\nSQL=0\n"
                                   "HiddenQuery=SELECT * FROM BORROWERS ORDER BY BOR_IDNO\nSQLQuery=\n");
    Catalogues().AddReport("INVENTORY", "hidden", "");
    auto fromTable = Open("hidden");
    EXPECT_FALSE(fromTable->UseSQLQuery);
    EXPECT_EQ(fromTable->Settings.Included, QStringList{"ITEM_NAME"});

    auto fromMain = Open("hidden", "INVENTORY", "SELECT * FROM INVENTORY", true);
    EXPECT_TRUE(fromMain->UseSQLQuery);
    EXPECT_EQ(fromMain->SQLQueryMemo->toPlainText(), "SELECT * FROM BORROWERS ORDER BY BOR_IDNO");
    EXPECT_EQ(fromMain->Settings.Included, QStringList{"NAME"});
    ASSERT_EQ(fromMain->PreviewDoc.PageCount(), 1);
    // The preview must print data from BORROWERS, which shows that the saved query was run and not
    // merely copied into the memo.
    EXPECT_TRUE(fromMain->PreviewDoc.PageText(0).contains("Anna Berg"));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
}

// The file is looked up as "tools", the catalogue entry as "tools.v1". The field comes from the
// file and the description from the catalogue, so both lookups are checked.
TEST_F(ReportTemplateTest, AnOldDottedNameOpensTheFileWithoutItsLastPart)
{
    WriteAll(DbDir + "tools.rpt", "[Fields]\nTYPE=1\n");
    Catalogues().AddReport("INVENTORY", "tools.v1", "Catalogued whole");
    auto form = Open("tools.v1");
    EXPECT_EQ(form->Settings.Included, QStringList{"TYPE"});
    EXPECT_EQ(form->DescLbl->text(), "Catalogued whole");
}

// ---- broken files ------------------------------------------------------------------------------

enum class Expect { Nothing, Warning, Error, Any };

// One row of the table. Nothing means no message at all; Warning and Error judge the kind of the
// first message; Any accepts whatever comes and looks only at template warnings, which must name
// the file. The key list is read for Warning alone.
struct BrokenCase {
    const char *name;
    QByteArray bytes;
    Expect expect;
    QStringList named; // keys the warning names
};

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
QByteArray RandomBytes(int size)
{
    QRandomGenerator random(58);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(random.bounded(256));
    // Zero bytes are forced in at a fixed spacing instead of being left to chance: with 4096 bytes
    // they fall on 0, 97, 194 and so on up to 4074, which makes 43.
    for (int i = 0; i < size; i += 97)
        bytes[i] = '\0';
    return bytes;
}

// A valid field followed by a huge section the designer does not know. The table expects no
// message for it, so unknown sections pass silently. The size ends less than one line above
// 5,242,880 bytes.
QByteArray FiveMegabytes()
{
    QByteArray bytes = "[Fields]\nITEM_NAME=2\n[Junk]\n";
    // The current length is part of the key, and since it grows with each line no key occurs
    // twice.
    while (bytes.size() < 5 * 1024 * 1024)
        bytes += "K" + QByteArray::number(bytes.size()) + "=" + QByteArray(80, 'x') + "\n";
    return bytes;
}

// Two field names alternate, starting with IDNO, so each is included 5000 times; at 0.3 each the
// widths add up to 3000.
QByteArray ManyFields()
{
    QByteArray bytes = "[Fields]\n";
    for (int i = 0; i < 10000; ++i)
        bytes += (i % 2 ? "TYPE=0.3\n" : "IDNO=0.3\n");
    return bytes;
}

// Each case is written, opened, judged by its messages, checked to be unchanged on disk, put
// through the checks of a run and the quick preview, and then opened a second time. Afterwards two
// paths that cannot be read as files are tried.
TEST_F(ReportTemplateTest, BrokenTemplatesOpenWithoutHarm)
{
    // In "widths", 1e999 is beyond the range of a double, nan is no usable size and -0 is a total
    // on a width of nothing. In the margins case 20 + 20 is already more than a Letter page of 8.5
    // by 11 offers.
    const BrokenCase cases[] = {
        {"empty", "", Expect::Nothing, {}},
        {"random bytes and NULs", RandomBytes(4096), Expect::Any, {}},
        {"lines without =", "[Fields]\nITEM_NAME\nTYPE\n[Options]\nLayout\n", Expect::Nothing, {}},
        {"5 MB", FiveMegabytes(), Expect::Nothing, {}},
        {"widths", "[Fields]\nITEM_NAME=abc\nTYPE=1e999\nCATEGORY=nan\nIDNO=-0\n", Expect::Warning,
         {"Fields/ITEM_NAME", "Fields/TYPE", "Fields/CATEGORY", "Fields/IDNO"}},
        {"choices", "[Fields]\nITEM_NAME=2\n[Options]\nLayout=9\nUnits=7\n[Page]\nPageSize=-3\n", Expect::Warning,
         {"Options/Layout", "Options/Units", "Page/PageSize"}},
        {"font size 0", "[Fields]\nITEM_NAME=2\n[Fonts]\nFontSize=0\n", Expect::Warning, {"Fonts/FontSize"}},
        {"margins of 20 on Letter",
         "[Fields]\nITEM_NAME=2\n[Page]\nLMargin=20\nRMargin=20\nTMargin=20\nBMargin=20\nPageSize=0\n", Expect::Warning,
         {"Page/LMargin", "Page/BMargin"}},
        {"10,000 fields", ManyFields(), Expect::Any, {}},
        {"group header holding SQL",
         "[Fields]\nITEM_NAME=2\n[OrderGroup]\nOrderBy=TYPE) UNION SELECT * FROM BORROWERS --\nGroup=1\n"
         "GroupByHeader=TYPE, 1=1); DELETE FROM INVENTORY; --, \n",
         Expect::Warning, {"OrderGroup/OrderBy", "OrderGroup/GroupByHeader"}},
        {"hidden DELETE", "[Fields]\nITEM_NAME=2\n[Advanced]\nHiddenQuery=DELETE FROM INVENTORY\n", Expect::Error, {}},
    };
    // Compared again after the last case: two templates carry a DELETE, and neither may have
    // reached the database.
    const int inventoryRows = Value("SELECT COUNT(*) FROM INVENTORY").toInt();
    // Written by hand instead of through AddReport, so that its exact bytes are known and can be
    // compared after each opening. "folder" and "locked" are listed for the end of the test.
    const QByteArray catalogue = "[INVENTORY]\nbroken=A broken one\nfolder=\nlocked=\n";
    WriteAll(DbDir + "reports.ini", catalogue);
    for (const BrokenCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = DbDir + "broken.rpt";
        WriteAll(file, c.bytes);
        // Texts and kinds run in parallel and are cleared together; otherwise a message of the
        // case before would be taken for one of this case.
        messages.texts.clear();
        messages.kinds.clear();
        // Opened as from the main window, because that is where a saved HiddenQuery is used and
        // the DELETE case needs it.
        auto form = Open("broken", "INVENTORY", "SELECT * FROM INVENTORY ORDER BY IDNO", true);
        switch (c.expect) {
        case Expect::Nothing:
            EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
            break;
        case Expect::Warning:
            // An assertion and not an expectation: first() on an empty list is not allowed. A
            // failure here also ends the remaining cases.
            ASSERT_FALSE(messages.kinds.isEmpty());
            EXPECT_EQ(messages.kinds.first(), MsgKind::Warning);
            EXPECT_TRUE(messages.texts.first().contains(file));
            for (const QString &key : c.named)
                EXPECT_TRUE(messages.texts.first().contains(key)) << key.toStdString() << ": "
                                                                  << messages.texts.first().toStdString();
            break;
        case Expect::Error:
            ASSERT_FALSE(messages.kinds.isEmpty());
            EXPECT_EQ(messages.kinds.first(), MsgKind::Error);
            break;
        case Expect::Any:
            for (int i = 0; i < messages.texts.size(); ++i)
                if (messages.kinds[i] == MsgKind::Warning && messages.texts[i].startsWith("WARNING! Report template")) {
                    EXPECT_TRUE(messages.texts[i].contains(file));
                }
            break;
        }
        EXPECT_EQ(ReadAll(file), c.bytes) << "reading never writes the template";
        EXPECT_EQ(ReadAll(DbDir + "reports.ini"), catalogue);
        // What a run would refuse never reaches it.
        const TReportOptions o = form->Settings.TakeOver();
        EXPECT_GT(o.FontSize, 0);
        // With no field left there is nothing to run. Otherwise CheckOptions must answer with an
        // empty text, which means that it has no objection.
        if (!o.Included.isEmpty()) {
            TReportPrint run(o, DM->TmpClientDataSet);
            EXPECT_EQ(run.CheckOptions(), "");
        }
        // The preview has to survive whatever settings the broken file left behind.
        form->QuickPreviewBtn->click();
        const QByteArray first = Snapshot(*form);
        messages.texts.clear();
        // The file has not changed, so the values put in place of unusable ones must come out the
        // same again.
        auto again = Open("broken", "INVENTORY", "SELECT * FROM INVENTORY ORDER BY IDNO", true);
        EXPECT_EQ(Snapshot(*again), first) << "a second reading gives the same settings";
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM INVENTORY").toInt(), inventoryRows);

    // A folder of the template's name and a file that cannot be read: an error naming it.
    QDir().mkpath(DbDir + "folder.rpt");
    messages.texts.clear();
    auto folder = Open("folder");
    ASSERT_FALSE(messages.texts.isEmpty());
    EXPECT_EQ(messages.kinds.first(), MsgKind::Error);
    EXPECT_TRUE(messages.texts.first().contains(DbDir + "folder.rpt"));
    // The designer still opens after the error and holds its default font.
    EXPECT_EQ(folder->Settings.FontName, "Tahoma");
    EXPECT_EQ(folder->Settings.FontSize, "10");

    if (geteuid() != 0) { // root reads any file
        WriteAll(DbDir + "locked.rpt", "[Fields]\nITEM_NAME=2\n");
        // An empty set of permissions takes reading away from the owner too.
        QFile(DbDir + "locked.rpt").setPermissions(QFileDevice::Permissions());
        messages.texts.clear();
        auto locked = Open("locked");
        ASSERT_FALSE(messages.texts.isEmpty());
        EXPECT_TRUE(messages.texts.first().contains(DbDir + "locked.rpt"));
    }
}

} // namespace
