#include "support/desk_library.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/db/dbconnection.h"

namespace testsupport {

namespace {

// The fill runs with a large page cache and without synchronous writes, so that its million-row
// transactions take minutes instead of rewriting every evicted page at once; afterwards the file
// gets the engine's default cache and synchronous writes again, as a database in use has them
// (every attachment of the desk has a cache of its own). gfix runs with the process's environment
// (the embedded engine's folder), as the programs run it.
void SetFileForFill(DbConnection &db, bool filling)
{
    const QString path = db.Param(QStringLiteral("Database"));
    db.Close();
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    if (gfix.isEmpty())
        return;
    const QStringList settings[] = {{QStringLiteral("-buffers"), filling ? QStringLiteral("65536") : QStringLiteral("0")},
                                    {QStringLiteral("-write"), filling ? QStringLiteral("async") : QStringLiteral("sync")}};
    for (const QStringList &setting : settings)
        QProcess::execute(gfix, setting + QStringList{QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
}

} // namespace

QString DeskLibrary::FileName() const
{
    return copies == kDeskLibrary.copies ? QStringLiteral("desk_bench.fdb") : QStringLiteral("desk_bench_%1.fdb").arg(copies);
}

DeskLibrary DeskLibrary::FromArguments(int &argc, char **argv)
{
    DeskLibrary library;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--copies") != 0)
            continue;
        library.copies = std::max(100, std::atoi(argv[i + 1]));
        for (int j = i; j + 2 <= argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        break;
    }
    return library;
}

void DeskLibrary::Fill(DbConnection &db) const
{
    SetFileForFill(db, true);
    const auto run = [&db](const QString &body) {
        db.Execute(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN ") + body + QStringLiteral(" END"));
    };
    run(QStringLiteral("WHILE (I <= %1) DO BEGIN INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, CATEGORY) VALUES (:I, "
                       "'Record ' || :I, DECODE(MOD(:I, 3), 0, 'BOOK', 1, 'TOOL', 'MEDIA'), 'General'); I = I + 1; END")
            .arg(Records()));
    run(QStringLiteral("WHILE (I <= %1) DO BEGIN INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (:I, "
                       "MOD(:I - 1, %2) + 1, 'I' || LPAD(CAST(:I AS VARCHAR(10)), 8, '0'), "
                       "IIF(:I <= %3, 'Y', 'N')); I = I + 1; END")
            .arg(copies)
            .arg(Records())
            .arg(Open()));
    run(QStringLiteral("WHILE (I <= %1) DO BEGIN INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, TYPE, STATUS) VALUES "
                       "(:I, 'Borrower ' || :I, 'B' || LPAD(CAST(:I AS VARCHAR(10)), 7, '0'), 'STUDENT', 'Active'); "
                       "I = I + 1; END")
            .arg(Borrowers()));
    // Returned loans over all copies and borrowers, then one open loan per copy that is out.
    run(QStringLiteral("WHILE (I <= %1) DO BEGIN INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE, DUEDATE, "
                       "RETURNDATE) VALUES (:I, MOD(:I * 7, %2) + 1, MOD(:I * 13, %3) + 1, MOD(MOD(:I * 13, %3), %4) + 1, "
                       "DATEADD(-MOD(:I, 700) - 20 DAY TO CURRENT_DATE), DATEADD(-MOD(:I, 700) - 6 DAY TO CURRENT_DATE), "
                       "DATEADD(-MOD(:I, 700) - 8 DAY TO CURRENT_DATE)); I = I + 1; END")
            .arg(Returned())
            .arg(Borrowers())
            .arg(copies)
            .arg(Records()));
    run(QStringLiteral("WHILE (I <= %1) DO BEGIN INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE, DUEDATE) "
                       "VALUES (%2 + :I, MOD(:I * 11, %3) + 1, :I, MOD(:I - 1, %4) + 1, "
                       "DATEADD(-MOD(:I, 30) DAY TO CURRENT_DATE), DATEADD(14 - MOD(:I, 30) DAY TO CURRENT_DATE)); "
                       "I = I + 1; END")
            .arg(Open())
            .arg(Returned())
            .arg(Borrowers())
            .arg(Records()));
    run(QStringLiteral("WHILE (I <= %1) DO BEGIN INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES "
                       "(:I, MOD(:I * 17, %2) + 1, CURRENT_DATE, IIF(MOD(:I, 2) = 0, -2.5, 1.25), "
                       "IIF(MOD(:I, 2) = 0, 'fine', 'payment')); I = I + 1; END")
            .arg(Fines())
            .arg(Borrowers()));
    run(QStringLiteral("WHILE (I <= %1) DO BEGIN INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS) VALUES "
                       "(:I, MOD(:I * 19, %2) + 1, MOD(:I * 23, %3) + 1, CURRENT_DATE, 7); I = I + 1; END")
            .arg(Reservations())
            .arg(Records())
            .arg(Borrowers()));
    for (const auto &[gen, value] : {std::pair{"INVENTORY_GEN", Records()}, std::pair{"ITEMS_GEN", copies},
                                     std::pair{"BORROWERS_GEN", Borrowers()}, std::pair{"LOAN_GEN", Returned() + Open()},
                                     std::pair{"FINES_GEN", Fines()}, std::pair{"RESERVE_GEN", Reservations()}})
        db.Execute(QStringLiteral("SET GENERATOR %1 TO %2").arg(QLatin1String(gen)).arg(value));
    // Index statistics as a maintained database has them, so the optimizer weighs the indexes.
    const QList<QVariantList> indexes =
        db.QueryRows("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    for (const QVariantList &ix : indexes)
        db.Execute(QStringLiteral("SET STATISTICS INDEX %1").arg(ix.value(0).toString()));
    SetFileForFill(db, false);
}


} // namespace testsupport
