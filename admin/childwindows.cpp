/*
 * Maps a window code to the function that creates its dialog, so a window can be opened without
 * including its class. Openers have to be registered before HasChildWindow and CreateChildWindow
 * look them up; a code without one gives false or null.
 */
#include "admin/childwindows.h"

#include <QDialog>
#include <QHash>
#include <QVariant>

#include "admin/aboutbox.h"
#include "core/widgets/backuplogform.h"

namespace {
QHash<int, ChildOpener> &Openers()
{
    // Built on first use, so registration works even during static initialisation.
    static QHash<int, ChildOpener> openers;
    return openers;
}
} // namespace

// An empty opener removes the entry, so handing a returned empty one back restores the
// unregistered state.
ChildOpener RegisterChildWindow(ChildWindow window, ChildOpener opener)
{
    ChildOpener previous = Openers().value(int(window));
    if (opener)
        Openers().insert(int(window), std::move(opener));
    else
        Openers().remove(int(window));
    return previous;
}

bool HasChildWindow(ChildWindow window) { return bool(Openers().value(int(window))); }

QDialog *CreateChildWindow(ChildWindow window, QWidget *owner, const TChildModes &modes)
{
    const ChildOpener opener = Openers().value(int(window));
    return opener ? opener(owner, modes) : nullptr;
}

int WindowTag(const QObject *object) { return object ? object->property("Tag").toInt() : 0; }

void SetWindowTag(QObject *object, int tag)
{
    if (object)
        object->setProperty("Tag", tag);
}

void RegisterAdminWindows()
{
    RegisterChildWindow(ChildWindow::TAboutBox, [](QWidget *, const TChildModes &) -> QDialog * {
        return new TAboutBox(nullptr);
    });
    RegisterChildWindow(ChildWindow::TBackupLogForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TBackupLogForm(owner);
        form->LogFile = modes.LogFile;
        if (!modes.Caption.isEmpty())
            form->setWindowTitle(modes.Caption);
        return form;
    });
}
