#pragma once
// The setting of the transfer window's tests: a program folder, the older program's DATA folder
// with "MASTER.DBF", its tables and their ".lab" files (written by the test's dBase writer), and
// two installations whose database folders hold a database of the program's schema with an
// items staging table of the older schema (LIBRARY_NEW, with a TITLE column) and a table whose
// columns the borrowers' labels all name (PATRONS) beside it.
#include <QDir>
#include <QString>
#include <memory>

#include "support/message_recorder.h"
#include "support/temp_dir.h"

class QComboBox;
class QListWidget;
class TTransferForm;

namespace transfertest {

class TransferFormTest : public testsupport::TempDirTest {
protected:
    TransferFormTest();
    ~TransferFormTest() override;
    void SetUp() override;
    void TearDown() override;

    // The window of the program folder (made on first use, not shown).
    TTransferForm &Form();
    // Writes "pallumet.txt" into the program folder.
    void WriteSettings(const QString &source, const QString &target);
    // Picks a database of the source list or a table of the target list as a user would.
    void ChooseSource(const QString &name);
    void ChooseTarget(const QString &table);
    // A database folder whose connection file lies at "../data/db/db.ini" (or, with
    // flatSettings, at "../data/db.ini"), its database named dbFileName.
    QString MakeInstallation(const QString &name, bool flatSettings = false, const QString &dbFileName = "db.fdb");
    void ClearMessages()
    {
        messages.texts.clear();
        messages.kinds.clear();
    }
    QStringList Items(const QListWidget *list) const;

    QString app, source;
    testsupport::MessageRecorder messages;

private:
    std::unique_ptr<TTransferForm> form_;
};

// Labels of the items table ("items.dbf"): data fields TITLE, AUTHOR, PRICE, NOTES.
inline const QStringList kItemLabels = {"Title", "Author", "Price", "Notes"};

} // namespace transfertest
