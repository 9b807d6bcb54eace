// Saving the item editor's rows, its barcode buttons and the walk through the caller's grid.
//
// Saving is not built yet. Until it is, "Save && Close" keeps the window open (nothing may look
// saved that was not), "Close", Escape and the close button give Cancel, and the walk and barcode
// buttons do nothing. What saving finds ready: GetFieldText by column (EditLst with DataFields,
// then CopyDataFields), BarcodeEd/BarcodePg, TitleEd, Barcode0/Title0, PictureName with
// PictureChanged, the markers PrintCB, PrintCopyCB and PrintCopyCB2, CopiesEd, ClearFormCB,
// SqlNamesArePlain() before DbName or GridKeyField go into SQL, and ShowRow() after the datasets
// moved to another row.
#include <QDialog>

#include "items/editnewlibform.h"

bool TEditNewLibForm::Save()
{
    return false;
}

bool TEditNewLibForm::FormClose(int r)
{
    if (r != QDialog::Accepted)
        return true;
    return Save();
}

void TEditNewLibForm::NextBtnClick() {}

void TEditNewLibForm::PrevBtnClick() {}

void TEditNewLibForm::BitBtn13Click() {}

void TEditNewLibForm::BitBtn8Click() {}
