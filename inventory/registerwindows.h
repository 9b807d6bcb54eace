#pragma once
// Registers the inventory windows with the window registry (core/widgets/childwindows.h): the
// inventory window and the window of new items now, the lost items window as it comes.
void RegisterInventoryWindows();
