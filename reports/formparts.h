#pragma once
// Small pieces the report windows build their forms from.
#include <QBoxLayout>
#include <QPushButton>
#include <QString>
#include <initializer_list>

// A push button found by its name, which ENTER in a text box never presses.
inline QPushButton *NamedButton(const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// The small dialogs' shape: their boxes on the left, a column of buttons on the right, a first
// group, a gap and a second group.
inline void LayOutWithButtonColumn(QWidget *form, QLayout *content, std::initializer_list<QWidget *> first,
                                   std::initializer_list<QWidget *> second)
{
    auto *right = new QVBoxLayout;
    for (QWidget *w : first)
        right->addWidget(w);
    right->addSpacing(24);
    for (QWidget *w : second)
        right->addWidget(w);
    right->addStretch();
    auto *main = new QHBoxLayout(form);
    main->addLayout(content, 1);
    main->addLayout(right);
}
