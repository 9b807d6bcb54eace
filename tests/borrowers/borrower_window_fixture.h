#pragma once
// What the borrower windows' tests stand on: the sample library with the table windows' folders and
// the borrower windows registered, message boxes and the login and confirmation dialogs answered,
// and a window shown and loaded as on screen. Form: the window class the test keeps.
#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <memory>

#include "borrowers/registerwindows.h"
#include "tablewindow/tablewindow.h"
#include "support/dialog_answers.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/table_window_folders.h"
#include "support/total_count_standins.h"

template <class Form> class BorrowerWindowFixture : public testsupport::SampleLibraryTest {
protected:
    void SetUp() override
    {
        SampleLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        testsupport::PrepareTableWindowFolders(Path());
        RegisterBorrowersWindows();
    }
    void TearDown() override
    {
        form.reset();
        SampleLibraryTest::TearDown();
    }

    // Keeps the window, shows it and runs its first load.
    template <class W> W &Load(W *window)
    {
        form.reset(window);
        window->SetTotalCount(std::make_unique<testsupport::TInstantTotalCount>(db_));
        window->show();
        window->Timer1Timer();
        QApplication::processEvents();
        return *window;
    }
    // Selects those rows (0-based) of the window's grid as the user would.
    static void SelectRows(TTableWindow &w, const QList<int> &rows)
    {
        QItemSelectionModel *sel = w.DBGrid1->selectionModel();
        sel->clearSelection();
        for (int r : rows)
            sel->select(w.DBGrid1->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    std::unique_ptr<Form> form;
    testsupport::MessageRecorder messages;
    testsupport::DialogAnswers dialogs;
};
