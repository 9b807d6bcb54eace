#pragma once
// A temporary folder per test, removed afterwards. Path() ends with "/" like the program's
// folder values.
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testsupport {

class TempDirTest : public ::testing::Test {
protected:
    QTemporaryDir tmp_;
    QString Path() const { return tmp_.path() + "/"; }
    // Writes a file (UTF-8 bytes as given) below the folder, making subfolders.
    QString WriteFile(const QString &relative, const QByteArray &content) const;
    QByteArray ReadFile(const QString &relative) const;
};

} // namespace testsupport
