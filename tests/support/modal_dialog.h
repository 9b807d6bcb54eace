#pragma once
// Reaching a modal dialog from a test: the callback runs once the event loop has shown it.
#include <QApplication>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

namespace testsupport {

// Runs f on the modal dialog of type D as soon as it shows (null when none of that type showed).
template <class D> void OnModal(std::function<void(D *)> f)
{
    QTimer::singleShot(0, [f] { f(qobject_cast<D *>(QApplication::activeModalWidget())); });
}

// Runs f on the next modal dialog of type D once it takes input, as a user would wait for it; the
// test fails when none did within 30 s. A dialog that reads its data on a worker once shown (the
// designers) takes no input until it has, and the event loop runs meanwhile.
template <class D, class F> void OnNextDialog(F f, int triesLeft = 1500)
{
    QTimer::singleShot(triesLeft == 1500 ? 0 : 20, [f, triesLeft] {
        D *d = qobject_cast<D *>(QApplication::activeModalWidget());
        if ((!d || !d->isEnabled()) && triesLeft > 0) {
            OnNextDialog<D>(f, triesLeft - 1);
            return;
        }
        ASSERT_NE(d, nullptr);
        f(d);
    });
}

} // namespace testsupport
