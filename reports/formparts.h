#pragma once
// Small pieces the report windows build their forms from.
#include <QBoxLayout>
#include <QLayout>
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

// A column of controls in two groups with a gap of `gap` pixels between them, the rest of the
// height left empty.
inline QVBoxLayout *ButtonColumn(std::initializer_list<QWidget *> first, std::initializer_list<QWidget *> second,
                                 int gap)
{
    auto *column = new QVBoxLayout;
    for (QWidget *w : first)
        column->addWidget(w);
    column->addSpacing(gap);
    for (QWidget *w : second)
        column->addWidget(w);
    column->addStretch();
    return column;
}

// The small dialogs' shape: their boxes on the left, a column of buttons on the right, a first
// group, a gap and a second group.
inline void LayOutWithButtonColumn(QWidget *form, QLayout *content, std::initializer_list<QWidget *> first,
                                   std::initializer_list<QWidget *> second)
{
    QVBoxLayout *right = ButtonColumn(first, second, 24);
    auto *main = new QHBoxLayout(form);
    main->addLayout(content, 1);
    main->addLayout(right);
}

// The query windows' shape (custom views, statistics): their boxes on the left, a column of
// buttons on the right, the result grid below taking most of the height. Returns the form's layout.
inline QVBoxLayout *LayOutQueryWindow(QWidget *form, QLayout *boxes, std::initializer_list<QWidget *> buttons,
                                      QWidget *grid)
{
    auto *column = new QVBoxLayout;
    for (QWidget *b : buttons)
        column->addWidget(b);
    column->addStretch();
    auto *top = new QHBoxLayout;
    top->addLayout(boxes, 1);
    top->addLayout(column);
    auto *main = new QVBoxLayout(form);
    main->addLayout(top, 1);
    main->addWidget(grid, 3);
    return main;
}
