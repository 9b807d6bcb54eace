#pragma once
// The reservations of an item or a kit in the database, apart from any window: which are live,
// dropping the expired ones, making the next one available, adding one, and what the reservation
// dialog's choices write. RESERVE is read and written by column position (its columns may carry
// other names) and KIT_ID by name; every statement keeps to one kind of reservation, those of a
// record (no KIT_ID) or those of a kit, so that an item's list never touches a kit's rows.
// Routines run on the connection given, in its thread's transaction when there is one.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class DbConnection;
class DbError;

// The engine's answer when a row a transaction tried to change was changed or deleted by another
// one that committed meanwhile ("deadlock", "update conflicts with concurrent update", "cannot
// update erased record"): passing, the work may read the row again, or run again.
bool IsWriteConflict(const DbError &error);

// RESERVE's current column names by position; kitId is "" when the table has no KIT_ID.
struct ReserveColumns {
    QString id, idno, borIdno, reservedOn, availableFrom, reservedUntil, days, notes, kitId;
    static ReserveColumns Of(DbConnection &connection);
};

// Whose reservations: a kit's (kitId set) or a record's without a kit.
struct ReservationScope {
    QString record; // IDNO
    QString kitId;
    bool Kit() const { return !kitId.isEmpty(); }
};

// One RESERVE row as the routines see it.
struct Reservation {
    QString id, borrower;
    QDate reservedOn, availableFrom, reservedUntil;
    int days = 0;
    QString notes;
    // Live: waiting (no reserved-until) or held until today or later.
    bool Live(const QDate &today) const { return reservedUntil.isNull() || reservedUntil >= today; }
    // Expired: reserved before today and held until a day before today.
    bool Expired(const QDate &today) const
    {
        return !reservedUntil.isNull() && reservedUntil < today && reservedOn.isValid() && reservedOn < today;
    }
};

// The rows of a scope, in the order of their reserved-on dates (then keys).
QList<Reservation> ReservationsOf(DbConnection &connection, const ReservationScope &scope);
// Its statement; the scope's value is appended to params.
QString ReservationsQuery(const ReserveColumns &c, const ReservationScope &scope, QVariantList &params);

// What the hand-over of a returned item did.
struct ReservationHandOver {
    bool found = false; // a reservation is next in line (borrower and id below)
    QString reservationId, borrower;
    bool activated = false; // it was waiting and is now available
    int expiredDeleted = 0;
};

// The next reservation of a returned item or kit, given its line as ReservationsOf read it in
// this transaction: the expired ones at the head of the line are deleted, and the first that
// remains, when it waits, becomes available today for its days. Throws DbError.
ReservationHandOver HandOverReservation(DbConnection &connection, QList<Reservation> rows, const QDate &today);

// The live reservations of a scope after its expired rows were deleted and, when none is
// available while a copy of the record (or the kit) is free, its earliest waiting one made
// available. Each step is its own transaction (or the caller's); a step refused by the database
// is reported in the flags, and the count is still given.
// copyFree: whether a copy of the record is free, when the caller knows it already (the copies
// it just read); otherwise it is asked before a reservation is made available.
struct ActiveReservations {
    int live = 0;
    int expiredDeleted = 0;      // rows deleted as expired
    // "WARNING! Could not delete Expired Reservations." and "WARNING! Could not activate a
    // Reservation."; not set when another desk changed the same rows at the same moment (their
    // change is read instead).
    bool deleteFailed = false;
    bool activateFailed = false;
};
ActiveReservations CountActiveReservations(DbConnection &connection, const ReservationScope &scope,
                                           const QDate &today, const QString &loanedColumn = QStringLiteral("LOANED"),
                                           std::optional<bool> copyFree = std::nullopt);

// Makes the earliest waiting reservation (reserved-on, then key) available today for its days,
// unless one is available already or no copy of the record (no kit) is free. True when a row
// was activated. loanedColumn is the copies' loaned flag. Throws DbError.
bool ActivateWaitingReservation(DbConnection &connection, const ReservationScope &scope, const QDate &today,
                                const QString &loanedColumn = QStringLiteral("LOANED"));

// A new reservation by a borrower.
struct NewReservation {
    ReservationScope scope;
    QString borrower;
    QDate reservedOn;
    int days = 0;
    QString notes;
    bool availableNow = false; // a copy is free beyond the live reservations: held from today
};
enum class AddReservationResult { Written, Duplicate };
// Refuses a borrower who holds a reservation of the scope that waits or became available today
// or later ("ALERT! This item is already Reserved by the same borrower!"); otherwise writes the
// row. Both in one transaction. Throws DbError.
AddReservationResult AddReservation(DbConnection &connection, const NewReservation &reservation, const QDate &today);
// Whether the borrower holds no such reservation of the scope.
bool IsNotReservedByBorrower(DbConnection &connection, const ReservationScope &scope, const QString &borrower,
                             const QDate &today);

// What the reservation dialog's choices write.
// Deletes every reservation of the scope by these borrowers; returns the rows deleted.
int DeleteReservationsOf(DbConnection &connection, const ReservationScope &scope, const QStringList &borrowers);
// Deletes every reservation of the scope.
int DeleteAllReservations(DbConnection &connection, const ReservationScope &scope);
// Reservations of the scope that became available today or later go back to waiting.
int ResetAvailableReservations(DbConnection &connection, const ReservationScope &scope, const QDate &today);
