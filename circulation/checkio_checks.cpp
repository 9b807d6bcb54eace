// The checks and questions of the desk while a borrower or an item is shown. Showing calls each
// hook at its fixed point (checkio_scan.cpp); a hook that answers false drops the item (or, for
// the loaned-item handling, ends showing). Until the check-out rules are in place every check
// passes and the borrower carries no warnings.
#include "circulation/checkioform.h"

// After a borrower is shown: collects the warnings (suspension, overdue items, fines) and shows
// them when warningsBox is set; true when none is left.
bool TCheckIOForm::BorrowerWarnings(bool warningsBox)
{
    Q_UNUSED(warningsBox);
    return true;
}

// A single member of a kit (kits in use, a mode below 4, the kit itself not scanned).
bool TCheckIOForm::AskKitMember() { return true; }

// The copy's service state against the desk's mode (service system present, pages 0 to 2).
bool TCheckIOForm::CheckServiceState() { return true; }

// A failed copy on the check-out page outside the service modes.
bool TCheckIOForm::CheckFailedItem() { return true; }

// The item's loan period from the loan rules (rules present).
bool TCheckIOForm::CheckItemLoanPeriod() { return true; }

// A copy or kit still out, or a copy scanned for check-in that is not out (not chosen from the
// active loans, not on the reserve page).
bool TCheckIOForm::HandleLoanedItem() { return true; }
