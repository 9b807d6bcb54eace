// Saving in the item editor: an item with its copy in one transaction, several copies at once,
// the duplicate-title questions and "Item Exists", barcodes, "Save && Next" and the log lines.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <QTest>
#include <gtest/gtest.h>

#include "core/values/clock.h"
#include "core/datamodule/dropdownlist.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/fieldcontrols.h"
#include "core/widgets/radiogroup.h"
#include "items/additemform.h"
#include "itemeditor_fixture.h"
#include "support/screenshot.h"
#include "support/sound_recorder.h"

namespace {

using testsupport::ItemEditorTest;

// One list serves both rows of the add window: PRINT and IMAGE are columns of INVENTORY, ID and
// PRINT_ITEM are columns of ITEMS.
const QStringList kInventoryReadOnly = {"ID", "IDNO", "LOANED", "PRINT", "PRINT_ITEM", "CONSUMABLE", "KIT_ID", "IMAGE"};

// Drives the editor through its boxes and buttons, then reads the outcome from the database, the
// log table, the recorded messages and the beeps. The functions that build the modes are public
// because the case tables call them through an ItemEditorSave reference: a TEST_F body belongs to
// a derived class, which may not reach protected members of its base that way.
class ItemEditorSave : public ItemEditorTest {
public:
    using ItemEditorTest::CopiesAdd;
    using ItemEditorTest::InventoryEdit;

protected:
    void SetUp() override
    {
        ItemEditorTest::SetUp();
        // The sample rows were inserted with their keys: new rows take keys above them.
        Db().Execute("SET GENERATOR INVENTORY_GEN TO 100");
        // A generator hands out the value after the one set here, so the first new copy gets ID
        // 201 and the first new-items row ID 301. Several tests rely on these numbers.
        Db().Execute("SET GENERATOR ITEMS_GEN TO 200");
        Db().Execute("SET GENERATOR INV_NEW_GEN TO 300");
        // With the clock fixed, a stored DATE_ADDED can be compared with an exact day.
        Clock::SetFixedNow(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
    }
    void TearDown() override
    {
        // The clock source is static and outlives the fixture; left in place, it would hand the
        // fixed time to later tests.
        Clock::SetNowSource({});
        ItemEditorTest::TearDown();
    }

    static DbConnection &Db() { return DM->SQLQueryConnection1; }
    static int Count(const QString &sql, const QVariantList &params = {})
    {
        return Db().QueryValue(sql, params).toInt();
    }
    // The log lines as "OPERATION|TABLE|NOTES", oldest first.
    static QStringList LogLines()
    {
        QStringList lines;
        // Sorting by ID gives the order of writing, which the tests compare as whole lists. A line
        // reads for example "Edit Record|INVENTORY|IDNO: 1".
        for (const QVariantList &r : Db().QueryRows("SELECT OPERATION, TABLE_NAME, NOTES FROM LOG ORDER BY ID"))
            lines << r.value(0).toString() + "|" + r.value(1).toString() + "|" + r.value(2).toString();
        return lines;
    }

public:
    // The inventory window's Add: an empty item row and an empty copy row.
    TChildModes InventoryAdd()
    {
        DM->ExecQuery("SELECT * FROM INVENTORY ORDER BY IDNO");
        // ROWS 0 returns the columns without a row, which is what the editor needs to build its
        // boxes for a new record. The grid, the item and the copy each use a dataset of their own,
        // so no query here overwrites another's result.
        DM->ExecQuery3("SELECT * FROM INVENTORY ROWS 0");
        DM->ExecQueryTmp("SELECT * FROM ITEMS ROWS 0");
        TChildModes m;
        m.ADataset = &DM->ClientDataSet3;
        // With a copy dataset the window also has the "CopyEd_" boxes, and a title that exists
        // opens the "Item Exists" dialog instead of a plain question.
        m.ACopyDataset = &DM->TmpClientDataSet;
        m.GridDS = &DM->ClientDataSet1;
        m.GridKeyField = "IDNO";
        m.ReadOnlyFields = kInventoryReadOnly;
        m.LastLibFieldText = "Copy Info";
        m.IsNewRecord = true;
        return m;
    }
    // Opens an empty INVENTORY_NEW row when add is true, otherwise the sample row 5. No copy
    // dataset is set, so the boxes are all named "Ed_" and a duplicate title brings a Yes/No
    // question.
    TChildModes NewItems(bool add)
    {
        DM->ExecQuery("SELECT * FROM INVENTORY_NEW ORDER BY ID");
        if (add)
            DM->ExecQuery11("SELECT * FROM INVENTORY_NEW ROWS 0");
        else
            DM->ExecQuery11("SELECT * FROM INVENTORY_NEW WHERE ID = 5");
        TChildModes m;
        m.ADataset = &DM->ClientDataSet11;
        m.GridDS = &DM->ClientDataSet1;
        m.GridKeyField = "ID";
        m.ReadOnlyFields = {"ID", "DATE_ADDED"};
        m.IsNewRecord = add;
        m.LastLibField = "CUSTOM9";
        m.LastLibFieldText = "Copy Info";
        if (!add)
            m.DbName = "INVENTORY_NEW";
        return m;
    }

protected:
    QLineEdit *Edit(const QString &name) const { return Control<QLineEdit>(name); }

    // Answers the "Item Exists" dialog that the next step opens: choice -1 clicks Cancel. The
    // title and ISBN it showed are kept.
    void AnswerItemExists(int choice)
    {
        // The texts are cleared first, so that a dialog that does not open leaves them empty and
        // the caller's comparison fails instead of seeing an earlier answer.
        askedTitle.clear();
        askedIsbn.clear();
        // The modal dialog runs inside SaveBtn->click(), which does not return until it is
        // answered. The answer is therefore scheduled beforehand, and the zero timer fires once
        // the dialog's event loop runs.
        QTimer::singleShot(0, [this, choice] {
            auto *dlg = qobject_cast<TAddItemForm *>(QApplication::activeModalWidget());
            // The timer fires once. When another window or none is modal at that moment, nothing
            // is clicked and no second try follows.
            if (!dlg)
                return;
            askedTitle = dlg->TitleLabel->text();
            askedIsbn = dlg->IsbnLabel->text();
            if (choice < 0) {
                dlg->CancelBtn->click();
                return;
            }
            dlg->ActionRG->SetItemIndex(choice);
            dlg->OKBtn->click();
        });
    }

    // A closed editor is hidden, not destroyed: form lives on until reset, so tests can still read
    // AddedKey or result() after the save.
    bool Closed() const { return form->isHidden(); }

    testsupport::SoundRecorder sounds;
    QString askedTitle, askedIsbn;
};

TEST_F(ItemEditorSave, AnUnchangedItemIsSavedWithoutAQuestionAndLoggedOnce)
{
    TEditNewLibForm &f = Show(InventoryEdit(1, 10));
    f.SaveBtn->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // The item and its copy are saved together but leave one line, under the item's table and key.
    // Edit lines read "IDNO: 1", add lines "IDNO :3"; the tests compare the colon and space
    // exactly.
    EXPECT_EQ(LogLines(), QStringList{"Edit Record|INVENTORY|IDNO: 1"});
    // The markers shown are the ones stored.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE IDNO = 1 AND PRINT = 'Y'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE ID = 10 AND PRINT_ITEM = 'Y'"), 1);
}

TEST_F(ItemEditorSave, AnExistingTitleWithACopyRowAsksWhatToDo)
{
    struct Case {
        const char *name;
        int choice; // -1: Cancel
        int newItems, newCopies;
        bool closed;
    };
    // The two numbers are the rows each choice adds: a copy of the existing item adds no item and
    // one copy, another item adds one of both, and the last two add nothing and leave the window
    // open.
    const Case cases[] = {
        {"CopyOfTheExistingItem", TAddItemForm::CopyOfExisting, 0, 1, true},
        {"AnotherItemAndCopy", TAddItemForm::AnotherItem, 1, 1, true},
        {"Abort", TAddItemForm::Abort, 0, 0, false},
        {"Cancel", -1, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database and the first two leave rows behind, so each case compares
        // with the counts taken at its own start.
        const int items0 = Count("SELECT COUNT(*) FROM INVENTORY");
        const int copies0 = Count("SELECT COUNT(*) FROM ITEMS");
        TEditNewLibForm &f = Show(InventoryAdd());
        Edit("Ed_ITEM_NAME")->setText("Field Handbook");
        Edit("CopyEd_SERIAL")->setText(QString("S-") + c.name);
        // Has to come before the click, since the dialog opens and is answered while click() runs.
        AnswerItemExists(c.choice);
        f.SaveBtn->click();
        EXPECT_EQ(askedTitle, "Field Handbook");
        EXPECT_EQ(askedIsbn, "0-306-40615-2");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY") - items0, c.newItems);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS") - copies0, c.newCopies);
        EXPECT_EQ(Closed(), c.closed);
        // The copy went to the existing item 3, so there is no new key to report and AddedKey
        // stays empty.
        if (c.choice == TAddItemForm::CopyOfExisting) {
            EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO = 3 AND SERIAL = ?", {"S-CopyOfTheExistingItem"}), 1);
            EXPECT_TRUE(f.AddedKey.isEmpty());
            EXPECT_EQ(LogLines().last(), "Add Record|INVENTORY|IDNO :3");
        } else if (c.choice == TAddItemForm::AnotherItem) {
            ASSERT_FALSE(f.AddedKey.isEmpty());
            EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO = ? AND SERIAL = ?", {f.AddedKey, "S-AnotherItemAndCopy"}), 1);
            // Adding the item and its copy writes two lines with the same text, both with the new
            // item's key.
            EXPECT_EQ(LogLines().mid(LogLines().size() - 2),
                      QStringList({"Add Record|INVENTORY|IDNO :" + f.AddedKey, "Add Record|INVENTORY|IDNO :" + f.AddedKey}));
        } else {
            // Aborting is the user's choice: the status bar tells the result and no message box
            // follows.
            EXPECT_EQ(f.StatusBar1->currentMessage(), "ERROR! New item not added.");
            EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
        }
        form.reset();
    }
}

TEST_F(ItemEditorSave, AnExistingTitleWithoutACopyRowOnlyAsks)
{
    // No comes first and must leave nothing behind. After Yes the key is still 301 and the log
    // holds a single line, so the refused try used no key and wrote no log line.
    for (const int answer : {MbNo, MbYes}) {
        messages.texts.clear();
        TEditNewLibForm &f = Show(NewItems(true));
        Edit("Ed_ITEM_NAME")->setText("Laser Level");
        messages.QueueAnswer(answer);
        f.SaveBtn->click();
        EXPECT_EQ(messages.texts, QStringList{"Item already exists! Do you still want to add/save it?"});
        // The sample row counts as one, so No leaves 1 and Yes makes it 2.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_NEW WHERE ITEM_NAME = 'Laser Level'"), answer == MbYes ? 2 : 1);
        EXPECT_EQ(Closed(), answer == MbYes);
        if (answer == MbYes) {
            EXPECT_EQ(f.AddedKey, "301");
            EXPECT_EQ(LogLines(), QStringList{"Add Record|INVENTORY_NEW|ID :301"});
        }
        form.reset();
    }
}

TEST_F(ItemEditorSave, RenamingAnItemToAnotherTitleAsksAndNoKeepsTheWindowOpen)
{
    TEditNewLibForm &f = Show(InventoryEdit(1, 10));
    Edit("Ed_ITEM_NAME")->setText("Torque Wrench");
    messages.QueueAnswer(MbNo);
    f.SaveBtn->click();
    EXPECT_EQ(messages.texts, QStringList{"Item already exists! Do you still want to save it?"});
    EXPECT_FALSE(Closed());
    // The one row found is the item that already had this title; item 1 was not renamed.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME = 'Torque Wrench'"), 1);
    EXPECT_TRUE(LogLines().isEmpty());
    // Answering No is not an error, so it makes no sound, unlike a failed save.
    EXPECT_EQ(sounds.beeps, 0);
}

TEST_F(ItemEditorSave, SeveralCopiesShareOneApplyAndOneLogLine)
{
    TEditNewLibForm &f = Show(CopiesAdd("1"));
    f.CopiesEd->setValue(3);
    Edit("Ed_BARCODE")->setText("C-777");
    Edit("Ed_SERIAL")->setText("SN-set");
    f.SaveBtn->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_TRUE(Closed());
    const QList<QVariantList> rows =
        Db().QueryRows("SELECT BARCODE, PRINT_ITEM, SERIAL FROM ITEMS WHERE IDNO = 1 AND ID > 200 ORDER BY ID");
    ASSERT_EQ(rows.size(), 3);
    // The typed barcode goes to the first copy alone. The other two get codes of their own, since
    // the set below must hold three different ones, while the typed serial is repeated on all
    // three.
    EXPECT_EQ(rows[0][0].toString(), "C-777");
    QSet<QString> barcodes;
    for (const QVariantList &r : rows) {
        EXPECT_FALSE(r[0].toString().isEmpty());
        barcodes << r[0].toString();
        EXPECT_EQ(r[1].toString(), "Y");
        EXPECT_EQ(r[2].toString(), "SN-set");
    }
    EXPECT_EQ(barcodes.size(), 3);
    EXPECT_EQ(LogLines(), QStringList{"Add Records|ITEMS|3 records added; IDNO :1"});
    // The number of copies falls back to 1 after the save, so that a later save does not add three
    // again.
    EXPECT_EQ(f.CopiesEd->value(), 1);
}

// A trigger refuses every new or changed copy while its switch row exists.
class ItemEditorRefusedCopy : public ItemEditorSave {
protected:
    // The trigger itself is the switch: while it exists, each insert or update on ITEMS fails.
    // Dropping it leaves the exception defined, so a second call in the same database would fail
    // at CREATE EXCEPTION.
    void RefuseCopies()
    {
        Db().Execute("CREATE EXCEPTION COPY_REFUSED 'The copy is refused'");
        Db().Execute("CREATE TRIGGER REFUSE_COPY FOR ITEMS ACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS "
                     "BEGIN EXCEPTION COPY_REFUSED; END");
    }
    void AcceptCopies() { Db().Execute("DROP TRIGGER REFUSE_COPY"); }
};

TEST_F(ItemEditorRefusedCopy, AnItemWhoseCopyIsRefusedIsNotAddedAndASecondTryWritesEachRowOnce)
{
    const int copies0 = Count("SELECT COUNT(*) FROM ITEMS");
    RefuseCopies();
    TEditNewLibForm &f = Show(InventoryAdd());
    Edit("Ed_ITEM_NAME")->setText("Pipe Bender");
    Edit("CopyEd_SERIAL")->setText("PB-1");
    f.SaveBtn->click();
    EXPECT_FALSE(Closed());
    EXPECT_EQ(messages.texts, QStringList{"ERROR! Could not save changes."});
    EXPECT_EQ(sounds.beeps, 1);
    // The item row would be accepted by itself, but it shares the transaction with the refused
    // copy and goes back with it.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME = 'Pipe Bender'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), copies0);
    // The error line stays although the rows were rolled back, and it carries "errors" in place of
    // a key.
    EXPECT_EQ(LogLines(), QStringList{"Add Record|INVENTORY|errors"});
    EXPECT_TRUE(f.AddedKey.isEmpty());
    // The window keeps what was typed, so the user can try again without entering it anew.
    EXPECT_EQ(Edit("Ed_ITEM_NAME")->text(), "Pipe Bender");

    AcceptCopies();
    messages.texts.clear();
    // The same window saves again. Both rows must still count as new after the failure: one
    // treated as already written would be missing below, and one left from the first try would be
    // counted twice.
    f.SaveBtn->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME = 'Pipe Bender'"), 1);
    const QString idno = Db().QueryValue("SELECT IDNO FROM INVENTORY WHERE ITEM_NAME = 'Pipe Bender'").toString();
    EXPECT_EQ(f.AddedKey, idno);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO = ? AND SERIAL = 'PB-1'", {idno}), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), copies0 + 1);
    // The copy without a typed barcode got the automatic one; it was added today.
    EXPECT_FALSE(Db().QueryValue("SELECT BARCODE FROM ITEMS WHERE IDNO = ?", {idno}).toString().isEmpty());
    EXPECT_EQ(Db().QueryValue("SELECT DATE_ADDED FROM ITEMS WHERE IDNO = ?", {idno}).toDate(), QDate(2026, 3, 14));
    // The failed try and the good one both stay in the log, the good one with a line for the item
    // and one for the copy.
    EXPECT_EQ(LogLines(), QStringList({"Add Record|INVENTORY|errors", "Add Record|INVENTORY|IDNO :" + idno,
                                       "Add Record|INVENTORY|IDNO :" + idno}));
}

TEST_F(ItemEditorRefusedCopy, AnExistingItemWhoseCopyIsRefusedKeepsBothRows)
{
    RefuseCopies();
    TEditNewLibForm &f = Show(InventoryEdit(1, 10));
    Edit("Ed_MANUFACTURER")->setText("Bosch");
    Edit("CopyEd_SERIAL")->setText("SN-NEW");
    f.SaveBtn->click();
    EXPECT_FALSE(Closed());
    EXPECT_EQ(messages.texts, QStringList{"ERROR! Could not save changes."});
    // The change to the item was valid, but it is undone with the refused copy, so both rows keep
    // their old values.
    EXPECT_EQ(Db().QueryValue("SELECT MANUFACTURER FROM INVENTORY WHERE IDNO = 1").toString(), "Makita");
    EXPECT_EQ(Db().QueryValue("SELECT SERIAL FROM ITEMS WHERE ID = 10").toString(), "SN-88121");
    EXPECT_EQ(LogLines(), QStringList{"Edit Record|INVENTORY|errors"});

    AcceptCopies();
    // The edits of both rows must still be pending after the rollback, or this save would close
    // the window with one of them lost.
    f.SaveBtn->click();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Db().QueryValue("SELECT MANUFACTURER FROM INVENTORY WHERE IDNO = 1").toString(), "Bosch");
    EXPECT_EQ(Db().QueryValue("SELECT SERIAL FROM ITEMS WHERE ID = 10").toString(), "SN-NEW");
    EXPECT_EQ(LogLines(), QStringList({"Edit Record|INVENTORY|errors", "Edit Record|INVENTORY|IDNO: 1"}));
}

// A barcode another copy carries, also in other letters' case, is refused; the save names the copy
// that holds it as the database's rule tells it.
TEST_F(ItemEditorSave, BarcodesAnotherCopyCarriesAreRefused)
{
    struct Case {
        const char *name;
        // A function instead of ready modes: building them runs queries into the shared datasets,
        // so it has to happen right before the window for that case is shown.
        std::function<TChildModes(ItemEditorSave &)> modes;
        QString barcodeEdit;
        QString barcode; // typed; "" keeps the row's
        const char *holder; // the copy and code that hold it; empty: it passes
    };
    // The rule every database gets when the program opens it.
    DM->UpgradeIndexes();
    const QString inUse = "WARNING! The barcode \"%1\" cannot be used. It already exists.";
    const Case cases[] = {
        {"UnchangedOnItsCopy", [](ItemEditorSave &t) { return t.InventoryEdit(1, 10); }, "CopyEd_BARCODE", "", ""},
        {"AnotherCopysOnACopy", [](ItemEditorSave &t) { return t.InventoryEdit(1, 10); }, "CopyEd_BARCODE", "B0011",
         "copy 11 holds \"B0011\""},
        {"ACaseTwinOnACopy", [](ItemEditorSave &t) { return t.InventoryEdit(1, 10); }, "CopyEd_BARCODE", "b0011",
         "copy 11 holds \"B0011\""},
        {"TakenOnANewCopy", [](ItemEditorSave &t) { return t.CopiesAdd("1"); }, "Ed_BARCODE", "B0010",
         "copy 10 holds \"B0010\""},
        {"ACaseTwinOnANewCopy", [](ItemEditorSave &t) { return t.CopiesAdd("1"); }, "Ed_BARCODE", "b0010",
         "copy 10 holds \"B0010\""},
        {"FreeOnANewCopy", [](ItemEditorSave &t) { return t.CopiesAdd("1"); }, "Ed_BARCODE", "Q'7", ""},
        {"NewItemsRowNoCopyHasIt", [](ItemEditorSave &t) { return t.NewItems(false); }, "Ed_BARCODE", "", ""},
        {"NewItemsRowACopyHasIt", [](ItemEditorSave &t) { return t.NewItems(false); }, "Ed_BARCODE", "B0012",
         "copy 12 holds \"B0012\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty holder marks the cases that must be saved; the others must be refused with that
        // holder in the message.
        const bool passes = QString(c.holder).isEmpty();
        messages.texts.clear();
        TEditNewLibForm &f = Show(c.modes(*this));
        QLineEdit *barcode = Edit(c.barcodeEdit);
        // BarcodeEd has to be the box of the copy when there is one, otherwise the box of the row
        // edited alone.
        ASSERT_EQ(f.BarcodeEd, barcode);
        if (!c.barcode.isEmpty()) {
            barcode->selectAll();
            QTest::keyClicks(barcode, c.barcode);
        }
        // Read back from the box, because the cases that type nothing check the code the row
        // already has.
        const QString code = barcode->text();
        f.BitBtn13Click();
        // The check button states just whether the code can be used. The copy that holds it is
        // named by the save further down.
        EXPECT_EQ(messages.texts, QStringList{passes ? "The barcode \"" + code + "\" can be used." : inUse.arg(code)});
        messages.texts.clear();
        // Earlier cases that passed have left log lines and copies, so a refusal is measured
        // against the numbers before this save.
        const int log0 = int(LogLines().size());
        const int copies0 = Count("SELECT COUNT(*) FROM ITEMS");
        f.SaveBtn->click();
        EXPECT_EQ(Closed(), passes);
        if (passes) {
            EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
            // A code from the new-items editor is stored in INVENTORY_NEW, the others in ITEMS;
            // adding both counts lets one check serve all cases.
            EXPECT_GE(Count("SELECT COUNT(*) FROM ITEMS WHERE BARCODE = ?", {code}) +
                          Count("SELECT COUNT(*) FROM INVENTORY_NEW WHERE BARCODE = ?", {code}),
                      1);
        } else {
            EXPECT_EQ(messages.texts, QStringList{"The barcode \"" + code + "\" cannot be used: " + c.holder +
                                                  " (barcodes do not differ by letter case)."});
            // A refused barcode writes no log line at all, in contrast to a save that fails in the
            // database, which logs "errors".
            EXPECT_EQ(LogLines().size(), log0);
            EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), copies0) << "the engine was asked, nothing kept";
            EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE ID = -1"), 0);
        }
        form.reset();
    }
}

// "Close" (Escape and the close box too) over a box the user changed asks first: Cancel keeps the
// copy editor and what was typed, No closes with nothing written, Yes saves as "Save && Close".
TEST_F(ItemEditorSave, ClosingTheCopyEditorOverAChangedBoxAsksFirst)
{
    const QString question =
        "The item has changes that are not saved.\rDo you want to save the changes before closing?";
    // Runs its queries again at each call, so every window starts from the row as stored at that
    // moment and not from edits left in the dataset by the case before.
    const auto copyEdit = [] {
        DM->ExecQuery4("SELECT * FROM ITEMS WHERE IDNO = 1 ORDER BY ID");
        DM->ExecQuery11("SELECT * FROM ITEMS WHERE ID = 10");
        TChildModes m;
        m.ADataset = &DM->ClientDataSet11;
        m.GridDS = &DM->ClientDataSet4;
        m.GridKeyField = "ID";
        m.ATitle = "Cordless Drill";
        m.ReadOnlyFields = {"IDNO", "ID", "LOANED", "PRINT_ITEM", "CONSUMABLE", "KIT_ID"};
        m.IsLibDb = false;
        return m;
    };
    // Nothing changed: it closes at once.
    Show(copyEdit()).CloseBtn->click();
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(messages.texts.isEmpty());
    form.reset();

    const struct {
        int answer;
        bool closed;
        // The order matters: Cancel and No must both find the stored serial "SN-88121", and Yes,
        // which replaces it, therefore comes last.
        const char *serial;
    } cases[] = {{MbCancel, false, "SN-88121"}, {MbNo, true, "SN-88121"}, {MbYes, true, "SN-new"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        messages.texts.clear();
        TEditNewLibForm &f = Show(copyEdit());
        auto *serial = Edit("Ed_SERIAL");
        ASSERT_NE(serial, nullptr);
        // Selecting the old text first makes the typed keys replace it instead of adding to it.
        serial->selectAll();
        QTest::keyClicks(serial, "SN-new");
        messages.QueueAnswer(c.answer);
        QTest::mouseClick(f.CloseBtn, Qt::LeftButton);
        EXPECT_EQ(messages.texts, QStringList{question});
        EXPECT_EQ(Closed(), c.closed);
        EXPECT_EQ(Db().QueryValue("SELECT SERIAL FROM ITEMS WHERE ID = 10").toString(), c.serial);
        if (!c.closed) {
            // After Cancel the typed serial is still in the box, while the database check above
            // has shown the old one in the row.
            EXPECT_EQ(serial->text(), "SN-new");
        }
        form.reset();
    }
}

TEST_F(ItemEditorSave, AQuoteInATitleAndABarcodeIsSavedAsTyped)
{
    TEditNewLibForm &f = Show(InventoryAdd());
    Edit("Ed_ITEM_NAME")->setText("O'Hara's Level");
    Edit("CopyEd_BARCODE")->setText("Q'1");
    f.SaveBtn->click();
    EXPECT_TRUE(Closed());
    // The join finds the pair only if both rows were written, belong together and hold the quotes
    // exactly as typed, neither doubled nor dropped.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY I JOIN ITEMS C ON C.IDNO = I.IDNO "
                    "WHERE I.ITEM_NAME = ? AND C.BARCODE = ?",
                    {"O'Hara's Level", "Q'1"}),
              1);
    // And found again as a duplicate.
    Show(InventoryAdd());
    Edit("Ed_ITEM_NAME")->setText("O'Hara's Level");
    AnswerItemExists(-1);
    form->SaveBtn->click();
    // The title is filled in only when the dialog opened, so this also shows that the search for
    // duplicates copes with the quote.
    EXPECT_EQ(askedTitle, "O'Hara's Level");
}

TEST_F(ItemEditorSave, ALongTitleIsStoredCutAndFoundAgainAsADuplicate)
{
    const QString title = QString(300, 'x');
    Show(InventoryAdd());
    Edit("Ed_ITEM_NAME")->setText(title);
    form->SaveBtn->click();
    ASSERT_TRUE(Closed());
    const QString stored = Db().QueryValue("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = ?", {form->AddedKey}).toString();
    // The 300 letters are cut to 247 and three dots are added, 250 characters in all.
    EXPECT_EQ(stored, QString(247, 'x') + "...");

    Show(InventoryAdd());
    Edit("Ed_ITEM_NAME")->setText(title);
    AnswerItemExists(-1);
    form->SaveBtn->click();
    // The duplicate search must compare the cut form, because the 300 typed letters equal no
    // stored title. The dialog still shows the title as typed.
    EXPECT_EQ(askedTitle, title);
    EXPECT_FALSE(Closed());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME = ?", {stored}), 1);
}

TEST_F(ItemEditorSave, AnEmptyTitleIsRefusedWithAWarning)
{
    TEditNewLibForm &f = Show(NewItems(true));
    // "Save && Next" checks the title just as the plain save does; nothing is written, so the log
    // stays empty.
    f.NextBtn->click();
    EXPECT_EQ(messages.texts, QStringList{"WARNING! The ITEM_NAME field cannot be empty."});
    EXPECT_EQ(sounds.beeps, 1);
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(ItemEditorSave, SaveAndNextWalksTheGridAndStopsAtItsEnd)
{
    TEditNewLibForm &f = Show(InventoryEdit(2, 0));
    // "Save && Next" starts from the grid's current row, so the cursor is first put on the item
    // being edited.
    DM->ClientDataSet1.Locate("IDNO", {2});
    f.NextBtn->click();
    EXPECT_EQ(f.StatusBar1->currentMessage(), "Record saved.");
    // The window stays the same and loads the next item into ClientDataSet11; the checks that
    // follow read the refilled boxes.
    EXPECT_EQ(f.ADataset, &DM->ClientDataSet11);
    EXPECT_EQ(Edit("Ed_ITEM_NAME")->text(), "Field Handbook");
    EXPECT_EQ(sounds.beeps, 0);

    // Item 3 is the last row. It is still saved, as the second log line below shows, but there is
    // nowhere to go, so the window beeps and stays on it.
    f.NextBtn->click();
    EXPECT_EQ(sounds.beeps, 1);
    EXPECT_EQ(f.StatusBar1->currentMessage(), "Last record reached.");
    EXPECT_FALSE(Closed());
    EXPECT_EQ(Edit("Ed_ITEM_NAME")->text(), "Field Handbook");
    EXPECT_EQ(LogLines(), QStringList({"Edit Record|INVENTORY|IDNO: 2", "Edit Record|INVENTORY|IDNO: 3"}));

    f.PrevBtn->click();
    EXPECT_EQ(Edit("Ed_ITEM_NAME")->text(), "Torque Wrench");
}

TEST_F(ItemEditorSave, SaveAndNextWalksCopiesWithTheirOwnMarkers)
{
    // Item 1 with its copy 10 (marked) first, then item 2 whose copy 12 is not marked.
    TEditNewLibForm &f = Show(InventoryEdit(1, 10));
    EXPECT_TRUE(f.PrintCopyCB->isChecked());
    f.NextBtn->click();
    // Moving on loads the next item together with its copy, so the copy boxes now belong to copy
    // 12 and no longer to copy 10.
    EXPECT_EQ(f.ACopyDataset, &DM->TmpClientDataSet);
    EXPECT_EQ(Edit("CopyEd_BARCODE")->text(), "B0012");
    EXPECT_FALSE(f.PrintCopyCB->isChecked());
    EXPECT_FALSE(f.PrintCB->isChecked());
    // Saving straight away would write item 1's markers into item 2 if the check boxes had kept
    // their state; the two counts below must stay 0.
    f.SaveBtn->click();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE ID = 12 AND PRINT_ITEM = 'Y'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE IDNO = 2 AND PRINT = 'Y'"), 0);
}

TEST_F(ItemEditorSave, MarkersWhoseBoxesAreHiddenStayAsStored)
{
    // The markers are set in the table, because this window hides their boxes. A save that took a
    // hidden, unchecked box for "no" would wipe both.
    Db().Execute("UPDATE INVENTORY_NEW SET PRINT = 'Y', PRINT_ITEM = 'Y' WHERE ID = 5");
    TEditNewLibForm &f = Show(NewItems(false));
    ASSERT_TRUE(f.PrintCB->isHidden());
    // Another column is changed so that the save has something to write, and the check can tell a
    // saved row from an untouched one.
    Edit("Ed_TYPE")->setText("Optics");
    f.SaveBtn->click();
    ASSERT_TRUE(Closed());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_NEW WHERE ID = 5 AND TYPE = 'Optics' AND PRINT = 'Y' AND "
                    "PRINT_ITEM = 'Y'"),
              1);
    EXPECT_EQ(LogLines(), QStringList{"Edit Record|INVENTORY_NEW|ID: 5"});
}

TEST_F(ItemEditorSave, SaveAndNextOnANewRecordAddsItAndClearsTheForm)
{
    TEditNewLibForm &f = Show(NewItems(true));
    Edit("Ed_ITEM_NAME")->setText("Tape Measure");
    Edit("Ed_TYPE")->setText("Measure");
    f.NextBtn->click();
    EXPECT_EQ(f.StatusBar1->currentMessage(), "New record added.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_NEW WHERE ITEM_NAME = 'Tape Measure' AND TYPE = 'Measure'"), 1);
    // With "Clear Form" on, the boxes are emptied for the next record and the window stays open.
    EXPECT_TRUE(Edit("Ed_ITEM_NAME")->text().isEmpty());
    EXPECT_TRUE(Edit("Ed_TYPE")->text().isEmpty());
    EXPECT_FALSE(Closed());

    // Without "Clear Form" the typed values stay for the next record.
    f.ClearFormCB->setChecked(false);
    Edit("Ed_ITEM_NAME")->setText("Chalk Line");
    f.NextBtn->click();
    EXPECT_EQ(Edit("Ed_ITEM_NAME")->text(), "Chalk Line");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_NEW WHERE ITEM_NAME = 'Chalk Line'"), 1);
    // Two separate rows were added under the keys 301 and 302: the second save did not write over
    // the first record.
    EXPECT_EQ(LogLines(), QStringList({"Add Record|INVENTORY_NEW|ID :301", "Add Record|INVENTORY_NEW|ID :302"}));
}

TEST_F(ItemEditorSave, SetDefaultBarcodeMakesTheCopysAutomaticBarcode)
{
    TEditNewLibForm &f = Show(InventoryEdit(1, 10));
    f.BarcodeEd->clear();
    f.BitBtn8Click();
    // The automatic barcode is made from the copy's key, here 10, so the button must give the same
    // text as the data module.
    EXPECT_EQ(f.BarcodeEd->text(), DM->CreateItemBarcode(10));
    EXPECT_FALSE(f.BarcodeEd->text().isEmpty());
    // The box is emptied again, since checking an empty barcode announces a new default value
    // instead of searching for the code.
    f.BarcodeEd->clear();
    f.BitBtn13Click();
    EXPECT_EQ(messages.texts, QStringList{"Barcode value is empty. The new default value will be created."});
}

TEST_F(ItemEditorSave, ATypedDropDownValueIsSavedAndOfferedToItsList)
{
    std::vector<TDropDownListClass::Column> cols;
    DM->ExecQuery3("SELECT * FROM INVENTORY WHERE IDNO = 1");
    // The columns go in with the dataset's own order, counted from 0, because the lists are
    // addressed by field number: 3 is CATEGORY and 4 is MANUFACTURER.
    for (int i = 0; i < DM->ClientDataSet3.FieldCount(); ++i)
        cols.push_back({DM->ClientDataSet3.Def(i).name, DM->ClientDataSet3.Def(i).kind == FieldKind::Text});
    TDropDownListClass lists("INVENTORY", DbDir, cols);
    lists.CreateList(3, 2); // CATEGORY: Auto-Add
    lists.AssignListItems(3, {"Saws"});
    lists.CreateList(4, 1); // MANUFACTURER: editable, keeps its list
    lists.AssignListItems(4, {"Makita"});
    TChildModes m = InventoryEdit(1, 10);
    m.DropDownLists = &lists;
    TEditNewLibForm &f = Show(m);
    // Both values are typed into the boxes and neither is in its list, so the two kinds of list
    // can be compared after one save.
    Control<QComboBox>("Ed_CATEGORY")->setEditText("Grinders");
    Control<QComboBox>("Ed_MANUFACTURER")->setEditText("Bosch");
    f.SaveBtn->click();
    ASSERT_TRUE(Closed());
    EXPECT_EQ(Db().QueryValue("SELECT CATEGORY || '/' || MANUFACTURER FROM INVENTORY WHERE IDNO = 1").toString(),
              "Grinders/Bosch");
    QStringList items;
    lists.GetListItems(3, items);
    EXPECT_TRUE(items.contains("Grinders"));
    lists.GetListItems(4, items);
    // "Bosch" was stored in the record but not added to the list: a list of kind 1 accepts other
    // values without learning them, while kind 2 above took "Grinders" in.
    EXPECT_EQ(items, QStringList{"Makita"});
}

TEST_F(ItemEditorSave, ItemExistsOverSampleDataForTheScreenshot)
{
    TChildModes modes;
    modes.ATitle = "Field Handbook";
    modes.Isbn = "0-306-40615-2";
    // Created without a parent, so the unique_ptr alone owns the dialog and deletes it.
    std::unique_ptr<QDialog> dlg(CreateChildWindow(ChildWindow::TAddItemForm, nullptr, modes));
    auto *add = qobject_cast<TAddItemForm *>(dlg.get());
    ASSERT_TRUE(add);
    EXPECT_EQ(add->windowTitle(), "Item Exists");
    EXPECT_EQ(add->ActionRG->ItemIndex(), 0);
    add->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(add->IsbnLabel->isHidden());
    const QString dir = testsupport::BinDir() + "/../screenshots/";
    QDir().mkpath(dir);
    EXPECT_TRUE(testsupport::SaveScreenshot(add->grab(), dir + "itemexists.png"));

    // Through the registry the choice comes back as "ActionRG"; Cancel gives "Abort the action".
    add->ActionRG->SetItemIndex(1);
    add->accept();
    EXPECT_EQ(ChildResultOf(add).Values.value("ActionRG").toInt(), 1);
    modes.Isbn.clear();
    // reset() deletes the first dialog, so add must be fetched again before its next use. With an
    // empty ISBN the label is hidden.
    dlg.reset(CreateChildWindow(ChildWindow::TAddItemForm, nullptr, modes));
    add = qobject_cast<TAddItemForm *>(dlg.get());
    EXPECT_TRUE(add->IsbnLabel->isHidden());
    add->reject();
    // Cancel gives 2, whatever is selected in the group, so a caller can treat it like the third
    // choice.
    EXPECT_EQ(ChildResultOf(add).Values.value("ActionRG").toInt(), 2);
}

TEST_F(ItemEditorSave, EveryTextBoxTakesAtMostItsColumnAndSavesWhatItShows)
{
    // The editors of the inventory (item and copy), the new items and a copy added alone.
    struct Case {
        const char *what;
        std::function<TChildModes(ItemEditorSave &)> modes;
        const char *table;     // of the "Ed_" boxes
        const char *typedInto; // a box the test types past its column
    };
    const Case cases[] = {
        {"inventory item", [](ItemEditorSave &t) { return t.InventoryEdit(1, 10); }, "INVENTORY", "Ed_ISBN"},
        {"new item", [](ItemEditorSave &t) { return t.NewItems(false); }, "INVENTORY_NEW", "Ed_MODELNR"},
        {"copy added", [](ItemEditorSave &t) { return t.CopiesAdd("1"); }, "ITEMS", "Ed_SERIAL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TEditNewLibForm &f = Show(c.modes(*this));
        int checked = 0;
        for (QWidget *w : f.EditLst) {
            auto *edit = qobject_cast<QLineEdit *>(w);
            // An editable combo box types into a line edit of its own, and the limit is set there.
            // Date pickers are left out, as their text is no text column.
            if (auto *cb = qobject_cast<QComboBox *>(w); cb && cb->isEditable() && !qobject_cast<TDatePicker *>(w))
                edit = cb->lineEdit();
            // The name is taken from the outer control, because a combo box's inner line edit does
            // not carry the column's name.
            const QString name = w->objectName();
            // Fixed lists have no line edit, and a numeric box has no length in characters to
            // compare with.
            if (!edit || IsNumericEdit(edit))
                continue;
            const QString table = name.startsWith("CopyEd_") ? "ITEMS" : c.table;
            // Everything after the first underscore is the column, so "Ed_ITEM_NAME" gives
            // "ITEM_NAME" and "CopyEd_SERIAL" gives "SERIAL".
            const QString column = name.section('_', 1);
            // The length comes from Firebird's system tables and counts characters, not bytes, as
            // maxLength() does. The column name is trimmed because these names are padded with
            // blanks.
            const int length = Db().QueryValue("SELECT f.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS r JOIN RDB$FIELDS f "
                                               "ON f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE WHERE r.RDB$RELATION_NAME = ? "
                                               "AND TRIM(r.RDB$FIELD_NAME) = ?",
                                               {table, column})
                                   .toInt();
            EXPECT_EQ(edit->maxLength(), length) << name.toStdString();
            ++checked;
        }
        // Guards the loop itself: if the boxes were skipped by mistake, the comparisons above
        // would pass without having run.
        EXPECT_GE(checked, 5);

        // Typed past its column: the box keeps what the column holds, and that is what is stored.
        QLineEdit *typed = Edit(c.typedInto);
        ASSERT_TRUE(typed);
        typed->clear();
        typed->setFocus();
        // Types 15 letters more than fit. Real key events are needed here, so that the surplus is
        // refused while typing, as for a user.
        QTest::keyClicks(typed, QString(typed->maxLength() + 15, 'k'));
        EXPECT_EQ(typed->text(), QString(typed->maxLength(), 'k'));
        f.SaveBtn->click();
        ASSERT_TRUE(Closed()) << messages.texts.join("\n").toStdString();
        const QString column = QString(c.typedInto).section('_', 1);
        // The typed boxes are all "Ed_" boxes, so c.table is the right table. Finding the shown
        // text there proves that the save cut nothing further.
        EXPECT_EQ(Count(QString("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(c.table, column), {typed->text()}), 1);
    }
}

} // namespace
