// Measures the dBase reader on a large table of the older program's shape, written by the tests'
// dBase writer (dBase IV with memos, Windows-1252): opening it, reading every field of every
// record as text, one pass of the record filter, and the first look-up on F0.
// Usage: dbase_bench [records]   (default 100000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "core/files/dbasetable.h"
#include "support/dbase_writer.h"
#include "transfer/recordfilter.h"

// Each step restarts the same timer, so its figure leaves out the steps before it, and printing
// waits until the end so that no figure includes it.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0, and the table is then written without records.
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    // Declared before the table, so the folder is removed only after the table is destroyed.
    QTemporaryDir dir;
    const QString path = dir.path() + "/borrow.dbf";

    QElapsedTimer t;
    t.start();
    testsupport::DbaseWriter w({{"F0", 'N', 8, 0},
                                {"FILTER", 'C', 4, 0},
                                {"NAME", 'C', 40, 0},
                                {"ADDRESS", 'M', 10, 0},
                                {"PHONE", 'C', 20, 0},
                                {"FINES", 'N', 10, 2},
                                {"JOINED", 'D', 8, 0},
                                {"ACTIVE", 'L', 1, 0}},
                               0x8B, 0x03);
    w.SetMemoBlockSize(64);
    // F0 counts up from 1 without gaps, which the look-up below relies on. The B0 byte lies
    // outside ASCII, so reading a name involves the code page; the address puts a line break into
    // each memo.
    for (int i = 1; i <= records; ++i)
        w.AddRecord({QByteArray::number(i), "", "Borrower n\xB0 " + QByteArray::number(i),
                     QByteArray::number(i) + " Main St\r\nSpringfield, IL 627" + QByteArray::number(i % 100),
                     "555-" + QByteArray::number(1000 + i % 9000), QByteArray::number(i % 500) + ".25", "20240503",
                     i % 3 ? "T" : "F"});
    w.Write(path);
    const double writeMs = t.nsecsElapsed() / 1e6;

    t.restart();
    const DbaseTable table(path);
    const double openMs = t.nsecsElapsed() / 1e6;

    t.restart();
    // Summing the lengths puts every text read to use, and the total is printed.
    qint64 chars = 0;
    for (int r = 0; r < table.RecordCount(); ++r)
        for (int f = 0; f < table.FieldCount(); ++f)
            chars += table.Text(r, f).size();
    const double readMs = t.nsecsElapsed() / 1e6;

    t.restart();
    // Field 5, counted from 0, is FINES. Its values run from 0.25 to 499.25, so compared as
    // numbers 250.25 and up pass: 50000 of 100000 records.
    const int accepted = AcceptedRecordCount(table, TRecordFilter{true, 5, TRecordFilter::Compare::Greater, "250"});
    const double filterMs = t.nsecsElapsed() / 1e6;

    t.restart();
    // The key lies halfway, 50000 of 100000. No look-up precedes it, so the time includes anything
    // the first call has to prepare.
    const int found = table.FindRecord(0, QString::number(records / 2));
    const double lookupMs = t.nsecsElapsed() / 1e6;

    std::printf("records %d (%lld characters read)\n", table.RecordCount(), chars);
    std::printf("write (tests' writer)      %9.1f ms\n", writeMs);
    std::printf("open and check             %9.1f ms\n", openMs);
    std::printf("every field as text        %9.1f ms  (%.0f records/s)\n", readMs, table.RecordCount() / (readMs / 1000));
    std::printf("filter pass (%d accepted)  %9.1f ms\n", accepted, filterMs);
    std::printf("first F0 look-up (row %d)  %9.1f ms\n", found, lookupMs);
    return 0;
}
