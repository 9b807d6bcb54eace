#pragma once
// What the circulation desk is working on: its mode, the borrower (or technician) shown, the
// item or kit shown, and the write that waits for the next check-out. The desk window
// (TCheckIOForm) is the view of one session; the mode objects (circulation/deskmode.h) read and
// change it. Nothing here knows a widget, so the figures of a shown borrower or item can be
// checked without a window.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

#include "circulation/model/deskqueries.h"
#include "circulation/model/loanwriter.h"

class DbConnection;

// The mode the desk is opened in (TChildModes::InitOp). The first four are also the pages of the
// desk's top tabs; a service desk shows one page only, check-out (its "out" modes) or check-in.
enum DeskOp : int {
    DeskCheckOut = 0,
    DeskCheckIn = 1,
    DeskRenew = 2,
    DeskReserve = 3,
    DeskMaintenanceOut = 4,
    DeskMaintenanceIn = 5,
    DeskCalibrationOut = 6,
    DeskCalibrationIn = 7,
};

// The service a mode belongs to (for code that has the mode only, as the printed lists).
inline bool IsMaintenanceOp(int op) { return op == DeskMaintenanceOut || op == DeskMaintenanceIn; }
inline bool IsCalibrationOp(int op) { return op == DeskCalibrationOut || op == DeskCalibrationIn; }

struct TDeskSession {
    // ---- the mode, set by the opener ------------------------------------------------------------
    int InitOp = DeskCheckOut; // a DeskOp
    bool IsInOut = false;      // one-step service: the check-out writes the check-in with it

    // Tools go out to a technician (maintenance or calibration) instead of a borrower.
    bool IsService() const { return InitOp >= DeskMaintenanceOut && InitOp <= DeskCalibrationIn; }
    bool IsMaintenance() const { return IsMaintenanceOp(InitOp); }
    bool IsCalibration() const { return IsCalibrationOp(InitOp); }
    // A service check-out desk (one-step or not).
    bool IsServiceOut() const { return InitOp == DeskMaintenanceOut || InitOp == DeskCalibrationOut; }
    // The service steps of a check-in are taken: a check-in desk, or the one-step desk.
    bool IsServiceCheckIn() const
    {
        return InitOp == DeskMaintenanceIn || InitOp == DeskCalibrationIn || (IsInOut && IsServiceOut());
    }
    // The mark of the desk's service loans in LOAN's MAINT_CAL column ("M" or "C").
    QString ServiceMark() const { return IsCalibration() ? QStringLiteral("C") : QStringLiteral("M"); }
    // A service check-in desk proper (its steps are filled in before processing).
    bool IsServiceInDesk() const { return InitOp == DeskMaintenanceIn || InitOp == DeskCalibrationIn; }

    // ---- the borrower (or technician) shown ------------------------------------------------------
    QString B_Name, B_Idno, B_Idno0, B_Barcode, B_BarcodePrevious;
    QString B_Status, B_ExpiryDate, B_Type, B_MaxItemsFieldVal, B_Due;
    bool B_IsActive = false;
    // The balance of their fines (negative: owed), and the fines their loans would add now.
    double PastDue = 0;
    double Fine = 0;

    // ---- the item or kit shown -------------------------------------------------------------------
    QString I_Id, I_Idno, I_Title, I_Barcode, I_IsLoaned, I_Isbn;
    QString I_DueDateFieldVal, I_MaxItemsFieldVal, I_Type;
    QString I_MainCali, I_Failed, I_CertLink;
    QDate I_MainNext, I_CaliNext; // null when empty
    bool I_WasReturnedOrLoaned = false;
    bool I_IsBasket = false;
    QString I_BasketId, I_BasketName, I_BasketBarcode, I_IsBasketLoaned;
    DeskQuery I_BasketQuery;
    // Copies of the shown record free, and its live reservations.
    int QtyAvail = 0, NoReserved = 0;
    // What the scan's read of the copy answered besides its row (deskqueries::ItemSelect), so
    // that nothing of it is asked again while the copy is shown: whether that read was made, the
    // borrower of the copy's open loan ("" when none), the reservations of its record and those
    // of them the item's reservations tab lists (-1 once a write may have changed them).
    bool I_ScanRead = false;
    QString I_Holder;
    int I_RecordReservations = -1, I_ListedReservations = -1;
    void ForgetScanRead()
    {
        I_ScanRead = false;
        I_Holder.clear();
        I_RecordReservations = I_ListedReservations = -1;
    }
    // The record whose copies the copies list holds ("" for none).
    QString CopiesIdno;

    // A copy or a kit is shown.
    bool HasItem() const { return !I_Id.isEmpty() || I_IsBasket; }
    bool HasBorrower() const { return !B_Idno.isEmpty(); }

    // ---- what the last check-out or check-in wrote ---------------------------------------------------
    // Shown without reading it back: the copies whose flag it set and that flag, the loans it
    // added to the borrower's history, the fines it stored (how many and their sum, negative),
    // whether it wrote reservations (then they are read again) and the overdue loans it changed.
    struct WriteEffects {
        QStringList copies;
        QString flag;
        int loansAdded = 0;
        int finesAdded = 0;
        double fines = 0;
        bool reservations = false;
        int overdue = 0; // loans made (+) or closed (-) that were due before today
    };
    WriteEffects Written;

    // ---- a write whose outcome is not known yet ------------------------------------------------
    // A check-out or return whose commit went out as the server went away, given up by the
    // operator while the database could not be asked whether it kept it: the desk's next scan or
    // process reads that back before it does anything else, so that a write that was done is
    // never told as failed nor written twice.
    struct UnconfirmedWrite {
        LostCommit lost;
        bool checkOut = true;
        QString borrower;        // B_Idno of the write
        QStringList copies;      // the copies (ITEMS.ID) it wrote
        QString kitId;           // the kit lent or returned as a whole
        QString title;           // the item or kit, as the messages name it
        LoanDateColumns columns; // a return's date columns, to read it back
        WriteEffects effects;    // what it did, shown once it is known to be kept
        bool Pending() const { return lost.pending; }
    };
    UnconfirmedWrite Unconfirmed;

    // ---- the pending write -----------------------------------------------------------------------
    // Written with the next check-out in its transaction (the reservation the operator chose to
    // close when the item was shown); used once, then emptied.
    std::function<void(DbConnection &)> PendingReservationWrite;
};
