// The MARC text files of the MARC import: the leader check, the two empty lines at the end (in
// place, or in a copy when the file cannot be written) and the conversion into "marc_temp.txt".
#include <QFile>
#include <gtest/gtest.h>

#include "items/model/marcfile.h"
#include "items/model/script.h"
#include "script_fixtures.h"
#include "support/read_only_file.h"
#include "support/temp_dir.h"

namespace {

using namespace lookup;

class MarcFileTest : public testsupport::TempDirTest {};

TEST(MarcPadding, TheFileEndsWithTwoEmptyLines)
{
    const struct {
        QByteArray bytes;
        QByteArray pad;
    } cases[] = {
        {"", "\r\n\r\n"},
        {"=LDR x", "\r\n\r\n\r\n"},           // the line is ended first
        {"=LDR x\n", "\n\n"},
        {"\n", "\n"},                         // one empty line gets one more
        {"a\nb\n", "\n\n"},
        {"a\nb\n\n", "\n"},
        {"a\r\nb\r\n\r\n\r\n", ""},
        {"a\r\nb", "\r\n\r\n\r\n"},
        {"a\r\nb\r", "\n\r\n\r\n"},            // a lone "\r" at the end gets its "\n"
        {"x\n\r", "\n\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MarcPadding(c.bytes), c.pad) << c.bytes.toStdString();
        EXPECT_EQ(MarcPadding(c.bytes + c.pad), "") << "padded once more: " << c.bytes.toStdString();
    }
}

TEST_F(MarcFileTest, PaddingIsWrittenBackOrIntoACopy)
{
    const QString marc = WriteFile("in.mrk", "=LDR  00000nam\n=245  10$aTitle");
    EXPECT_TRUE(IsMarcTextFile(marc));
    EXPECT_FALSE(IsMarcTextFile(WriteFile("page.htm", "<html>LDR</html>")));
    EXPECT_EQ(PadMarcFile(marc, Path() + "copy.mrk"), marc);
    EXPECT_EQ(ReadFile("in.mrk"), "=LDR  00000nam\n=245  10$aTitle\n\n\n");
    EXPECT_EQ(PadMarcFile(marc, Path() + "copy.mrk"), marc); // padded already: untouched
    EXPECT_FALSE(QFile::exists(Path() + "copy.mrk"));

    // A file the user may not write is converted from a padded copy; the file itself stays.
    const QString locked = WriteFile("locked.mrk", "=LDR  00000nam\n=245  10$aTitle\n");
    testsupport::ReadOnlyFile readOnly(locked);
    if (readOnly.Writable())
        GTEST_SKIP() << "no way to make a file read-only here";
    EXPECT_EQ(PadMarcFile(locked, Path() + "copy.mrk"), Path() + "copy.mrk");
    EXPECT_EQ(ReadFile("copy.mrk"), "=LDR  00000nam\n=245  10$aTitle\n\n\n");
    EXPECT_EQ(ReadFile("locked.mrk"), "=LDR  00000nam\n=245  10$aTitle\n");
}

// A large file is looked at in pieces: a leader wherever it lies is found, one cut by a piece's
// end included, and a file without one is told apart whatever its size.
TEST_F(MarcFileTest, TheLeaderIsFoundAnywhereInALargeFile)
{
    for (const qsizetype at : {qsizetype(0), qsizetype(65533), qsizetype(65534), qsizetype(65536), qsizetype(200000)}) {
        QByteArray bytes(300000, 'x');
        bytes.replace(at, 4, "=LDR");
        EXPECT_TRUE(IsMarcTextFile(WriteFile("large.mrk", bytes))) << at;
    }
    EXPECT_FALSE(IsMarcTextFile(WriteFile("large.mrk", QByteArray(300000, 'x') + "=LD")));
}

TEST_F(MarcFileTest, TheConversionEmptiesItsOutputFirst)
{
    const QString script = WriteFile("convert_852.txt", scriptfixtures::kMarcScript);
    const QString input = WriteFile("in.mrk", scriptfixtures::kMarc);
    const QString output = WriteFile("marc_temp.txt", "records of an earlier conversion\r\n");
    TScript s;
    int runs = 0;
    ConvertMarcFile(s, script, input, output, [&] { return ++runs < 100; });
    EXPECT_EQ(ReadFile("marc_temp.txt"), " The C++ programming language \r\n Second record sub title \r\n");
    // Aborted after the first run: the loop stops there.
    runs = 0;
    ConvertMarcFile(s, script, input, output, [&] { ++runs; return false; });
    EXPECT_EQ(runs, 1);
}

} // namespace
