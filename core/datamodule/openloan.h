#pragma once
// A copy has at most one open loan, whichever path writes LOAN (the desk, the loans window's
// editor, the loan import): each asks here, inside the transaction that writes the loan, before
// it lets a loan of the copy be open.
#include <QString>
#include <optional>

class DbConnection;

// Where a copy and its loans are: the copies' table (the programs' ITEMS, or a library's
// LIB_COPIES in an import) with its loaned flag, and LOAN's return date column.
struct CopyLoanColumns {
    QString copiesTable = QStringLiteral("ITEMS");
    QString loanedColumn = QStringLiteral("LOANED");
    QString returnDateColumn = QStringLiteral("RETURNDATE");
};

// The borrower (BOR_IDNO) of an open loan of the copy other than exceptLoanId, or nothing. The
// copy's row is taken first (a write that changes nothing, or the caller's own flag update
// before it), so two transactions asking about one copy queue there, and the second sees the
// first's loan once it is committed or fails on the row. A copy without its row is answered from
// LOAN alone. Runs in the caller's transaction; a database error throws DbError. Without takeRow
// it only reads: for a caller whose transaction has changed the copy's row already (the loan
// writer's flag update), or to name the borrower after a write was refused.
std::optional<QString> OpenLoanHolder(DbConnection &connection, const CopyLoanColumns &columns, const QString &copyId,
                                      const QString &exceptLoanId = {}, bool takeRow = true);
