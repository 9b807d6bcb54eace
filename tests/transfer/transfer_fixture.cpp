/*
 * Writes to disk what the transfer window's tests read: a folder of dBase tables with a master
 * list and label files, and target installations copied from one prepared database. The source
 * folder is written anew in SetUp, while the target database is built once, on first need, and
 * each MakeInstallation call copies it. The window is made only when Form is first called, also by
 * way of ChooseSource and ChooseTarget, so a test can put its settings file and installations in
 * place beforehand. TearDown destroys the window.
 */
#include "transfer/transfer_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>

#include "core/db/dbconnection.h"
#include "support/combo_box.h"
#include "support/library_fixture.h"
#include "support/dbase_writer.h"
#include "transfer/transferform.h"

using testsupport::DbaseWriter;

namespace transfertest {

namespace {

// The program's schema plus the older schema's items staging table, made once per test program.
QString TargetTemplate()
{
    static QString path;
    // The path and the temporary folder are static: later calls return the same file at once, and
    // the folder is removed only when the program ends.
    if (path.isEmpty()) {
        static QTemporaryDir dir;
        path = dir.path() + "/target.fdb";
        QFile::copy(testsupport::SchemaTemplateFile(), path);
        // QFile::copy takes over the permissions of its source, so the copy is made writable
        // before the engine opens it.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        auto conn = testsupport::ConnectTo(path);
        conn->Open();
        conn->ExecuteScript("CREATE TABLE LIBRARY_NEW (ID INTEGER NOT NULL PRIMARY KEY, TITLE VARCHAR(100), "
                            "AUTHOR VARCHAR(60), PUBLISHER VARCHAR(60), NOTES BLOB SUB_TYPE 1);"
                            "CREATE TABLE PATRONS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(60), "
                            "ADDRESS VARCHAR(200), PHONE VARCHAR(30));");
        conn->Execute("INSERT INTO BORROWERS_NEW (ID, NAME) VALUES (1, 'Anna')");
        // The callers copy the database as a plain file, so no attachment may stay open on it.
        conn->Close();
    }
    return path;
}

void WriteSourceFolder(const QString &folder)
{
    QDir().mkpath(folder);
    DbaseWriter master({{"FILE", 'C', 20, 0}, {"NAME", 'C', 30, 0}}, 0x03, 0x57);
    // The FILE entries come bare or with an extension, and in another case than the file on disk.
    // The record marked deleted must not be offered, which leaves four names.
    master.AddRecord({"items", "Inventory"});
    master.AddRecord({"BORROW.DBF", "Borrowers"});
    master.AddRecord({"old", "Deleted database"}, true);
    master.AddRecord({"nolab", "No labels"});
    master.AddRecord({"broken", "Damaged"});
    master.Write(folder + "MASTER.DBF");

    DbaseWriter items({{"F0", 'N', 6, 0}, {"FILTER", 'C', 4, 0}, {"TITLE", 'C', 30, 0}, {"AUTHOR", 'C', 20, 0},
                       {"PRICE", 'N', 8, 2}, {"NOTES", 'M', 10, 0}},
                      0x83, 0x03);
    // Prices lie close around 100: 100.00 is not greater, 100.01 is, and 99.99 would be only as
    // text. The literal after \xE9 is split because the next "e" would otherwise count as a hex
    // digit.
    const QList<QList<QByteArray>> rows = {
        {"1", "", "2 Hammers", "Kl\xE9" "e", "50.00", "two claw hammers"},
        {"2", "", "100 Nails", "Smith", "100.00", ""},
        {"3", "", "Zebra Clamp", "Jones", "150.50", "a memo\r\nof two lines"},
        {"4", "", "099 Washers", "Smith", "250.00", ""},
        {"5", "", "100", "Brown", "99.99", ""},
        {"6", "", "Drill-2", "Jones", "100.01", ""},
    };
    for (const auto &r : rows)
        items.AddRecord(r);
    // 24 more records bring the table to 30, with prices from 7 to 30, all below 100.
    for (int i = 7; i <= 30; ++i)
        items.AddRecord({QByteArray::number(i), "", "Bolt " + QByteArray::number(i), "Bulk", QByteArray::number(i) + ".00", ""});
    items.Write(folder + "items.dbf");
    QFile lab(folder + "items.lab");
    lab.open(QIODevice::WriteOnly);
    lab.write("Title\r\nAuthor\r\nPrice\r\nNotes\r\n");
    lab.close();

    DbaseWriter borrow({{"F0", 'N', 6, 0}, {"FILTER", 'C', 4, 0}, {"NAME", 'C', 30, 0}, {"ADDRESS", 'M', 10, 0},
                        {"PHONE", 'C', 15, 0}},
                       0x83, 0x57);
    borrow.AddRecord({"1", "", "Anna Berg", "12 Main St\r\nSpringfield, IL 62704", "555-1234"});
    borrow.AddRecord({"2", "", "Bo Lind", "", ""});
    borrow.Write(folder + "borrow.dbf");
    QFile blab(folder + "Borrow.LAB");
    blab.open(QIODevice::WriteOnly);
    blab.write("Name\nAddress\nPhone\n");
    blab.close();

    DbaseWriter nolab({{"F0", 'N', 6, 0}, {"FILTER", 'C', 4, 0}, {"X", 'C', 4, 0}}, 0x03);
    nolab.AddRecord({"1", "", "x"});
    nolab.Write(folder + "nolab.dbf");

    QFile broken(folder + "broken.dbf");
    broken.open(QIODevice::WriteOnly);
    // Twelve bytes in all, less than the 32 of a dBase file header.
    broken.write(QByteArray("\x03\x7C\x05\x11", 4) + QByteArray(8, '\xFF'));
    broken.close();
    // The label file exists, so choosing this table fails on the table itself and not on missing
    // labels.
    QFile brokenLab(folder + "broken.lab");
    brokenLab.open(QIODevice::WriteOnly);
    brokenLab.write("A\n");
}

} // namespace

TransferFormTest::TransferFormTest() = default;
TransferFormTest::~TransferFormTest() = default;

void TransferFormTest::SetUp()
{
    app = Path() + "app/";
    source = Path() + "tallisk/";
    QDir().mkpath(app);
    WriteSourceFolder(source);
}

void TransferFormTest::TearDown() { form_.reset(); }

TTransferForm &TransferFormTest::Form()
{
    if (!form_)
        form_ = std::make_unique<TTransferForm>(app);
    return *form_;
}

QString TransferFormTest::MakeInstallation(const QString &name, bool flatSettings, const QString &dbFileName)
{
    const QString root = Path() + name + "/";
    const QString dbFolder = root + "db/";
    const QString settings = flatSettings ? root + "data/" : root + "data/db/";
    QDir().mkpath(dbFolder);
    QDir().mkpath(settings);
    const QString db = dbFolder + dbFileName;
    // QFile::copy does not overwrite: a second call with the same name and file name in one test
    // keeps the first database.
    QFile::copy(TargetTemplate(), db);
    QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QFile ini(settings + "db.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write(("[db.fdb]\r\nDatabase=" + db + "\r\nSQLDialect=3\r\n").toUtf8());
    return dbFolder;
}

void TransferFormTest::WriteSettings(const QString &sourceFolder, const QString &target)
{
    QFile f(app + "pallumet.txt");
    f.open(QIODevice::WriteOnly);
    f.write((sourceFolder + "\r\n" + target + "\r\n").toUtf8());
}

void TransferFormTest::ChooseSource(const QString &name) { testsupport::Choose(Form().ProDbCB, name); }

void TransferFormTest::ChooseTarget(const QString &table) { testsupport::Choose(Form().LibDbCB, table); }

QStringList TransferFormTest::Items(const QListWidget *list) const
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace transfertest
