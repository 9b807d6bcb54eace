#include "items/registerwindows.h"

#include "core/widgets/childwindows.h"
#include "items/additemform.h"
#include "items/basketsform.h"
#include "items/editnewlibform.h"
#include "items/htmlsearchform.h"
#include "items/mcschedform.h"

void RegisterItemsWindows()
{
    RegisterChildWindow(ChildWindow::TEditNewLibForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TEditNewLibForm(owner);
        form->ADataset = modes.ADataset;
        form->ACopyDataset = modes.ACopyDataset;
        form->GridDS = modes.GridDS;
        form->GridKeyField = modes.GridKeyField;
        form->ReadOnlyFields = modes.ReadOnlyFields;
        form->DropDownLists = modes.DropDownLists;
        form->CopyDropDownLists = modes.CopyDropDownLists;
        form->IsNewRecord = modes.IsNewRecord;
        form->LastLibField = modes.LastLibField;
        form->LastLibFieldText = modes.LastLibFieldText;
        form->DbName = modes.DbName;
        form->IsLibDb = modes.IsLibDb;
        form->IsLoansFinesOrReservationsDb = modes.IsLoansFinesOrReservationsDb;
        form->ATitle = modes.ATitle;
        form->Idno0 = modes.Idno0;
        for (const auto &[ndx, title] : modes.Dividers)
            form->AddDivider(ndx, title);
        if (!modes.Caption.isEmpty())
            form->setWindowTitle(modes.Caption);
        return form;
    });
    // The inventory window's quick add asks with the title and, where it has one, the ISBN.
    RegisterChildWindow(ChildWindow::TAddItemForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TAddItemForm(owner);
        form->SetItem(modes.ATitle, modes.Isbn, !modes.Isbn.isEmpty());
        if (!modes.Caption.isEmpty())
            form->setWindowTitle(modes.Caption);
        return form;
    });
    // "Edit Schedule" of the inventory window's Maintenance and Calibration tabs.
    RegisterChildWindow(ChildWindow::TMCScheduleForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TMCScheduleForm(owner);
        form->ItemId = modes.ItemId;
        form->IsCali = modes.IsCali;
        return form;
    });
    // "Kits Maintenance", from the inventory window's Kits button and the main window.
    RegisterChildWindow(ChildWindow::TEditBasketsForm, [](QWidget *owner, const TChildModes &) -> QDialog * {
        return new TEditBasketsForm(owner);
    });
    // The import tab of the window of new items opens it in web or MARC mode.
    RegisterChildWindow(ChildWindow::THtmlSearchForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new THtmlSearchForm(owner);
        form->IsMarc = modes.IsMarc;
        return form;
    });
}
