/*
 * Connects window identifiers to the functions that build the dialogs, so callers can open them
 * through the registry. The three borrower table windows register themselves, while the editor,
 * pay and fine dialogs are registered here. Each function creates its form for the given owner and
 * copies over the modes that form uses.
 */
#include "borrowers/registerwindows.h"

#include "activity/fineform.h"
#include "activity/payform.h"
#include "borrowers/patronform.h"
#include "borrowers/patronsform.h"
#include "borrowers/patronsnewform.h"
#include "borrowers/patronsoldform.h"
#include "core/widgets/childwindows.h"

void RegisterBorrowersWindows()
{
    RegisterPatronsForm();
    RegisterPatronsNewForm();
    RegisterPatronsOldForm();
    RegisterChildWindow(ChildWindow::TPatronForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TPatronForm(owner);
        // The datasets and lists are passed on as the caller supplied them. The desk's "Edit
        // Borrower", for one, keeps ownership of its dataset and needs it again after the dialog
        // closes.
        form->ADataset = modes.ADataset;
        form->GridDS = modes.GridDS;
        form->GridKeyField = modes.GridKeyField;
        form->DropDownLists = modes.DropDownLists;
        form->ReadOnlyFields = modes.ReadOnlyFields;
        form->IsNewRecord = modes.IsNewRecord;
        form->IsPatronDb = modes.IsPatronDb;
        form->IsNewPatronDb = modes.IsNewPatronDb;
        form->IsOldPatronDb = modes.IsOldPatronDb;
        // An empty caption leaves the title the form gave itself.
        if (!modes.Caption.isEmpty())
            form->setWindowTitle(modes.Caption);
        return form;
    });
    RegisterChildWindow(ChildWindow::TPayForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TPayForm(owner);
        // The three amounts are handed over as the opener gives them; nothing is calculated here.
        form->PastDue = modes.PastDue;
        form->NewFine = modes.NewFine;
        form->TotalDue = modes.TotalDue;
        return form;
    });
    // The fine dialog lives in the activity library, which the circulation windows link directly;
    // the entry serves callers that only know the registry.
    RegisterChildWindow(ChildWindow::TFineForm, [](QWidget *owner, const TChildModes &) -> QDialog * {
        return new TFineForm(owner);
    });
}
