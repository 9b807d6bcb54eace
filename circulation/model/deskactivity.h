#pragma once
// The reads of the desk's activity tabs without a window: each fills the data module's dataset
// that its tab shows, for the session's borrower or item; a database error passes to the caller
// (the window shows it and keeps the tab as it was).
#include <QString>

#include "circulation/model/deskmodel.h"

class ClientDataSet;

class TDeskActivityModel : public TDeskModel {
public:
    using TDeskModel::TDeskModel;

    // The borrower's open loans (on a service desk those of its service only).
    void ReadActiveLoans();
    // The borrower's loans due before today, counted by the engine.
    int OverdueCount();
    // The borrower's returned loans, or on a service desk the shown tool's service history;
    // false when there is nothing to read (no tool, or the history table lacks its columns).
    bool ReadLoanHistory();
    void ReadFines();
    void ReadBorrowerReservations();
    void ReadItemReservations();
    // The borrower's row for its editor, into a dataset of its own.
    void ReadBorrowerToEdit(ClientDataSet &row);
};
