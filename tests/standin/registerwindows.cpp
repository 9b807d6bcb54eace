#include "tests/standin/registerwindows.h"

#include <QDialog>
#include <QTimer>

namespace standin {

QList<TChildModes> &OpenedWith()
{
    static QList<TChildModes> modes;
    return modes;
}

namespace {
// Closes with OK as soon as it is shown, after filling its result as a record editor would.
class StandinInventory : public QDialog {
public:
    explicit StandinInventory(QWidget *owner) : QDialog(owner)
    {
        setObjectName(QStringLiteral("StandinInventory"));
        setWindowTitle(QStringLiteral("INVENTORY Table"));
        QTimer::singleShot(0, this, [this] {
            TChildResult &result = ChildResultOf(this);
            result.AddedKey = QStringLiteral("42");
            result.EditedKeys = {QStringLiteral("42")};
            result.Values.insert(QStringLiteral("ActionRG"), 1);
            accept();
        });
    }
};
} // namespace

} // namespace standin

void RegisterStandinWindows()
{
    RegisterChildWindow(ChildWindow::TLibForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        standin::OpenedWith().append(modes);
        return new standin::StandinInventory(owner);
    });
}
