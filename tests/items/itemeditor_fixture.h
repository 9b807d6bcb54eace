#pragma once
// The item editor over a database of the program's schema with a few items, copies, new and lost
// items, a loan and a table of measures, and the program's folders in a temporary folder: the
// editor is opened directly over the data module's datasets, as its callers open it, and shown
// offscreen at a fixed size. Folders and the data module are restored afterwards.
#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QScrollArea>
#include <QTabWidget>
#include <memory>

#include "core/files/folders.h"
#include "support/library_fixture.h"
#include "core/datamodule/datamod.h"
#include "core/datamodule/dropdownlist.h"
#include "core/widgets/childwindows.h"
#include "items/editnewlibform.h"
#include "items/registerwindows.h"
#include "support/embedded_db.h"
#include "support/jpeg_bytes.h"
#include "support/message_recorder.h"
#include "support/schema_db.h"
#include "support/temp_dir.h"

namespace testsupport {

inline const char *const kSampleRows[] = {
    "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, CATEGORY, MANUFACTURER, MODEL, MODELNR, ISBN, STORAGE, "
    "SUPPLIER, NOTES, IMAGE, PRINT, CUSTOM1) VALUES (1, 'Cordless Drill', 'Power', 'Drills', 'Makita', 'DF331', "
    "'M-331', '', 'Shelf A3', 'Tool Depot', 'Two speeds, keyless chuck.', 'drill.jpg', 'Y', 'Blue case')",
    "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, CATEGORY, MANUFACTURER, IMAGE, PRINT) VALUES "
    "(2, 'Torque Wrench', 'Hand', 'Wrenches', 'Norbar', 'gone.jpg', '')",
    "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, ISBN) VALUES (3, 'Field Handbook', 'Book', '0-306-40615-2')",
    "INSERT INTO ITEMS (ID, IDNO, BARCODE, DATE_ADDED, LOANED, PRINT_ITEM, CALL, SERIAL, COPY_NOTES, MAINT_LAST, "
    "MAINT_NEXT, MAINT_TYPE, MAINT_DAY) VALUES (10, 1, 'B0010', '2024-03-05', 'N', 'Y', 'PT-1', 'SN-88121', "
    "'Battery replaced', '2024-05-01', '2024-06-01', 3, '1')",
    "INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, PRINT_ITEM) VALUES (11, 1, 'B0011', 'Y', '')",
    "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (12, 2, 'B0012')",
    "INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, TYPE, BARCODE, CUSTOM9) VALUES (5, 'Laser Level', 'Survey', "
    "'N0005', 'Tripod')",
    "INSERT INTO INVENTORY_LOST (ID, DATE_LOST, IDNO, ITEM_NAME, BARCODE) VALUES (7, '2024-02-10', 4, "
    "'Stud Finder', 'B0099')",
    "INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE, B_BARCODE, LOANDATE, DUEDATE, NOTES) VALUES "
    "(21, 3, 10, 1, 'B0010', 'P0003', '2024-06-03', '2024-06-17', 'Site visit')",
    "CREATE TABLE MEASURES (ID INTEGER NOT NULL PRIMARY KEY, A DOUBLE PRECISION, B DOUBLE PRECISION, "
    "C DOUBLE PRECISION, NAME VARCHAR(20))",
    "INSERT INTO MEASURES VALUES (1, 7, 7.5, 12.125, 'Bench')",
};

// The sample database, made once per test program; each test works on a copy.
inline QString SampleDatabaseFile()
{
    static QString path;
    if (path.isEmpty()) {
        static QTemporaryDir dir;
        const QString p = dir.path() + "/sample.fdb";
        EXPECT_TRUE(QFile::copy(SchemaTemplateFile(), p));
        QFile(p).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        auto c = ConnectTo(p);
        for (const char *sql : kSampleRows)
            c->Execute(sql);
        c->Close();
        path = p;
    }
    return path;
}

// Runs the event loop until the editor's cover fetches have come back (their ends are events of
// this thread), a minute at most.
inline void WaitForCoverFetches(const TEditNewLibForm &f)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(60000);
    while (f.IsPictureFetching() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

class ItemEditorTest : public SchemaDataModuleTest {
protected:
    QString DatabaseTemplate() override { return SampleDatabaseFile(); }
    void SetUp() override
    {
        SchemaDataModuleTest::SetUp();
        gFolders.GraphicDir = DbDir + "db_img/";
        gFolders.CoverImgDir = DbDir + "cover_img/";
        for (const QString &dir : {gFolders.GraphicDir, gFolders.CoverImgDir})
            QDir().mkpath(dir);
        previousOpener_ = RegisterChildWindow(ChildWindow::TEditNewLibForm, {});
        RegisterItemsWindows();
    }
    void TearDown() override
    {
        form.reset();
        RegisterChildWindow(ChildWindow::TEditNewLibForm, previousOpener_);
        SchemaDataModuleTest::TearDown();
    }

    // A JPEG picture of a few pixels.
    static void WriteJpeg(const QString &path, Qt::GlobalColor color = Qt::darkCyan)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(JpegBytes(40, 60, color));
    }

    // The inventory window's Edit of item idno with its copy id (0: none).
    TChildModes InventoryEdit(int idno, int copyId)
    {
        DM->ExecQuery("SELECT * FROM INVENTORY ORDER BY IDNO");
        DM->ExecQuery3("SELECT * FROM INVENTORY WHERE IDNO = " + QString::number(idno));
        TChildModes m;
        m.ADataset = &DM->ClientDataSet3;
        if (copyId > 0) {
            DM->ExecQueryTmp("SELECT * FROM ITEMS WHERE ID = " + QString::number(copyId));
            m.ACopyDataset = &DM->TmpClientDataSet;
        }
        m.GridDS = &DM->ClientDataSet1;
        m.GridKeyField = "IDNO";
        m.DbName = "INVENTORY";
        m.ReadOnlyFields = {"ID", "IDNO", "LOANED", "PRINT", "PRINT_ITEM", "CONSUMABLE", "KIT_ID", "IMAGE"};
        m.LastLibFieldText = "Copy Info";
        return m;
    }

    // The inventory window's Add Copy for item idno: new copies of it, their count asked.
    TChildModes CopiesAdd(const QString &idno)
    {
        DM->ExecQuery4("SELECT * FROM ITEMS WHERE IDNO = " + idno);
        DM->ExecQuery3("SELECT * FROM ITEMS ROWS 0");
        TChildModes m;
        m.ADataset = &DM->ClientDataSet3;
        m.GridDS = &DM->ClientDataSet4;
        m.GridKeyField = "ID";
        m.ReadOnlyFields = {"IDNO", "ID", "DATE_ADDED", "LOANED", "PRINT_ITEM", "CONSUMABLE", "KIT_ID"};
        m.IsNewRecord = true;
        m.IsLibDb = false;
        m.Idno0 = idno;
        m.ATitle = "Cordless Drill";
        return m;
    }

    // Creates the editor through the registry, shows it at a fixed size and lets it lay out.
    TEditNewLibForm &Show(const TChildModes &modes, QSize size = QSize(900, 640))
    {
        form.reset(static_cast<TEditNewLibForm *>(CreateChildWindow(ChildWindow::TEditNewLibForm, nullptr, modes)));
        form->resize(size);
        form->show();
        QCoreApplication::processEvents();
        return *form;
    }

    // The value control of a column ("Ed_" main row, "CopyEd_" copy row).
    template <class T = QWidget> T *Control(const QString &name) const { return form->findChild<T *>(name); }

    // The page index of a control.
    int PageOf(const QWidget *w) const
    {
        for (int i = 0; i < form->ScrollBoxes.size(); ++i) {
            if (form->ScrollBoxes.at(i)->isAncestorOf(w))
                return form->PageControl1->indexOf(form->ScrollBoxes.at(i));
        }
        return -1;
    }
    QStringList PageCaptions() const
    {
        QStringList captions;
        for (int i = 0; i < form->PageControl1->count(); ++i)
            captions << form->PageControl1->tabText(i);
        return captions;
    }

    std::unique_ptr<TEditNewLibForm> form;
    MessageRecorder messages;

private:
    ChildOpener previousOpener_;
};

} // namespace testsupport
