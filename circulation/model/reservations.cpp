/*
 * Runs the waiting line for a borrowable record or kit through SQL on the RESERVE table. Each
 * routine asks the table for its column names, builds a condition that keeps to one scope, and
 * works on rows sorted by reservation date and key. Two empty dates mean a row waits; activation
 * fills both, and expiry is judged from the reserved-until date. Activation is a conditional
 * update, so the row count tells whether this connection made the change. Some routines open their
 * own transaction, while the others rely on the caller for grouping several statements.
 */
#include "circulation/model/reservations.h"

#include <algorithm>

#include "core/db/dberror.h"
#include "core/db/dbconnection.h"
#include "core/values/names.h"
#include "core/db/transaction.h"

ReserveColumns ReserveColumns::Of(DbConnection &connection)
{
    const QStringList c = connection.TableColumns(names::Reserve);
    ReserveColumns r;
    // The order here is the table's column order, so it must change together with the table and
    // with the loop bound below. A table with fewer columns leaves the remaining names empty,
    // because value() returns an empty string past the end.
    QString *byPosition[] = {&r.id,           &r.idno,          &r.borIdno, &r.reservedOn,
                             &r.availableFrom, &r.reservedUntil, &r.days,    &r.notes};
    for (int i = 0; i < 8; ++i)
        *byPosition[i] = c.value(i);
    // KIT_ID is looked up by name, and an empty kitId tells the other routines to leave the column
    // out of their SQL.
    if (c.contains(QLatin1String("KIT_ID")))
        r.kitId = QStringLiteral("KIT_ID");
    return r;
}

bool IsWriteConflict(const DbError &error)
{
    constexpr long isc_deadlock = 335544336, isc_lock_conflict = 335544345, isc_update_conflict = 335544451;
    // Firebird 3 says of a row deleted by the transaction the statement waited for only in words,
    // under its code for any text.
    constexpr long isc_random = 335544382;
    // The last code is shared by unrelated messages, so it counts as a conflict only together with
    // this wording; other errors under it stay real failures.
    return error.GdsCode() == isc_deadlock || error.GdsCode() == isc_lock_conflict ||
           error.GdsCode() == isc_update_conflict ||
           (error.GdsCode() == isc_random && error.Message().contains(QLatin1String("cannot update erased record")));
}

namespace {

// " WHERE ..." of a scope, its values appended to params.
QString Where(const ReserveColumns &c, const ReservationScope &scope, QVariantList &params)
{
    if (scope.Kit()) {
        params << scope.kitId;
        return QStringLiteral(" WHERE %1=?").arg(c.kitId.isEmpty() ? QStringLiteral("KIT_ID") : c.kitId);
    }
    params << scope.record;
    QString where = QStringLiteral(" WHERE %1=?").arg(c.idno);
    if (!c.kitId.isEmpty())
        where += QStringLiteral(" AND %1 IS NULL").arg(c.kitId);
    return where;
}

// A database null becomes a null QDate, which the waiting and expiry tests depend on.
QDate DateOf(const QVariant &v) { return v.isValid() && !v.isNull() ? v.toDate() : QDate(); }

// Stops at the first row that has not expired, so with expired, waiting, expired only the first
// row goes. The list shrinks along with the table, leaving the next candidate at the front.
int DeleteExpiredHead(DbConnection &connection, const ReserveColumns &c, QList<Reservation> &rows, const QDate &today)
{
    int deleted = 0;
    while (!rows.isEmpty() && rows.front().Expired(today)) {
        connection.Execute(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(names::Reserve, c.id), {rows.front().id});
        rows.removeFirst();
        ++deleted;
    }
    return deleted;
}

// Available from today, held for its days; only while it still waits (another desk may have
// made it available meanwhile).
bool Activate(DbConnection &connection, const ReserveColumns &c, const Reservation &r, const QDate &today)
{
    // The reserved-until test in the WHERE clause makes check and change one step: if the row was
    // activated or deleted meanwhile, no row matches and the result is false. With today 10 June
    // and 3 days, the row is held until 13 June, still live that day, and expired from 14 June if
    // it was reserved before then.
    return connection.Execute(QStringLiteral("UPDATE %1 SET %2=?, %3=? WHERE %4=? AND %3 IS NULL")
                                  .arg(names::Reserve, c.availableFrom, c.reservedUntil, c.id),
                              {today, today.addDays(r.days), r.id})
           == 1;
}

// A null loaned flag counts as free, since COALESCE turns it into a text other than 'Y'. The
// loanedColumn name applies to record copies only; kits use LOANED.
bool CopyFree(DbConnection &connection, const ReservationScope &scope, const QString &loanedColumn)
{
    if (scope.Kit())
        return connection
                   .QueryValue(QStringLiteral("SELECT 1 FROM %1 WHERE KIT_ID=? AND COALESCE(LOANED, '')<>'Y'").arg(names::Kits),
                               {scope.kitId})
                   .isValid();
    return connection
        .QueryValue(QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE %2=? AND COALESCE(%3, '')<>'Y'")
                        .arg(names::Items, names::Idno, loanedColumn),
                    {scope.record})
        .isValid();
}

} // namespace

QString ReservationsQuery(const ReserveColumns &c, const ReservationScope &scope, QVariantList &params)
{
    // ReservationsOf reads these seven columns by index, so a change of order here must be made
    // there too. The key as second sort column settles the order of reservations made on the same
    // day.
    return QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7 FROM %8")
               .arg(c.id, c.borIdno, c.reservedOn, c.availableFrom, c.reservedUntil, c.days, c.notes, names::Reserve)
           + Where(c, scope, params) + QStringLiteral(" ORDER BY %1, %2").arg(c.reservedOn, c.id);
}

QList<Reservation> ReservationsOf(DbConnection &connection, const ReservationScope &scope)
{
    QVariantList params;
    const QString sql = ReservationsQuery(ReserveColumns::Of(connection), scope, params);
    QList<Reservation> rows;
    for (const QVariantList &r : connection.QueryRows(sql, params)) {
        Reservation res;
        res.id = r.value(0).toString();
        res.borrower = r.value(1).toString();
        res.reservedOn = DateOf(r.value(2));
        res.availableFrom = DateOf(r.value(3));
        res.reservedUntil = DateOf(r.value(4));
        res.days = r.value(5).toInt();
        res.notes = r.value(6).toString();
        rows << res;
    }
    return rows;
}

ReservationHandOver HandOverReservation(DbConnection &connection, QList<Reservation> rows, const QDate &today)
{
    ReservationHandOver out;
    if (rows.isEmpty())
        return out;
    const ReserveColumns c = ReserveColumns::Of(connection);
    // The list was passed by value, so trimming it leaves the caller's rows alone. If every row
    // had expired, found stays false but expiredDeleted still reports the deletions.
    out.expiredDeleted = DeleteExpiredHead(connection, c, rows, today);
    if (rows.isEmpty())
        return out;
    const Reservation &next = rows.front();
    out.found = true;
    out.reservationId = next.id;
    out.borrower = next.borrower;
    // A head row already held is reported as found with activated false. The same result comes
    // back when the update finds that the row no longer waits.
    if (next.reservedUntil.isNull())
        out.activated = Activate(connection, c, next, today);
    return out;
}

namespace {

// The earliest waiting reservation when none is held; null otherwise.
const Reservation *WaitingToActivate(const QList<Reservation> &rows, const QDate &today)
{
    // The result points into the caller's list, which must outlive it unchanged. The whole list is
    // scanned, because a held row may stand behind the first waiting one and must still block
    // activation.
    const Reservation *waiting = nullptr;
    for (const Reservation &r : rows) {
        if (r.availableFrom.isValid() && r.Live(today))
            return nullptr; // one is held already
        if (!waiting && r.availableFrom.isNull() && r.reservedUntil.isNull())
            waiting = &r;
    }
    return waiting;
}

} // namespace

bool ActivateWaitingReservation(DbConnection &connection, const ReservationScope &scope, const QDate &today,
                                const QString &loanedColumn)
{
    // Expired rows are not deleted here; they do not block either, since they are no longer live.
    const QList<Reservation> rows = ReservationsOf(connection, scope);
    const Reservation *waiting = WaitingToActivate(rows, today);
    if (!waiting || !CopyFree(connection, scope, loanedColumn))
        return false;
    return Activate(connection, ReserveColumns::Of(connection), *waiting, today);
}

// Deletes, activates and counts in that order, so a reservation whose time ran out makes room for
// the next in the same call. Only the two writing steps turn a DbError into a flag; an error from
// the first read or from a reread goes to the caller.
ActiveReservations CountActiveReservations(DbConnection &connection, const ReservationScope &scope, const QDate &today,
                                           const QString &loanedColumn, std::optional<bool> copyFree)
{
    ActiveReservations out;
    // An empty or negative record number without a kit gives zero counts without reading the
    // database.
    if ((scope.record.isEmpty() || scope.record.toLongLong() < 0) && !scope.Kit())
        return out;
    const ReserveColumns c = ReserveColumns::Of(connection);
    // Read first: a transaction that writes is opened only when there is something to write, so
    // an item nobody reserved costs one read. What was read is kept up to date with what is
    // written, and read again only after a write that did not go as read.
    QList<Reservation> rows = ReservationsOf(connection, scope);
    const auto expired = [&today](const Reservation &r) { return r.Expired(today); };
    if (std::any_of(rows.cbegin(), rows.cend(), expired)) {
        try {
            TransactionScope tx(connection);
            int deleted = 0;
            // Unlike the hand-over, this removes expired rows anywhere in the line, not just at
            // its head.
            for (const Reservation &r : rows)
                if (r.Expired(today))
                    deleted += connection.Execute(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(names::Reserve, c.id), {r.id});
            tx.Commit();
            // The count and the list are updated only after the commit, so a failed transaction
            // reports no deletions.
            out.expiredDeleted = deleted;
            rows.erase(std::remove_if(rows.begin(), rows.end(), expired), rows.end());
        } catch (const DbError &e) {
            // Another desk deleting the same expired rows at the same moment is no failure.
            out.deleteFailed = !IsWriteConflict(e);
            rows = ReservationsOf(connection, scope);
        }
    }
    if (const Reservation *waiting = WaitingToActivate(rows, today)) {
        // An index is kept because the non-const access to rows below may detach the list and
        // leave the pointer behind.
        const qsizetype at = waiting - rows.constData();
        try {
            // A value given by the caller replaces the query. The query sits inside the try block,
            // so its failure also sets activateFailed.
            if (copyFree ? *copyFree : CopyFree(connection, scope, loanedColumn)) {
                TransactionScope tx(connection);
                // Only while it still waits: another desk may have made it available meanwhile.
                const bool activated = Activate(connection, c, rows[at], today);
                tx.Commit();
                if (activated) {
                    Reservation &made = rows[at];
                    made.availableFrom = today;
                    made.reservedUntil = today.addDays(made.days);
                } else {
                    rows = ReservationsOf(connection, scope);
                }
            }
        } catch (const DbError &e) {
            // Nor is another desk making the same reservation available.
            out.activateFailed = !IsWriteConflict(e);
            rows = ReservationsOf(connection, scope);
        }
    }
    // Waiting rows count as live too. Expired rows that are still listed after a failed deletion
    // are left out.
    for (const Reservation &r : rows)
        if (!r.Expired(today) && r.Live(today))
            ++out.live;
    return out;
}

bool IsNotReservedByBorrower(DbConnection &connection, const ReservationScope &scope, const QString &borrower,
                             const QDate &today)
{
    // Without a borrower or a scope there is nothing to compare, so the answer is true and no
    // query runs.
    if (borrower.isEmpty() || (scope.record.isEmpty() && !scope.Kit()))
        return true;
    // A reservation that became available before today no longer counts: the borrower may
    // reserve again.
    for (const Reservation &r : ReservationsOf(connection, scope))
        if (r.borrower == borrower && (r.availableFrom.isNull() || r.availableFrom >= today))
            return false;
    return true;
}

AddReservationResult AddReservation(DbConnection &connection, const NewReservation &n, const QDate &today)
{
    // The duplicate check and the insert share this transaction; the early return leaves before
    // anything is written.
    TransactionScope tx(connection);
    if (!IsNotReservedByBorrower(connection, n.scope, n.borrower, today))
        return AddReservationResult::Duplicate;
    const ReserveColumns c = ReserveColumns::Of(connection);
    QStringList cols{c.id, c.idno, c.borIdno, c.reservedOn, c.days, c.notes};
    QVariantList values{0, n.scope.record, n.borrower, n.reservedOn.isValid() ? QVariant(n.reservedOn) : QVariant(),
                        n.days, n.notes};
    // A reservation dated tomorrow, or without a valid date, is stored as waiting even when a copy
    // is free now.
    if (n.availableNow && n.reservedOn.isValid() && n.reservedOn <= today) {
        cols << c.availableFrom << c.reservedUntil;
        values << today << today.addDays(n.days);
    }
    if (n.scope.Kit() && !c.kitId.isEmpty()) {
        cols << c.kitId;
        values << n.scope.kitId;
    }
    // Built after the optional columns, so the marks match: six for a plain waiting row, nine for
    // a kit row held from today. Names and values must always be appended in pairs.
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    connection.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(names::Reserve, cols.join(", "), marks.join(", ")),
                       values);
    tx.Commit();
    return AddReservationResult::Written;
}

int DeleteReservationsOf(DbConnection &connection, const ReservationScope &scope, const QStringList &borrowers)
{
    const ReserveColumns c = ReserveColumns::Of(connection);
    int deleted = 0;
    for (const QString &borrower : borrowers) {
        // Rebuilt for each borrower, since Where appends to the list. Each borrower is a separate
        // statement, so a caller who needs all or none must hold a transaction around the call.
        QVariantList params;
        const QString where = Where(c, scope, params);
        params << borrower;
        deleted += connection.Execute(QStringLiteral("DELETE FROM %1").arg(names::Reserve) + where
                                          + QStringLiteral(" AND %1=?").arg(c.borIdno),
                                      params);
    }
    return deleted;
}

int DeleteAllReservations(DbConnection &connection, const ReservationScope &scope)
{
    const ReserveColumns c = ReserveColumns::Of(connection);
    QVariantList params;
    // Where gives a condition for either kind of scope, so the statement never runs against the
    // whole table.
    const QString where = Where(c, scope, params);
    return connection.Execute(QStringLiteral("DELETE FROM %1").arg(names::Reserve) + where, params);
}

int ResetAvailableReservations(DbConnection &connection, const ReservationScope &scope, const QDate &today)
{
    const ReserveColumns c = ReserveColumns::Of(connection);
    QVariantList params;
    const QString where = Where(c, scope, params);
    // Goes after the scope's value because its placeholder comes last in the statement. Waiting
    // rows have a null date and fail the comparison, and so do rows made available yesterday. Both
    // dates are cleared, as WaitingToActivate accepts only rows without either.
    params << today;
    return connection.Execute(QStringLiteral("UPDATE %1 SET %2=NULL, %3=NULL").arg(names::Reserve, c.availableFrom, c.reservedUntil)
                                  + where + QStringLiteral(" AND %1>=?").arg(c.availableFrom),
                              params);
}
