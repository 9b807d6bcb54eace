#pragma once
// A small library to test the borrower windows and the desk against: a real embedded database of
// the program's schema with a handful of borrowers, records, copies, a kit, loans, fines,
// reservations and service schedules, and a data module on it with fines in use. The database is
// made once per machine (its DDL and inserts are one text, see CreateDatabaseFromDdl) and copied
// for every test; "today" is fixed at kSampleToday so that due dates and fines never move.
//
// Borrowers (BOR_IDNO, NAME, BARCODE, TYPE, STATUS):
//   1 Anna Berg    B00001  STAFF       Active     three open loans (due today, due yesterday,
//                                                 due next week), one returned; fines -15.00
//                                                 and a payment of 2.50 (balance -12.50); one
//                                                 reservation
//   2 Ben Carter   B00002  STUDENT     Suspended  one open loan 10 days overdue; a payment of
//                                                 5.00 (balance +5.00); the kit reserved
//   3 Carl Dunn    T00001  TECHNICIAN  Active     the technician card (Technician_BC)
//   4 Dana Evans   B00004  STUDENT     Active     nothing at all
//   5 Eve Fox      B00001  STAFF       Active     shares Anna's barcode (an old duplicate)
// Records (IDNO): 10 Laptop (LAPTOP), 20 Drill (TOOL), 30 Multimeter (METER), 40 Camera,
//   41 Tripod, 42 Lens (the three of kit 101 "Camera kit", K00101).
// Copies (ID, BARCODE): 100 I00100 Laptop, 101 I00101 Laptop, 200 I00200 Drill,
//   300 I00300 Multimeter (maintenance and calibration schedules), 400-402 the kit's copies.
// Fines are 0.25 a day (FineType 1) without rules; future fines are on.
#include <QDate>
#include <QString>
#include <QVariantList>
#include <memory>

#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "support/embedded_db.h"

namespace testsupport {

inline const QDate kSampleToday(2024, 3, 20);

// The sample database's file, made on first use (a copy of the machine's cached file).
QString SampleLibraryFile();

class SampleLibraryTest : public EmbeddedDbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A statement or a query on the test's own connection (not the data module's).
    int Sql(const QString &sql, const QVariantList &params = {});
    QList<QVariantList> Rows(const QString &sql, const QVariantList &params = {});
    QVariant Value(const QString &sql, const QVariantList &params = {});

    // Folder where the windows' screenshots go (build/screenshots/).
    static QString ScreenshotDir();

    QString db_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<DbConnection> own_;

private:
    Folders savedFolders_;
};

} // namespace testsupport
