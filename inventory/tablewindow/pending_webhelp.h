#pragma once
// Stands in for core/widgets/webhelp.h until the window registry's move lands.
#include <QString>
bool ShowWebHelp(const QString &page);
