/*
 * Builds radio buttons whose ids in the button group are the item indexes, so the methods can pass
 * an index straight to the group.
 */
#include "core/widgets/radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString &title, const QStringList &items, QWidget *parent, int columns)
    : QGroupBox(title, parent), group_(new QButtonGroup(this))
{
    auto *grid = new QGridLayout(this);
    columns = std::max(1, columns);
    // Rounded up, and filled column by column: 5 items in 2 columns give (5 + 1) / 2 = 3 rows,
    // with items 0 to 2 on the left and 3 and 4 on the right.
    const int rows = (int(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        group_->addButton(button, i);
        grid->addWidget(button, i % std::max(1, rows), i / std::max(1, rows));
    }
    connect(group_, &QButtonGroup::idClicked, this, &TRadioGroup::clicked);
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index)
{
    if (index < 0 || index >= Count()) {
        // A button group keeps one button checked unless it lets go of exclusivity for a moment.
        group_->setExclusive(false);
        for (QAbstractButton *b : group_->buttons())
            b->setChecked(false);
        group_->setExclusive(true);
        return;
    }
    // An item already checked sends no signal.
    if (group_->button(index)->isChecked())
        return;
    group_->button(index)->setChecked(true);
    // setChecked does not raise idClicked, so the signal is sent by hand.
    emit clicked(index);
}

QRadioButton *TRadioGroup::Item(int index) const { return qobject_cast<QRadioButton *>(group_->button(index)); }

int TRadioGroup::Count() const { return int(group_->buttons().size()); }
