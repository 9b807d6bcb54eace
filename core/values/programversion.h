#pragma once
// The version of the installation, one number for all its programs (their --version, the
// package, the manual pages); it comes from the build's project version.
#include <QString>

QString ProgramVersion();
