#pragma once
// A library of windows outside admin/, built only for the tests: it joins a program the way
// inventory/ or borrowers/ do (a registerwindows.h and a Register<Name>Windows()), and registers a
// stand-in for the inventory window that closes at once and hands a result back.
#include <QList>

#include "core/widgets/childwindows.h"

void RegisterStandinWindows();

namespace standin {
// The modes each stand-in was opened with, in order.
QList<TChildModes> &OpenedWith();
} // namespace standin
