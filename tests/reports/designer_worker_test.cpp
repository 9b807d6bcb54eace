// While a full run's worker fills the temporary dataset nothing else touches it: the designers
// take no input (Print, Quick Preview, the template list), the label designer's Auto Update waits,
// the main window's statistics grid shows no rows and its refresh leaves the dataset alone, and the
// custom views window neither closes nor refills it. The status window (its Cancel) stays enabled
// over its disabled designer.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "admin/adminform.h"
#include "core/files/textfile.h"
#include "labelform_fixture.h"
#include "reports/cviewform.h"
#include "reports/reportrun.h"
#include "reports/repstat.h"
#include "support/output_options_recorder.h"
#include "support/screenshot.h"
#include "support/worker_gate.h"

using namespace printformtest;

namespace {

// Runs `whileHeld` from the event loop that waits for the worker, then lets the worker go.
void WhileTheWorkerHolds(testsupport::WorkerGate &gate, std::function<void()> whileHeld, bool *ran)
{
    QTimer::singleShot(0, [&gate, whileHeld, ran] {
        *ran = true;
        EXPECT_TRUE(DM->TmpClientDataSet.HeldByWorker());
        whileHeld();
        gate.Release();
    });
}

class DesignerWorkerTest : public LabelFormTest {
protected:
    testsupport::OutputOptionsRecorder outputs;
};

TEST_F(DesignerWorkerTest, TheReportDesignerTakesNoInputUntilTheRunEnds)
{
    auto designer = Open("NEW REPORT");
    ASSERT_TRUE(WriteReportTemplate(DbDir + "other.rpt", designer->Settings, TTemplateQuery()));
    Catalogues().AddReport("INVENTORY", "other", "");
    auto form = Open("NEW REPORT");
    ASSERT_EQ(form->TemplateCB->findText("other"), 1);
    const int quickPreviews = form->PreviewDoc.PageCount();
    form->PreviewDoc = ReportDocument();

    testsupport::WorkerGate gate;
    bool ran = false;
    WhileTheWorkerHolds(gate, [&] {
        TRepStatForm *status = ShownStatusWindow();
        ASSERT_NE(status, nullptr);
        EXPECT_FALSE(form->isEnabled());
        EXPECT_TRUE(status->isEnabled()) << "a disabled owner must not grey its status window";
        const QList<QAbstractButton *> buttons = status->findChildren<QAbstractButton *>();
        ASSERT_EQ(buttons.size(), 1) << "only Cancel to click";
        EXPECT_EQ(buttons[0]->text(), "Cancel");
        EXPECT_TRUE(testsupport::SaveScreenshot(status->grab(), ScreenshotDir() + "repstat_over_designer.png"));
        QTest::mouseClick(form->PrintBtn, Qt::LeftButton);
        QTest::mouseClick(form->QuickPreviewBtn, Qt::LeftButton);
        QTest::mouseClick(form->PreviewBtn, Qt::LeftButton);
        QTest::keyClick(form->TemplateCB, Qt::Key_Down);
        form->QuickPreviewBtn->click();
        EXPECT_EQ(form->TemplateCB->currentText(), "NEW REPORT");
        EXPECT_EQ(form->PreviewDoc.PageCount(), 0);
        EXPECT_TRUE(reports.prints.empty());
        EXPECT_TRUE(reports.previews.empty());
    }, &ran);
    outputs.QueuePrinter();
    form->PrintBtn->click();

    EXPECT_TRUE(ran);
    ASSERT_EQ(reports.prints.size(), 1u) << "only the run that held the worker printed";
    EXPECT_TRUE(reports.prints[0].PageText(0).join("\n").contains("Laptop"));
    EXPECT_TRUE(reports.previews.empty());
    EXPECT_EQ(form->TemplateCB->currentText(), "NEW REPORT");
    EXPECT_EQ(form->PreviewDoc.PageCount(), 0);
    EXPECT_GT(quickPreviews, 0);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(DM->TmpClientDataSet.HeldByWorker());
    EXPECT_EQ(ShownStatusWindow(), nullptr);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
}

TEST_F(DesignerWorkerTest, TheLabelDesignersCommandsAndAutoUpdateWaitForTheRun)
{
    auto form = OpenLabels("NEW LABELS");
    form->AutoUpdateCB->setChecked(true);
    int autoUpdates = 0;
    form->QuickPreviewHook = [&autoUpdates] { ++autoUpdates; };
    form->PreviewDoc = ReportDocument();

    testsupport::WorkerGate gate;
    bool ran = false;
    WhileTheWorkerHolds(gate, [&] {
        EXPECT_FALSE(form->isEnabled());
        QTest::mouseClick(form->PrintBtn, Qt::LeftButton);
        QTest::mouseClick(form->QuickPreviewBtn, Qt::LeftButton);
        form->PreviewBtn->click();
        // The redraw a change started just before the click fires now: it waits.
        form->Timer1Timer();
        EXPECT_EQ(autoUpdates, 0);
        EXPECT_TRUE(form->Timer1->isActive());
        EXPECT_EQ(form->PreviewDoc.PageCount(), 0);
        EXPECT_TRUE(reports.prints.empty());
    }, &ran);
    outputs.QueuePrinter();
    form->PrintBtn->click();

    EXPECT_TRUE(ran);
    EXPECT_EQ(reports.prints.size(), 1u);
    EXPECT_TRUE(reports.previews.empty());
    EXPECT_TRUE(form->isEnabled());
    // Once the run has ended the waiting redraw comes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return autoUpdates == 1; }, 10000));
}

TEST_F(DesignerWorkerTest, TheMainWindowsStatisticsAndTheCustomViewsKeepOffTheDataset)
{
    ASSERT_TRUE(WriteTextLines(DbDir + "stat.ini",
                               {"[Startup]", "name=Tools by type",
                                "sql=SELECT TYPE, COUNT(*) AS TOOLS FROM INVENTORY GROUP BY TYPE"}));
    // The main window reads its statistic on a worker of its own into a dataset of its own.
    TAdminForm main;
    main.show();
    main.LoadStatList();
    auto statisticShown = [&main] {
        for (int i = 0; i < 600 && (main.StatisticPending() || !main.StatGrid->model() ||
                                    main.StatGrid->model()->rowCount() == 0); ++i)
            QTest::qWait(50);
        return main.StatGrid->model();
    };
    QAbstractItemModel *grid = statisticShown();
    ASSERT_NE(grid, nullptr);
    const int rows = grid->rowCount();
    ASSERT_GT(rows, 0);
    ASSERT_EQ(grid->columnCount(), 2);

    const QString all = "SELECT * FROM INVENTORY ORDER BY IDNO";
    LoadReportFieldList(all, false);
    TReportRun run;
    run.SQLQuery = all;
    run.Select.IncludedFields = {"IDNO", "ITEM_NAME"};
    run.Select.QueryFields = DM->TmpClientDataSet.FieldNames();
    run.Columns = ProgramTableColumns();

    testsupport::WorkerGate gate;
    bool ran = false;
    WhileTheWorkerHolds(gate, [&] {
        EXPECT_EQ(main.StatGrid->model()->rowCount(), rows) << "the statistic keeps its own rows";
        EXPECT_FALSE(main.StatGrid->grab().isNull());
        main.RefreshStatistics();
        TCustomViewForm views(&main);
        views.show();
        views.Memo1->setPlainText("SELECT * FROM BORROWERS");
        views.DisplayBtnClick();
        views.close();
    }, &ran);
    ASSERT_TRUE(RunReportQuery(run));

    EXPECT_TRUE(ran);
    // The dataset holds the report's rows: neither the statistic nor the view ran into it.
    ClientDataSet &ds = DM->TmpClientDataSet;
    EXPECT_EQ(ds.FieldNames(), QStringList({"IDNO", "ITEM_NAME"}));
    EXPECT_GT(ds.RecordCount(), 2);
    grid = statisticShown();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->rowCount(), rows);
}

} // namespace
