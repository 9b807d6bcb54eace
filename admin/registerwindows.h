#pragma once
// The windows this library provides to the registry (core/widgets/childwindows.h): the About box,
// the options window, the log viewer, the inventory audit, the reset of key generators, and the
// backup log viewer of core/widgets, which has no library of windows of its own.
void RegisterAdminWindows();
