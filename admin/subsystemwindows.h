#pragma once
// Registers the windows of every subsystem library linked into the program, each through its own
// Register<Name>Windows(). The build generates its definition from the libraries that exist
// (vestarel_window_registration in cmake/Subsystem.cmake); it only stores openers, so it may run
// before the application object exists.
void RegisterSubsystemWindows();
