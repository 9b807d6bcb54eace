#pragma once
// Registers the inventory windows with the window registry (core/widgets/childwindows.h): the
// window of new items now, the inventory and lost items windows as they come.
void RegisterInventoryWindows();
