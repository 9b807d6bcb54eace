#pragma once
// A copy's open loans closed by hand: the desk's override and the kits window both free a copy
// this way before lending or moving it.
#include <QDate>
#include <QString>

class DbConnection;

// Closes every open loan of a copy with the return date and time given and "fixed return" in the
// notes column, and empties the copy's loaned flag, in one transaction. Returns the loans closed;
// throws DbError (nothing written) on failure.
int WriteFixedReturn(DbConnection &connection, const QString &loanedColumn, const QString &returnDateColumn,
                     const QString &returnTimeColumn, const QString &notesColumn, const QString &copyId,
                     const QDate &date, const QString &time);
