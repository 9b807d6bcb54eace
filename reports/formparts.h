#pragma once
// Small pieces the report windows build their forms from.
#include <QPushButton>
#include <QString>

// A push button found by its name, which ENTER in a text box never presses.
inline QPushButton *NamedButton(const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
