// Measures "Start Importing" of the transfer tool, offscreen on an embedded database, with the
// status window shown: 100,000 dBase borrowers through the mapping into BORROWERS_NEW with the
// address memo split (aim: at least 20,000 rows/s), and 100,000 open loans against 100,000
// borrowers, items and copies of the main tables (aim: at least 10,000 rows/s). For each it prints
// the reading of the source alone, the import run alone (no window) and the window's whole run
// (status window, summary and the target grid's reload included).
// Usage: transfer_bench [records] [folder]   (a folder keeps the filled database between runs)
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <cstdio>

#include "core/files/dbasetable.h"
#include "core/db/dbconnection.h"
#include "core/values/messages.h"
#include "core/widgets/application.h"
#include "tablewindow/moverun.h"
#include "tablewindow/movestatusform.h"
#include "support/bench_database.h"
#include "support/dbase_writer.h"
#include "transfer/loanimport.h"
#include "transfer/mappedimport.h"
#include "transfer/sourcerecords.h"
#include "transfer/transferform.h"

using testsupport::DbaseWriter;

namespace {

// The bytes go out exactly as given and replace an older file. Each label ends in CRLF, and the
// labels follow the order of the table's columns after F0 and FILTER.
void WriteLabels(const QString &path, const QByteArray &labels)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(labels);
}

// MASTER.DBF, "people.dbf" (NAME, ADDRESS memo of three lines, PHONE) and "loansz.dbf" (open
// loans of title "T<i>" by borrower "B<i>").
void WriteSource(const QString &folder, int records)
{
    // The folder must end in a slash, because the file names are simply appended to it.
    QDir().mkpath(folder);
    DbaseWriter master({{"FILE", 'C', 20, 0}, {"NAME", 'C', 30, 0}}, 0x03, 0x57);
    // The second column holds the names that main later hands to RunWindow as sourceName, so a
    // change here must be made there too.
    master.AddRecord({"people.dbf", "Borrowers"});
    master.AddRecord({"loansz.dbf", "Loans"});
    master.Write(folder + "MASTER.DBF");

    // F0 and FILTER come before the real data in both tables, which is why main has ReadAll start
    // at field 2.
    DbaseWriter people({{"F0", 'N', 8, 0}, {"FILTER", 'C', 4, 0}, {"NAME", 'C', 40, 0}, {"ADDRESS", 'M', 10, 0},
                        {"PHONE", 'C', 15, 0}},
                       0x8B, 0x57);
    DbaseWriter loans({{"F0", 'N', 8, 0}, {"FILTER", 'C', 4, 0}, {"TITLE", 'C', 40, 0}, {"BORROWER", 'C', 40, 0},
                       {"LOANDATE", 'D', 8, 0}, {"DUEDATE", 'D', 8, 0}, {"RETURNDATE", 'D', 8, 0},
                       {"NOTES", 'C', 40, 0}},
                      0x03, 0x57);
    for (int i = 1; i <= records; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The CRLFs make the memo three lines, so the address split has work to do on every
        // record. Record 12345 gives "12345 Main St", "Suite 12345" and "Springfield, IL 62745".
        people.AddRecord({n, "", "Borrower " + n, n + " Main St\r\nSuite " + n + "\r\nSpringfield, IL 627" + n.right(2),
                          "555-" + n});
        // Title and borrower must match what Fill inserts: loan 7 names "T7" and "B7", which are
        // item 7 and borrower 7 there. The empty RETURNDATE is what leaves the loan open.
        loans.AddRecord({n, "", "T" + n, "B" + n, "20240301", "20240315", "", "loan " + n});
    }
    people.Write(folder + "people.dbf");
    loans.Write(folder + "loansz.dbf");
    WriteLabels(folder + "people.lab", "Name\r\nAddress\r\nPhone\r\n");
    WriteLabels(folder + "loansz.lab", "Title\r\nBorrower\r\nLoandate\r\nDuedate\r\nReturndate\r\nNotes\r\n");
}

// One block loops inside the database server, so filling costs a single statement instead of three
// per record. Every pass uses the same number throughout: for 7 it makes borrower 7 ("B7", barcode
// "P7"), item 7 ("T7") and copy 7 of that item (barcode "C7").
void Fill(DbConnection &db, int records)
{
    db.Execute(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                              "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (:I, 'B' || :I, 'P' || :I); "
                              "INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (:I, 'T' || :I); "
                              "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (:I, :I, 'C' || :I); I = I + 1; END END")
                   .arg(records));
}

// A fresh copy of the filled database as an installation's database folder with its connection
// file; returns the folder.
QString FreshInstallation(const QString &source, const QString &folder)
{
    // Each call rebuilds the same "inst/" folder, so a run never meets rows written by the one
    // before it, and the path returned earlier now means the new copy. Whatever used the previous
    // copy has to be finished by then.
    const QString root = folder + "inst/";
    // QFile::copy does not overwrite an existing file, so the old copy has to go first.
    QDir(root).removeRecursively();
    QDir().mkpath(root + "db");
    QDir().mkpath(root + "data/db");
    const QString db = root + "db/db.fdb";
    QFile::copy(source, db);
    // QFile::copy carries over the source's permissions; the import needs a file its owner can
    // write.
    QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QFile ini(root + "data/db/db.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write(("[db.fdb]\r\nDatabase=" + db + "\r\nSQLDialect=3\r\n").toUtf8());
    return root + "db/";
}

// The import run alone, without window: a connection to the installation's database.
std::unique_ptr<DbConnection> Connect(const QString &installation)
{
    // Opens the database file by its path, without going through db.ini. The caller owns the
    // connection.
    auto conn = std::make_unique<DbConnection>();
    conn->SetParam("Database", installation + "db.fdb");
    conn->Open();
    return conn;
}

void Report(const char *what, int records, double seconds, int aim)
{
    // 100,000 records in 4 s give 25,000 rows/s, which meets an aim of 20,000. A time of zero is
    // reported as a rate of 0 instead of being divided by. A missed aim is only printed and does
    // not change the exit code.
    const double rate = seconds > 0 ? records / seconds : 0;
    std::printf("  %-34s %7d records in %6.2f s: %7.0f rows/s (aim %d: %s)\n", what, records, seconds, rate, aim,
                testsupport::Aim(rate >= aim));
}

double ReadAll(const QString &file, const QList<int> &fields)
{
    // The clock starts before the table is opened, so opening counts as reading. Adding up the
    // text lengths gives every fetched value a use.
    QElapsedTimer t;
    t.start();
    DbaseTable table(file);
    qint64 chars = 0;
    for (int r = 0; r < table.RecordCount(); ++r)
        for (int f : fields)
            chars += table.Text(r, f).size();
    Q_UNUSED(chars);
    return t.nsecsElapsed() / 1e9;
}

// "Start Importing" in the window; returns the seconds and prints the summary.
double RunWindow(const QString &app, const QString &source, const QString &installation, const QString &sourceName,
                 const QString &target, const QStringList &mapping)
{
    // Works the form as a user would: source folder and table, then target folder and table, then
    // the mapping. The click handlers are called directly, each after the control it belongs to
    // has been set.
    TTransferForm form(app);
    form.show();
    QCoreApplication::processEvents();
    form.ProFolderEd->setText(source);
    form.ProDbCB->setCurrentIndex(form.ProDbCB->findText(sourceName));
    form.ProDbCBClick();
    form.LibFolderEd->setText(installation);
    form.LibDbCB->setCurrentIndex(form.LibDbCB->findText(target));
    form.LibDbCBClick();
    form.FieldMapLB->addItems(mapping);
    QElapsedTimer t;
    t.start();
    form.Button8Click();
    // Taken before the second reload below, so that extra reload is not part of the returned time.
    const double s = t.nsecsElapsed() / 1e9;
    // What the end of the run spends on reloading the target grid, timed once more on its own.
    QElapsedTimer reload;
    reload.start();
    form.ClientDataSet2.Close();
    form.ClientDataSet2.Open(QStringLiteral("SELECT * FROM ") + target);
    std::printf("  window: \"%s\"; the target grid's reload alone %.2f s\n", qPrintable(form.StatusBar1->currentMessage()),
                reload.nsecsElapsed() / 1e9);
    if (form.StatusForm)
        form.StatusForm->BitBtn2->click();
    // Both datasets are closed before their connection, and all of it before the next
    // FreshInstallation deletes the database file.
    form.ClientDataSet1.Close();
    form.ClientDataSet2.Close();
    form.SQLConnection1.Close();
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform has to be chosen before QApplication is constructed, since Qt loads its
    // platform plugin there.
    testsupport::UseOffscreenPlatform();
    QApplication app(argc, argv);
    UseOnePaintingHelper();
    const int records = argc > 1 ? QString(argv[1]).toInt() : 100000;
    // Lives until main returns and then deletes its folder, so it outlasts everything opened
    // inside the try block.
    QTemporaryDir tmp;
    const QString folder = testsupport::BenchFolder(argc, argv, 2, tmp.path());
    const QString appFolder = folder + "app/";
    QDir().mkpath(appFolder);
    // Every message is answered Yes, so nobody has to be at the screen. Confirmations pass
    // silently; other texts go to stderr, where they do not mix with the results.
    SetMessageHandler([](MsgKind kind, const QString &text, int) {
        if (kind != MsgKind::Confirmation)
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return int(MbYes);
    });
    std::printf("transfer_bench, load average %s\n", qPrintable(testsupport::LoadAverage()));
    try {
        const QString source = folder + "older/";
        // WriteSource writes this table after the other two, and its presence lets a kept folder
        // skip the writing.
        if (!QFile::exists(source + "loansz.dbf"))
            WriteSource(source, records);
        // The runs never open this filled database themselves; FreshInstallation only copies from
        // it.
        const QString db = testsupport::BenchDatabase(folder, "transfer_bench.fdb",
                                                      QString::number(records) + " borrowers, items and copies",
                                                      [records](DbConnection &c) { Fill(c, records); });

        std::printf("borrowers into BORROWERS_NEW, the address split:\n");
        std::printf("  reading the source alone: %.2f s\n", ReadAll(source + "people.dbf", {2, 3, 4}));
        {
            // The block ends the direct run before the window's run replaces the installation. The
            // connection is declared first and so destroyed last, after the table, mover and run.
            auto connection = Connect(FreshInstallation(db, folder));
            DbConnection &conn = *connection;
            DbaseTable table(source + "people.dbf");
            TSourceRecords rows(table, {}, 0, table.RecordCount());
            TMappedImportSettings settings;
            settings.Target = "BORROWERS_NEW";
            // The names on the left are the labels in people.lab, and the window's run below gets
            // the same three mappings, so the two results can be compared.
            settings.Mapping = {"Name=>NAME", "Address=>ADDRESS1", "Phone=>PHONE"};
            settings.Labels = {"Name", "Address", "Phone"};
            QElapsedTimer t;
            // Copying the database, connecting and opening the table are already done; building
            // the mover and the run is timed.
            t.start();
            TMappedImport mover(conn, table, rows, settings);
            TMoveRun run(conn);
            const TMoveRunResult r = run.Run(rows, mover);
            Report("run alone (reading and writing):", r.Processed, t.nsecsElapsed() / 1e9, 20000);
        }
        // The fresh copy is made while the arguments are evaluated, before RunWindow starts its
        // own clock, so copying is not measured. The rate uses the requested record count, where
        // the direct run uses the rows it processed.
        Report("window, status window shown:", records,
               RunWindow(appFolder, source, FreshInstallation(db, folder), "Borrowers", "BORROWERS_NEW",
                         {"Name=>NAME", "Address=>ADDRESS1", "Phone=>PHONE"}),
               20000);

        std::printf("loans into LOAN against the main tables:\n");
        std::printf("  reading the source alone: %.2f s\n", ReadAll(source + "loansz.dbf", {2, 3, 4, 5, 6, 7}));
        {
            auto connection = Connect(FreshInstallation(db, folder));
            DbConnection &conn = *connection;
            DbaseTable table(source + "loansz.dbf");
            TSourceRecords rows(table, {}, 0, table.RecordCount());
            // The log lies beside "inst/", not in it, so it outlives the removal of the
            // installation.
            TImportLog log(folder + "loanerr.txt");
            TLoanImportSettings settings;
            settings.TargetTables = conn.TableNames();
            QElapsedTimer t;
            t.start();
            TLoanImport mover(conn, table, rows, settings, log);
            TMoveRun run(conn);
            const TMoveRunResult r = run.Run(rows, mover);
            Report("run alone (reading and writing):", r.Processed, t.nsecsElapsed() / 1e9, 10000);
            if (r.NotMoved)
                std::printf("  %d loans not placed\n", r.NotMoved);
        }
        // Loans are given no field mapping, so the list in the window stays as the form has it.
        Report("window, status window shown:", records,
               RunWindow(appFolder, source, FreshInstallation(db, folder), "Loans", "LOAN", {}), 10000);
        // Only the working copy goes; the source tables and the filled database stay for a later
        // run in a kept folder.
        QDir(folder + "inst").removeRecursively();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    // Together with the figure printed at the start, this shows whether other work on the machine
    // may have slowed the runs.
    std::printf("load average at the end %s\n", qPrintable(testsupport::LoadAverage()));
    return 0;
}
