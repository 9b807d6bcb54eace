// Column renames without a database: the whole-word replacement, the checks of proposed names,
// the twin tables, and the settings files staged, committed and discarded in a settings folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "core/files/textfile.h"
#include "reports/model/fieldrename.h"
#include "reports/model/labelrec.h"
#include "support/temp_dir.h"

using testsupport::TempDirTest;

namespace {

TEST(ReplaceWholeWord, ReplacesOnlyWholeIdentifiers)
{
    // Each row is one call: the text, the name to replace, its replacement and the text wanted
    // back.
    struct Case {
        const char *text, *oldName, *newName, *expected;
    };
    // A letter, digit or underscore touching NAME makes it part of a longer identifier, so NAME_2,
    // MY_NAME and NAMENAME stay. A dot, bracket, quote or space ends the identifier, so X.NAME
    // becomes X.TITLE. Matching is case sensitive. The last three rows are the empty inputs: an
    // empty text, old name or new name gives the text back unchanged.
    const Case cases[] = {
        {"NAME, NAME_2, X.NAME", "NAME", "TITLE", "TITLE, NAME_2, X.TITLE"},
        {"MY_NAME NAME2 (NAME)", "NAME", "TITLE", "MY_NAME NAME2 (TITLE)"},
        {"ORDER BY NAME", "NAME", "TITLE", "ORDER BY TITLE"},
        {"NAME", "NAME", "TITLE", "TITLE"},
        {"NAMENAME NAME", "NAME", "TITLE", "NAMENAME TITLE"},
        {"name Name", "NAME", "TITLE", "name Name"},
        {"+ NAME", "NAME", "TITLE", "+ TITLE"},
        {"\"NAME\"='x'", "NAME", "TITLE", "\"TITLE\"='x'"},
        {"NAMEé NAME", "NAME", "TITLE", "TITLEé TITLE"}, // only ASCII letters join a name
        {"", "NAME", "TITLE", ""},
        {"NAME", "", "TITLE", "NAME"},
        {"NAME", "NAME", "", "NAME"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplaceWholeWord(QString::fromUtf8(c.text), c.oldName, c.newName), QString::fromUtf8(c.expected))
            << c.text;
}

TEST(ReplaceWholeWord, RenamesApplyInColumnOrder)
{
    // AB contains both old names but is one identifier, so neither rename touches it. No new name
    // here equals an old one, so the second replacement cannot catch what the first has written.
    EXPECT_EQ(ApplyRenames("A, B, AB", {{"A", "X"}, {"B", "Y"}}), "X, Y, AB");
}

TEST(CheckColumnRenames, RefusesWhatCannotBeRenamedAndNamesTheColumn)
{
    // Positions in the cases below index this list: 0 is IDNO and 2 is TYPE, which are both
    // refused under any new name, and 3 is CUSTOM1, which can be renamed. CUSTOM2 and MODEL serve
    // as names already taken.
    const QStringList current{"IDNO", "ITEM_NAME", "TYPE", "CUSTOM1", "CUSTOM2", "MODEL"};
    struct Case {
        int position;
        const char *newName;
        const char *says;
    };
    // TYPE is also a column of the list, yet the row expects the reserved-word message, not the
    // one about another field. The two long names mark the length limit: 26 letters, an underscore
    // and four digits make 31 characters and pass, one digit more is refused.
    const Case cases[] = {
        {2, "KIND", "This is a reserved field and cannot be renamed."},
        {0, "KEYNO", "This is a reserved field and cannot be renamed."},
        {3, "TYPE", "This is a reserved word and cannot be used."},
        {3, "MISSING", "This is a reserved word and cannot be used."},
        {3, "SELECT", "reserved word of the database"},
        {3, "X Y", "upper-case letters"},
        {3, "shelf", "upper-case letters"},
        {3, "1SHELF", "upper-case letters"},
        {3, "", "upper-case letters"},
        {3, "A$B", "upper-case letters"},
        {3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_1234", nullptr}, // 31 characters
        {3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_12345", "upper-case letters"},
        {3, "CUSTOM2", "another field has that name"},
        {3, "MODEL", "another field has that name"},
    };
    for (const Case &c : cases) {
        // Only one column differs from the current list, so a refusal can only be about that
        // column.
        QStringList proposed = current;
        proposed[c.position] = QString::fromUtf8(c.newName);
        // The list starts with an entry that no check would produce, so finding it empty after a
        // refusal shows that the function cleared it and did not merely leave it alone.
        QList<TColumnRename> renames{{"stale", "entry"}};
        const QString refused = CheckColumnRenames(current, proposed, &renames);
        // A null message marks a name that must be accepted, where an empty result means no
        // refusal.
        if (!c.says) {
            EXPECT_TRUE(refused.isEmpty()) << c.newName << ": " << refused.toStdString();
            continue;
        }
        EXPECT_TRUE(refused.contains(QString::fromUtf8(c.says))) << c.newName << ": " << refused.toStdString();
        // The message has to carry the column's current name, such as CUSTOM1 for position 3, and
        // not just the rejected one.
        EXPECT_TRUE(refused.contains(current[c.position])) << refused.toStdString();
        EXPECT_TRUE(renames.isEmpty());
    }
}

TEST(CheckColumnRenames, RefusesSwapsAndTwoColumnsTakingOneName)
{
    const QStringList current{"IDNO", "CUSTOM1", "CUSTOM2"};
    // In a swap each new name is still held by another current column. The null third argument
    // shows that a caller may ask for the verdict alone.
    EXPECT_FALSE(CheckColumnRenames(current, {"IDNO", "CUSTOM2", "CUSTOM1"}, nullptr).isEmpty());
    // SHELF is no current column, so this clash exists only among the proposed names.
    EXPECT_FALSE(CheckColumnRenames(current, {"IDNO", "SHELF", "SHELF"}, nullptr).isEmpty());
    // Columns are paired by position, so a list of one name against three columns is refused as a
    // whole.
    EXPECT_EQ(CheckColumnRenames(current, {"IDNO"}, nullptr), "ERROR! Wrong file format.");

    QList<TColumnRename> renames;
    // The unchanged IDNO gives no entry: the result holds just the real renames, in column order.
    EXPECT_EQ(CheckColumnRenames(current, {"IDNO", "SHELF", "ROOM"}, &renames), "");
    EXPECT_EQ(renames, (QList<TColumnRename>{{"CUSTOM1", "SHELF"}, {"CUSTOM2", "ROOM"}}));
}

TEST(TwinTables, FollowTheirTable)
{
    EXPECT_EQ(TwinTables("BORROWERS"), (QStringList{"BORROWERS_NEW", "BORROWERS_OLD"}));
    EXPECT_EQ(TwinTables("INVENTORY"), (QStringList{"INVENTORY_NEW", "INVENTORY_LOST"}));
    // ITEMS has the same twins as INVENTORY, not tables built from its own name.
    EXPECT_EQ(TwinTables("ITEMS"), (QStringList{"INVENTORY_NEW", "INVENTORY_LOST"}));
    EXPECT_EQ(TwinTables("LOAN"), QStringList{"OLD_LOANS"});
    EXPECT_TRUE(TwinTables("FINES").isEmpty());
    EXPECT_EQ(RenamableTables(false).size(), 6);
    EXPECT_EQ(RenamableTables(true).last(), "MAIN_CAL");
}

// A settings folder naming the column NAME everywhere the rewrite looks, and in places it must not
// touch.
class SettingsRewriteTest : public TempDirTest {
protected:
    // Ends in a slash because file names are appended to it directly.
    QString Dir() const { return Path() + "db/"; }
    void SetUp() override
    {
        WriteFile("db/stat.ini", "[Stat1]\nSQL=SELECT NAME, COUNT(*) FROM INVENTORY GROUP BY NAME\n");
        WriteFile("db/search.ini", "[Search]\nNAME=1\nFields=NAME;MY_NAME\n");
        // NAME is both a key and a word of the query here. Only the query may change.
        WriteFile("db/custview.ini", "[INVENTORY]\nNAME=SELECT NAME FROM INVENTORY\n");
        WriteFile("db/filters.ini", "[INVENTORY]\nBy name=NAME LIKE '%x%'\n");
        // The keys name report templates: List has its .rpt file, Gone has none, and ../outside
        // would lead to the outside.rpt written one level above the folder.
        WriteFile("db/reports.ini", "[INVENTORY]\nList=All records\nGone=missing template\n../outside=x\n");
        WriteFile("db/List.rpt", "[Fields]\nNAME=1.5\nNAME2=1\n");
        WriteFile("db/searchf.ini", "NAME\nMY_NAME\nMODEL\n");
        WriteFile("db/isearch.txt", "MODEL\nNAME\n");
        WriteFile("outside.rpt", "NAME\n");
        WriteFile("db/labels.ini", "[INVENTORY]\nSpine=\nDamaged=\n");
        // The literal is split because a hex escape takes in all hex digits that follow, and a, b
        // and c are hex digits. The label is listed in labels.ini, but staging has to pass it over
        // without failing.
        WriteFile("db/Damaged.lab", "\x03""abc\x07");
        // Holds the old name as a whole word, but in a file the rewrite does not look at.
        WriteFile("db/untouched.ini", "NAME\n");
        TLabelRec rec;
        // The old name stands in three parts of this label: the field list, the hidden query and
        // the barcode field. MY_NAME, $SPACE and the SQL text must survive.
        rec.fields = {"NAME", "+ MY_NAME", "$SPACE"};
        rec.SQL = "View";
        rec.HiddenQuery = "SELECT * FROM INVENTORY ORDER BY NAME";
        rec.Bar_FieldName = "NAME";
        ASSERT_TRUE(rec.SaveLabel(Dir() + "Spine.lab"));
        // Taken last, so that it includes the label just saved.
        before_ = Snapshot();
    }
    // Every file of the folder and its bytes.
    QMap<QString, QByteArray> Snapshot() const
    {
        // Comparing two such maps compares names as well as bytes, so a leftover or missing file
        // shows up too.
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(Dir()).entryList(QDir::Files))
            files[name] = ReadFile("db/" + name);
        return files;
    }
    const QList<TColumnRename> renames_{{"NAME", "TITLE"}};
    QMap<QString, QByteArray> before_;
};

TEST_F(SettingsRewriteTest, StagedFilesReplaceTheOldOnesOnlyOnCommit)
{
    TSettingsRewrite rewrite(Dir(), renames_);
    ASSERT_TRUE(rewrite.Stage()) << rewrite.Error().toStdString();
    // Settings files come first, then the templates found through the catalogues, then the web
    // search lists. Gone, ../outside, Damaged.lab and untouched.ini are absent.
    const QStringList order{"stat.ini", "search.ini", "custview.ini", "filters.ini",
                            "List.rpt", "Spine.lab",  "searchf.ini",  "isearch.txt"};
    QStringList staged;
    for (const QString &target : rewrite.StagedTargets())
        staged << QFileInfo(target).fileName();
    EXPECT_EQ(staged, order);
    // Staged beside the old files, which are still whole.
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Files).size(), before_.size() + order.size());
    for (auto it = before_.begin(); it != before_.end(); ++it)
        EXPECT_EQ(ReadFile("db/" + it.key()), it.value()) << it.key().toStdString();

    // Commit returns the targets it could not replace, so an empty list means full success. The
    // file count then falls back to the old one, as each staged file has taken its target's name.
    EXPECT_TRUE(rewrite.Commit().isEmpty());
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Files).size(), before_.size());
    EXPECT_EQ(ReadFile("db/stat.ini"), "[Stat1]\nSQL=SELECT TITLE, COUNT(*) FROM INVENTORY GROUP BY TITLE\n");
    EXPECT_EQ(ReadFile("db/search.ini"), "[Search]\nTITLE=1\nFields=TITLE;MY_NAME\n");
    EXPECT_EQ(ReadFile("db/custview.ini"), "[INVENTORY]\nNAME=SELECT TITLE FROM INVENTORY\n") << "keys stay";
    EXPECT_EQ(ReadFile("db/filters.ini"), "[INVENTORY]\nBy name=TITLE LIKE '%x%'\n");
    EXPECT_EQ(ReadFile("db/List.rpt"), "[Fields]\nTITLE=1.5\nNAME2=1\n");
    EXPECT_EQ(ReadFile("db/searchf.ini"), "TITLE\nMY_NAME\nMODEL\n");
    EXPECT_EQ(ReadFile("db/isearch.txt"), "MODEL\nTITLE\n");
    EXPECT_EQ(ReadFile("outside.rpt"), "NAME\n") << "a catalogue key never leaves the folder";
    EXPECT_EQ(ReadFile("db/untouched.ini"), before_["untouched.ini"]);
    EXPECT_EQ(ReadFile("db/Damaged.lab"), before_["Damaged.lab"]);
    TLabelRec rec;
    ASSERT_TRUE(rec.LoadLabel(Dir() + "Spine.lab"));
    EXPECT_EQ(rec.fields, (QStringList{"TITLE", "+ MY_NAME", "$SPACE"}));
    EXPECT_EQ(rec.SQL, "View");
    EXPECT_EQ(rec.HiddenQuery, "SELECT * FROM INVENTORY ORDER BY TITLE");
    EXPECT_EQ(rec.Bar_FieldName, "TITLE");
}

// The web search server's lists name the columns of a copy joined with its record: a column of
// another table renamed leaves them as they are.
TEST_F(SettingsRewriteTest, TheWebSearchListsFollowTheRenamesOfCopiesAndRecordsOnly)
{
    const struct {
        const char *table;
        bool rewritten;
    } cases[] = {{"INVENTORY", true}, {"ITEMS", true}, {"BORROWERS", false}, {"LOAN", false}};
    for (const auto &c : cases) {
        // No table was given in the test above and the lists were rewritten. Each pass here ends
        // without a commit, so the next table starts from the same folder.
        TSettingsRewrite rewrite(Dir(), renames_, c.table);
        ASSERT_TRUE(rewrite.Stage()) << c.table;
        QStringList staged;
        for (const QString &target : rewrite.StagedTargets())
            staged << QFileInfo(target).fileName();
        EXPECT_EQ(staged.contains("searchf.ini"), c.rewritten) << c.table;
        EXPECT_EQ(staged.contains("isearch.txt"), c.rewritten) << c.table;
        // The table decides about the two lists only; stat.ini is staged for all four.
        EXPECT_TRUE(staged.contains("stat.ini")) << c.table;
    }
}

TEST_F(SettingsRewriteTest, DiscardingLeavesTheFolderAsItWas)
{
    {
        // The inner scope makes the destructor run before the folder is compared, as that is what
        // removes the staged files.
        TSettingsRewrite rewrite(Dir(), renames_);
        ASSERT_TRUE(rewrite.Stage());
    } // never committed
    EXPECT_EQ(Snapshot(), before_);
}

TEST_F(SettingsRewriteTest, AFileThatCannotBeReplacedStaysOldAndIsNamed)
{
    TSettingsRewrite rewrite(Path() + "db/", renames_);
    ASSERT_TRUE(rewrite.Stage());
    // Something else took the file's place meanwhile: a folder with content cannot be replaced.
    ASSERT_TRUE(QFile::remove(Dir() + "search.ini"));
    // Makes search.ini a folder holding the file keep, after its replacement was already staged.
    WriteFile("db/search.ini/keep", "x");
    const QStringList failed = rewrite.Commit();
    // One failure does not stop the others: search.ini is the only target reported, and the files
    // after it in the staging order are replaced as well.
    EXPECT_EQ(failed, QStringList{Dir() + "search.ini"});
    EXPECT_EQ(ReadFile("db/search.ini/keep"), "x");
    EXPECT_EQ(ReadFile("db/stat.ini"), "[Stat1]\nSQL=SELECT TITLE, COUNT(*) FROM INVENTORY GROUP BY TITLE\n");
    // One less than before, because search.ini is now a folder and the listing counts files only.
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Files).size(), before_.size() - 1) << "no staged file left";
}

TEST_F(SettingsRewriteTest, ATemplateTextGrownPastItsLimitStopsTheStagingNamingTheFile)
{
    TLabelRec rec;
    rec.fields = {"NAME"};
    // The query has 210 characters and names the column 13 times. The new name is 13 characters
    // longer than NAME, so the rewritten query would have 210 + 169 = 379, which no longer fits.
    rec.HiddenQuery = "SELECT * FROM INVENTORY WHERE " + QString("NAME = 'a' OR ").repeated(12) + "NAME IS NULL";
    ASSERT_TRUE(TLabelRec::FitsText(rec.HiddenQuery));
    ASSERT_TRUE(rec.SaveLabel(Dir() + "Long.lab"));
    WriteFile("db/labels.ini", "[INVENTORY]\nSpine=\nLong=\n");
    // Long.lab and the new labels.ini were written after SetUp took its snapshot, so it is taken
    // again.
    before_ = Snapshot();

    TSettingsRewrite rewrite(Dir(), {{"NAME", "LONGER_TITLE_NAME"}});
    EXPECT_FALSE(rewrite.Stage());
    EXPECT_TRUE(rewrite.Error().contains("Long.lab")) << rewrite.Error().toStdString();
    EXPECT_TRUE(rewrite.StagedTargets().isEmpty());
    EXPECT_EQ(Snapshot(), before_) << "the files staged before it are gone again";
}

} // namespace
