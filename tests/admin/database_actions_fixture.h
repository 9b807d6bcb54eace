#pragma once
// The main window's database tools over a temporary installation with real embedded databases
// (LibraryTest), the window shown offscreen, the tools installed in its hooks, and the login gate
// and confirmation dialog answered as a user would.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "admin/adminform.h"
#include "admin/databaseactions.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/loginform.h"
#include "support/dialog_answers.h"
#include "support/library_fixture.h"
#include "support/main_figures_standins.h"

namespace testsupport {

class DatabaseActionsFixture : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        savedHooks_ = AdminHooks();
        dm->InstallDatabaseSteps();
        // The counters of the main window read the column lists.
        dm->LoadBlankDbFields();
        dm->LoadFields();
        dm->OnLoadFields = [this] {
            reloads << "fields " + DbIniName;
            dm->LoadFields();
        };
        InstallDatabaseActions();
    }
    void TearDown() override
    {
        form_.reset();
        AdminHooks() = savedHooks_;
        LibraryTest::TearDown();
    }
    TAdminForm &Form()
    {
        if (!form_) {
            form_ = std::make_unique<TAdminForm>();
            form_->show();
            form_->Timer2->stop();
            form_->Timer4->stop();
        }
        return *form_;
    }

private:
    // The main window's figures are read at once (the reading itself has tests of its own).
    MainFiguresScope figures_{[] { return std::make_unique<TInstantMainFigures>(); }};
    std::unique_ptr<TAdminForm> form_;
    TAdminHooks savedHooks_;
};

} // namespace testsupport
