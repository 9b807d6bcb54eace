#pragma once
// The few data-module steps the main window calls that other parts of the program provide
// through the data module's hooks (switching databases), and the creation of the data module
// with its start-up steps.
#include <QString>
#include <functional>

// Switches the data module to the database at index (TDM.SetLibraryDB, through its hook).
void DMSetLibraryDB(int index);

// Creates the data module into DM and runs its creation steps, writing the status texts through
// status. False when a step failed (the error box has been shown; the program goes on); a
// connection fault is thrown (DbError) for the caller to offer Retry.
bool CreateDataModule(const std::function<void(const QString &)> &status);
