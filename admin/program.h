#pragma once
// The start of the desktop program, in its fixed order: folders and the database engine, the
// splash window, the data module (which reports its progress in the splash), the main window,
// and the message loop until the main window closes. SIGTERM, SIGINT and SIGHUP end it as a user
// would: the open windows close as by Cancel, the main window closes (its placement saved) and
// nothing asks anything.
#include <QString>

// The program's entry. Options: "--grab FILE" saves a picture of the main window once it has
// been shown and its start steps have run, then ends the program (used to check an
// installation without a person at the screen).
int RunDesktopProgram(int argc, char **argv);

// Lays out the folders of the installation in appDir and prepares the embedded engine; the
// first start of a new installation also makes its databases there (locally or in the server's
// folder). When they cannot be made or reached, one message says why with Retry and Close; false
// when the user closed (the program then ends with a non-zero code).
bool PrepareInstallation(const QString &appDir);
