/*
 * Gives the registry one factory for each inventory window; a dialog is built with its owner when
 * the factory is called, not at registration.
 */
#include "inventory/registerwindows.h"

#include "core/widgets/childwindows.h"
#include "inventory/liblostform.h"
#include "inventory/libform.h"
#include "inventory/libnewform.h"

void RegisterInventoryWindows()
{
    RegisterChildWindow(ChildWindow::TLibForm, [](QWidget *owner, const TChildModes &) -> QDialog * {
        return new TLibForm(owner);
    });
    RegisterChildWindow(ChildWindow::TLibNewForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TLibNewForm(owner);
        // Set after construction, so the constructor cannot use this mode.
        form->IsAddItems = modes.IsAddItems;
        return form;
    });
    RegisterChildWindow(ChildWindow::TLibLostForm, [](QWidget *owner, const TChildModes &) -> QDialog * {
        return new TLibLostForm(owner);
    });
}
