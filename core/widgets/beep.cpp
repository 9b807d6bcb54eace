/*
 * Holds the replaceable handler in a function-local static, made on first use, so that calls
 * during start-up find it ready.
 */
#include "core/widgets/beep.h"

#include <QApplication>

namespace {
std::function<void()> &BeepHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

void MessageBeep()
{
    if (BeepHandler())
        BeepHandler()();
    else
        QApplication::beep();
}

std::function<void()> SetBeepHandler(std::function<void()> handler)
{
    return std::exchange(BeepHandler(), std::move(handler));
}
