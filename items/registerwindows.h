#pragma once
// The windows of item editing: registers their openers in the window registry
// (core/widgets/childwindows.h), through which the inventory windows, the loans window and the
// desk open them.
void RegisterItemsWindows();
