// Measures the extraction script interpreter:
//  (a) a MARC text file of many records read one record per run through the record loop, as the
//      MARC import converts it (records per second, peak memory);
//  (b) one run over a hostile page that would go on for ever, ended by the default step limit
//      (the longest a single run can take).
// Usage: script_bench [records]   (default 100000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

#include "items/model/script.h"

namespace {

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

long PeakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;

    QFile marc(dir.filePath("marc.txt"));
    if (!marc.open(QIODevice::WriteOnly))
        return 1;
    for (int i = 0; i < records; ++i) {
        marc.write("=LDR  00000nam  2200000 a 4500\n=001  " + QByteArray::number(i) +
                   "\n=020  \\\\$a0201889544$cpbk.\n=100  1\\$aStroustrup, Bjarne.\n"
                   "=245  14$aThe C++ programming language /$cBjarne Stroustrup.\n"
                   "=260  \\\\$aReading, Mass. :$bAddison-Wesley,$c1997.\n=300  \\\\$ax, 910 p.\n\n");
    }
    const qint64 marcBytes = marc.size();
    marc.close();
    Write(dir.filePath("marc.scr"),
          "def #title245 #isbn020 #author\n"
          "def #x #line #tag #rest\n"
          "#x=$find(=LDR)\n"
          "if(#x<>1)\n"
          "$exit()\n"
          "endif\n"
          "$skiptonewline()\n"
          "#line=$copyuntilnewln1()\n"
          "while(#line<>)\n"
          "#tag=$substr(#line,2,3)\n"
          "#rest=$substr(#line,9,9999)\n"
          "if(#tag=245)\n"
          "#title245=$strdelmarc($,/, ,#rest)\n"
          "endif\n"
          "if(#tag=020)\n"
          "#isbn020=$strfromuntil2($a,$,/,#rest)\n"
          "endif\n"
          "if(#tag=100)\n"
          "#author=$strdelmarc($,., ,#rest)\n"
          "endif\n"
          "#line=$copyuntilnewln1()\n"
          "endwhile\n"
          "$break()\n");

    TScript script;
    script.ScriptFile = dir.filePath("marc.scr");
    script.InputFile = dir.filePath("marc.txt");
    int found = 0;
    QElapsedTimer t;
    t.start();
    RunRecordLoop(script, [&] {
        if (script.ItemFound())
            ++found;
        return true;
    });
    const double marcMs = t.nsecsElapsed() / 1e6;
    std::printf("MARC file: %d records, %.1f MB, %d found, %.0f ms, %.0f records/s, peak RSS %ld MB\n",
                records, marcBytes / 1048576.0, found, marcMs, found / (marcMs / 1000.0), PeakRssKb() / 1024);

    // A page of 200,000 lines, read again from its start until the step limit ends the run.
    QByteArray page;
    for (int i = 0; i < 200000; ++i)
        page += "<tr><td>row</td></tr>\n";
    Write(dir.filePath("page.htm"), page);
    Write(dir.filePath("loop.scr"), "def #v\n$goend()\n$setbookmark()\nwhile(1=1)\n$gotop()\n$gotobookmark()\nendwhile\n");
    script.ScriptFile = dir.filePath("loop.scr");
    script.InputFile = dir.filePath("page.htm");
    t.restart();
    script.Process();
    const double loopMs = t.nsecsElapsed() / 1e6;
    std::printf("Endless page loop: ended by the step limit (%lld steps): %s, %.0f ms\n",
                static_cast<long long>(script.StepLimit),
                script.LastRunEnd() == TScript::RunEnd::StepLimit ? "yes" : "NO", loopMs);

    // Lines handled per second: a while loop of 10,000 passes over a body of ten assignments.
    QByteArray body;
    for (int i = 0; i < 10; ++i)
        body += "#v=$addstring(ab,cd)\n";
    Write(dir.filePath("lines.scr"), "def #v\nwhile(1=1)\n" + body + "endwhile\n");
    script.ScriptFile = dir.filePath("lines.scr");
    t.restart();
    script.Process();
    const double linesMs = t.nsecsElapsed() / 1e6;
    std::printf("Script lines: 110,000 handled in %.0f ms (%.1f M lines/s)\n", linesMs, 0.11 / (linesMs / 1000.0));
    std::printf("Peak RSS at the end: %ld MB\n", PeakRssKb() / 1024);
    return 0;
}
