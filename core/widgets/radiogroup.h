#pragma once
// A titled group of radio buttons chosen by index, as settings windows store a choice: the index
// of the checked item, or -1 when none is. Items may sit in several columns.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString &title, const QStringList &items, QWidget *parent = nullptr, int columns = 1);

    int ItemIndex() const;
    // -1 unchecks every item. Setting the index while the group is shown sends clicked as a
    // user's click would.
    void SetItemIndex(int index);
    QRadioButton *Item(int index) const;
    int Count() const;

signals:
    // The user (or SetItemIndex) chose the item.
    void clicked(int index);

private:
    QButtonGroup *group_;
};
