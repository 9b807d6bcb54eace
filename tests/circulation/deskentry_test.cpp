// What the operator types and scans at the desk, offscreen over the sample library: a back-dated
// return and its fine, a loan whose record is gone, boxes that take no more than their columns,
// "Extra Days", stored text in the labels, a long title, and a scanner that ends codes with Tab.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "activity/payform.h"
#include "circulation/serviceboxes.h"
#include "core/datamodule/datamod.h"
#include "core/values/sqlutil.h"
#include "core/widgets/beep.h"
#include "core/widgets/datepicker.h"
#include "core/values/money.h"
#include "desk_fixture.h"
#include "support/screenshot.h"
#include "support/text_fit.h"

namespace {

using testsupport::kSampleToday;

class DeskEntryTest : public DeskLoanTest {
protected:
    // Types text into a box key by key, as the operator does.
    static void Type(QWidget *box, const QString &text)
    {
        if (auto *cb = qobject_cast<QComboBox *>(box))
            box = cb->lineEdit();
        QTest::keyClicks(box, text);
    }
    static QString BoxText(QWidget *box)
    {
        if (auto *e = qobject_cast<QLineEdit *>(box))
            return e->text();
        if (auto *m = qobject_cast<QPlainTextEdit *>(box))
            return m->toPlainText();
        if (auto *c = qobject_cast<QComboBox *>(box))
            return c->currentText();
        return {};
    }
};

// Anna's drill (loaned 5 March, due 19 March) returned with a date typed in "Return Date:".
TEST_F(DeskEntryTest, TheTypedReturnDateIsStoredAndFinedAndOneOutsideTheLoanIsRefused)
{
    Open(1);
    Scan("B00001");
    Scan("I00200");
    messages.texts.clear(); // the borrower's warnings
    const int fines = Value("SELECT COUNT(*) FROM FINES").toInt();
    struct Case {
        QDate date;
        QString refusal; // "" when the return is written
    } cases[] = {
        {kSampleToday.addDays(1), "ERROR! The return date cannot be later than today."},
        {QDate(2024, 3, 4), "ERROR! The return date is before the loan date of Drill."},
        {QDate(2024, 3, 19), ""}, // on the due date: no fine, where today's return costs 0.25
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        messages.texts.clear();
        ASSERT_EQ(desk->Session.I_Id, "200");
        ASSERT_TRUE(desk->ReturnDateDP->isVisibleTo(desk.get()));
        EXPECT_EQ(desk->ReturnDateDP->TheDate(), kSampleToday) << "today by default";
        desk->ReturnDateDP->SetDate(c.date);
        desk->BitBtn1->click();
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
            EXPECT_EQ(Value("SELECT RETURNDATE FROM LOAN WHERE ID = 2").toDate(), c.date);
        } else {
            EXPECT_EQ(messages.texts, QStringList{c.refusal});
            EXPECT_EQ(OpenLoans("200"), 1);
            Scan("I00200"); // shown again as the operator scans it again
        }
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM FINES").toInt(), fines);
    EXPECT_EQ(Value("SELECT LOANED FROM ITEMS WHERE ID = 200").toString(), "N");
}

// An older database moved Anna's drill to the lost items with its record while out: the loan is
// counted, listed and returned by "Return All".
TEST_F(DeskEntryTest, ALoanWhoseRecordIsGoneIsListedAndReturned)
{
    Sql("DELETE FROM ITEMS WHERE ID = 200");
    Sql("DELETE FROM INVENTORY WHERE IDNO = 20");
    Open(1);
    Scan("B00001");
    messages.texts.clear();
    EXPECT_EQ(desk->LoansL->text(), "3");
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::ActiveLoansTab), "Active Loans(3)");
    desk->ReturnAllBtn->click();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE BOR_IDNO = 1 AND RETURNDATE IS NULL").toInt(), 0);
    EXPECT_TRUE(messages.texts.contains("The loan is closed. The item (Item Id: 200) no longer exists."))
        << messages.texts.join("|").toStdString();
    EXPECT_EQ(desk->LoansL->text(), "0");
}

// 300 characters typed into every box the desk writes: each keeps what its column holds, and
// the check-out, the reservation, the service record and the payment are stored whole.
TEST_F(DeskEntryTest, EveryBoxTakesNoMoreThanItsColumnAndTheWritesSucceed)
{
    const QString typed(300, QLatin1Char('x'));
    DbConnection &conn = DM->SQLConnection1;
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (500, 20, 'I00500', '')");
    DM->DisplayExtra12Fields = true;
    DM->ShowNotesField = true;
    Open(0);
    Scan("B00004");
    Scan("I00500");
    struct Box {
        QWidget *box;
        const char *table, *column;
    };
    const Box checkOut[] = {{desk->LoanNotesEd, "LOAN", "NOTES"},
                            {desk->PatronUsr1Ed, "LOAN", "EXTRA1"},
                            {desk->PatronUsr2Ed, "LOAN", "EXTRA2"}};
    for (const Box &b : checkOut) {
        SCOPED_TRACE(b.box->objectName().toStdString());
        const int length = conn.ColumnLength(b.table, b.column);
        ASSERT_GT(length, 0);
        ASSERT_LT(length, typed.size());
        Type(b.box, typed);
        EXPECT_EQ(BoxText(b.box).size(), length);
    }
    messages.texts.clear();
    desk->BitBtn1->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    EXPECT_EQ(Value("SELECT CHAR_LENGTH(NOTES) || '/' || CHAR_LENGTH(EXTRA1) FROM LOAN WHERE ITEM_ID = 500").toString(),
              QString("%1/%2").arg(conn.ColumnLength("LOAN", "NOTES")).arg(conn.ColumnLength("LOAN", "EXTRA1")));

    // The reserve page's note.
    desk->TopPg->setCurrentIndex(3);
    Scan("I00100");
    Type(desk->ResNotesEd, typed);
    EXPECT_EQ(desk->ResNotesEd->text().size(), conn.ColumnLength("RESERVE", "NOTES"));
    messages.texts.clear();
    desk->BitBtn1->click();
    EXPECT_EQ(messages.texts, QStringList{"Reservation successful."});
    EXPECT_EQ(Value("SELECT CHAR_LENGTH(NOTES) FROM RESERVE WHERE BOR_IDNO = 4 AND IDNO = 10").toInt(),
              conn.ColumnLength("RESERVE", "NOTES"));

    // The maintenance page's boxes; numbers and memos have no length to keep to.
    desk.reset();
    Open(5);
    TServiceBoxes *service = desk->MaintBoxes;
    QList<QWidget *> boxes{service->type, service->whyFailed, service->status, service->note1, service->note2};
    for (QLineEdit *e : service->text)
        boxes << e;
    for (QWidget *box : boxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        Type(box, typed);
        const int length = BoxText(box).size();
        EXPECT_GT(length, 0);
        EXPECT_LT(length, typed.size());
    }

    // The pay dialog's note: the payment is stored with it.
    TPayForm pay;
    pay.PastDue = "12.50";
    pay.show();
    pay.NoteEd->clear();
    Type(pay.NoteEd, typed);
    const int noteLength = conn.ColumnLength("FINES", "NOTE");
    EXPECT_EQ(pay.NoteEd->text().size(), noteLength);
    QString due;
    EXPECT_TRUE(DM->SaveFine(due, "4", 12.5, pay.PaymentNote(), false, {}));
    EXPECT_EQ(Value("SELECT CHAR_LENGTH(NOTE) FROM FINES WHERE BOR_IDNO = 4").toInt(), noteLength);
}

// "Number1 :" and "Cost:" take "." and the locale's separator; any other key is refused with a beep.
TEST_F(DeskEntryTest, ServiceNumbersTakeTheDecimalSeparatorsAndBeepAtOtherKeys)
{
    const QLocale saved;
    int beeps = 0;
    const auto previous = SetBeepHandler([&beeps] { ++beeps; });
    // A decimal comma where the locale's point is "." is a decimal point, never dropped to make
    // 3,75 into 375.
    struct Case {
        const char *locale, *typed, *shown;
        int beeps;
        double read;
    } cases[] = {{"C", "3,75", "3,75", 0, 3.75}, {"C", "3.75", "3.75", 0, 3.75}, {"de_DE", "3,75", "3,75", 0, 3.75},
                 {"de_DE", "3.75", "3.75", 0, 3.75}, {"C", "1.234", "1.23", 1, 1.23}, {"C", "3,7,5", "3,75", 1, 3.75}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        TServiceBoxes boxes(true, "Main");
        beeps = 0;
        Type(boxes.number1, QString::fromLatin1(c.typed));
        EXPECT_EQ(boxes.number1->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(beeps, c.beeps);
        double value = 0;
        EXPECT_TRUE(TryAmountToFloat(boxes.number1->text(), value));
        EXPECT_DOUBLE_EQ(value, c.read);
    }
    QLocale::setDefault(saved);
    SetBeepHandler(previous);
}

TEST_F(DeskEntryTest, ExtraDaysTakeOneToAHundredAndAnUnfinishedNumberIsRefused)
{
    Open(2);
    Scan("B00001");
    Scan("I00200");
    messages.texts.clear();
    QSpinBox *days = desk->RenewDaysEd;
    days->selectAll();
    Type(days, "99999");
    EXPECT_LE(days->value(), 100);
    EXPECT_EQ(days->text().toInt(), days->value()) << "what shows is what is used";

    days->selectAll();
    Type(days, "0");
    ASSERT_FALSE(days->hasAcceptableInput());
    const QVariant due = Value("SELECT DUEDATE FROM LOAN WHERE ID = 2");
    desk->RenewBtnClick();
    EXPECT_EQ(messages.texts, QStringList{"Extra Days: enter a number from 1 to 100."});
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 2"), due);
}

// Stored names and titles are text: markup shows as typed, and a 200-character title neither
// widens the desk nor pushes its buttons off the screen.
TEST_F(DeskEntryTest, StoredMarkupShowsAsTextAndALongTitleKeepsTheDesksWidth)
{
    const QString name = "<b>Größe</b> & Co";
    const QString title = "<script>alert(1)</script> Saw " + QString(170, QLatin1Char('W'));
    Sql("UPDATE BORROWERS SET NAME = ? WHERE BOR_IDNO = 4", {name});
    Sql("UPDATE INVENTORY SET ITEM_NAME = ? WHERE IDNO = 20", {title});
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (500, 20, 'I00500', '')");
    Open(0);
    QCoreApplication::processEvents();
    const int width = desk->width();
    Scan("B00004");
    Scan("I00500");
    QCoreApplication::processEvents();
    for (QLabel *label : {desk->PatronNameL, desk->ItemTitleL}) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    EXPECT_EQ(desk->PatronNameL->text(), name);
    EXPECT_EQ(desk->ItemTitleL->text(), title);
    EXPECT_EQ(desk->width(), width);
    for (QPushButton *b : {desk->BitBtn1, desk->BitBtn3, desk->BitBtn6}) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_TRUE(b->isVisible());
        const QRect r(b->mapTo(desk.get(), QPoint(0, 0)), b->size());
        EXPECT_TRUE(desk->rect().contains(r)) << r.x() << "," << r.y();
    }
    EXPECT_EQ(testsupport::CutTextReport(desk.get()), "");
    QCoreApplication::processEvents(); // the layout settles before the picture
    EXPECT_TRUE(testsupport::SaveScreenshot(desk->grab(), ScreenshotDir() + "desk-long-title.png"));
}

// A scanner that sends Tab after each code: both scans land in the scan box.
TEST_F(DeskEntryTest, AScannersTabKeepsTheFocusForTheNextScan)
{
    optionsScanMode = 0;
    Open(1);
    DM->ScanMode = 0;
    desk->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(desk.get()));
    QLineEdit *box = desk->ActiveBarcodeEdit();
    box->setFocus();
    QTest::keyClicks(box, "B00001");
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(desk->Session.B_Idno, "1");
    EXPECT_EQ(QApplication::focusWidget(), box);
    messages.texts.clear();
    QTest::keyClicks(QApplication::focusWidget(), "I00200");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(desk->Session.I_Id, "200");
    EXPECT_EQ(QApplication::focusWidget(), box);
    // ENTER from the scanner is taken by the box, not by a button of the window.
    QTest::keyClicks(box, "I00100");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(desk->Session.I_Id, "100");
    EXPECT_TRUE(desk->isVisible());
}

} // namespace
