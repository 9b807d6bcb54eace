#pragma once
// Connects the data module's database routines to their windows: the database-name dialog, the
// log viewer after backups and restores, and the hourglass. The data module itself stays free
// of widgets; the desktop program calls this once after creating DM.
class TDM;

void InstallLibraryDialogs(TDM &dm);
