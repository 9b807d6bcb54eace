// Test main: a real QApplication on the offscreen platform with a fixed locale, so that
// windows can be created and texts compared the same way on every machine.
#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include "support/embedded_db.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testsupport::PrepareEmbeddedEngine();
    return RUN_ALL_TESTS();
}
