// The custom views window as the main window opens it, and as a new installation's designers reach
// it through the category "Custom": a menu command closes it with its window
// code, and the main window opens that code's window 400 ms later.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTabWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "admin/adminform.h"
#include "core/files/folders.h"
#include "core/widgets/childwindows.h"
#include "reports/cviewform.h"
#include "reports/labelform.h"
#include "reports/printform.h"
#include "reports/registerwindows.h"
#include "support/library_fixture.h"
#include "support/message_recorder.h"
#include "support/modal_dialog.h"
#include "support/report_recorder.h"

namespace {

class CustomViewsMainWindowTest : public testsupport::SchemaDataModuleTest {
protected:
    void SetUp() override
    {
        SchemaDataModuleTest::SetUp();
        previousLoans_ = RegisterChildWindow(ChildWindow::TLoansForm, [this](QWidget *owner, const TChildModes &modes) {
            loansOpened << modes;
            // A recording double: it closes at once.
            auto *d = new QDialog(owner);
            QTimer::singleShot(0, d, &QDialog::reject);
            return d;
        });
        previousViews_ = RegisterChildWindow(ChildWindow::TCustomViewForm, nullptr);
        RegisterReportsWindows();
    }
    void TearDown() override
    {
        RegisterChildWindow(ChildWindow::TLoansForm, previousLoans_);
        RegisterChildWindow(ChildWindow::TCustomViewForm, previousViews_);
        SchemaDataModuleTest::TearDown();
    }
    QList<TChildModes> loansOpened;
    testsupport::MessageRecorder messages;

private:
    ChildOpener previousLoans_, previousViews_;
};

TEST_F(CustomViewsMainWindowTest, LoansInTheMenuOpensTheLoansWindowFromTheMainWindow)
{
    TAdminForm form;
    form.show();
    ASSERT_TRUE(form.CustomViewsBtn->isEnabled());
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
        auto *views = qobject_cast<TCustomViewForm *>(QApplication::activeModalWidget());
        ASSERT_NE(views, nullptr);
        shown = true;
        for (QAction *top : views->MainMenu1->actions())
            if (top->text() == "Edit / View Database")
                for (QAction *a : top->menu()->actions())
                    if (a->text() == "Loans")
                        a->trigger();
    });
    form.CustomViewsBtn->click();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 400);
    EXPECT_EQ(WindowTag(form.Timer1), 47);
    EXPECT_TRUE(loansOpened.isEmpty()) << "nothing opens before the timer fires";

    // Its 400 ms checked, the timer is let fire at once: the window opens with its firing.
    form.Timer1->setInterval(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loansOpened.isEmpty(); }, 5000));
    EXPECT_FALSE(loansOpened[0].IsOldLoans || loansOpened[0].IsManageLoans) << "the plain loans window";
}

// A new installation has no "Custom" entry of its own; without one no designer would show its
// Database tab, and the custom views would be out of reach from the report and label lists.
TEST_F(CustomViewsMainWindowTest, ANewInstallationReachesTheCustomViewsFromTheDesigners)
{
    testsupport::ReportRecorder reports;
    ASSERT_FALSE(QFile::exists(DbDir + "custview.ini"));
    TAdminForm form;
    form.show();
    form.LoadReportLists();
    form.LoadLabelLists();
    ASSERT_EQ(form.LabelCategoryList->findItems("Custom", Qt::MatchExactly).size(), 1);
    const auto custom = form.ReportCategoryList->findItems("Custom", Qt::MatchExactly);
    ASSERT_EQ(custom.size(), 1);
    form.ReportCategoryList->setCurrentItem(custom[0]);

    bool designed = false, viewsShown = false;
    testsupport::OnNextDialog<TPrintForm>([&](TPrintForm *d) {
        designed = true;
        EXPECT_EQ(d->Caller.ReportCategory, "Custom View");
        EXPECT_TRUE(d->InDesignMode());
        EXPECT_EQ(d->PageControl1->currentWidget(), d->DatabaseTab);
        testsupport::OnNextDialog<TCustomViewForm>([&](TCustomViewForm *views) {
            viewsShown = true;
            views->reject();
        });
        QTest::mouseClick(d->CustomViewsBtn, Qt::LeftButton);
        d->CloseBtn->click();
    });
    form.PreviewReportBtn->click();
    EXPECT_TRUE(designed);
    EXPECT_TRUE(viewsShown);
}

} // namespace
