#pragma once
// The windows this library provides to the registry (core/widgets/childwindows.h): the borrowers
// window, the borrower editor, and the pay and fine dialogs of the activity library beside it.
void RegisterBorrowersWindows();
