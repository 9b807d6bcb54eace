#pragma once
// The inventory window over three records with their copies (a loaned copy with two loans among
// them), for the tests of the copies pane and the copy and item tools.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTableView>
#include <QTimer>

#include "core/widgets/childwindows.h"
#include "tablewindow/recordbuttons.h"
#include "items/editnewlibform.h"
#include "items/registerwindows.h"
#include "libform_fixture.h"

namespace testsupport {

class LibCopiesTest : public LibWindowTest {
protected:
    void SetUp() override
    {
        LibWindowTest::SetUp();
        // Drill (copies 11, 12; 12 loaned, with two loans of Anna and Ben), Saw (copy 21 alone),
        // Level (copies 31, 32, 33).
        for (const char *sql : {
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, MODEL, CUSTOM1) VALUES (1, 'Drill', 'Power', 'D1', 'red')",
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, MODEL) VALUES (2, 'Saw', 'Hand', 'S2')",
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, MODEL) VALUES (3, 'Level', 'Survey', 'L3')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, CALL, SERIAL, DATE_ADDED, PRINT_ITEM) VALUES "
                 "(11, 1, 'B011', 'C11', 'SN11', '2021-01-05', '')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, CALL, SERIAL, LOANED, DATE_ADDED) VALUES "
                 "(12, 1, 'B012', 'C12', 'SN12', 'Y', '2021-01-06')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, CALL) VALUES (21, 2, 'B021', 'C21')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, CALL) VALUES (31, 3, 'B031', 'C31')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, CALL) VALUES (32, 3, 'B032', 'C32')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, CALL) VALUES (33, 3, 'B033', 'C33')",
                 "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (1, 'Anna Berg', 'P001')",
                 "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (2, 'Ben Carter', 'P002')",
                 "INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE, LOANTIME, RETURNDATE) VALUES "
                 "(1, 1, 12, 1, '2024-01-02', '09:00', '2024-01-09')",
                 "INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE, LOANTIME) VALUES "
                 "(2, 2, 12, 1, '2024-05-01', '14:30')",
             })
            Sql(sql);
        // The generators past the rows made here.
        Sql("SET GENERATOR ITEMS_GEN TO 100");
        Sql("SET GENERATOR INVENTORY_GEN TO 100");
    }
    // A trigger that refuses to delete copy id.
    void RefuseDeleting(int id)
    {
        Sql("CREATE EXCEPTION KEEP_COPY 'kept'");
        Sql(QString("CREATE TRIGGER KEEP_COPY FOR ITEMS BEFORE DELETE AS BEGIN IF (OLD.ID = %1) THEN "
                    "EXCEPTION KEEP_COPY; END")
                .arg(id));
    }

};

// The record and copy buttons with the real item editor behind the registry, closed by the test.
class LibEditorTest : public LibCopiesTest {
protected:
    void SetUp() override
    {
        LibCopiesTest::SetUp();
        previous_ = RegisterChildWindow(ChildWindow::TEditNewLibForm, {});
        RegisterItemsWindows();
    }
    void TearDown() override
    {
        RegisterChildWindow(ChildWindow::TEditNewLibForm, previous_);
        LibCopiesTest::TearDown();
    }
    // The next editor gets these texts ("Ed_" main row, "CopyEd_" copy row), then Save && Close
    // (save) or Close.
    void AnswerEditor(QList<std::pair<QString, QString>> texts, bool save)
    {
        testsupport::OnNextDialog<TEditNewLibForm>([this, texts, save](TEditNewLibForm *f) {
            editorCaption = f->windowTitle();
            for (const auto &[name, text] : texts) {
                auto *edit = f->findChild<QLineEdit *>(name);
                ASSERT_NE(edit, nullptr) << name.toStdString();
                edit->setText(text);
            }
            // Closing over typed boxes asks first: the user lets them go.
            if (!save && !texts.isEmpty())
                messages.QueueAnswer(MbNo);
            (save ? f->SaveBtn : f->CloseBtn)->click();
        });
    }
    TRecordButtons &Buttons() { return *lib->Module<TRecordButtons>(); }
    // After a new record `name` was saved, with pages of pageSize rows (0: paging off): the page
    // that holds it is shown, the record is the current row, scrolled into view, and the counter
    // tells its place in the whole result of `from` ("FROM ...", B the records) once counted.
    void ExpectShownOnItsPage(TLibForm &w, const QString &name, const QString &from, int pageSize)
    {
        const QString idno = Value("SELECT IDNO FROM INVENTORY WHERE ITEM_NAME=?", {name});
        // Its place in the order of the titles lies beyond the first screen of rows (and, paging
        // off, the first batch; with paging, the first two pages).
        const int place = Count("SELECT COUNT(*) " + from + " WHERE B.ITEM_NAME < ?", {name}) + 1;
        ASSERT_GT(place, 100);
        const int first = pageSize > 0 ? (place - 1) / pageSize * pageSize + 1 : 1;
        EXPECT_EQ(w.Pager.First, first);
        EXPECT_EQ(first + GridColumn("ITEM_NAME").indexOf(name), place);
        EXPECT_EQ(w.CurrentIdno(), idno);
        EXPECT_EQ(w.CurrentValue("ITEM_NAME"), name);
        // The counter tells the row in the whole result once it is counted (on a worker with paging).
        QElapsedTimer counting;
        counting.start();
        while (w.Pager.TotRecCount < 0 && counting.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(w.RecNoLabel->text(), QString("%1/%2").arg(place).arg(Count("SELECT COUNT(*) " + from)));
        // The grid shows it: its current row, scrolled into view.
        const QModelIndex current = w.DBGrid1->currentIndex();
        EXPECT_EQ(current.row(), DM->ClientDataSet1.RecNo() - 1);
        EXPECT_TRUE(w.DBGrid1->viewport()->rect().intersects(w.DBGrid1->visualRect(current)));
        // The panes follow the row: a copy of it in the copies grid.
        while (w.GridTimer->isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(w.CurrentCopyId(), Value("SELECT ID FROM ITEMS WHERE IDNO=?", {idno}));
    }
    // 150 more records with a copy each, "Hammer 001".."Hammer 150", between "Drill" and "Level":
    // enough rows for a new one to sort beyond the first pages.
    void AddHammers()
    {
        Sql("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 150) DO BEGIN "
            "INSERT INTO INVENTORY (IDNO, ITEM_NAME) "
            "VALUES (1000 + :I, 'Hammer ' || LPAD(CAST(:I AS VARCHAR(3)), 3, '0')); "
            "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (1000 + :I, 1000 + :I, 'H' || CAST(:I AS VARCHAR(3))); "
            "I = I + 1; END END");
    }

    QString editorCaption;

private:
    ChildOpener previous_;
};

} // namespace testsupport
