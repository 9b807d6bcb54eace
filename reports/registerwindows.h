#pragma once
// Registers the report, label, statistics, custom view, export and import windows with the window
// registry (core/widgets/childwindows.h), each as it comes.
void RegisterReportsWindows();
