// The window registry: a child's result record reaches its caller, also when the child fails,
// and the child is freed in every case.
#include <QDialog>
#include <QPointer>
#include <gtest/gtest.h>
#include <stdexcept>

#include "core/widgets/childwindows.h"

namespace {

// Fills its result as a record editor would, leaves a window code, then closes or fails.
class EditorDouble : public QDialog {
public:
    explicit EditorDouble(bool fails) : fails_(fails) {}
    int exec() override
    {
        TChildResult &r = ChildResultOf(this);
        r.AddedKey = "7";
        r.ItemKey = "3";
        r.CopyKey = "7";
        r.Values.insert("AmountEd", "12.50");
        SetWindowTag(this, 13);
        if (fails_)
            throw std::runtime_error("save failed");
        return QDialog::Accepted;
    }

private:
    bool fails_;
};

class ChildWindowsTest : public ::testing::Test {
protected:
    void Register(bool fails)
    {
        previous_ = RegisterChildWindow(ChildWindow::TEditNewLibForm, [this, fails](QWidget *, const TChildModes &m) {
            seen = m;
            auto *d = new EditorDouble(fails);
            made = d;
            return d;
        });
    }
    void TearDown() override { RegisterChildWindow(ChildWindow::TEditNewLibForm, previous_); }
    TChildModes seen;
    QPointer<QDialog> made;

private:
    ChildOpener previous_;
};

TEST_F(ChildWindowsTest, AWindowWithoutOpenerIsNotOpened)
{
    RegisterChildWindow(ChildWindow::TEditNewLibForm, nullptr);
    EXPECT_FALSE(HasChildWindow(ChildWindow::TEditNewLibForm));
    TChildResult result;
    result.AddedKey = "stale";
    EXPECT_EQ(ExecChildWindow(ChildWindow::TEditNewLibForm, nullptr, {}, &result), QDialog::Rejected);
    EXPECT_FALSE(result.Opened);
}

TEST_F(ChildWindowsTest, TheResultRecordAndWindowCodeReachTheCallerAndTheChildIsFreed)
{
    Register(false);
    TChildModes modes;
    modes.DbName = "INVENTORY";
    modes.ReadOnlyFields = {"ID", "IDNO"};
    modes.Dividers = {{0, "Read-Only Fields"}, {3, "Editable Fields"}};
    TChildResult result;
    EXPECT_EQ(ExecChildWindow(ChildWindow::TEditNewLibForm, nullptr, modes, &result), QDialog::Accepted);
    EXPECT_EQ(seen.DbName, "INVENTORY");
    EXPECT_EQ(seen.Dividers.size(), 2);
    EXPECT_TRUE(result.Opened);
    EXPECT_EQ(result.ModalResult, QDialog::Accepted);
    EXPECT_EQ(result.WindowCode, 13);
    EXPECT_EQ(result.AddedKey, "7");
    EXPECT_EQ(result.ItemKey, "3");
    EXPECT_EQ(result.CopyKey, "7");
    EXPECT_EQ(result.Values.value("AmountEd").toString(), "12.50");
    EXPECT_TRUE(made.isNull());
}

TEST_F(ChildWindowsTest, AFailingChildIsFreedAndItsRecordStillReachesTheCaller)
{
    Register(true);
    TChildResult result;
    EXPECT_THROW(ExecChildWindow(ChildWindow::TEditNewLibForm, nullptr, {}, &result), std::runtime_error);
    EXPECT_TRUE(made.isNull());
    EXPECT_TRUE(result.Opened);
    EXPECT_EQ(result.ModalResult, QDialog::Rejected);
    EXPECT_EQ(result.WindowCode, 13);
    EXPECT_EQ(result.AddedKey, "7");
}

} // namespace
