#pragma once
// One remembered choice of a window (for example the chosen view template), kept as the only
// line of userDir + key + ".view".
#include <QString>

void SaveViewSetting(const QString &key, const QString &value, const QString &userDir);
// "" when the file is missing, unreadable or empty.
QString LoadViewSetting(const QString &key, const QString &userDir);

// The same in the process's per-user folder (UserDir).
void SaveViewSetting(const QString &key, const QString &value);
QString LoadViewSetting(const QString &key);
