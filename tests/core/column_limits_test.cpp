// Boxes bound to a column take at most what the column holds, as the open database has it, and a
// refused key or paste is heard.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "core/db/dbconnection.h"
#include "core/widgets/fieldcontrols.h"
#include "support/schema_db.h"
#include "support/sound_recorder.h"

namespace {

class ColumnLimitsTest : public testsupport::SchemaDbTest {};

TEST_F(ColumnLimitsTest, TextColumnsGiveTheirLengthOthersNone)
{
    auto conn = testsupport::ConnectTo(MakeTemplate("db.fdb"));
    conn->Execute("CREATE TABLE T_LIMITS (NAME VARCHAR(12), CODE CHAR(3), AMOUNT NUMERIC(9,2), NOTES BLOB SUB_TYPE TEXT)");
    EXPECT_EQ(conn->ColumnLength("T_LIMITS", "NAME"), 12);
    EXPECT_EQ(conn->ColumnLength("T_LIMITS", "code"), 3);
    EXPECT_EQ(conn->ColumnLength("T_LIMITS", "AMOUNT"), 0);
    EXPECT_EQ(conn->ColumnLength("T_LIMITS", "NOTES"), 0);
    EXPECT_EQ(conn->ColumnLength("T_LIMITS", "NO_SUCH"), 0);
    // A widened column is seen at once.
    conn->Execute("ALTER TABLE T_LIMITS ALTER NAME TYPE VARCHAR(40)");
    EXPECT_EQ(conn->ColumnLength("T_LIMITS", "NAME"), 40);

    QLineEdit edit;
    EXPECT_EQ(LimitToColumn(&edit, *conn, "T_LIMITS", "CODE"), 3);
    EXPECT_EQ(edit.maxLength(), 3);
    QLineEdit amount;
    const int unlimited = amount.maxLength();
    EXPECT_EQ(LimitToColumn(&amount, *conn, "T_LIMITS", "AMOUNT"), 0);
    EXPECT_EQ(amount.maxLength(), unlimited);
}

TEST(ColumnLimits, TypingAndPastingStopAtTheLengthWithABeep)
{
    testsupport::SoundRecorder sounds;
    QLineEdit edit;
    LimitToLength(&edit, 4);
    QTest::keyClicks(&edit, "abcdef");
    EXPECT_EQ(edit.text(), "abcd");
    EXPECT_EQ(sounds.beeps, 2);

    QComboBox combo;
    combo.setEditable(true);
    LimitToLength(&combo, 2);
    QTest::keyClicks(&combo, "xyz");
    EXPECT_EQ(combo.currentText(), "xy");

    // A memo keeps what it held and takes back only what passed the limit, where it arrived.
    sounds.beeps = 0;
    QPlainTextEdit memo;
    LimitToLength(&memo, 5);
    memo.setPlainText("ab");
    QTextCursor c = memo.textCursor();
    c.setPosition(1);
    memo.setTextCursor(c);
    memo.insertPlainText("12345");
    EXPECT_EQ(memo.toPlainText(), "a123b");
    EXPECT_EQ(sounds.beeps, 1);
    LimitToLength(&memo, 6); // a second limit replaces the first
    memo.moveCursor(QTextCursor::End);
    memo.insertPlainText("XYZ");
    EXPECT_EQ(memo.toPlainText(), "a123bX");
}

} // namespace
