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

// Runs f on the next modal dialog of type D; the test fails when none showed.
template <class D, class F> void OnNextDialog(F f)
{
    OnModal<D>([f](D *d) {
        ASSERT_NE(d, nullptr);
        f(d);
    });
}

} // namespace testsupport
