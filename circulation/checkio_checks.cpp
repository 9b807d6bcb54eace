// The checks and questions of the desk while a borrower or an item is shown, and the override
// questions of a check-out. Showing calls each hook at its fixed point (checkio_scan.cpp); a hook
// that answers false drops the item (or, for the loaned-item handling, ends showing). Every
// question is asked before anything is written.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cmath>

#include "circulation/checkioform.h"
#include "circulation/deskdialogs.h"
#include "circulation/model/deskreads.h"
#include "circulation/model/loanwriter.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/values/dates.h"
#include "core/db/dberror.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/sounds.h"

namespace {

const QString kBorrowerWord = QString::fromLatin1(names::BorrowerWord);
const QString kBorrowerWordCap = QString::fromLatin1(names::BorrowerWordCap);

QString CurrencySymbol() { return QLocale().currencySymbol(); }

// The largest fine allowed in the general number format ("10", "12.5").
QString MaxFineText() { return QString::number(DM->MaxFine, 'g', 15); }

} // namespace

bool TCheckIOForm::WarningsOn() const { return !(AutoInOutCB->isChecked() && !DM->AutoWarning); }

bool TCheckIOForm::IsOverMaxFine() const
{
    return !Session.B_Idno.isEmpty() && DM->UseFines && DM->MaxFine > 0 && Session.PastDue < 0 && std::fabs(Session.PastDue) > DM->MaxFine;
}

// ---- when a borrower is shown ----------------------------------------------------------------------

bool TCheckIOForm::BorrowerWarnings(bool warningsBox)
{
    QStringList warnings;
    if (!Session.B_IsActive)
        warnings << kBorrowerWordCap + QStringLiteral(" status: Suspended.");
    const QString overdue = OverdueL->text();
    if (!overdue.isEmpty() && overdue != QLatin1String("0"))
        warnings << QStringLiteral("Items overdue: ") + overdue + QLatin1Char('.');
    if (DM->UseFines && IsOverMaxFine())
        warnings << QStringLiteral("Max Fine amount of ") + CurrencySymbol() + MaxFineText() + QStringLiteral(" exceeded.")
                        + QLatin1Char('\n') + QStringLiteral("    The ") + kBorrowerWord
                        + QStringLiteral(" should pay the fine first.");
    if (DM->UseFines && qRound64(Session.PastDue * 100) < 0)
        warnings << QStringLiteral("This ") + kBorrowerWord + QStringLiteral(" has some unpaid fines: ") + CurrencySymbol()
                        + QString::number(std::fabs(Session.PastDue), 'f', 2);
    if (!WarningsOn())
        warnings.clear();
    if (warningsBox && !warnings.isEmpty()) {
        QString text = QStringLiteral("WARNINGS: ") + QString::number(warnings.size()) + QStringLiteral("\n\n");
        for (int i = 0; i < warnings.size(); ++i)
            text += QString::number(i + 1) + QStringLiteral(". ") + warnings[i] + QString(8, QLatin1Char(' ')) + QLatin1Char('\n');
        text += QLatin1Char('\n');
        PlayErrorSound();
        ShowMessage(MsgKind::Warning, text);
    }
    return warnings.isEmpty();
}

// ---- when an item is shown ----------------------------------------------------------------------------

bool TCheckIOForm::AskKitMember()
{
    const int page = ActivePage();
    bool ask = true;
    if (page == DeskCheckOut)
        ask = Session.I_IsLoaned != QLatin1String("Y");
    else if (page == DeskCheckIn) {
        const Field kitLoan = DM->ClientDataSet1.FindField(QStringLiteral("KIT_ID_LOAN"));
        ask = kitLoan.IsValid() && !kitLoan.AsString().isEmpty();
    }
    if (!ask)
        return true;
    const QString text = QStringLiteral("This item belongs to a kit (KIT_ID: ") + Session.I_BasketId + QStringLiteral(").")
                         + QLatin1Char('\n') + QStringLiteral("Do you still want to ") + ModeOn(page).KitQuestion();
    return ShowMessage(MsgKind::Confirmation, text, MbYes | MbNo) == MbYes;
}

bool TCheckIOForm::CheckServiceState()
{
    const bool maint = DM->UseMaintenance, cali = DM->UseCalibration;
    QString message;
    if (maint && Session.I_MainCali.isEmpty() && Session.InitOp == DeskMaintenanceIn)
        message = QStringLiteral("This Item was not checked out for Maintenance! Please, use Check In function.");
    else if (cali && Session.I_MainCali.isEmpty() && Session.InitOp == DeskCalibrationIn)
        message = QStringLiteral("This Item was not checked out for Calibration! Please, use Check In function.");
    else if (maint && Session.I_MainCali == QLatin1String("M") && Session.InitOp != DeskMaintenanceIn)
        message = QStringLiteral("This Item was checked out for Maintenance! Please, use Maintenance Check In function.");
    else if (cali && Session.I_MainCali == QLatin1String("C") && Session.InitOp != DeskCalibrationIn)
        message = QStringLiteral("This Item was checked out for Calibration! Please, use Calibration Check In function.");
    return message.isEmpty() || DeskAskOverride(message, this);
}

bool TCheckIOForm::CheckFailedItem()
{
    if (!(DM->UseMaintenance || DM->UseCalibration) || Session.I_Failed != QLatin1String("Y"))
        return true;
    return DeskAskOverride(
        QStringLiteral("This Item is marked as Failed and cannot be checked out until it is repaired or replaced."), this);
}

bool TCheckIOForm::CheckItemLoanPeriod()
{
    if (ActivePage() == DeskCheckIn || DM->LoanRulesList.GetMaxPeriod(QString(), Session.I_Idno, Session.I_Id) != 0)
        return true;
    return DeskAskOverride(QStringLiteral("This Item cannot be checked out (can only be used in the library)!"), this);
}

bool TCheckIOForm::HasOpenLoan(const QString &copyId, bool &open, QString *borrower)
{
    open = false;
    try {
        const DeskQuery q = deskqueries::OpenLoanHolder(copyId);
        const QList<QVariantList> rows = DM->SQLConnection1.QueryRows(q.sql, q.params);
        open = !rows.isEmpty();
        if (open && borrower)
            *borrower = rows.front().value(0).toString();
        return true;
    } catch (const DbError &e) {
        // Not knowing whether the copy is out must not lend it again.
        TellDbError(e);
        return false;
    }
}

bool TCheckIOForm::FixedReturn(const QString &copyId)
{
    try {
        WriteFixedReturn(DM->SQLQueryConnection1, DM->ItemLoanedField, DM->LoanReturnDateField, DM->LoanReturnTimeField,
                         DM->LoanNotesField, copyId, Clock::Today(), TimeToHHMM(Clock::Now().time()));
    } catch (const DbError &e) {
        TellDbError(e);
        return false;
    }
    if (copyId == Session.I_Id)
        Session.I_IsLoaned.clear();
    return true;
}

namespace {
// The name of a borrower by key ("" when not found or on error).
QString BorrowerName(const QString &key)
{
    if (key.isEmpty())
        return {};
    try {
        const DeskQuery q = deskqueries::BorrowerName(key);
        return DM->SQLConnection1.QueryValue(q.sql, q.params).toString();
    } catch (const DbError &) {
        return {};
    }
}
} // namespace

bool TCheckIOForm::CheckKitMembersOut()
{
    // Every member of the kit, also those still flagged as out: those are the ones to ask about.
    const DeskQuery members = deskqueries::KitMembers(Session.I_BasketId, 3, false);
    QList<QVariantList> rows;
    try {
        rows = DM->SQLConnection1.QueryRows(members.sql, members.params);
    } catch (const DbError &e) {
        ShowError(e.Message());
        ClearItem();
        ClearKit();
        FocusBarcodeEdit();
        return false;
    }
    bool asked = false;
    for (const QVariantList &member : rows) {
        const QString id = member.value(0).toString();
        bool open = false;
        QString borrower;
        if (!HasOpenLoan(id, open, &borrower)) {
            ClearItem();
            ClearKit();
            FocusBarcodeEdit();
            return false;
        }
        if (!open)
            continue;
        if (!asked) {
            asked = true;
            if (DeskAskCheckOutWarning(Session.I_Title, BorrowerName(borrower), this) != 1) {
                ClearItem();
                ClearKit();
                FocusBarcodeEdit();
                return false;
            }
        }
        if (!FixedReturn(id)) {
            ClearItem();
            ClearKit();
            FocusBarcodeEdit();
            return false;
        }
    }
    CopiesL->setText(QStringLiteral("1/1"));
    ItemStatusL->setText(QStringLiteral("Available"));
    Session.QtyAvail = 1;
    return true;
}

bool TCheckIOForm::HandleLoanedItem()
{
    const int page = ActivePage();
    const auto drop = [this] {
        ClearItem();
        FocusBarcodeEdit();
        return false;
    };
    const bool marked = Session.I_IsLoaned == QLatin1String("Y");
    if (marked && Session.I_IsBasket)
        return page == DeskCheckOut ? CheckKitMembersOut() : true;
    // At check-out a copy is asked about whenever it has an open loan, also when its flag lost
    // track of it: no copy goes out twice.
    if (marked || (page == DeskCheckOut && !Session.I_IsBasket)) {
        bool open = false;
        QString borrower;
        // At check-in and renewal the look-ups that follow read with this one; no question comes
        // before the borrower is shown.
        std::optional<DeskReads> reads;
        if (page != DeskCheckOut)
            reads.emplace();
        if (!HasOpenLoan(Session.I_Id, open, &borrower))
            return drop();
        if (!open)
            return true;
        if (page == DeskCheckOut) {
            if (DeskAskCheckOutWarning(Session.I_Title, BorrowerName(borrower), this) != 1)
                return drop();
            const QString code = Session.I_Barcode;
            const QString current = Session.B_Idno;
            if (!FixedReturn(Session.I_Id))
                return drop();
            // The copy is back: scan it again as if it had just been read, then the borrower
            // stays the one at the desk.
            RescanCode(code);
            if (!current.isEmpty()) {
                const DeskQuery q = deskqueries::BorrowerByKey(current);
                DM->ExecQuery(q.sql, q.params);
                if (!DM->ClientDataSet1.IsEmpty())
                    ShowBorrower(false);
            }
            return false;
        }
        // Check-in and renewal: the borrower of the open loan comes to the desk.
        const DeskQuery q = deskqueries::BorrowerByKey(borrower);
        DM->ExecQuery(q.sql, q.params);
        if (!DM->ClientDataSet1.IsEmpty()) {
            NoLoansDisplay = AutoInOutCB->isChecked();
            ShowBorrower(false, true);
            NoLoansDisplay = false;
        }
        return true;
    }
    if (page == DeskCheckIn) {
        if (DeskAskCheckInWarning(this) != 1)
            return drop();
        SetWindowTag(BitBtn1, 0); // the item is kept on the way to the check-out page
        TopPg->setCurrentIndex(DeskCheckOut);
        UpdateDeskMode();
        return false;
    }
    return true;
}

// ---- the check-out's overrides ---------------------------------------------------------------------------

QString TCheckIOForm::SuspendedText()
{
    return QStringLiteral("This ") + kBorrowerWord + QStringLiteral(" is Suspended (not Active)!");
}

bool TCheckIOForm::CheckOutOverrides()
{
    const bool warnings = WarningsOn();
    const auto refused = [this](const QString &message) { return !DeskAskOverride(message, this); };
    const QString who = kBorrowerWord;
    if (!IsLoanMode)
        return true;
    if (warnings && !Session.B_IsActive && refused(SuspendedText()))
        return false;
    if (warnings && DM->UseFines && IsOverMaxFine()
        && refused(QStringLiteral("Max Fine amount of ") + CurrencySymbol() + MaxFineText() + QStringLiteral(" exceeded!")
                   + QLatin1Char('\n') + QStringLiteral("The ") + who + QStringLiteral(" should pay the fine first.")))
        return false;
    const auto tooMany = [&who](int max) {
        return QStringLiteral("Max # of Items (") + QString::number(max) + QStringLiteral(") exceeded! ") + QLatin1Char('\n')
               + QStringLiteral("The ") + who + QStringLiteral(" should return some items first.");
    };
    if (warnings && DM->MaxItems > 0) {
        // Counted in the database: the list may be filtered, or closed while processing runs.
        int open = 0;
        try {
            const DeskQuery q = deskqueries::OpenLoanCount(Session.B_Idno);
            open = DM->SQLConnection1.QueryValue(q.sql, q.params).toInt();
        } catch (const DbError &e) {
            TellDbError(e);
            return false;
        }
        if (open >= DM->MaxItems && refused(tooMany(DM->MaxItems)))
            return false;
    }
    if (DM->LoanRulesList.Count() > 0) {
        DM->LoanRulesList.SetItemType(Session.I_MaxItemsFieldVal);
        DM->LoanRulesList.SetPatronType(Session.B_MaxItemsFieldVal);
        const int max = DM->LoanRulesList.GetMaxQty(Session.B_Idno, Session.I_Idno, Session.I_Id);
        if (max > 0 && warnings
            && DM->CountPatronLoanedItemsInCategory(Session.B_Idno, DM->RuleItemField, Session.I_MaxItemsFieldVal) >= max
            && refused(tooMany(max)))
            return false;
        if (max == 0 && refused(QStringLiteral("This Item cannot be checked out (can only be used at this location)!")))
            return false;
    }
    const QDate due = DueDateDP->TheDate();
    if (DM->IsMainCaliSystem && !Session.IsService()) {
        if (Session.I_MainNext.isValid() && due > Session.I_MainNext
            && refused(QStringLiteral("Next Maintenance Date is coming up sooner than item Due Date!")))
            return false;
        if (Session.I_CaliNext.isValid() && due > Session.I_CaliNext
            && refused(QStringLiteral("Next Calibration Date is coming up sooner than item Due Date!")))
            return false;
    }
    const QDate expiry = ShortStrToDate(Session.B_ExpiryDate);
    if (expiry.isValid() && expiry > QDate(1899, 12, 30) && due.isValid() && expiry < due) {
        const QString message = Session.IsService()
                                    ? QStringLiteral("This technician's Expiry Date is coming up sooner than item Due Date!")
                                    : QStringLiteral("This ") + who + QStringLiteral(" Expiry Date is coming up sooner than item Due Date!");
        if (refused(message))
            return false;
    }
    return true;
}
