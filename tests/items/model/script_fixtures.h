#pragma once
// A results page and a MARC text record with the scripts that read them, as the lookups meet
// them: the starting point of the hostile-input and mutation tests.
#include <QByteArray>

namespace scriptfixtures {

inline const QByteArray kPage =
    "<html><head><title>Results</title></head><body>\r\n"
    "<table class=\"results\">\r\n"
    "<tr><td class=\"t\"><b>The C%2B%2B Programming Language</b></td><td>ISBN: 0-201-88954-4</td>"
    "<td><a href=\"/item?id=1\">more</a></td></tr>\r\n"
    "<tr><td class=\"t\"><b>Caf\xC3\xA9 &amp; Bar &nbsp;Guide</b></td><td>ISBN: 978-3-16-148410-0</td>"
    "<td><a href=\"/item?id=2\">more</a></td></tr>\r\n"
    "<tr><td class=\"t\"><b>Multi\r\nline title</b></td><td>ISBN: 1234567890</td>"
    "<td><a href=\"/item?id=3\">more</a></td></tr>\r\n"
    "</table>\r\n"
    "<p>%20Apple &lt;b&gt;</p>\r\n"
    "</body></html>\r\n";

// One record per run, ended by `break`; the search stops at the end of the results table.
inline const QByteArray kPageScript =
    "def #title245 #isbn020 #isbn13\n"
    "def #defurl #x #t #n #link\n"
    "// one result row per run; if blocks do not nest, so a missing row ends the run at once\n"
    "$finduntil(</table>)\n"
    "#x=$find(<td class=\"t\">)\n"
    "if(#x<>1)\n"
    "$exit()\n"
    "endif\n"
    "#t=$copyuntil(</td>)\n"
    "#title245=$strdelhtml(#t)\n"
    "#title245=$replacespecial(#title245)\n"
    "#x=$find(ISBN:)\n"
    "#isbn020=$copyuntil(<)\n"
    "#isbn020=$replaceallstr(,-,#isbn020)\n"
    "#n=$length(#isbn020)\n"
    "if(#n>10)\n"
    "#isbn13=#isbn020\n"
    "#isbn020=\"\"\n"
    "endif\n"
    "#x=$find(href=\")\n"
    "#link=$copyuntil(\")\n"
    "#defurl=$addstring(http://example.org,#link)\n"
    "$setbookmark()\n"
    "$break()\n";

inline const QByteArray kMarc =
    "=LDR  00000nam  2200000 a 4500\n"
    "=001  123456\n"
    "=020  \\\\$a0201889544$cpbk.\n"
    "=245  10$aThe C++ programming language /$cBjarne Stroustrup.\n"
    "=260  \\\\$aReading :$bAddison-Wesley,$c1997.\n"
    "\n"
    "=LDR  00000nam  2200000 a 4500\n"
    "=245  00$aSecond record$bsub title /$cAnon.\n"
    "\n\n";

// A conversion: every line of the input in one run, with a while loop and the output commands.
inline const QByteArray kMarcScript =
    "def #title245 #isbn020\n"
    "def #line #tag #n #rest\n"
    "$open_out_file()\n"
    "#line=$copyuntilnewln1()\n"
    "while($eof()=0)\n"
    "#tag=$substr(#line,2,3)\n"
    "#rest=$substr(#line,9,9999)\n"
    "if(#tag=245)\n"
    "#title245=$strdelmarc($,/, ,#rest)\n"
    "$writestr_out_file(#title245)\n"
    "$writeln_out_file()\n"
    "endif\n"
    "if(#tag=020)\n"
    "#isbn020=$strfromuntil2($a,$,/,#rest)\n"
    "endif\n"
    "#n=$addnum(#n,1)\n"
    "#n=$subtractnum(#n,0)\n"
    "$skipby(0)\n"
    "#line=$copyuntilnewln1()\n"
    "endwhile\n"
    "$gotop()\n"
    "$goend()\n"
    "$close_out_file()\n";

// A page of one record and its script, as the single-item lookups read them: the run ends at the
// end of the page, so the first run is the last.
inline const QByteArray kRecordScript = "def #title245 #isbn020 #author\r\n"
                                        "def #x\r\n"
                                        "#x=$find(<b>)\r\n"
                                        "if(#x<>1)\r\n"
                                        "$exit()\r\n"
                                        "endif\r\n"
                                        "#title245=$copyuntil(</b>)\r\n"
                                        "#x=$find(<i>)\r\n"
                                        "#isbn020=$copyuntil(</i>)\r\n"
                                        "#x=$find(<a>)\r\n"
                                        "#author=$copyuntil(</a>)\r\n";

inline const QByteArray kRecordPage = "<html><b>Caf\xC3\xA9 Guide</b> <i>0306406152</i> <a>A. Writer</a></html>\r\n";

// The same page for another title and number.
inline QByteArray RecordPage(const QByteArray &title, const QByteArray &isbn)
{
    return "<html><b>" + title + "</b> <i>" + isbn + "</i> <a>A. Writer</a></html>\r\n";
}

} // namespace scriptfixtures
