#pragma once
// The setting of the table-window module tests (support/table_window_db.h), with staging rows made
// in the engine and the window of new items opened offscreen with its first page loaded. The
// whole-result count is answered at once by default (support/total_count_standins.h). Every
// table-window module's tests start from here.
#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QString>
#include <deque>
#include <memory>

#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/files/folders.h"
#include "core/widgets/confirmform.h"
#include "support/library_fixture.h"
#include "inventory/libnewform.h"
#include "tablewindow/tablemodule.h"
#include "support/message_recorder.h"
#include "support/schema_db.h"
#include "support/table_window_db.h"
#include "support/temp_dir.h"
#include "support/total_count_standins.h"

namespace testsupport {

// Answers the "Confirm Action" question that comes next: ticked and OK, or cancelled.
inline void AnswerConfirm(bool yes = true)
{
    OnNextDialog<TConfirmForm>([yes](TConfirmForm *form) {
        if (yes) {
            form->CheckBox1->setChecked(true);
            form->OKBtn->click();
        } else {
            form->CancelBtn->click();
        }
    });
}

// A search module of the tests: it adds the conditions the test sets and counts the events.
class TestSearch : public TTableModule {
public:
    using TTableModule::TTableModule;
    QString Memo, Text;
    int Failures = 0, RowMoves = 0, Pages = 0, Shows = 0, FirstLoads = 0, Closings = 0;
    void Show() override { ++Shows; }
    void FirstLoad() override { ++FirstLoads; }
    void PageShown() override { ++Pages; }
    void RowMoved(bool) override { ++RowMoves; }
    void Closing() override { ++Closings; }
    void AddConditions(TSearchConditions &c) override
    {
        c.Memo = Memo;
        c.QuickField = DM->LibTitleField;
        c.QuickText = Text;
    }
    void QueryFailed() override
    {
        ++Failures;
        Memo.clear();
        Text.clear();
    }
};

inline TestSearch &AddTestSearch(TTableWindow &w)
{
    return *static_cast<TestSearch *>(w.AddModule(std::make_unique<TestSearch>(w)));
}

class TableWindowTest : public TableWindowDbTest {
protected:
    void TearDown() override
    {
        form.reset();
        TableWindowDbTest::TearDown();
    }

    // n staging rows titled prefix + a four-digit number (1..n), made by the engine in one run;
    // every third row is of type "DRILL", DATE_ADDED 1 March 2021 plus the number in days.
    void AddStagingRows(int n, const QString &prefix = QStringLiteral("ITEM "))
    {
        Sql(QStringLiteral("EXECUTE BLOCK (N INTEGER = ?, P VARCHAR(40) = ?) AS DECLARE I INTEGER = 1; BEGIN "
                           "WHILE (I <= N) DO BEGIN "
                           "INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, TYPE, DATE_ADDED, BARCODE) VALUES (0, "
                           ":P || LPAD(CAST(:I AS VARCHAR(10)), 4, '0'), IIF(MOD(:I, 3) = 0, 'DRILL', 'SAW'), "
                           "DATEADD(:I DAY TO DATE '2021-03-01'), 'B' || LPAD(CAST(:I AS VARCHAR(10)), 5, '0')); "
                           "I = I + 1; END END"),
            {n, prefix});
    }

    // The window of new items, made but not shown; the count answers at once unless a counter
    // is given.
    TLibNewForm &Make(bool isAddItems = false, std::unique_ptr<TTotalCount> counter = {})
    {
        form = std::make_unique<TLibNewForm>();
        form->IsAddItems = isAddItems;
        if (counter)
            form->SetTotalCount(std::move(counter));
        else
            CountAtOnce(*form);
        return *form;
    }
    TLibNewForm &Load() { return ShowLoaded(*form); }
    TLibNewForm &Open(bool isAddItems = false, std::unique_ptr<TTotalCount> counter = {})
    {
        Make(isAddItems, std::move(counter));
        return Load();
    }
    // The titles of the grid's rows, in order.
    QStringList GridTitles() { return GridColumn(DM->LibTitleField); }
    // The notes of the log lines of that operation, oldest first.
    QStringList Log(const QString &operation)
    {
        QStringList notes;
        for (const auto &r : Rows("SELECT NOTES FROM LOG WHERE OPERATION=? ORDER BY ID", {operation}))
            notes << r.value(0).toString();
        return notes;
    }
    std::unique_ptr<TLibNewForm> form;
    MessageRecorder messages;
};

} // namespace testsupport
