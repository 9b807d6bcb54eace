/*
 * Gives each test one loans window over a prepared sample library. Make constructs the window and
 * gives it a total counter; Open goes on to show it, run its timer handler, process pending events
 * and wait for the rows. Close accepts the window and frees it. The window is kept in form, so the
 * reference that Make and Open return lasts until form is reset or replaced.
 */
#pragma once
// The loans window over the sample library, offscreen: its folders and placement set, the whole
// count taken at once, and the message boxes answered and kept.
#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>
#include <memory>

#include "circulation/loansform.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/table_window_folders.h"
#include "support/table_window_load.h"
#include "support/total_count_standins.h"

class LoansWindowTest : public testsupport::SampleLibraryTest {
protected:
    void SetUp() override
    {
        SampleLibraryTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it is checked here
        // before its folders are used.
        if (HasFatalFailure())
            return;
        testsupport::PrepareTableWindowFolders(Path());
    }
    void TearDown() override
    {
        // The window goes first, while the library it was opened over is still there.
        form.reset();
        SampleLibraryTest::TearDown();
    }

    TLoansForm &Make(TLoansMode mode, std::unique_ptr<TTotalCount> counter = {})
    {
        // The new window is constructed before the old one in form is destroyed; reset form first
        // where two must not overlap.
        form = std::make_unique<TLoansForm>(mode);
        form->SetTotalCount(counter ? std::move(counter) : std::make_unique<testsupport::TInstantTotalCount>(db_));
        return *form;
    }
    TLoansForm &Open(TLoansMode mode, std::unique_ptr<TTotalCount> counter = {})
    {
        Make(mode, std::move(counter));
        form->show();
        form->Timer1Timer();
        QCoreApplication::processEvents();
        testsupport::WaitForRows(*form);
        return *form;
    }
    void Close()
    {
        form->accept();
        form.reset();
    }

    std::unique_ptr<TLoansForm> form;
    testsupport::MessageRecorder messages;
};
