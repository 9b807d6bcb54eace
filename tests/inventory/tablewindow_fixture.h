#pragma once
// The setting of the table-window tests: the program's folders in a temporary folder, a data
// module on a copy of an empty database of the program's schema, staging rows made in the engine,
// and the window of new items opened offscreen with its first page loaded. The whole-result count
// is answered at once by default (support/total_count_standins.h). Every table-window module's
// tests start from here.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <deque>
#include <memory>

#include "core/datamod.h"
#include "core/dbconnection.h"
#include "core/folders.h"
#include "support/library_fixture.h"
#include "inventory/libnewform.h"
#include "support/message_recorder.h"
#include "support/schema_db.h"
#include "support/temp_dir.h"
#include "support/total_count_standins.h"

namespace testsupport {

class TableWindowTest : public SchemaDataModuleTest {
protected:
    void SetUp() override
    {
        SchemaDataModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        UserDir = Path() + "user/";
        gFolders.ViewDir = DbDir + "view/";
        for (const QString &d : {UserDir, gFolders.ViewDir})
            QDir().mkpath(d);
        DM->PageSize = 100;
        DM->BrowserWidth = 0;
    }
    void TearDown() override
    {
        form.reset();
        SchemaDataModuleTest::TearDown();
    }

    // A statement on the test's database, outside the data module.
    int Sql(const QString &sql, const QVariantList &params = {})
    {
        auto c = ConnectTo(db);
        const int n = c->Execute(sql, params);
        c->Close();
        return n;
    }
    QList<QVariantList> Rows(const QString &sql, const QVariantList &params = {})
    {
        auto c = ConnectTo(db);
        auto rows = c->QueryRows(sql, params);
        c->Close();
        return rows;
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
        if (!counter)
            counter = std::make_unique<TInstantTotalCount>(db);
        form->SetTotalCount(std::move(counter));
        return *form;
    }
    // Shows the window offscreen and loads its first page (Timer1's load, without the wait).
    TLibNewForm &Load()
    {
        form->show();
        form->Timer1Timer();
        return *form;
    }
    TLibNewForm &Open(bool isAddItems = false, std::unique_ptr<TTotalCount> counter = {})
    {
        Make(isAddItems, std::move(counter));
        return Load();
    }
    // The titles of the grid's rows, in order.
    QStringList GridTitles()
    {
        QStringList titles;
        ClientDataSet &ds = DM->ClientDataSet1;
        const int col = ds.FieldIndex(DM->LibTitleField);
        for (int r = 0; r < ds.RecordCount(); ++r)
            titles << ds.TextAt(r, col);
        return titles;
    }
    QString ScreenshotDir()
    {
        const QString dir = BinDir() + "/../screenshots/";
        QDir().mkpath(dir);
        return dir;
    }

    std::unique_ptr<TLibNewForm> form;
    MessageRecorder messages;
};

} // namespace testsupport
