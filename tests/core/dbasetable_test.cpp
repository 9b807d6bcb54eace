// The dBase reader against tables written by Debian's python3-dbf and by our own writer, read
// back by python3-dbfread for a second opinion; hand-made level 7 records; damaged files.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "core/values/dates.h"
#include "core/files/dbasetable.h"
#include "core/files/filelookup.h"
#include "support/dbase_mutations.h"
#include "support/dbase_writer.h"
#include "support/temp_dir.h"

using testsupport::DbaseWriter;
using testsupport::DbfFieldSpec;

namespace {

// With the variable unset the path starts at /tests, python finds no script there and the exit
// code check in RunPython reports it.
QString FixtureScript() { return qEnvironmentVariable("VESTAREL_SOURCE_DIR") + "/tests/core/dbase_fixtures.py"; }

// Debian's python, not one that may come first on PATH without the packages.
QByteArray RunPython(const QStringList &args)
{
    // Standard output and standard error stay on separate channels, so the caller gets bare JSON
    // and the script's complaints go into the failure message. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value; after a failure the output is
    // still returned, perhaps empty.
    QProcess p;
    p.start("/usr/bin/python3", QStringList{FixtureScript()} + args);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

QJsonObject DumpWithDbfread(const QString &path)
{
    // Output that is not JSON gives a null document and so an empty object. ExpectSameAsDbfread
    // asserts on that, so a failed script is not taken for a table without fields.
    const QJsonDocument doc = QJsonDocument::fromJson(RunPython({"dump", path}));
    return doc.object();
}

// Compares every field of every record with what dbfread read.
void ExpectSameAsDbfread(const QString &path)
{
    SCOPED_TRACE(path.toStdString());
    const QJsonObject theirs = DumpWithDbfread(path);
    ASSERT_FALSE(theirs.isEmpty());
    const DbaseTable t(path);
    const QJsonArray names = theirs["fields"].toArray();
    // The sizes are asserted, not just expected, because the loops below index the JSON arrays
    // with our own counts.
    ASSERT_EQ(t.FieldCount(), names.size());
    for (int f = 0; f < t.FieldCount(); ++f)
        EXPECT_EQ(t.Field(f).Name, names[f].toString());
    const QJsonArray records = theirs["records"].toArray();
    ASSERT_EQ(t.RecordCount(), records.size());
    // dbfread reports the deleted records as a count. Our side gets the same figure as the
    // difference between the records stored and the records shown.
    EXPECT_EQ(t.PhysicalRecordCount() - t.RecordCount(), theirs["deleted"].toInt());
    // r counts visible records, so a deleted row shifts the ones after it on both sides alike and
    // the rows stay paired.
    for (int r = 0; r < t.RecordCount(); ++r) {
        const QJsonArray row = records[r].toArray();
        for (int f = 0; f < t.FieldCount(); ++f) {
            SCOPED_TRACE(QString("record %1 field %2").arg(r).arg(t.Field(f).Name).toStdString());
            const QVariant ours = t.Value(r, f);
            const QJsonValue v = row[f];
            switch (t.Field(f).Type) {
            case 'N': case 'F':
                if (v.isNull())
                    EXPECT_FALSE(ours.isValid());
                else
                    EXPECT_DOUBLE_EQ(ours.toDouble(), v.toDouble());
                break;
            case 'D':
                // JSON null turns into an empty string, the same as our side gives for an invalid
                // value, so blank dates compare equal without a branch of their own.
                EXPECT_EQ(ours.isValid() ? ours.toDate().toString(Qt::ISODate) : QString(), v.toString());
                break;
            case 'L':
                // A logical field has three states. An undecided one, such as the "?" written
                // below, must be invalid and not false.
                if (v.isNull())
                    EXPECT_FALSE(ours.isValid());
                else
                    EXPECT_EQ(ours.toBool(), v.toBool());
                break;
            default:
                // Text and memos are compared as strings; a null from dbfread reads as empty text
                // here.
                EXPECT_EQ(ours.toString(), v.toString());
            }
        }
    }
}

class DbaseTableTest : public testsupport::TempDirTest {};

} // namespace

TEST_F(DbaseTableTest, AgreesWithDbfreadOnTablesOfPythonDbf)
{
    // The script writes its tables into the test's own directory, so this has to run before
    // anything is opened.
    RunPython({"make", Path()});
    for (const char *name : {"items437.dbf", "items1252.dbf"})
        ExpectSameAsDbfread(Path() + name);

    // What the cross-check covers, seen from our side.
    const DbaseTable t(Path() + "items437.dbf");
    EXPECT_EQ(t.Decoder().CodePage(), "CP437");
    EXPECT_EQ(t.PhysicalRecordCount(), 5);
    ASSERT_EQ(t.RecordCount(), 4); // the deleted third row is hidden
    EXPECT_EQ(t.Text(0, 2), QString::fromUtf8("Café Drill"));
    // Visible record 2 is the fourth row in the file, because the deleted third row takes no
    // index.
    EXPECT_EQ(t.Text(2, 2), QString::fromUtf8("Ñandú Façade"));
    EXPECT_EQ(t.Text(1, 6).size(), 16 * 47); // the memo over two blocks, whole
    EXPECT_EQ(DbaseTable(Path() + "items1252.dbf").Text(0, 2), QString::fromUtf8("€uro Œuvre"));
}

TEST_F(DbaseTableTest, AgreesWithDbfreadOnDbase4TablesOfOurWriter)
{
    const QList<DbfFieldSpec> fields = {{"F0", 'N', 6, 0},   {"FILTER", 'C', 3, 0}, {"NAME", 'C', 16, 0},
                                        {"AMOUNT", 'F', 12, 4}, {"DUE", 'D', 8, 0},  {"OK", 'L', 1, 0},
                                        {"NOTES", 'M', 10, 0}};
    const QByteArray twoBlocks = QByteArray("0123456789abcdef").repeated(40); // 640 bytes
    // The accents are raw bytes in the code page the driver byte selects, and expected is the same
    // text in Unicode. For example 0x82 under driver 0x01 and 0xE9 under driver 0x03 both have to
    // become "é".
    struct Case { const char *file; quint8 driver; QByteArray accents; QString expected; };
    const Case cases[] = {
        {"dos437.dbf", 0x01, "\x82t\x82 \x9A", QString::fromUtf8("été Ü")},
        {"win1252.dbf", 0x03, "\xE9t\xE9 \x80", QString::fromUtf8("été €")},
        // Language driver 0: Windows-1252 to us; dbfread is told so (it would read ASCII).
        {"nodriver.dbf", 0x00, "\xC0 la \x8C", QString::fromUtf8("À la Œ")},
    };
    for (const Case &c : cases) {
        DbaseWriter w(fields, 0x8B, c.driver);
        w.SetMemoBlockSize(512); // what dbfread assumes for dBase IV
        w.AddRecord({"1", "A", c.accents, "12.5000", "20240229", "T", "memo " + c.accents});
        // The last argument marks the record as deleted. The record written third therefore
        // becomes visible record 1, which is the one the memo check at the end of the loop reads.
        w.AddRecord({"2", "B", "deleted", "1", "", "F", "x"}, true);
        w.AddRecord({"3", "", "two blocks", "-0.0625", "", "F", twoBlocks});
        // Blanks in their various spellings: an empty number, a date of eight spaces, a "?" for
        // the logical field and an empty memo.
        w.AddRecord({"4", "C", "blank", "", "        ", "?", ""});
        w.Write(Path() + c.file);
        ExpectSameAsDbfread(Path() + c.file);
        const DbaseTable t(Path() + c.file);
        EXPECT_EQ(t.Text(0, 2), c.expected);
        EXPECT_EQ(t.Text(0, 6), "memo " + c.expected);
        // The memo is compared as bytes against the whole 640, so a reader that stopped at the end
        // of the first 512-byte block would fail here.
        EXPECT_EQ(t.Value(1, 6).toByteArray(), twoBlocks);
    }
}

TEST_F(DbaseTableTest, TextFormsOfEachType)
{
    DbaseWriter w({{"C1", 'C', 8, 0}, {"N1", 'N', 8, 2}, {"N2", 'N', 12, 0}, {"F1", 'F', 10, 4}, {"D1", 'D', 8, 0},
                   {"L1", 'L', 1, 0}, {"M1", 'M', 10, 0}},
                  0x83, 0x03);
    // Character fields lose their trailing blanks but keep the leading ones: "  ab  " reads as "
    // ab". Numbers drop trailing zeros, so 12.50 becomes "12.5", and a lower-case "t" counts as
    // true.
    w.AddRecord({"  ab  ", "12.50", "100", "0.1000", "20240503", "t", "memo\r\ntext"});
    // Odd but readable forms: "-0" shows as "0" without its sign, the exponent form 1e3 as "1000",
    // and a date of eight zeros is blank.
    w.AddRecord({"", "", "-0", "1e3", "00000000", "N", ""});
    w.AddRecord({"x", "****", "12345678901", "-2.5000", "20241340", "y", ""});
    w.Write(Path() + "forms.dbf");
    const DbaseTable t(Path() + "forms.dbf");
    // The short date depends on the locale, so the expected text is computed and not spelled out.
    const QString date = DateToShortStr(QDate(2024, 5, 3));
    const QStringList expected[] = {
        {"  ab", "12.5", "100", "0.1", date, "True", "memo\r\ntext"},
        {"", "", "0", "1000", "", "False", ""},
        {"x", "", "12345678901", "-2.5", "", "True", ""}, // an overflow and a bad date read as blank
    };
    for (int r = 0; r < 3; ++r)
        for (int f = 0; f < t.FieldCount(); ++f)
            EXPECT_EQ(t.Text(r, f), expected[r][f]) << "record " << r << " field " << f;
    // A numeric field without decimals comes back as a 64-bit integer. The 12345678901 in the
    // third record would not fit in 32 bits.
    EXPECT_EQ(t.Value(0, 2).typeId(), QMetaType::LongLong);
    // Number() gives 0 for a blank field, so a caller who must tell blank from zero has to look at
    // Value() or Text().
    EXPECT_EQ(t.Number(1, 1), 0.0);
}

TEST_F(DbaseTableTest, FieldsByNameWithoutRegardToCaseAndLookupOnTheFirstField)
{
    DbaseWriter w({{"F0", 'N', 6, 0}, {"LOANDATE", 'D', 8, 0}, {"RECID", 'N', 6, 0}}, 0x03);
    // Keys run from 10 to 500 in steps of 10, and the seventh record, key 70, is written as
    // deleted.
    for (int i = 1; i <= 50; ++i)
        w.AddRecord({QByteArray::number(i * 10), "20240101", QByteArray::number(i)}, i == 7);
    w.Write(Path() + "Loans.DBF");
    const QString found = FindFileNoCase(Path(), "loans.dbf");
    // The name must come back as it is spelled on disk, since a case-sensitive file system would
    // not open "loans.dbf".
    ASSERT_EQ(found, Path() + "Loans.DBF");
    const DbaseTable t(found);
    EXPECT_EQ(t.FieldIndex("LoanDate"), 1);
    EXPECT_EQ(t.FieldIndex("recid"), 2);
    EXPECT_EQ(t.FieldIndex("NOPE"), -1);
    // Key 120 is the twelfth record written, index 11 in the file, and drops to 10 once the
    // deleted one is left out. In the same way 500 moves from 49 to 48.
    EXPECT_EQ(t.FindRecord(0, "120"), 10); // the deleted 70 is not counted
    EXPECT_EQ(t.FindRecord(0, "70"), -1);
    EXPECT_EQ(t.FindRecord(0, "500"), 48);
    EXPECT_EQ(FindFileNoCase(Path(), "missing.dbf"), QString());
}

TEST_F(DbaseTableTest, Dbase4MemoBlockSizeComesFromTheHeader)
{
    DbaseWriter w({{"NOTES", 'M', 10, 0}}, 0x8B, 0x57);
    w.SetMemoBlockSize(64);
    // 38 bytes nine times make 342, which needs several 64-byte blocks but would fit in one of
    // 512. A reader that assumed 512 would look for the memos at the wrong offsets.
    const QByteArray text = QByteArray("sixty-four byte blocks, many of them. ").repeated(9);
    w.AddRecord({"first"});
    w.AddRecord({text});
    w.AddRecord({""});
    w.Write(Path() + "blocks.dbf");
    const DbaseTable t(Path() + "blocks.dbf");
    EXPECT_EQ(t.Text(0, 0), "first");
    // The text ends in a blank, which must survive: memos are not trimmed the way character fields
    // are.
    EXPECT_EQ(t.Text(1, 0), QString::fromLatin1(text));
    EXPECT_EQ(t.Text(2, 0), "");
}

TEST_F(DbaseTableTest, Level7BinaryTypesFromHandMadeBytes)
{
    // Long 42, Long -1, autoincrement 7, Double 2.5 and -2.5, and a timestamp of
    // 2024-05-03 12:30:15, written byte by byte as level 7 stores them.
    DbaseWriter w({{"F0", 'I', 4, 0}, {"NEG", 'I', 4, 0}, {"SERIAL", '+', 4, 0}, {"POS", 'O', 8, 0}, {"MINUS", 'O', 8, 0},
                   {"STAMP", '@', 8, 0}, {"NAME", 'C', 40, 0}},
                  0x04, 0x57);
    // Integers are big-endian with the sign bit flipped: 42 is 80 00 00 2A and -1 is 7F FF FF FF.
    // A positive double has its sign bit set, so 2.5 goes from 40 04 to C0 04; a negative one has
    // all its bits inverted, so -2.5 goes from C0 04 to 3F FB FF. The explicit lengths matter
    // because a QByteArray built from a bare literal ends at the first zero byte.
    w.AddRecord({QByteArray("\x80\x00\x00\x2A", 4), QByteArray("\x7F\xFF\xFF\xFF", 4), QByteArray("\x80\x00\x00\x07", 4),
                 QByteArray("\xC0\x04\x00\x00\x00\x00\x00\x00", 8), QByteArray("\x3F\xFB\xFF\xFF\xFF\xFF\xFF\xFF", 8),
                 DbaseWriter::Level7Timestamp(QDateTime(QDate(2024, 5, 3), QTime(12, 30, 15), Qt::UTC).toMSecsSinceEpoch()),
                 "a name longer than the ten characters"});
    // Flipping the sign bit leaves the all-zero pattern free to mean blank; a stored integer 0
    // would be 80 00 00 00.
    w.AddRecord({QByteArray(4, '\0'), QByteArray(4, '\0'), QByteArray(4, '\0'), QByteArray(8, '\0'), QByteArray(8, '\0'),
                 QByteArray(8, '\0'), ""});
    w.Write(Path() + "seven.dbf");
    const DbaseTable t(Path() + "seven.dbf");
    EXPECT_TRUE(t.IsLevel7());
    const QStringList expected = {"42", "-1", "7", "2.5", "-2.5", DateToShortStr(QDate(2024, 5, 3)) + " 12:30:15",
                                  "a name longer than the ten characters"};
    for (int f = 0; f < t.FieldCount(); ++f) {
        EXPECT_EQ(t.Text(0, f), expected[f]) << f;
        EXPECT_EQ(t.Text(1, f), "") << f; // zero bytes are blank
    }
    EXPECT_TRUE(t.Field(0).IsNumeric() && t.Field(2).IsNumeric() && t.Field(3).IsNumeric());
    // Checks the writer's own encoder against the hand-written bytes, so that tables made with it
    // can be relied on in other tests.
    EXPECT_EQ(DbaseWriter::Level7Double(2.5), QByteArray("\xC0\x04\x00\x00\x00\x00\x00\x00", 8));
}

TEST_F(DbaseTableTest, FarEastCodePageThroughIconv)
{
    DbaseWriter w({{"NAME", 'C', 10, 0}}, 0x03, 0x13); // Shift-JIS
    w.AddRecord({"\x93\xFA\x96\x7B ok"});               // 日本 ok
    w.AddRecord({"\x93\xFA\xFF"});                      // a byte Shift-JIS does not define
    w.Write(Path() + "sjis.dbf");
    const DbaseTable t(Path() + "sjis.dbf");
    EXPECT_EQ(t.Text(0, 0), QString::fromUtf8("日本 ok"));
    // An undefined byte turns into one replacement character; the text before it is kept and no
    // error is thrown.
    EXPECT_EQ(t.Text(1, 0), QString::fromUtf8("日\uFFFD"));
}

TEST_F(DbaseTableTest, UnsupportedKindsAreRefused)
{
    for (quint8 version : {quint8(0x30), quint8(0xF5), quint8(0x02), quint8(0xFB)}) {
        // The table is a good one apart from its first byte, so a refusal can only come from the
        // version.
        QByteArray bytes = DbaseWriter({{"A", 'C', 2, 0}}, 0x03).TableBytes();
        bytes[0] = char(version);
        WriteFile("other.dbf", bytes);
        try {
            DbaseTable t(Path() + "other.dbf");
            // Reached only when the constructor did not throw, which is the failure this loop
            // looks for.
            ADD_FAILURE() << "opened version " << int(version);
        } catch (const DbaseError &e) {
            EXPECT_TRUE(e.Message().contains("not supported")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("other.dbf"));
        }
    }
}

TEST_F(DbaseTableTest, DamagedFilesGiveOneClearError)
{
    DbaseWriter w({{"F0", 'N', 4, 0}, {"NOTES", 'M', 10, 0}}, 0x83);
    w.AddRecord({"1", "a memo"});
    w.AddRecord({"2", ""});
    const QByteArray good = w.TableBytes();
    const QByteArray memo = w.MemoBytes();
    // The 32-byte header, two field descriptors of 32 bytes and the 0x0D end mark make 97, so the
    // mark itself sits at recordsAt - 1. Each record takes 15 bytes: the deletion flag, 4 for F0
    // and 10 for NOTES, which puts the first memo pointer at recordsAt + 5.
    const int recordsAt = 32 + 2 * 32 + 1;

    // Returns a patched copy of the good table. Each patch replaces as many bytes as it brings, so
    // the file length and the other offsets stay put and one fault is tested at a time.
    auto with = [&](std::initializer_list<std::pair<int, QByteArray>> patches) {
        QByteArray b = good;
        for (const auto &[at, bytes] : patches)
            b.replace(at, bytes.size(), bytes);
        return b;
    };
    struct Case {
        const char *what;
        QByteArray table, memo;
        // A part of the message that must appear, so the right fault has to be named and not just
        // some error raised.
        const char *fault;
        // False means that opening the table must already throw. True means that it opens and the
        // error comes when the memo is read.
        bool onRead = false;
        const char *file = "bad.dbf"; // the file the error names
    };
    // The header numbers are little-endian: the record count is at byte 4, the header length at 8
    // and the record length at 10. FF 7F is 32767, far past the end; 30 00 is 48, in the middle of
    // the first descriptor; 00 28 6B EE is 4000000000. Byte 32 + 11 is the type letter of the
    // first field, so turning it into "D" leaves a date of length 4.
    const Case cases[] = {
        {"short header", good.left(20), memo, "shorter than 32 bytes"},
        {"header length past the end", with({{8, QByteArray("\xFF\x7F", 2)}}), memo, "lies past the end"},
        {"header length inside the descriptors", with({{8, QByteArray("\x30\x00", 2)}}), memo, "ends inside the field descriptors"},
        {"no 0x0D", with({{recordsAt - 1, QByteArray(" ")}}).left(recordsAt), memo, "no end mark"},
        {"record length below its fields", with({{10, QByteArray("\x05\x00", 2)}}), memo, "below the 15 bytes"},
        {"records past the end", good.left(good.size() - 10), memo, "holds only 1"},
        {"a count of 4 billion", with({{4, QByteArray("\x00\x28\x6B\xEE", 4)}}), memo, "4000000000 records"},
        {"unknown type", with({{32 + 11, QByteArray("Q")}}), memo, "unknown type \"Q\""},
        {"date of the wrong length", with({{32 + 11, QByteArray("D")}}), memo, "instead of 8"},
        {"memo pointer past the end", with({{recordsAt + 5, QByteArray("       900")}}), memo, "block 900 lies past its end", true, "bad.dbt"},
        {"memo pointer not a number", with({{recordsAt + 5, QByteArray("      9x00")}}), memo, "is not a block number", true},
        {"no .dbt", good, {}, "memo file \"bad.dbt\" is missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The memo file of the round before must go, or the case without a .dbt would find it and
        // open.
        QFile::remove(Path() + "bad.dbt");
        WriteFile("bad.dbf", c.table);
        if (!c.memo.isEmpty())
            WriteFile("bad.dbt", c.memo);
        try {
            const DbaseTable t(Path() + "bad.dbf");
            // A table that opens when it should have been refused ends the whole test here, so the
            // cases after it are not run.
            ASSERT_TRUE(c.onRead) << "opened";
            t.Text(0, 1);
            ADD_FAILURE() << "read";
        } catch (const DbaseError &e) {
            EXPECT_TRUE(e.Message().contains(c.fault)) << e.Message().toStdString();
            // The error names the file at fault: a pointer past the end blames the .dbt, while a
            // pointer that is no number blames the table that holds it.
            EXPECT_TRUE(e.Message().startsWith(QString("The dBase file \"%1\"").arg(c.file))) << e.Message().toStdString();
        }
    }
}

TEST_F(DbaseTableTest, DamagedDbase4MemoFiles)
{
    DbaseWriter w({{"NOTES", 'M', 10, 0}}, 0x8B);
    w.SetMemoBlockSize(512);
    w.AddRecord({"text"});
    w.Write(Path() + "memo4.dbf");
    // The undamaged memo file is kept in memory, and each case below writes its own altered copy
    // over the one on disk.
    const QByteArray memo = ReadFile("memo4.dbt");
    struct Case { const char *what; QByteArray bytes; const char *fault; };
    QByteArray zeroBlocks = memo;
    // The block size is a 16-bit number at bytes 20 and 21. 512 is stored as 00 02, so the second
    // byte is the one that makes it zero.
    zeroBlocks[20] = 0;
    zeroBlocks[21] = 0;
    QByteArray longBlock = memo;
    // The memo's block starts at 512, with its length in little-endian order from the fifth byte
    // on. Setting the third byte of that length to 0x10 adds 0x100000, or 1048576.
    longBlock[512 + 6] = char(0x10); // a length of about a megabyte
    QByteArray shortLength = memo;
    // The stored length includes the 8 bytes in front of the text, so the 4 letters of "text" are
    // stored as 12 and a length of 3 cannot be right.
    shortLength[512 + 4] = 3;
    const Case cases[] = {
        {"block size 0", zeroBlocks, "block size is 0"},
        {"block length past the end", longBlock, "runs past its end"},
        {"block length below the mark", shortLength, "less than its mark"},
        {"file cut before the block", memo.left(400), "lies past its end"},
        {"header too short", memo.left(10), "shorter than 22 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("memo4.dbt", c.bytes);
        try {
            // Opening and reading share the try block, so a case passes whichever of the two steps
            // notices the damage.
            const DbaseTable t(Path() + "memo4.dbf");
            t.Text(0, 0);
            ADD_FAILURE() << "read";
        } catch (const DbaseError &e) {
            EXPECT_TRUE(e.Message().contains(c.fault)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("memo4.dbt")) << e.Message().toStdString();
        }
    }
}

TEST_F(DbaseTableTest, TenThousandDamagedCopiesReadToTheEndOrFailCleanly)
{
    const QStringList fixtures = testsupport::WriteDbaseFixtures(Path());
    // The damaged copies go into a directory of their own, which is removed with the object, so
    // the fixtures they are made from stay whole.
    const QTemporaryDir work(testsupport::FastTempDirTemplate());
    const auto tally = testsupport::ReadDamagedCopies(fixtures, work.path() + "/", 10000, 20240517u);
    // The two counts must add up to the number of copies, so a copy that ended in some third way
    // would show as a shortfall.
    EXPECT_EQ(tally.ReadToEnd + tally.FailedCleanly, 10000);
    // Both floors are a tenth of the copies. If nearly all failed, the code behind the first
    // checks would hardly run; if nearly none did, the damage would be missing the bytes that
    // matter.
    EXPECT_GT(tally.FailedCleanly, 1000) << "the damage should often be noticed";
    EXPECT_GT(tally.ReadToEnd, 1000) << "and often be harmless";
}
