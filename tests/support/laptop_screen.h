#pragma once
// A laptop's screen for a test: the test program started again offscreen on one screen of
// 1366 x 768, and no other, to run one disabled test there (the suite's own screens are a desktop's
// and a small one beside it). The child test checks what it meets on that screen itself; the
// parent tells whether it passed.
//
//   TEST(MainWindowOnALaptop, ComesBackWhole) { EXPECT_TRUE(testsupport::PassesOnALaptopScreen(
//       "MainWindowTest.DISABLED_OnALaptopAPlaceSavedAt1920ComesBackWhole")); }
#include <QSize>
#include <QString>
#include <gtest/gtest.h>

namespace testsupport {

inline constexpr QSize kLaptopScreen{1366, 768};

// Runs the disabled test gtestName ("Suite.DISABLED_Name") in a child of this test program on the
// laptop's screen; its output is the message when it did not pass.
::testing::AssertionResult PassesOnALaptopScreen(const QString &gtestName);

// In the child: whether this process runs on the laptop's screen (a child test asserts it first,
// so that a test run by hand on other screens says so instead of checking the wrong screen).
bool OnTheLaptopScreen();

} // namespace testsupport
