// The program meets the libraries of windows only through the registry: a library outside admin/
// registers its opener through the registration the build generates, and the main window's
// button opens that window without knowing it.
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

#include "admin/adminform.h"
#include "admin/subsystemwindows.h"
#include "admin_fixture.h"
#include "core/widgets/childwindows.h"
#include "support/message_recorder.h"
#include "tests/standin/registerwindows.h"

namespace {

// Each test starts with no opener registered for the inventory window and an empty record of
// opened windows. The opener found at the start is kept in previous_ and put back at the end, so
// the registry leaves the test as it came.
class SubsystemWindowsTest : public testsupport::AdminFormTest {
protected:
    void SetUp() override
    {
        AdminFormTest::SetUp();
        // Registering a null opener empties the slot, and the call hands back the opener it
        // replaces.
        previous_ = RegisterChildWindow(ChildWindow::TLibForm, nullptr);
        // The record is shared by all tests of the process, and the tests below count on exactly
        // one entry.
        standin::OpenedWith().clear();
    }
    void TearDown() override
    {
        RegisterChildWindow(ChildWindow::TLibForm, previous_);
        AdminFormTest::TearDown();
    }
    testsupport::MessageRecorder messages;

private:
    ChildOpener previous_;
};

TEST_F(SubsystemWindowsTest, ALibraryOutsideAdminRegistersItsWindowAndTheMainWindowOpensIt)
{
    {
        TAdminForm form;
        EXPECT_FALSE(form.InventoryBtn->isEnabled()) << "no library provides the inventory window yet";
    }
    RegisterSubsystemWindows();
    ASSERT_TRUE(HasChildWindow(ChildWindow::TLibForm));

    // A second window is built after the registration, so the test does not rely on an existing
    // window noticing a new opener.
    TAdminForm form;
    form.show();
    ASSERT_TRUE(form.InventoryBtn->isEnabled());
    form.InventoryBtn->click();
    ASSERT_EQ(standin::OpenedWith().size(), 1);
    EXPECT_FALSE(standin::OpenedWith()[0].IsAddItems);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
}

TEST_F(SubsystemWindowsTest, TheOpenedWindowHandsItsResultBack)
{
    RegisterSubsystemWindows();
    TChildModes modes;
    modes.GridKeyField = "IDNO";
    TChildResult result;
    EXPECT_EQ(ExecChildWindow(ChildWindow::TLibForm, nullptr, modes, &result), QDialog::Accepted);
    EXPECT_TRUE(result.Opened);
    EXPECT_EQ(result.AddedKey, "42");
    EXPECT_EQ(result.EditedKeys, QStringList{"42"});
    EXPECT_EQ(result.Values.value("ActionRG").toInt(), 1);
    ASSERT_EQ(standin::OpenedWith().size(), 1);
    EXPECT_EQ(standin::OpenedWith()[0].GridKeyField, "IDNO");
}

} // namespace
