#pragma once
// Registers the report, label, statistics, custom view, export, import and column-rename windows
// with the window registry (core/widgets/childwindows.h), each as it comes.
void RegisterReportsWindows();
