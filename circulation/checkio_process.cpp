// The desk's process button and the reservations shown with an item: check out, check in, renew
// and reserve run from here (BitBtn1's Tag says which). Until the transactions are in place the
// button writes nothing.
#include "circulation/checkioform.h"

void TCheckIOForm::BitBtn1Click() { FocusBarcodeEdit(); }

// The reservations of the shown item at check-out and in the service check-out modes: waiting
// time and the question whether to lend it.
void TCheckIOForm::ShowItemReservations() {}
