// Measures "Import From Text File" end to end, offscreen, through the wizard with its progress
// shown: a file of many rows (15 columns, quoted values holding commas and doubled quotes, a
// two-line memo) into INVENTORY_NEW of an embedded database emptied before each run. Prints the
// reading and converting apart from the saving, the rows per second end to end (aim: at least
// 20,000), and the same with "Don't Import if" on the barcode column (no aim).
// Usage: import_bench [rows] [folder]   (rows 100000 by default)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstdio>

#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/values/messages.h"
#include "core/widgets/application.h"
#include "reports/expimpdlg.h"
#include "reports/wizardcontrols.h"
#include "support/bench_database.h"

namespace {

// Writes a generated text file once, imports it twice by driving the wizard's own controls, and
// prints the times and the stored count of both runs. The order of kColumns ties the parts
// together: MakeFile writes its values in it and RunOnce includes the fields in it, so a change to
// one needs the same change in the other. RunOnce empties the table first, so the second run
// starts like the first, and splits its time at a message the wizard shows on the way.
const QStringList kColumns{"ITEM_NAME", "TYPE",    "CATEGORY", "MANUFACTURER", "MODEL",   "MODELNR", "ISBN",
                           "AUTHOR",    "STORAGE", "SUPPLIER", "NOTES",        "BARCODE", "TOTAL_QTY",
                           "MAINT_LAST", "CUSTOM1"};

// An arg call replaces the lowest marker left, in all its places, so the row number in %1 reaches
// the name, the barcode and the last column, and no two rows share a barcode. Row 100 gets model
// M-100, number N11, shelf 20, quantity 0 and the date 5/17/2024. The day stays at 28 or below, so
// it exists in each month.
QByteArray MakeFile(int rows)
{
    QByteArray out;
    // Widened before multiplying, because an int would overflow above 8,259,552 rows.
    out.reserve(qsizetype(rows) * 260);
    for (int i = 1; i <= rows; ++i) {
        const QString line =
            QStringLiteral("\"Drill %1, cordless\",\"Tool\",\"Workshop\",\"Brevant \"\"Pro\"\"\",\"M-%2\",\"N%3\","
                           "\"978%4\",\"Anna Berg\",\"Shelf %5\",\"Supplier %6\",\"Checked on arrival.\r\n"
                           "Manual in the box, \"\"see\"\" page 3.\",\"T%1\",\"%7\",\"%8/%9/2024\",\"extra %1\"\r\n")
                .arg(i)
                .arg(i % 997)
                .arg(i % 89)
                .arg(i, 7, 10, QLatin1Char('0'))
                .arg(i % 40)
                .arg(i % 12)
                .arg(i % 50)
                .arg(i % 12 + 1)
                .arg(i % 28 + 1);
        out += line.toUtf8();
    }
    return out;
}

// Takes the first field of the file, and gives 0 where it cannot be opened.
double LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : 0;
}

struct RunTimes {
    double readMs = 0, totalMs = 0;
    int stored = 0;
};

RunTimes RunOnce(TDM &dm, const QString &file, bool notIf)
{
    dm.SQLConnection1.Execute(QStringLiteral("DELETE FROM INVENTORY_NEW"));
    TExpImpDlg dlg;
    dlg.show();
    dlg.FileEd->setText(file);
    // The settings from here on have to match what MakeFile writes. Row 13 carries 2/14/2024, for
    // example, which read with the day first would have a month 14.
    dlg.Utf8RB->setChecked(true);
    dlg.SeparatorChoice->Second->setChecked(true);
    dlg.DelimiterChoice->Second->setChecked(true);
    dlg.DateFormatCB->setEditText(QStringLiteral("mm/dd/yyyy"));
    for (const QString &c : kColumns) {
        // The position in FieldNameLst serves as the row in AllFieldsLB, so the two must be in the
        // same order.
        dlg.Lists->AllFieldsLB->setCurrentRow(dlg.FieldNameLst.indexOf(c));
        dlg.Lists->IncludeBtn->click();
    }
    dlg.NotIfCB->setChecked(notIf);
    dlg.NotIfFieldCB->setCurrentText(QStringLiteral("BARCODE"));
    QElapsedTimer clock;
    RunTimes t;
    // Answers the wizard's messages so that the run goes on without a user: Yes where it is
    // offered, else OK. The handler holds references to clock and t, so the earlier one has to be
    // back before this method returns.
    auto previous = SetMessageHandler([&](MsgKind, const QString &text, int buttons) {
        if (text.contains(QLatin1String("ready for import")))
            t.readMs = double(clock.nsecsElapsed()) / 1e6;
        else if (!text.startsWith(QLatin1String("Items not imported")))
            std::printf("  message: %s\n", qPrintable(text));
        return buttons & MbYes ? int(MbYes) : int(MbOK);
    });
    clock.start();
    dlg.OKBtn->click();
    t.totalMs = double(clock.nsecsElapsed()) / 1e6;
    SetMessageHandler(previous);
    t.stored = dm.SQLConnection1.QueryValue(QStringLiteral("SELECT COUNT(*) FROM INVENTORY_NEW")).toInt();
    dlg.reject();
    return t;
}

// The rates divide by the rows in the file, not by those stored: 100,000 rows in 4,000 ms give
// 25,000 rows/s.
void Print(const char *what, const RunTimes &t, int rows)
{
    std::printf("%s: %d rows stored\n", what, t.stored);
    std::printf("  reading and converting: %8.0f ms  (%6.0f rows/s)\n", t.readMs, rows / (t.readMs / 1000));
    std::printf("  checking and saving:    %8.0f ms  (%6.0f rows/s)\n", t.totalMs - t.readMs,
                rows / ((t.totalMs - t.readMs) / 1000));
    std::printf("  end to end:             %8.0f ms  (%6.0f rows/s)\n", t.totalMs, rows / (t.totalMs / 1000));
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::UseOffscreenPlatform();
    QApplication app(argc, argv);
    UseOnePaintingHelper();
    const int rows = argc > 1 ? QString(argv[1]).toInt() : 100000;
    QTemporaryDir tmp;
    const QString folder = testsupport::BenchFolder(argc, argv, 2, tmp.path());
    try {
        const QString path = testsupport::BenchDatabase(folder, "import_bench.fdb", "an empty staging table",
                                                        [](DbConnection &) {});
        TDM dm;
        testsupport::AttachBenchDataModule(dm, folder, path);
        const QString file = folder + "import_bench.txt";
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(MakeFile(rows));
        // Closed before its size is read and the wizard opens it, so that no buffered bytes are
        // missing.
        f.close();
        std::printf("file: %d rows, %lld bytes, 15 columns; load average %.1f\n", rows, qint64(QFileInfo(file).size()),
                    LoadAverage());
        Print("import", RunOnce(dm, file, false), rows);
        Print("import with \"Don't Import if\" BARCODE", RunOnce(dm, file, true), rows);
        std::printf("load average %.1f\n", LoadAverage());
        dm.CloseAllConnections();
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
