/*
 * Builds what an import test needs and reads back what the import wrote. WriteSource makes the
 * source folder, Open chooses source and target in the window, StartImport runs the copy, and
 * Rows, Column and StatusText show the outcome. Open must come before the first query, because it
 * sets the dbFile that Db connects to.
 */
#include "transfer/transferimport_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStatusBar>
#include <gtest/gtest.h>

#include "support/embedded_db.h"
#include "transfer/transferform.h"

using testsupport::DbaseWriter;
using testsupport::DbfFieldSpec;

namespace transfertest {

void WriteSourceTable(const QString &folder, const SourceTable &table)
{
    QList<DbfFieldSpec> fields = {{"F0", 'N', 8, 0}, {"FILTER", 'C', 4, 0}};
    fields += table.Fields;
    DbaseWriter writer(fields, table.Version, 0x57);
    int n = 0;
    // F0 counts from 1 and FILTER stays empty: a first row {"P001", "555-1"} is stored as {"1",
    // "", "P001", "555-1"}.
    for (const QList<QByteArray> &row : table.Rows)
        writer.AddRecord(QList<QByteArray>{QByteArray::number(++n), ""} + row);
    writer.Write(folder + table.File);
    QByteArray labels;
    // PHONE becomes the label "Phone", the spelling on the left of a field mapping such as
    // "Phone=>PHONE".
    for (const DbfFieldSpec &f : table.Fields)
        labels += f.Name.left(1) + f.Name.mid(1).toLower() + "\r\n";
    // The file name must contain ".dbf" in some case; otherwise both paths are equal and the
    // labels overwrite the table.
    QFile lab(folder + QString(table.File).replace(".dbf", ".lab", Qt::CaseInsensitive));
    lab.open(QIODevice::WriteOnly);
    lab.write(labels);
}

QString TransferImportTest::WriteSource(const QList<SourceTable> &tables)
{
    const QString folder = Path() + "older/";
    QDir().mkpath(folder);
    DbaseWriter master({{"FILE", 'C', 20, 0}, {"NAME", 'C', 30, 0}}, 0x03, 0x57);
    for (const SourceTable &t : tables) {
        master.AddRecord({t.File.toLatin1(), t.Name.toLatin1()});
        WriteSourceTable(folder, t);
    }
    master.Write(folder + "MASTER.DBF");
    return folder;
}

TTransferForm &TransferImportTest::Open(const QString &sourceFolder, const QString &sourceName, const QString &target,
                                 bool dropLibraryNew)
{
    TTransferForm &form = Form();
    form.ProFolderEd->setText(sourceFolder);
    ChooseSource(sourceName);
    const QString dbFolder = MakeInstallation("inst");
    dbFile = dbFolder + "db.fdb";
    if (dropLibraryNew)
        Db().Execute("DROP TABLE LIBRARY_NEW");
    // The template's borrower "Anna" was given key 1 by hand: the staging keys start after it.
    Db().Execute("ALTER SEQUENCE BORROWERS_NEW_GEN RESTART WITH 1");
    form.LibFolderEd->setText(dbFolder);
    ChooseTarget(target);
    return form;
}

void TransferImportTest::StartImport()
{
    // Queued before the click, since the question is asked while Button8Click runs.
    messages.QueueAnswer(MbYes);
    Form().Button8Click();
}

DbConnection &TransferImportTest::Db()
{
    // Connects on first use and keeps that connection, so a later change of dbFile has no effect
    // here.
    if (!db_) {
        db_ = testsupport::ConnectTo(dbFile, "check");
        db_->Open();
    }
    return *db_;
}

QList<QVariantList> TransferImportTest::Rows(const QString &sql, const QVariantList &params)
{
    return Db().QueryRows(sql, params);
}

QStringList TransferImportTest::Column(const QString &sql, const QVariantList &params)
{
    QStringList out;
    // NULL gets a text of its own, so a test can tell it from an empty string.
    for (const QVariantList &r : Rows(sql, params))
        out << (r.value(0).isNull() ? QString("<null>") : r.value(0).toString());
    return out;
}

QString TransferImportTest::StatusText() { return Form().StatusBar1->currentMessage(); }

} // namespace transfertest
