/*
 * Maps each window to the function that creates it, and runs a child from creation to deletion.
 * ExecChildWindow gets the dialog from CreateChildWindow, runs it, then copies out the record that
 * ChildResultOf keeps in a child object of the dialog. One table serves the whole program.
 */
#include "core/widgets/childwindows.h"

#include <QHash>
#include <QPointer>
#include <QVariant>

namespace {
QHash<int, ChildOpener> &Openers()
{
    static QHash<int, ChildOpener> openers;
    return openers;
}

// Keeps a child's result record with the child, so that it goes when the child goes.
class ResultHolder : public QObject {
public:
    explicit ResultHolder(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("ChildResult")); }
    TChildResult Result;
};
} // namespace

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

TChildResult &ChildResultOf(QDialog *child)
{
    // Direct children only, so that the record of a dialog nested inside this one is not taken for
    // its own.
    auto *holder = child->findChild<ResultHolder *>(QStringLiteral("ChildResult"), Qt::FindDirectChildrenOnly);
    if (!holder)
        holder = new ResultHolder(child);
    return holder->Result;
}

int ExecChildWindow(ChildWindow window, QWidget *owner, const TChildModes &modes, TChildResult *result)
{
    // Turns null if the dialog is deleted while it runs; finish then hands back an empty record
    // and its delete does nothing.
    QPointer<QDialog> child = CreateChildWindow(window, owner, modes);
    if (!child)
        return QDialog::Rejected;
    int modal = QDialog::Rejected;
    auto finish = [&] {
        // The record lives inside the child, so it is copied before the delete; the three fields
        // are set after the copy, which overwrites the whole record.
        if (result) {
            *result = child ? ChildResultOf(child) : TChildResult();
            result->Opened = true;
            result->ModalResult = modal;
            result->WindowCode = WindowTag(child);
        }
        delete child.data();
    };
    try {
        modal = child->exec();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return modal;
}

int WindowTag(const QObject *object) { return object ? object->property("Tag").toInt() : 0; }

void SetWindowTag(QObject *object, int tag)
{
    if (object)
        object->setProperty("Tag", tag);
}
