#pragma once
// The TCP port of the web search server. The server monitor writes "web_search.ini" with one
// port per web module: "iPort" for this program, "Port" for another build that shares the file.
#include <QString>

constexpr int DefaultServerPort = 1221;
// The file name under which the server monitor installs this program.
inline const QString OwnProgramFileName = QStringLiteral("quorbis");

// The port from "web_search.ini" in the program folder: "iPort" when programFileName is this
// program's own file name, "Port" otherwise; DefaultServerPort when the file, the key or a
// usable number (1 to 65535) is missing.
int ReadServerPort(const QString &programFolder, const QString &programFileName);
