#include "script_fixture.h"

#include "core/values/clock.h"

namespace {

// Scripts in the tables declare these variables; each row's script follows the line.
const QByteArray kDecl = "def #v #w #n #m #k #x\n";

struct Row {
    const char *script;
    const char *input;
    const char *variable;
    QByteArray expected;
};

} // namespace

class ScriptLanguage : public ScriptTest {
protected:
    void RunTable(const std::vector<Row> &rows)
    {
        for (const Row &r : rows) {
            Reset();
            const auto values = RunOnce(kDecl + r.script, r.input);
            EXPECT_EQ(values.value(r.variable), r.expected) << "script:\n" << r.script;
        }
    }
};

TEST_F(ScriptLanguage, DeclarationsMakePublicAndPrivateVariables)
{
    Use("// def #commented\ndef #title245, #isbn020 #isbn13\n#title245=x\ndef #defurl,#Work #title245\n", "");
    script_.GetVariables();
    EXPECT_EQ(script_.VariableNames, QStringList({"title245", "isbn020", "isbn13", "defurl", "Work", "title245"}));
    EXPECT_EQ(script_.PublicVarCount, 3);

    // A first declaration line that declares nothing still ends the public names.
    Use("def nothing here\ndef #a #b\n", "");
    script_.GetVariables();
    EXPECT_EQ(script_.VariableNames, QStringList({"a", "b"}));
    EXPECT_EQ(script_.PublicVarCount, 0);

    // The first of two entries of a name is the one assigned; names match without regard to case.
    const auto values = RunOnce("def #v\ndef #V\n#V=one\n");
    EXPECT_EQ(script_.VariableValues, QList<QByteArray>({"one", ""}));
    EXPECT_EQ(values.value("v"), "one");

    // A script saved as UTF-8 with a byte-order mark keeps its first declaration line.
    EXPECT_EQ(RunOnce("\xEF\xBB\xBF" "def #v\n#v=x\n").value("v"), "x");
    EXPECT_EQ(script_.PublicVarCount, 1);
}

TEST_F(ScriptLanguage, Conditions)
{
    RunTable({
        {"#x=1\nif(#x=1)\n#v=yes\nendif\n", "", "v", "yes"},
        // Operands are not trimmed: "x " names nothing and " 1" is no number.
        {"#x=1\nif(#x = 1)\n#v=yes\nendif\n", "", "v", ""},
        {"if(10>9)\n#v=yes\n", "", "v", "yes"},
        {"if(10>9a)\n#v=yes\n", "", "v", ""},       // compared as text: "1" < "9"
        {"if(-5<3)\n#v=yes\n", "", "v", "yes"},
        {"if(abc<abd)\n#v=yes\n", "", "v", "yes"},
        {"if(B<a)\n#v=yes\n", "", "v", "yes"},      // ordinal, letter case significant
        {"if(a<>b)\n#v=yes\n", "", "v", "yes"},
        {"if(a<>a)\n#v=yes\n", "", "v", ""},
        // "<=" is no operator: the empty value of w is compared with "=x".
        {"if(#w<=x)\n#v=yes\n", "", "v", "yes"},
        {"if(=1)\n#v=yes\n", "", "v", ""},          // empty left operand
        {"if(abc)\n#v=yes\n", "", "v", ""},         // no operator
        {"if 1=1\n#v=yes\n", "", "v", ""},          // no parentheses
        {"if(x=)\n#v=yes\n", "", "v", ""},          // right operand the empty text
        {"if(#w=)\n#v=yes\n", "", "v", "yes"},
        {"if($length(abc)=3)\n#v=yes\n", "", "v", "yes"},
        // The left operand ends at "<": find runs with no argument, exhausts the input, and its
        // empty result is less than "td>)=1".
        {"if($find(<td>)=1)\n#v=$eof()\n", "<tr><td>cell\n", "v", "1"},
        {"#x=$find(<td>)\nif(#x=1)\n#v=$copyuntil(<)\n", "<tr><td>cell</td>\n", "v", "cell"},
        // One command operand per condition: the second is the empty text and does not run.
        {"if($length(ab)=$find(x))\n#v=no\nendif\n#w=$copyuntilnewln()\n", "xyz\n", "w", "xyz"},
    });
}

TEST_F(ScriptLanguage, IfElseBlocks)
{
    RunTable({
        {"if(1=2)\n#v=a\nelse\n#v=b\nendif\n#w=after\n", "", "v", "b"},
        {"if(1=1)\n#v=a\nelse\n#v=b\nendif\n", "", "v", "a"},
        {"if(1=2)\n#v=a\nelse\n#v=b\nendif\n#w=after\n", "", "w", "after"},
        // An empty line ends the block; a line of blanks does not.
        {"if(1=2)\n#v=a\n\n#w=after\n", "", "w", "after"},
        {"if(1=2)\n \n#v=a\nendif\n", "", "v", ""},
        {"if(1=2)\nelse\n#v=b\n\n#w=c\n", "", "w", "c"},
        // A second "if" replaces the first condition; one "endif" ends both.
        {"if(1=2)\nif(1=1)\n#v=a\nendif\n", "", "v", "a"},
        {"if(1=1)\nif(1=2)\n#v=a\nendif\n#w=b\n", "", "w", "b"},
        // An "else" without an earlier "if" runs its lines.
        {"else\n#v=a\n", "", "v", "a"},
        // Keywords are lower case prefixes; "ifx" opens a block, "elsewhere" is an else.
        {"ifx(1=2)\n#v=a\n", "", "v", ""},
        {"if(1=1)\nelsewhere\n#v=a\n", "", "v", ""},
        {"IF(1=2)\n#v=a\n", "", "v", "a"},
        // Comments and indented lines.
        {"// #v=a\n  #v=b\n\t$length(x)\n", "", "v", "b"},
        {"  // #v=a\n", "", "v", ""},
    });
}

TEST_F(ScriptLanguage, WhileLoops)
{
    RunTable({
        // At most 10,000 passes, then the script goes on.
        {"#n=0\nwhile(1=1)\n#n=$addnum(#n,1)\nendwhile\n#w=done\n", "", "n", "10000"},
        {"#n=0\nwhile(1=1)\n#n=$addnum(#n,1)\nendwhile\n#w=done\n", "", "w", "done"},
        {"#n=0\nwhile(#n<3)\n#n=$addnum(#n,1)\nendwhile", "", "n", "3"},      // last line
        {"#n=0\nwhile(1=2)\n#n=$addnum(#n,1)\nendwhile\n#w=x\n", "", "n", "0"},
        // An indented "endwhile" is a body line; replayed, it ends the loop there.
        {"#n=0\nwhile(#n<3)\n#n=$addnum(#n,1)\n  endwhile\n#m=x\nendwhile\n#k=y\n", "", "n", "1"},
        {"#n=0\nwhile(#n<3)\n#n=$addnum(#n,1)\n  endwhile\n#m=x\nendwhile\n#k=y\n", "", "m", ""},
        {"#n=0\nwhile(#n<3)\n#n=$addnum(#n,1)\n  endwhile\n#m=x\nendwhile\n#k=y\n", "", "k", "y"},
        // Without "endwhile" the body runs to the end of the script.
        {"#n=0\nwhile(#n<4)\n#n=$addnum(#n,1)\n", "", "n", "4"},
        // A "while" in a replayed body drops the rest of it and reads its own body.
        {"#n=0\nwhile(1=1)\n#n=$addnum(#n,1)\nwhile(#n<5)\n#m=x\nendwhile\n#k=z\n", "", "m", ""},
        {"#n=0\nwhile(1=1)\n#n=$addnum(#n,1)\nwhile(#n<5)\n#m=x\nendwhile\n#k=z\n", "", "k", "z"},
        {"#n=0\nwhile(1=1)\n#n=$addnum(#n,1)\nwhile(#n<5)\n#m=x\nendwhile\n#k=z\n", "", "n", "1"},
        // Blocks work inside a body.
        {"#n=0\nwhile(#n<4)\n#n=$addnum(#n,1)\nif(#n=2)\n#v=$addstring(#v,two)\nendif\nendwhile\n", "", "v", "two"},
        // exit ends the run at once.
        {"#n=0\nwhile(1=1)\n#n=$addnum(#n,1)\nif(#n=7)\n$exit()\nendif\nendwhile\n#w=x\n", "", "n", "7"},
        {"#n=0\nwhile(1=1)\n#n=$addnum(#n,1)\nif(#n=7)\n$exit()\nendif\nendwhile\n#w=x\n", "", "w", ""},
        // A loop over the lines of the input.
        {"while($eof()=0)\n#x=$copyuntilnewln1()\n#v=$addstring(#v,#x)\nendwhile\n", "aa\nbb\ncc\n", "v", "aabbcc"},
    });
}

TEST_F(ScriptLanguage, Find)
{
    RunTable({
        {"#x=$find(b)\n#v=$copyuntilnewln()\n", "aaa\nxbcd\n", "v", "cd"},
        {"#x=$find(b)\n#v=$lastfound()\n", "aaa\nxbcd\n", "v", "1"},
        {"#x=$find(zz)\n#v=$lastfound()\n", "aaa\nxbcd\n", "v", "0"},
        {"#v=$find(zz)\n", "aaa\n", "v", ""},
        // The stop text ends the search at its start, without success.
        {"$finduntil(</table>)\n#x=$find(ISBN)\n#v=$copyuntilnewln()\n", "<table>x</table>\nISBN 1\n", "v", "</table>"},
        {"$finduntil(</table>)\n#v=$find(ISBN)\n#w=$lastfound()\n", "<table>x</table>\nISBN 1\n", "w", "0"},
        {"$finduntil(</table>)\n$finduntil()\n#v=$find(ISBN)\n", "<table>x</table>\nISBN 1\n", "v", "1"},
        // Found text is searched from the position on.
        {"#x=$find(a)\n#x=$find(a)\n#v=$copyuntilnewln()\n", "xaya1\n", "v", "1"},
    });

    // An empty argument finds nothing and exhausts the input.
    RunOnce(kDecl + "$find()\n", "a\nb\n");
    EXPECT_EQ(script_.CurrentNdx, 0);
    EXPECT_TRUE(script_.CurrentLine.isEmpty());
    EXPECT_EQ(script_.LineNdx, 3);

    // The found text's end is the position; from position 0, its last character.
    RunOnce(kDecl + "#x=$find(cd)\n", "abcdef\n");
    EXPECT_EQ(script_.CurrentNdx, 5);
    RunOnce(kDecl + "$find()\n$gotop()\n#x=$copycount(3)\n#x=$find(ef)\n", "abc\ndefg\n");
    EXPECT_EQ(script_.CurrentNdx, 3);
}

TEST_F(ScriptLanguage, CopyCommands)
{
    RunTable({
        // Before any line is read, copyuntil joins lines 1 and 2 by a blank and stops at line 3.
        {"#v=$copyuntil(zzz)\n", "one\ntwo\nthree\n", "v", "one two"},
        {"#v=$copyuntil(zzz)\n#w=$copyuntilnewln()\n", "one\ntwo\nthree\n", "w", "three"},
        {"#x=$find(<b>)\n#v=$copyuntil(</b>)\n", "<b> A title </b>\n", "v", "A title"},
        {"#x=$find(<b>)\n#v=$copyuntil(</b>)\n", "<b>two\nlines</b>\nend\n", "v", "two lines"},
        {"#v=$copycount(3)\n", "abcdef\n", "v", "abc"},
        {"#v=$copycount(5)\n", "abc\ndefg\n", "v", "abc d"},
        // Ending exactly at a line end: position 0, and the next copy starts at 1.
        {"#v=$copycount(3)\n#w=$copycount(3)\n", "abc\ndef\n", "w", "def"},
        {"#v=$copycount(x)\n#w=$copyuntilnewln()\n", "abc\n", "w", "abc"},
        {"#v=$copyuntilnewln()\n#w=$copyuntilnewln()\n", " a \nb\n", "v", "a"},
        {"#v=$copyuntilnewln1()\n", " a \nb\n", "v", " a "},
        {"$skiptonewline()\n#v=$copyuntilnewln()\n", "a\nb\n", "v", "a"},   // reads line 1
        {"$skiptonewline()\n$skiptonewline()\n#v=$copyuntilnewln()\n", "a\nb\n", "v", "b"},
        {"$skiptonewline()\n$skipby(2)\n#v=$copyuntilnewln()\n", "abcdef\n", "v", "cdef"},
        {"$skiptonewline()\n$skipby(x)\n#v=$copyuntilnewln()\n", "abcdef\n", "v", "abcdef"},
        {"$goend()\n#v=$eof()\n", "a\nlast\n", "v", "1"},
        {"#v=$eof()\n", "a\n", "v", "0"},
        {"$goend()\n$gotop()\n#v=$copyuntilnewln()\n", "first\nlast\n", "v", "first"},
    });

    RunOnce(kDecl + "#v=$copycount(3)\n", "abc\ndef\n");
    EXPECT_EQ(script_.CurrentNdx, 0);
    EXPECT_EQ(script_.CurrentLine, "def");
    RunOnce(kDecl + "#v=$copyuntil(zzz)\n", "one\ntwo\nthree\n");
    EXPECT_EQ(script_.CurrentLine, "three");
    EXPECT_EQ(script_.LineNdx, 3);
}

TEST_F(ScriptLanguage, ValueDecoding)
{
    RunTable({
        {"#v=$copyuntilnewln()\n", "x%41\n", "v", "xA"},
        {"#v=$copyuntilnewln()\n", "%2541\n", "v", "A"},
        {"#v=$copyuntilnewln()\n", "a%zb\n", "v", "a%zb"},
        // Two digits, as percent-encoding has them; trimming comes first, so the blank stays.
        {"#v=$copyuntilnewln()\n", "%20Apple\n", "v", " Apple"},
        {"#v=$copyuntilnewln()\n", "caf%C3%A9\n", "v", "caf\xC3\xA9"},
        {"#v=$copyuntilnewln()\n", "100%\n", "v", "100%"},
        {"#v=$copyuntilnewln()\n", "%F\n", "v", "\x0F"},
        {"#v=$copyuntilnewln()\n", "%%%%\n", "v", "%%%%"},
        {"$hextodec(0)\n#v=$copyuntilnewln()\n", "%41\n", "v", "%41"},
        {"$hextodec(0)\n$hextodec(1)\n#v=$copyuntilnewln()\n", "%41\n", "v", "A"},
        {"#v=$copyuntilnewln()\n", "&nbsp;a&nbsp;b&NBSP;\n", "v", " a b&NBSP;"},
        // Literal assignments are not decoded.
        {"#v=%41\n", "", "v", "%41"},
    });
}

TEST_F(ScriptLanguage, StringCommands)
{
    RunTable({
        {"#v=$replacestr(X,a,banana)\n", "", "v", "bXnana"},
        {"#v=$replaceallstr(X,a,banana)\n", "", "v", "bXnXnX"},
        {"#v=$replaceallstr(X,,banana)\n", "", "v", "banana"},
        {"#v=$strfromuntil(<b>,</b>,x<b>T</b>y)\n", "", "v", "T"},
        {"#v=$strfromuntil(<b>,</i>,x<b>T</b>y)\n", "", "v", ""},
        {"#v=$strfromuntil2(<b>,</i>,</b>,x<b>T</b>y)\n", "", "v", "T"},
        {"#v=$strfromuntil2(<b>,</i>,</u>,x<b>T</b>y)\n", "", "v", ""},
        {"#v=$struntil(-,12-34)\n", "", "v", "12"},
        {"#v=$struntil(12-34)\n", "", "v", ""},
        {"#v=$findstr(an,banana)\n", "", "v", "2"},
        {"#v=$findstr(x,banana)\n", "", "v", "0"},
        {"#v=$findstr(,banana)\n", "", "v", "0"},
        {"#v=$substr(banana,2,3)\n", "", "v", "ana"},
        {"#v=$substr(banana,0,2)\n", "", "v", "ba"},
        {"#v=$substr(banana,x,2)\n", "", "v", "ba"},
        {"#v=$substr(banana,5,99)\n", "", "v", "na"},
        {"#v=$substr(banana,9,2)\n", "", "v", ""},
        {"#v=$length(abc)\n", "", "v", "3"},
        {"#v=$length()\n", "", "v", "0"},
        {"#v=$strdelmarc($,|, ,$aTitle $bSub|rest)\n", "", "v", " Title  Sub"},
        {"#v=$strdelmarc($,|, ,no end)\n", "", "v", "no end"},
        {"#v=$strdelmarc($,|,$$,$a$b|x)\n", "", "v", "$$$$"},
        {"#w=cabab\n#v=$delstring(ab,#w)\n", "", "v", "cab"},
        {"#v=$delstring(ab,cabab)\n", "", "v", "ab,cabab"},
        {"#w=ab#w\n#v=$delstring(#w,#w)\n", "", "v", "ab"},   // the text is literal
        {"#v=$strdelhtml(<b>bold</b> text)\n", "", "v", "bold text"},
        {"#v=$strdelhtml(a<b<c>d)\n", "", "v", "a<bd"},
        {"#v=$strdelhtml(a>b)\n", "", "v", "a>b"},
        {"#v=$replacespecial(&AMP;lt;b&gt; &amp;)\n", "", "v", "<b> &"},
        {"#v=$addstring(ab,cd,ef)\n", "", "v", "abcd,ef"},
        {"#v=$addnum(2,3)\n", "", "v", "5"},
        {"#v=$addnum(2147483647,1)\n", "", "v", "2147483648"},
        {"#v=$subtractnum(-2147483648,1)\n", "", "v", "-2147483649"},
        {"#v=$subtractnum(2, 3)\n", "", "v", ""},
        {"#v=$uppercase(abc1\xE9)\n", "", "v", "ABC1\xE9"},
        {"#v=$lowercase(ABC)\n", "", "v", "abc"},
        {"#v=$ltrim(\t x )\n", "", "v", "x "},
        {"#v=$rtrim( x \t)\n", "", "v", " x"},
        {"#v=$assignhex(41)\n", "", "v", "A"},
        {"#v=$assignhex(4142)\n", "", "v", "AB"},
        {"#v=$assignhex(41zz42)\n", "", "v", "A"},
        {"#v=$assignhex(4)\n", "", "v", ""},
        {"#v=$newline()\n", "", "v", "\r\n"},
        {"#v=$nosuchcommand(x)\n", "", "v", ""},
        {"#v=$length (abc)\n", "", "v", ""},                  // the blank joins the name
        {"#v=$LENGTH(abc)\n", "", "v", "3"},
        {"#v=$length(abc\n", "", "v", "0"},                     // no ")": no arguments
        {"#w=abc\n#v=$length(#w)\n", "", "v", "3"},
        {"#w=abc\n#v=$length(#w )\n", "", "v", "0"},           // "w " names nothing
        {"#w=abc\n#v=$length(#W)\n", "", "v", "3"},
    });
}

TEST_F(ScriptLanguage, Assignments)
{
    RunTable({
        {"#v=a\n#v=\"\"\n", "", "v", ""},
        {"#w=abc\n#v = #w\n", "", "v", "abc"},
        {"#v = $length(abc)\n", "", "v", "3"},
        {"#v=ab  \n", "", "v", "ab  "},
        {"#v=\t a\n", "", "v", "a"},
        {"#v\n", "", "v", ""},
        {"#v=a=b\n", "", "v", "a=b"},
        {"#undeclared=1\n#v=#undeclared\n", "", "v", ""},
        {"#v=\"x\"\n", "", "v", "\"x\""},
    });
}

TEST_F(ScriptLanguage, BookmarkRoundTrip)
{
    const QByteArray input = "line1\nline2 abcdef\nline3\nline4\n";
    const auto values = RunOnce(kDecl + "$gotop()\n$skiptonewline()\n$skiptonewline()\n$skipby(6)\n"
                                        "$setbookmark()\n#v=$copyuntilnewln()\n$skiptonewline()\n"
                                        "$gotobookmark()\n#w=$copyuntilnewln()\n"
                                        "$clearbookmark()\n$gotobookmark()\n#x=$copyuntilnewln()\n",
                                input);
    EXPECT_EQ(values.value("v"), "abcdef");
    EXPECT_EQ(values.value("w"), "abcdef");
    EXPECT_EQ(values.value("x"), "line3");   // no bookmark: nothing moved
}

TEST_F(ScriptLanguage, DateAndTimeComeFromTheClock)
{
    Clock::SetFixedNow(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    const auto values = RunOnce(kDecl + "#v=$date()\n#w=$time()\n");
    Clock::SetNowSource({});
    EXPECT_EQ(values.value("v"), "3/5/2024");
    EXPECT_EQ(values.value("w"), "2:07:09 PM");
}

TEST_F(ScriptLanguage, OutputFile)
{
    script_.OutputFile = Path() + "out.txt";
    RunOnce(kDecl + "$open_out_file()\n$writestr_out_file(a,b)\n$writeln_out_file(ignored)\n"
                    "#v=x\n$writestr_out_file(#v)\n$close_out_file()\n");
    EXPECT_EQ(ReadFile("out.txt"), "a,b\r\nx");

    // Append mode keeps what the file holds; without it the file is emptied.
    script_.OutputMode = true;
    RunOnce(kDecl + "$open_out_file()\n$writestr_out_file(y)\n$close_out_file()\n");
    EXPECT_EQ(ReadFile("out.txt"), "a,b\r\nxy");
    script_.OutputMode = false;
    RunOnce(kDecl + "$open_out_file()\n$writestr_out_file(z)\n$close_out_file()\n");
    EXPECT_EQ(ReadFile("out.txt"), "z");

    // Writing to an output that is not open ends the run.
    const auto values = RunOnce(kDecl + "$writestr_out_file(a)\n#v=after\n");
    EXPECT_EQ(values.value("v"), "");
    EXPECT_EQ(script_.LastRunEnd(), TScript::RunEnd::Error);

    // Without an output file the commands do nothing.
    script_.OutputFile.clear();
    EXPECT_EQ(RunOnce(kDecl + "$open_out_file()\n$writestr_out_file(a)\n#v=after\n").value("v"), "after");

    // The caller may keep one file open across runs.
    script_.OutputFile = Path() + "conv.txt";
    script_.OpenOutputFile();
    RunOnce(kDecl + "$writestr_out_file(1)\n");
    RunOnce(kDecl + "$writestr_out_file(2)\n");
    script_.CloseOutputFile();
    EXPECT_EQ(ReadFile("conv.txt"), "12");
}
