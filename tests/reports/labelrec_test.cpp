// The label template record: its file format read from bytes written here by hand, round trips,
// damaged files, attributes and measure texts.
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "core/values/cp1252.h"
#include "reports/model/labelrec.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

using testsupport::MessageRecorder;
using testsupport::TempDirTest;

namespace {

// The file format written independently of TLabelRec::Store.
struct Bytes {
    // Each method appends one kind of value and returns the object, so that a whole file can be
    // written as one chain in file order.
    QByteArray b;
    // A text is one length byte and then its bytes, so it can hold 255 at most. "spine" becomes 05
    // and five letters.
    Bytes &T(const QByteArray &s) { b.append(char(s.size())).append(s); return *this; }
    // Four bytes, lowest first: 12 becomes 0C 00 00 00. The cast to unsigned keeps the shift well
    // defined for negative values.
    Bytes &I(qint32 v) { for (int i = 0; i < 4; ++i) b.append(char(quint32(v) >> (8 * i))); return *this; }
    Bytes &B(quint8 v) { b.append(char(v)); return *this; }
    // A list is a 1, its texts and a closing 0. That 0 looks just like the length byte of an empty
    // text, which is why an empty entry cannot be stored in a list.
    Bytes &L(const QList<QByteArray> &l) { B(1); for (const auto &s : l) T(s); return B(0); }
};

// Every field of the table with a value differing from its default; `sqlEnd` receives the size
// of the file up to and including SQL.
QByteArray Fixture(int *sqlEnd = nullptr)
{
    // The calls follow the order of the file, so moving one shifts everything after it. Booleans
    // are a 9 for true and an 8 for false, as the density and readable flags show.
    Bytes f;
    f.T("spine").L({"TITLE", "+ AUTHOR", "$SPACE"}).I(2).I(1).T("AV 5160")
        .T("2.625").T("1").T("2.75").T("1").T("0.19").T("0.5").T("3").T("10").T("4")
        .T("0.1").T("0.2").T("Courier").B(5).I(12)
        .L({"Header", "Footer"}).T("0.3").T("0.4").T("Times").B(2).I(9)
        .T("/tmp/logo.bmp").T("1.5").T("0.25").I(1).B(1).I(0x0000FF).I(0x00FF00)
        .T("8.5").T("11").I(3).I(2).T("BARCODE").I(7).T("Arial").T("90").T("80").I(4)
        .B(9).B(8).I(3).L({"CB  ", " BIU", "R"}).T("1.25").B(9).B(9).B(9).T("MyView");
    // The place is noted before the last text goes in, because a file that ends right here is
    // still a valid one.
    if (sqlEnd)
        *sqlEnd = int(f.b.size());
    f.T("SELECT * FROM ITEMS");
    return f.b;
}

} // namespace

TEST(LabelRec, CreateSetsTheDefaults)
{
    // These are the values a new template shows before anything is set. Measures are kept as
    // texts, so "2.0" has to match to the letter and not just as a number.
    TLabelRec r(QStringLiteral("x"));
    EXPECT_EQ(r.name, "x");
    EXPECT_EQ(r.averyName, "AV START");
    EXPECT_EQ(r.from, "1");
    EXPECT_EQ(r.bodyL, "0.15");
    EXPECT_EQ(r.bodyT, "0.12");
    EXPECT_EQ(r.fontName, "Tahoma");
    EXPECT_EQ(r.fontSize, 10);
    EXPECT_EQ(r.HFfontName, "Arial");
    EXPECT_EQ(r.HFfontSize, 8);
    EXPECT_EQ(r.HFTop, "0.2");
    EXPECT_EQ(r.LogoLeft, "2.0");
    EXPECT_EQ(r.RecPerLabel, 1);
    EXPECT_EQ(r.Bar_FontScale, "100");
    EXPECT_EQ(r.Bar_Size, 2);
    EXPECT_TRUE(r.Bar_Readable);
    EXPECT_FALSE(r.Bar_HDensity);
    EXPECT_TRUE(r.fields.isEmpty() && r.HFText.isEmpty() && r.FieldAttr.isEmpty());
}

TEST(LabelRec, ReadsEveryFieldOfAFileWrittenByHand)
{
    TLabelRec r;
    // Nothing below makes sense after a failed load, so the test stops here.
    ASSERT_TRUE(r.Load(Fixture()));
    EXPECT_EQ(r.name, "spine");
    EXPECT_EQ(r.fields, QStringList({"TITLE", "+ AUTHOR", "$SPACE"}));
    EXPECT_EQ(r.labelType, 2);
    EXPECT_EQ(r.labelShape, 1);
    EXPECT_EQ(r.averyName, "AV 5160");
    EXPECT_EQ(QStringList({r.labelW, r.labelH, r.gapH, r.gapV, r.marginL, r.marginT, r.across, r.down, r.from}),
              QStringList({"2.625", "1", "2.75", "1", "0.19", "0.5", "3", "10", "4"}));
    EXPECT_EQ(r.bodyL, "0.1");
    EXPECT_EQ(r.bodyT, "0.2");
    EXPECT_EQ(r.fontName, "Courier");
    EXPECT_EQ(r.fontStyle, 5);
    EXPECT_EQ(r.fontSize, 12);
    EXPECT_EQ(r.HFText, QStringList({"Header", "Footer"}));
    EXPECT_EQ(r.HFLeft, "0.3");
    EXPECT_EQ(r.HFTop, "0.4");
    EXPECT_EQ(r.HFfontName, "Times");
    EXPECT_EQ(r.HFfontStyle, 2);
    EXPECT_EQ(r.HFfontSize, 9);
    EXPECT_EQ(r.LogoName, "/tmp/logo.bmp");
    EXPECT_EQ(r.LogoLeft, "1.5");
    EXPECT_EQ(r.LogoTop, "0.25");
    EXPECT_EQ(r.pgOrient, 1);
    EXPECT_EQ(r.units, 1);
    // The two colours stand in the file with the header's first, the reverse of the fonts, where
    // the body's comes first. Different values reveal a swap.
    EXPECT_EQ(r.HFFontColor, 0x0000FF);
    EXPECT_EQ(r.FontColor, 0x00FF00);
    EXPECT_EQ(r.pgWidth, "8.5");
    EXPECT_EQ(r.pgHeight, "11");
    EXPECT_EQ(r.pgSize, 3);
    EXPECT_EQ(r.RecPerLabel, 2);
    EXPECT_EQ(r.Bar_FieldName, "BARCODE");
    EXPECT_EQ(r.Bar_Type, 7);
    EXPECT_EQ(r.Bar_Font, "Arial");
    EXPECT_EQ(r.Bar_FontScale, "90");
    EXPECT_EQ(r.Bar_HeightScale, "80");
    EXPECT_EQ(r.Bar_Size, 4);
    EXPECT_TRUE(r.Bar_HDensity);
    EXPECT_FALSE(r.Bar_Readable);
    EXPECT_EQ(r.Bar_Rotation, 3);
    // Short entries come back as they were stored and are not padded to four characters; otherwise
    // the comparison of the bytes below would fail.
    EXPECT_EQ(r.FieldAttr, QStringList({"CB  ", " BIU", "R"}));
    EXPECT_EQ(r.PictureWidth, "1.25");
    EXPECT_TRUE(r.SkipBlankFields && r.NoTextWrap && r.SpaceNewLn);
    EXPECT_EQ(r.SQL, "MyView");
    EXPECT_EQ(r.HiddenQuery, "SELECT * FROM ITEMS");
    // Store writes the same bytes back.
    EXPECT_EQ(r.Store(), Fixture());
}

TEST(LabelRec, RoundTripKeepsTextsUpTo255BytesAndCutsLongerOnesOnACharacterBoundary)
{
    TLabelRec r;
    // The longest text that one length byte can describe, so it must survive whole, while the 300
    // characters below are cut to 255.
    r.name = QString(255, QLatin1Char('n'));
    r.LogoName = QString(300, QLatin1Char('x'));
    // 127 two-byte characters and one more: 256 bytes, cut to 254 rather than inside "é".
    r.HiddenQuery = QString(128, QChar(0xE9));
    // Cyrillic letters have no place in Windows-1252, so they come back only if texts are written
    // as UTF-8.
    r.SQL = QString::fromUtf8("Вид книг");
    r.HFText = {"top", "", "bottom"};
    TLabelRec back;
    ASSERT_TRUE(back.Load(r.Store()));
    EXPECT_EQ(back.name, r.name);
    EXPECT_EQ(back.LogoName, QString(255, QLatin1Char('x')));
    EXPECT_EQ(back.HiddenQuery, QString(127, QChar(0xE9)));
    EXPECT_EQ(back.SQL, r.SQL);
    // An empty line is kept as a blank one: the list holds no empty entry.
    EXPECT_EQ(back.HFText, QStringList({"top", " ", "bottom"}));
    // FitsText counts bytes, not characters: 128 times "é" takes 256 bytes and does not fit, while
    // the cut text with its 254 does.
    EXPECT_FALSE(TLabelRec::FitsText(r.HiddenQuery));
    EXPECT_TRUE(TLabelRec::FitsText(back.HiddenQuery));
}

TEST(LabelRec, SingleByteTextsOfOlderFilesReadAsWindows1252)
{
    Bytes f;
    // In Windows-1252 the first letter is the single byte C9. Followed by a plain "t" it is not
    // valid UTF-8, which lets a reader tell the two encodings apart.
    f.T(ToCp1252(QStringLiteral("Étiquette")));
    QByteArray bytes = Fixture();
    // Six bytes make way for ten, a length byte of 9 and nine letters. Nothing else needs
    // adjusting, because the format holds no offsets.
    bytes.replace(0, 6, f.b); // the name "spine" with its length byte
    TLabelRec r;
    ASSERT_TRUE(r.Load(bytes));
    EXPECT_EQ(r.name, QStringLiteral("Étiquette"));
}

class LabelRecFile : public TempDirTest {};

TEST_F(LabelRecFile, SaveAndLoadThroughFiles)
{
    // The recorder is there before the first call, so that the check for silence below covers
    // every load.
    MessageRecorder messages;
    TLabelRec r(QStringLiteral("bcode_i"));
    r.fields = {"BARCODE"};
    ASSERT_TRUE(r.SaveLabel(Path() + "bcode_i.lab"));
    TLabelRec back;
    EXPECT_TRUE(back.LoadLabel(Path() + "bcode_i.lab"));
    EXPECT_EQ(back.fields, r.fields);
    // Missing file and empty name: false, silent.
    EXPECT_FALSE(back.LoadLabel(Path() + "none.lab"));
    EXPECT_FALSE(back.LoadLabel(QString()));
    EXPECT_TRUE(messages.texts.isEmpty());
    // A folder cannot be written over.
    EXPECT_FALSE(r.SaveLabel(Path()));
}

TEST_F(LabelRecFile, ABadBooleanIsAnError)
{
    MessageRecorder messages;
    int sqlEnd = 0;
    QByteArray bytes = Fixture(&sqlEnd);
    // Looks for density true (9), readable false (8) and the rotation 3 as four bytes. One further
    // is the readable flag. If the pattern is absent, indexOf gives -1 and the sum is 0, which the
    // next line catches.
    const int readable = bytes.indexOf(QByteArray("\x09\x08\x03\x00\x00\x00", 6)) + 1;
    ASSERT_GT(readable, 0);
    // Neither 8 nor 9, so it is no boolean.
    bytes[readable] = 7;
    TLabelRec r;
    EXPECT_FALSE(r.LoadLabel(WriteFile("bad.lab", bytes)));
    EXPECT_EQ(messages.texts, QStringList({"Error reading label template file!"}));
    // Fields before the failure keep what was read.
    EXPECT_EQ(r.Bar_Size, 4);
    EXPECT_TRUE(r.Bar_HDensity);
}

TEST_F(LabelRecFile, EveryTruncationFailsExceptRightAfterSql)
{
    int sqlEnd = 0;
    const QByteArray bytes = Fixture(&sqlEnd);
    // Every shorter length is tried from one byte up. At sqlEnd the last text is missing entirely,
    // which is accepted and leaves HiddenQuery empty; one byte later its length is there without
    // the text, which is an error.
    for (int n = 1; n < bytes.size(); ++n) {
        // A new recorder for each length, so that exactly one message can be expected per failure.
        MessageRecorder messages;
        TLabelRec r;
        const bool ok = r.LoadLabel(WriteFile("cut.lab", bytes.left(n)));
        if (n == sqlEnd) {
            EXPECT_TRUE(ok) << n;
            EXPECT_TRUE(messages.texts.isEmpty());
            EXPECT_TRUE(r.HiddenQuery.isEmpty());
        } else {
            EXPECT_FALSE(ok) << n;
            EXPECT_EQ(messages.texts, QStringList({"Error reading label template file!"})) << n;
        }
    }
}

TEST(LabelRec, RandomBytesNeverCrash)
{
    // The fixed seed gives the same bytes in each run, so a crash can be repeated.
    QRandomGenerator rng(59);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes = Fixture();
        const int flips = 1 + int(rng.bounded(4));
        for (int k = 0; k < flips; ++k)
            bytes[int(rng.bounded(bytes.size()))] = char(rng.bounded(256));
        TLabelRec r;
        // The result is of no interest, since a changed byte may still give a readable file. What
        // counts is that Load returns.
        r.Load(bytes);
        // Up to 399 bytes without any structure, loaded into the same record, so a load on top of
        // an earlier one is covered too.
        QByteArray noise(int(rng.bounded(400)), Qt::Uninitialized);
        for (auto &c : noise)
            c = char(rng.bounded(256));
        r.Load(noise);
    }
    SUCCEED();
}

TEST(LabelRec, Attributes)
{
    TLabelRec r;
    r.FieldAttr = {"C", "X   ", ""};
    EXPECT_EQ(r.GetFieldBold(0), ' ');
    // Setting one place pads the short entry to its full four, so "C" becomes "CB  " and keeps its
    // justification.
    r.SetFieldBold(0, 'B');
    EXPECT_EQ(r.FieldAttr[0], "CB  ");
    EXPECT_EQ(r.GetFieldBold(0), 'B');
    EXPECT_EQ(r.GetFieldJust(0), 'C');
    EXPECT_EQ(r.GetFieldJust(1), 'L'); // another letter
    EXPECT_EQ(r.GetFieldJust(2), 'L'); // empty
    EXPECT_EQ(r.GetFieldJust(9), 'L'); // beyond
    EXPECT_EQ(r.GetFieldAttr(-1), "    ");
    EXPECT_EQ(r.GetFieldAttr(5), "    ");
    // Writing past the end fills the list up: with three entries, 3 and 4 are added blank and 5
    // receives the U.
    r.SetFieldUnderline(5, 'U');
    EXPECT_EQ(r.FieldAttr.size(), 6);
    EXPECT_EQ(r.FieldAttr[4], "    ");
    EXPECT_EQ(r.FieldAttr[5], "   U");
    EXPECT_EQ(r.GetFieldUnderline(5), 'U');
    EXPECT_EQ(r.GetFieldItalic(5), ' ');
    // Each setter touches its own place only, so the U set before is still there in "R IU".
    r.SetFieldItalic(5, 'I');
    r.SetFieldJust(5, 'R');
    EXPECT_EQ(r.FieldAttr[5], "R IU");
    r.InsertAttr(7, "X");     // beyond the end + 1: nothing
    EXPECT_EQ(r.FieldAttr.size(), 6);
    r.InsertAttr(6, " B  ");  // at the end
    r.InsertAttr(0, "R   ");
    EXPECT_EQ(r.FieldAttr.first(), "R   ");
    EXPECT_EQ(r.FieldAttr.last(), " B  ");
    // Indexes outside the list are ignored, so only the third call removes something, the entry
    // inserted at the front.
    r.DeleteAttr(99);
    r.DeleteAttr(-1);
    r.DeleteAttr(0);
    EXPECT_EQ(r.FieldAttr.first(), "CB  ");
    r.ClearAttr();
    EXPECT_TRUE(r.FieldAttr.isEmpty());
}

TEST(LabelRec, NormalizeMeasureText)
{
    // A comma is the decimal sign, and a dot before it is dropped as a thousands separator.
    // Without a comma the dot stays. An empty text means 0, but one without any digits gives an
    // empty text.
    const QList<std::pair<QString, QString>> cases = {
        {"", "0"}, {"1,5", "1.5"}, {"1.234,5", "1234.5"}, {"abc", ""}, {",25", "0.25"},
        {"2.54cm", "2.54"}, {"0.15", "0.15"}, {"12", "12"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(NormalizeMeasureText(in), out) << in.toStdString();
}

TEST(LabelRec, WindowsColours)
{
    EXPECT_EQ(RgbFromWinColor(0x0000FF), 0xFF0000u); // red in the low byte
    // Red and blue change places and green stays: the bytes 12 34 56 become 56 34 12.
    EXPECT_EQ(RgbFromWinColor(0x123456), 0x563412u);
    EXPECT_EQ(RgbFromWinColor(qint32(0x80000005)), 0u); // a system colour reads black
    EXPECT_EQ(WinColorFromRgb(0x563412), 0x123456);
}
