#pragma once
// The inventory window over three records with their copies (a loaned copy with two loans among
// them), for the tests of the copies pane and the copy and item tools.
#include <QLineEdit>
#include <QStringList>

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

    QString editorCaption;

private:
    ChildOpener previous_;
};

} // namespace testsupport
