#pragma once
// A list box as a user works it: an entry chosen (the activated signal runs the window's handler),
// and the entries it offers.
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace testsupport {

inline void Choose(QComboBox *cb, const QString &text)
{
    const int i = cb->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    cb->setCurrentIndex(i);
    emit cb->activated(i);
}

inline QStringList Entries(const QComboBox *cb)
{
    QStringList e;
    for (int i = 0; i < cb->count(); ++i)
        e << cb->itemText(i);
    return e;
}

} // namespace testsupport
