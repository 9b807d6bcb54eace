// The options window over a real database: what it shows, what Save writes into OPTIONS, the data
// module and the rule files, what acts at once and survives Cancel, and the barcode options.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

#include "admin/adminform.h"
#include "admin/barcodeoptform.h"
#include "admin/optionsform.h"
#include "optionsform_fixture.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/radiogroup.h"
#include "core/widgets/shell.h"
#include "support/file_dialog_recorder.h"
#include "support/message_recorder.h"
#include "support/screenshot.h"
#include "support/text_fit.h"

namespace {

using testsupport::OptionsFormTest;

// Every Qt message of the test, to show that none carries a secret.
QStringList &QtMessages()
{
    // A function-local static gives the plain message handler below somewhere to write, because a
    // Qt message handler cannot carry state of its own. It lives as long as the process, so a test
    // that reads it has to clear it first.
    static QStringList messages;
    return messages;
}

// While installed, this handler takes the place of Qt's own output, so the captured texts are kept
// in the list and not printed. The message type and its context are dropped.
void CaptureQtMessage(QtMsgType, const QMessageLogContext &, const QString &text) { QtMessages() << text; }

// Sets every saved control to a value other than the template's.
void FillSample(TOptionsForm &f)
{
    // The four barcode values are plain strings of the form, not controls, so they are assigned
    // directly and the barcode dialog is not needed here.
    f.IBcPrefix = "IT";
    f.IBcLength = "8";
    f.BBcPrefix = "BR";
    f.BBcLength = "7";
    f.AddOnCB->setChecked(true);
    f.SearchOnCB->setChecked(true);
    f.IOOnCB->setChecked(false);
    f.IOAllowRG->SetItemIndex(2);
    f.PageSizeEd->setText("250");
    f.ResPeriodEd->setValue(21);
    f.BrowserWidthEd->setValue(330);
    f.LockoutEd->setText("12");
    f.LargeFontCB->setChecked(true);
    // Checking the cover image box leaves the mode group without a selection; Save then stores
    // mode 4, which the case table expects under COVIMG_MODE.
    f.CovImgCB->setChecked(true);
    f.CoverPageURLEd->setText("https://covers.example.org/&0.jpg");
    f.CoverPageURLEd2->setText("https://images.example.org/&0");
    f.StartScreenRG->SetItemIndex(3);
    // An unchecked kits box is stored as empty text, whereas IOOnCB and AutoBackupOnExitCB store
    // "N" when unchecked. The expected values in the case table keep that difference.
    f.UseKitsCB->setChecked(false);
    f.BFolderEd->setText("");
    f.RFolderEd->setText("");
    f.AutoBackupOnExitCB->setChecked(false);
    f.DueDateEd->setValue(28);
    f.MaxItemsEd->setValue(9);
    f.FineAmountEd->setText("2.5");
    f.MaxFineEd->setText("40");
    f.FineTypeCB->setCurrentIndex(2);
    f.UseFinesCB->setChecked(true);
    f.UseFutureFinesCB->setChecked(true);
    f.SmtpServerAddressEd->setText("smtp.example.org");
    f.SmtpPortEd->setText("587");
    f.SmtpFromEd->setText("desk@example.org");
    f.SmtpReplyEd->setText("keeper@example.org");
    f.SmtpSignonEd->setText("HELO desk");
    f.SmtpUseridEd->setText("desk");
    f.SmtpPassEd->setText("s3cret-pass");
    f.SmtpLoginTypeCB->setCurrentIndex(1);
    f.SmtpUseSSLCB->setChecked(true);
    f.ReceiptHeadingEd->setText("Tool Crib North");
    f.ExtraItemFieldCB->setCurrentIndex(0); // "NONE"
    // findText gives -1 when the list has no EMAIL entry, and setting index -1 would just clear
    // the selection. The caller therefore asserts that the entry exists before it calls this
    // function.
    f.ExtraPatronFieldCB->setCurrentIndex(f.ExtraPatronFieldCB->findText("EMAIL"));
    f.ShowAutoPrCB->setChecked(true);
    f.ShowNotesFieldCB->setChecked(true);
    f.ScanModeRG->SetItemIndex(1);
    f.DispExtraCB->setChecked(true);
    // This box has the opposite sense of its option: checked means AUTO_WARN is stored as "N" and
    // DM->AutoWarning becomes false.
    f.NoAutoWarnCB->setChecked(true);
    f.UseMaintCB->setChecked(true);
    f.UseCalibCB->setChecked(false);
    // Index 1 is chosen over 2 because 2 falls back to 0 while UseCalibCB is unchecked, as it is
    // here.
    f.StartTabRG->SetItemIndex(1);
    f.TechBCEdit->setText("T-100");
    f.Tech2BCEdit->setText("T-200");
}

TEST_F(OptionsFormTest, SaveWritesEveryTabIntoTheRowAndTheDataModuleAndLoadingGivesItBack)
{
    TOptionsForm &f = Form();
    ASSERT_GE(f.ExtraPatronFieldCB->findText("EMAIL"), 0);
    FillSample(f);
    // The recorder has to exist before the click, so that a message raised during Save ends up in
    // its list and can be checked afterwards.
    testsupport::MessageRecorder messages;
    f.BitBtn5->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_EQ(f.result(), QDialog::Accepted);

    // Column, value stored, the data module's field after Save, and the value it must have.
    struct Case {
        const char *column;
        QVariant stored;
        // Holds a copy of the data module's value, taken at the moment the table is built, and not
        // a link to the live field.
        QVariant field;
        QVariant expected;
    };
    const TDM &o = *DM;
    // The table must be built after the click on Save. Each row copies its data module field into
    // a QVariant, so a table built earlier would hold the values from before the save, for
    // instance a PageSize other than 250.
    const Case cases[] = {
        {"BC_PREFIX_LIB", "IT", o.ItemBarcodePrefix, "IT"},
        {"BC_LENGTH_LIB", 8, o.ItemBarcodeLength, 8},
        {"BC_PREFIX_BOR", "BR", o.PatronBarcodePrefix, "BR"},
        {"BC_LENGTH_BOR", 7, o.PatronBarcodeLength, 7},
        {"BC_IS_SUFFIX", "", o.IsBarcodeSuffix, false},
        {"ADD_ON", "Y", o.AddIsOn, true},
        {"SEARCH_ON", "Y", o.SearchIsOn, true},
        {"IO_ON", "N", o.IOIsOn, false},
        {"IO_ALLOW", 2, o.IOAllow, 2},
        {"PAGE_SIZE", 250, o.PageSize, 250},
        {"RES_PERIOD", 21, o.ReservePeriod, 21},
        {"BROWSER_WIDTH", 330, o.BrowserWidth, 330},
        {"LOCKOUT_MIN", 12, o.LockoutMinutes, 12},
        {"IS_LARGE_FONT", 1, o.FontLarge, true},
        {"COVIMG_MODE", 4, o.CoverImgMode, 4},
        {"COVIMG_URL", "https://covers.example.org/&0.jpg", o.CoverImgURL, "https://covers.example.org/&0.jpg"},
        {"COVIMG_URL2", "https://images.example.org/&0", o.CoverImgURL2, "https://images.example.org/&0"},
        {"START_SCR", 3, int(o.StartScreen), int(ssCheckInOut)},
        {"USE_KITS", "", o.UseBaskets, false},
        // An empty folder text is kept; the folder in use is the default one.
        {"BACKUP_DIR", "", BackupDir, AppDir + "backup/"},
        {"RESTORE_DIR", "", RestoreDir, AppDir + "restore/"},
        {"AUTOBACKUP", "N", o.AutoBackup, false},
        {"DEF_DD_PERIOD", 28, o.DefaultDueDatePeriod, 28},
        {"MAX_ITEMS", 9, o.MaxItems, 9},
        {"FINE_AMOUNT", 2.5, o.FineAmount, 2.5},
        {"FINE_TYPE", 2, o.FineType, 2},
        {"MAX_FINE", 40.0, o.MaxFine, 40.0},
        {"USEFINES", "Y", o.UseFines, true},
        {"USERFEES", "Y", UseFutureFines, true},
        {"SMTPSERVER", "smtp.example.org", o.SmtpServerAddress, "smtp.example.org"},
        {"SMTPPORT", 587, o.SmtpPort, 587},
        {"SMTPFROM", "desk@example.org", o.SmtpFrom, "desk@example.org"},
        {"SMTPREPLY", "keeper@example.org", o.SmtpReply, "keeper@example.org"},
        {"SMTPSIGNON", "HELO desk", o.SmtpSignon, "HELO desk"},
        {"SMTPUSERID", "desk", o.SmtpUserid, "desk"},
        {"SMTPPASS", "s3cret-pass", o.SmtpPass, "s3cret-pass"},
        {"SMTPTYPE", 1, o.SmtpLoginType, 1},
        {"SMTPUSESSL", "Y", o.SmtpUseSSL, true},
        {"IORECEIPT", "Tool Crib North", o.ReceiptHeading, "Tool Crib North"},
        {"EXITEMFIELD", "NONE", o.ExtraItemField, "NONE"},
        {"EXPATRONFIELD", "EMAIL", o.ExtraPatronField, "EMAIL"},
        {"SHOWAUTOPROC", "Y", o.ShowAutoProcessing, true},
        {"SHOWNOTES", "Y", o.ShowNotesField, true},
        {"SCANMODE", 1, o.ScanMode, 1},
        {"DISP_EXTRA", "Y", o.DisplayExtra12Fields, true},
        {"AUTO_WARN", "N", o.AutoWarning, false}, // "Don't display ..." checked
        {"USE_MAINT", "Y", o.UseMaintenance, true},
        {"USE_CALIB", "N", o.UseCalibration, false},
        {"START_TAB", 1, o.StartMainTab, 1},
        {"TECHNICIAN_BC", "T-100", o.Technician_BC, "T-100"},
        {"TECHNICIAN2_BC", "T-200", o.Technician2_BC, "T-200"},
    };
    for (const Case &c : cases) {
        const QVariant stored = Column(c.column);
        // Fractional amounts are compared as numbers, so that 2.5 and 40.0 do not depend on how
        // the database or QVariant writes them as text. The type of the expected stored value
        // decides, so a row that needs this comparison must give a double there, which is why
        // MAX_FINE says 40.0 and not 40.
        if (c.stored.typeId() == QMetaType::Double) {
            EXPECT_DOUBLE_EQ(stored.toDouble(), c.stored.toDouble()) << c.column;
            EXPECT_DOUBLE_EQ(c.field.toDouble(), c.expected.toDouble()) << c.column;
        } else {
            // Comparing as text lets one table hold strings, integers and flags: 8 matches a
            // stored "8", and true matches "true". A NULL column also reads as empty text, so the
            // rows expecting "" accept either NULL or an empty string.
            EXPECT_EQ(stored.toString(), c.stored.toString()) << c.column;
            EXPECT_EQ(c.field.toString(), c.expected.toString()) << c.column;
        }
    }

    // A fresh load shows what was saved.
    DM->SmtpServerAddress.clear();
    // A few fields are spoiled first, so that the right values can come only from the load.
    // AutoWarning is set to true because the saved value is false.
    DM->PageSize = 0;
    DM->FineAmount = 0;
    DM->AutoWarning = true;
    DM->LoadDbOptions();
    // The window is reopened after the load, not before it, so that it meets values read back from
    // the row and not those that Save left in memory.
    ReopenForm();
    TOptionsForm &g = Form();
    EXPECT_EQ(g.IBcPrefix, "IT");
    EXPECT_EQ(g.BBcLength, "7");
    EXPECT_TRUE(g.AddOnCB->isChecked());
    EXPECT_EQ(g.IOAllowRG->ItemIndex(), 2);
    EXPECT_EQ(g.PageSizeEd->text(), "250");
    EXPECT_EQ(g.ResPeriodEd->value(), 21);
    EXPECT_EQ(g.BrowserWidthEd->value(), 330);
    EXPECT_EQ(g.LockoutEd->text(), "12");
    EXPECT_TRUE(g.LargeFontCB->isChecked());
    EXPECT_TRUE(g.CovImgCB->isChecked());
    // Index -1 means no mode is selected, which is how the stored mode 4 shows up next to the
    // checked cover image box.
    EXPECT_EQ(g.CovImgModeRG->ItemIndex(), -1);
    EXPECT_EQ(g.StartScreenRG->ItemIndex(), 3);
    EXPECT_FALSE(g.UseKitsCB->isChecked());
    EXPECT_EQ(g.DueDateEd->value(), 28);
    EXPECT_EQ(g.MaxItemsEd->value(), 9);
    // The expected text is built with the current locale because the decimal separator depends on
    // it: 2.5 appears as "2,5" where a comma is used.
    EXPECT_EQ(g.FineAmountEd->text(), QLocale().toString(2.5));
    EXPECT_EQ(g.FineTypeCB->currentIndex(), 2);
    EXPECT_EQ(g.SmtpServerAddressEd->text(), "smtp.example.org");
    EXPECT_EQ(g.SmtpPortEd->text(), "587");
    EXPECT_EQ(g.SmtpPassEd->text(), "s3cret-pass");
    // Password echo masks the characters on screen only; text() still returns the real password,
    // which is why the check above can compare it.
    EXPECT_EQ(g.SmtpPassEd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(g.ExtraItemFieldCB->currentText(), "NONE");
    EXPECT_EQ(g.ExtraPatronFieldCB->currentText(), "EMAIL");
    EXPECT_TRUE(g.NoAutoWarnCB->isChecked());
    EXPECT_TRUE(g.UseMaintCB->isChecked());
    EXPECT_EQ(g.StartTabRG->ItemIndex(), 1);
    EXPECT_EQ(g.TechBCEdit->text(), "T-100");
}

// A new database has no width stored: the view panel starts at 240, and the first Save keeps it.
TEST_F(OptionsFormTest, ViewPanelWidthStartsAt240OnANewDatabase)
{
    // The test proves something only if the column starts as NULL, so this is asserted before
    // anything else. The 240 in the data module is then a default and not a stored value.
    ASSERT_TRUE(Column("BROWSER_WIDTH").isNull());
    EXPECT_EQ(DM->BrowserWidth, 240);
    TOptionsForm &f = Form();
    EXPECT_EQ(f.BrowserWidthEd->value(), 240);
    testsupport::MessageRecorder messages;
    f.BitBtn5->click();
    // A column still NULL would give 0 here, so 240 shows that Save wrote the default although
    // nobody edited the width.
    EXPECT_EQ(Column("BROWSER_WIDTH").toInt(), 240);
}

TEST_F(OptionsFormTest, TheWindowShowsItsTabsCaptionsAndHiddenControls)
{
    TOptionsForm &f = Form();
    EXPECT_EQ(f.windowTitle(), "Options");
    // The count has to match before the loop reads nine captions by index, and it also shows that
    // the two pages checked below are not on the bar.
    ASSERT_EQ(f.PageControl1->count(), 9);
    const QStringList tabs = {"General", "Maintenance", "Check In/Out", "Loan Options", "Fine Options", "Email Options",
                              "Users", "Skins", "Modules"};
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(f.PageControl1->tabText(i), tabs[i]);
    // "Cover Images" and "Rental Options" are built but kept off the bar.
    for (QWidget *hidden : {f.CoverTab, f.RentalTab}) {
        // indexOf returns -1 for a page that is not part of the tab widget, while the page object
        // itself still exists and can be asked whether it is hidden.
        EXPECT_EQ(f.PageControl1->indexOf(hidden), -1);
        EXPECT_TRUE(hidden->isHidden());
    }
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
    EXPECT_EQ(f.DefaultLibLabel->text(), "Default Database:");
    EXPECT_EQ(f.StartScreenRG->Item(1)->text(), "Inventory");
    EXPECT_EQ(f.ScanModeRG->title(), "Barocde Scanning Mode :");
    // isHidden reports the control's own state. Testing isVisible would say nothing, since
    // controls on a tab that is not current are invisible anyway.
    EXPECT_TRUE(f.UserLevelRG->isHidden());
    EXPECT_TRUE(f.PictureFieldCB->isHidden());
    EXPECT_TRUE(f.CopyRestoredCB->isHidden());
    EXPECT_TRUE(f.AllowItemsCB->isHidden());
    EXPECT_TRUE(f.Label19->isHidden());
    EXPECT_EQ(f.BrowserWidthEd->minimum(), 100);
    EXPECT_EQ(f.BrowserWidthEd->maximum(), 999);
    EXPECT_EQ(f.BrowserWidthEd->singleStep(), 10);
    EXPECT_EQ(f.AdminidEd->maxLength(), 20);
    EXPECT_EQ(f.SmtpUseridEd->maxLength(), 40);
    EXPECT_EQ(f.SmtpPassEd->maxLength(), 30);
    EXPECT_EQ(f.AdminSkinCB->itemText(0), "Windows");
    EXPECT_EQ(f.ExtraItemFieldCB->itemText(0), "NONE");
    EXPECT_EQ(f.BitBtn5->text(), "Save");
    EXPECT_EQ(f.BitBtn12->text(), "Web Help");
    // 60000 ms is one minute. The timer is set up with the window but must not be running yet, as
    // the users tab is still locked.
    EXPECT_EQ(f.Timer1->interval(), 60000);
    EXPECT_FALSE(f.Timer1->isActive());
    // Digits only; amounts also take a decimal separator.
    f.LockoutEd->clear();
    // Real key presses are needed here because setText bypasses the input check of a line edit.
    // Typing "1x5" drops the letter and leaves "15".
    QTest::keyClicks(f.LockoutEd, "1x5");
    EXPECT_EQ(f.LockoutEd->text(), "15");
    f.FineAmountEd->clear();
    QTest::keyClicks(f.FineAmountEd, "2a.5");
    EXPECT_EQ(f.FineAmountEd->text(), "2.5");
}

TEST_F(OptionsFormTest, EveryShownTabIsReachedByMouseAndKeyboardAtTheDefaultSize)
{
    TOptionsForm &f = Form();
    // Pending layout events have to run first; otherwise the tab rectangles read below could be
    // those of a bar not yet laid out.
    QCoreApplication::processEvents();
    QTabBar *bar = f.PageControl1->tabBar();
    QList<int> shown;
    for (int i = 0; i < f.PageControl1->count(); ++i)
        if (f.PageControl1->isTabVisible(i))
            shown << i;
    ASSERT_EQ(shown.size(), 9);
    // The bar's scroll arrows, when the window is narrower than its tabs.
    QToolButton *right = nullptr;
    // QTabBar keeps its scroll arrows as tool button children, with no public accessor, so the
    // right one is recognised by its arrow type. The pointer stays null if the bar has none, and
    // the scroll loop allows for that.
    for (QToolButton *b : bar->findChildren<QToolButton *>())
        if (b->arrowType() == Qt::RightArrow)
            right = b;
    // Tells whether a tab can be clicked in full. The usable area is the bar's rectangle, cut off
    // just left of the leftmost visible button: with a button starting at x = 700, the area ends
    // at 699 and a tab reaching to 710 does not count as in view.
    const auto inView = [bar](int i) {
        const QRect r = bar->tabRect(i);
        QRect free = bar->rect();
        // Hidden arrows must be skipped, because they still have a geometry and would cut the
        // usable area although every tab fits.
        for (QToolButton *b : bar->findChildren<QToolButton *>())
            if (b->isVisible())
                free.setRight(qMin(free.right(), b->geometry().left() - 1));
        return free.contains(r);
    };
    for (int i : shown) {
        SCOPED_TRACE(f.PageControl1->tabText(i).toStdString());
        // At most 20 clicks on the arrow are made, so a bar that does not scroll far enough ends
        // the loop and fails the assertion below instead of hanging the test.
        for (int n = 0; n < 20 && !inView(i) && right && right->isVisible() && right->isEnabled(); ++n)
            QTest::mouseClick(right, Qt::LeftButton);
        ASSERT_TRUE(inView(i)) << bar->tabRect(i).right() << " > " << bar->width();
        // The click goes to the middle of the tab, which is why the tab had to be in view first: a
        // covered tab would send it to a scroll arrow instead.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        EXPECT_EQ(f.PageControl1->currentIndex(), i);
        // Run once per tab right after the switch, so that the check sees each page while it is
        // the current one.
        EXPECT_EQ(testsupport::CutTextReport(&f), "");
    }
    f.PageControl1->setCurrentIndex(shown.first());
    // The starting tab is entered by hand, so the loop needs one key press fewer than there are
    // tabs: with nine tabs, eight presses of Ctrl+Tab must give all nine indexes in order.
    QList<int> reached{f.PageControl1->currentIndex()};
    for (int k = 1; k < shown.size(); ++k) {
        QTest::keyClick(f.PageControl1, Qt::Key_Tab, Qt::ControlModifier);
        reached << f.PageControl1->currentIndex();
    }
    EXPECT_EQ(reached, shown);
    // "Fine Type" and the "Use Fines" box below it each keep their own place.
    f.PageControl1->setCurrentWidget(f.FineTab);
    QCoreApplication::processEvents();
    // Both rectangles are mapped to the tab's coordinates. Positions relative to their direct
    // parents could not be compared if the two controls sat in different containers.
    const QRect type(f.FineTypeCB->mapTo(f.FineTab, QPoint()), f.FineTypeCB->size());
    const QRect box(f.UseFinesCB->mapTo(f.FineTab, QPoint()), f.UseFinesCB->size());
    EXPECT_FALSE(type.intersects(box));
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), testsupport::BinDir() + "/../screenshots/options-fines.png"));
    f.PageControl1->setCurrentIndex(shown.last());
    const QString dir = testsupport::BinDir() + "/../screenshots/";
    // mkpath also creates missing parent folders and succeeds if the folder is already there, so
    // repeated runs work.
    QDir().mkpath(dir);
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), dir + "options-last-tab.png"));
}

TEST_F(OptionsFormTest, WithoutAUseMaintColumnNothingIsWrittenForItAndTheFlagIsFalse)
{
    // With this flag on, UseCalibCB stays shown, so the hidden UseMaintCB below points to the
    // missing column and not to the installation type.
    DM->IsMainCaliSystem = true;
    Sql("ALTER TABLE OPTIONS DROP USE_MAINT");
    // Connections opened before the table was altered are closed, so that the window works over
    // new ones that see the changed table.
    DM->CloseAllConnections();
    TOptionsForm &f = Form();
    EXPECT_TRUE(f.UseMaintCB->isHidden());
    EXPECT_FALSE(f.UseCalibCB->isHidden());
    // Both the hidden box and the data module flag are set to true, so the false expected after
    // Save must have been put there by Save itself.
    f.UseMaintCB->setChecked(true);
    DM->UseMaintenance = true;
    f.BitBtn5->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_FALSE(DM->UseMaintenance);
}

TEST_F(OptionsFormTest, WithoutARowNothingIsWrittenButBothRuleFilesAre)
{
    Sql("DELETE FROM OPTIONS");
    // The value 5 is a marker that differs from the 99 typed below. If it is still there after
    // Save, the typed text did not reach the data module when there was no row to update.
    DM->PageSize = 5;
    TOptionsForm &f = Form();
    f.PageSizeEd->setText("99");
    // The patron condition comes first and the item condition second, followed by the loan period
    // and the quantity limit: here staff may have a drill for 7, at most 2 of them.
    DM->LoanRulesList.AddRule("TYPE=Staff", "TYPE=Drill", "7", "2");
    f.BitBtn5->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(DM->SQLQueryConnection1.QueryValue("SELECT COUNT(*) FROM OPTIONS").toInt(), 0);
    EXPECT_EQ(DM->PageSize, 5);
    EXPECT_TRUE(QFileInfo::exists(DbDir + "loan.txt"));
    // The test adds no fine rule, yet the fine file is expected too: Save writes both files
    // whether or not their lists were changed.
    EXPECT_TRUE(QFileInfo::exists(DbDir + "fine.txt"));
    EXPECT_TRUE(ReadTextLines(DbDir + "loan.txt").contains("TYPE=Drill"));
}

TEST_F(OptionsFormTest, ALongSmtpUserIdWidensNarrowColumnsOnceAndWiderColumnsStayAsTheyAre)
{
    // Older databases: 20 characters each.
    for (const char *column : {"SMTPUSERID", "SMTPPASS"}) {
        // The column is dropped and added anew because Firebird refuses to reduce the length of a
        // VARCHAR column through ALTER COLUMN. Its contents are lost, which does not matter here.
        Sql(QString("ALTER TABLE OPTIONS DROP %1").arg(column));
        Sql(QString("ALTER TABLE OPTIONS ADD %1 VARCHAR(20) CHARACTER SET UTF8").arg(column));
    }
    DM->CloseAllConnections();
    // Makes sure that the narrow column really is in place; otherwise the widening below would be
    // proved by nothing.
    ASSERT_EQ(ColumnWidth("SMTPUSERID"), 20);
    // Longer than the old 20 and within the new 40. The ö takes two bytes in UTF-8, so this also
    // shows that a column width counts characters: 27 of them, but 28 bytes.
    const QString id = "desk.user@example-nörth.org"; // 27 characters
    TOptionsForm &f = Form();
    f.SmtpUseridEd->setText(id);
    f.BitBtn5->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(ColumnWidth("SMTPUSERID"), 40);
    // The password was not edited, yet its column grows as well, to the 30 characters that its box
    // accepts; one long user id widens both columns.
    EXPECT_EQ(ColumnWidth("SMTPPASS"), 30);
    EXPECT_EQ(Column("SMTPUSERID").toString(), id);

    // A second save, now over wide columns, and a column made wider still stays so.
    Sql("ALTER TABLE OPTIONS ALTER COLUMN SMTPPASS TYPE VARCHAR(60)");
    ReopenForm();
    TOptionsForm &g = Form();
    // At 26 characters the text exceeds the old width of 20 but stays within the box's limit of
    // 30.
    g.SmtpPassEd->setText("a-password-of-26-chars-ok!");
    testsupport::MessageRecorder messages;
    g.BitBtn5->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
    EXPECT_EQ(ColumnWidth("SMTPUSERID"), 40);
    // A width of 60 must not be set back to 30, so the widening applies only to columns narrower
    // than the form needs.
    EXPECT_EQ(ColumnWidth("SMTPPASS"), 60);
    EXPECT_EQ(Column("SMTPPASS").toString(), "a-password-of-26-chars-ok!");
}

TEST_F(OptionsFormTest, ABadFineAmountWarnsNamingTheFieldAndSavesNothing)
{
    TOptionsForm &f = Form();
    // A valid change accompanies the bad amount, so a save that wrote some fields before finding
    // the error would show up in PAGE_SIZE.
    f.PageSizeEd->setText("321");
    // setText gets past the filter on typed keys, which makes it possible to enter an amount with
    // two separators that is not a number.
    f.MaxFineEd->setText("1.2.3");
    testsupport::MessageRecorder messages;
    f.BitBtn5->click();
    // The result of a dialog still open is 0, the same as after a rejection, so the visibility
    // check on the next line is needed to show that the window did not close.
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains("Max. Fine Amount:"));
    // The window moves to the tab that holds the bad field, so the user sees what the message
    // names.
    EXPECT_EQ(f.PageControl1->currentWidget(), f.FineTab);
    EXPECT_EQ(Column("PAGE_SIZE").toInt(), 0);
    EXPECT_EQ(DM->PageSize, 0);
}

TEST_F(OptionsFormTest, AFailedApplyChangesNothingAndTheSmtpPasswordShowsNowhere)
{
    Sql("CREATE EXCEPTION E_OPTIONS_LOCKED 'locked'");
    // The trigger makes the database refuse each update of OPTIONS and puts the new password into
    // its error text. That is the worst case for the message: the reason has to reach the user,
    // the password must not.
    Sql("CREATE TRIGGER OPTIONS_LOCKED FOR OPTIONS BEFORE UPDATE AS BEGIN "
        "EXCEPTION E_OPTIONS_LOCKED 'refused for ' || NEW.SMTPPASS; END");
    DM->CloseAllConnections();
    // The list is static and may still hold messages from earlier in the run.
    QtMessages().clear();
    // Installed before the form is first requested, so that messages from opening the window are
    // captured as well as those from saving.
    const QtMessageHandler previous = qInstallMessageHandler(CaptureQtMessage);
    TOptionsForm &f = Form();
    f.PageSizeEd->setText("321");
    f.SmtpPassEd->setText("Hush-9f2k");
    testsupport::MessageRecorder messages;
    f.BitBtn5->click();
    // The previous handler is put back before the first assertion, because a failed ASSERT leaves
    // the test at once and would skip a later restore.
    qInstallMessageHandler(previous);

    EXPECT_NE(f.result(), QDialog::Accepted);
    ASSERT_EQ(messages.texts.size(), 1);
    // The database's own wording must survive, which shows that the password was taken out of the
    // message and the message itself was not replaced.
    EXPECT_TRUE(messages.texts[0].contains("refused for")) << messages.texts[0].toStdString();
    for (const QString &text : messages.texts + QtMessages())
        EXPECT_FALSE(text.contains("Hush-9f2k")) << text.toStdString();
    EXPECT_EQ(DM->SQLQueryConnection1.QueryValue("SELECT COUNT(*) FROM LOG").toInt(), 0);
    EXPECT_EQ(Column("PAGE_SIZE").toInt(), 0);
    EXPECT_EQ(Column("SMTPPASS").toString(), "");
    EXPECT_EQ(DM->PageSize, 0);
    EXPECT_EQ(DM->SmtpPass, "");
}

TEST_F(OptionsFormTest, CancelKeepsWhatActsAtOnceAndReloadsTheRules)
{
    DM->LoanRulesList.AddRule("TYPE=Staff", "TYPE=Drill", "7", "2");
    DM->FineRulesList.AddRule("TYPE=Staff", "TYPE=Drill", "1.5");
    // Both rule files must exist before the window opens, since Cancel is expected to bring the
    // lists back from them.
    ASSERT_TRUE(DM->LoanRulesList.SaveRules());
    ASSERT_TRUE(DM->FineRulesList.SaveRules());
    // The bytes are kept to compare whole files later, so even a rewrite with the same rules in
    // another layout would be noticed.
    const QByteArray loanFile = ReadFile("data/db/loan.txt"), fineFile = ReadFile("data/db/fine.txt");
    TOptionsForm &f = Form();
    EXPECT_EQ(f.LoanRulesLV->topLevelItemCount(), 1);
    EXPECT_EQ(f.FineRulesLV->topLevelItemCount(), 1);

    f.LockoutEd->setText("15");
    // Save has not been clicked yet: the lockout time reaches the data module as soon as the text
    // changes, while its column waits for Save.
    EXPECT_EQ(DM->LockoutMinutes, 15);
    f.AllowNewItemsCB->setChecked(true);
    EXPECT_TRUE(DM->AllowNewItems);
    // Unlike the lockout time, this box writes its column at once too, so Cancel has nothing left
    // to withhold.
    EXPECT_EQ(Column("ALLOW_NEW_IT").toString(), "Y");
    testsupport::FileDialogRecorder dialogs;
    const QString picked = Path() + "elsewhere";
    // The answer must be queued before the click, because the folder dialog is asked for and
    // answered while click() is still running.
    dialogs.QueueAnswer(picked);
    f.BFolderBtn->click();
    EXPECT_EQ(BackupDir, picked + "/");
    EXPECT_EQ(f.BFolderEd->text(), picked + "/");
    // One list gains a rule and the other loses all of its rules, so the reload must both drop an
    // addition and restore a deletion to end with one rule each.
    DM->LoanRulesList.AddRule("TYPE=Guest", "TYPE=Saw", "3", "1");
    DM->FineRulesList.DeleteAll();

    f.BitBtn1->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_EQ(DM->LockoutMinutes, 15);
    EXPECT_TRUE(DM->AllowNewItems);
    EXPECT_EQ(Column("ALLOW_NEW_IT").toString(), "Y");
    EXPECT_EQ(BackupDir, picked + "/");
    // The chosen folder stays in use, but its column is still empty, because BACKUP_DIR is written
    // by Save and not by the folder button.
    EXPECT_EQ(Column("BACKUP_DIR").toString(), "");
    EXPECT_EQ(Column("LOCKOUT_MIN").toInt(), 0);
    EXPECT_EQ(DM->LoanRulesList.Count(), 1);
    EXPECT_EQ(DM->FineRulesList.Count(), 1);
    EXPECT_EQ(ReadFile("data/db/loan.txt"), loanFile);
    EXPECT_EQ(ReadFile("data/db/fine.txt"), fineFile);
}

TEST_F(OptionsFormTest, ImmediateControlsFollowTheirBoxes)
{
    TOptionsForm &f = Form();
    // "Use Fines" off also unchecks "Use Future Fines".
    f.UseFinesCB->setChecked(true);
    f.UseFutureFinesCB->setChecked(true);
    f.UseFinesCB->setChecked(false);
    EXPECT_FALSE(f.UseFutureFinesCB->isChecked());
    // The hidden "Allow Patrons" writes what "Allow New Borrowers" shows.
    f.AllowNewPatronsCB->setChecked(true);
    // The column is blanked behind the window's back, so the "Y" read below can come only from the
    // hidden box and not from the click before it.
    Sql("UPDATE OPTIONS SET ALLOW_NEW_B = ''");
    f.AllowPatronsCB->setChecked(true);
    EXPECT_EQ(Column("ALLOW_NEW_B").toString(), "Y");
    f.AllowNewPatronsCB->setChecked(false);
    // An unchecked box clears this column to empty text; it does not store "N".
    EXPECT_EQ(Column("ALLOW_NEW_B").toString(), "");
    EXPECT_FALSE(DM->AllowNewPatrons);
    // Cover images: the box clears the mode, a mode clears the box.
    f.CovImgCB->setChecked(true);
    EXPECT_EQ(f.CovImgModeRG->ItemIndex(), -1);
    f.CovImgModeRG->SetItemIndex(0);
    EXPECT_FALSE(f.CovImgCB->isChecked());
    EXPECT_EQ(f.CovImgModeRG->ItemIndex(), 0);
    f.CovImgCB->setChecked(true);
    // Unchecking the box selects mode 1, not the mode 0 chosen earlier: checking it had already
    // reduced the selection to -1, and the old choice is not remembered.
    f.CovImgCB->setChecked(false);
    EXPECT_EQ(f.CovImgModeRG->ItemIndex(), 1);
    // The default database follows a click.
    DM->LibNameList = {"Main", "Annex"};
    DM->LibDbList = {"db.fdb", "db1.fdb"};
    // The window is reopened so that it takes up the two lists set above; the open one was created
    // before they changed.
    ReopenForm();
    TOptionsForm &g = Form();
    g.DefaultLibCB->setCurrentIndex(1);
    // Setting the index in code emits currentIndexChanged but not activated, which Qt keeps for a
    // choice made by the user, so the signal is sent by hand.
    emit g.DefaultLibCB->activated(1);
    EXPECT_EQ(DM->DefaultLib, "Annex");
}

TEST_F(OptionsFormTest, AnotherDatabaseLocksTheDefaultDatabaseAndTheUsers)
{
    DM->LibNameList = {"Main", "Annex"};
    DM->LibDbList = {"db.fdb", "db1.fdb"};
    DM->SelectedLibNdx = 1;
    DM->IsMainCaliSystem = true;
    DM->UseCalibration = false;
    // Start tab 2 needs calibration, which is switched off in the line above, so the window has to
    // correct this pair when it opens.
    DM->StartMainTab = 2;
    TChildModes modes;
    modes.IsMainDatabase = false;
    TOptionsForm &f = Form(modes);
    EXPECT_FALSE(f.DefaultLibCB->isEnabled());
    EXPECT_FALSE(f.UsersLabel->isHidden());
    EXPECT_FALSE(f.Label19->isHidden());
    // The position is looked up from the page, so the check does not depend on the order of the
    // tabs.
    EXPECT_FALSE(f.PageControl1->isTabEnabled(f.PageControl1->indexOf(f.UsersTab)));
    EXPECT_EQ(f.StartTabRG->ItemIndex(), 0) << "Calibration without Use Calibration snaps back to Main";
    f.UseCalibCB->setChecked(false);
    // Clicking the button follows the user's path. With calibration off the selection returns to
    // 0, and after the box is checked the same click stays at 2.
    f.StartTabRG->Item(2)->click();
    EXPECT_EQ(f.StartTabRG->ItemIndex(), 0);
    f.UseCalibCB->setChecked(true);
    f.StartTabRG->Item(2)->click();
    EXPECT_EQ(f.StartTabRG->ItemIndex(), 2);

    // Save leaves the default database alone away from the main database.
    DM->DefaultLib = "Main";
    // A disabled combo box can still be changed in code. With "Annex" selected, a Save that read
    // the box regardless would change DefaultLib.
    f.DefaultLibCB->setCurrentIndex(1);
    f.BitBtn5->click();
    EXPECT_EQ(DM->DefaultLib, "Main");
}

TEST_F(OptionsFormTest, SaveOnTheMainDatabaseSetsTheDefaultDatabaseAndTheSkins)
{
    DM->LibNameList = {"Main", "Annex"};
    DM->LibDbList = {"db.fdb", "db1.fdb"};
    DM->SkinLst = {"Carbon", "Sky"};
    DM->SearchSkin = "Sky";
    // This style is missing from the list above, as when it was removed after being chosen. The
    // box then has no selection, and Save stores empty text.
    DM->AddSkin = "Gone";
    TOptionsForm &f = Form();
    EXPECT_EQ(f.SearchSkinCB->currentText(), "Sky");
    EXPECT_EQ(f.AddSkinCB->currentIndex(), -1) << "a style not in the list leaves no selection";
    EXPECT_EQ(f.CheckIOSkinCB->currentText(), "Windows");
    f.DefaultLibCB->setCurrentIndex(1);
    // "Windows" comes first and the listed styles follow, so index 1 is "Carbon" and index 2 would
    // be "Sky".
    f.AdminSkinCB->setCurrentIndex(1);
    f.BitBtn5->click();
    EXPECT_EQ(DM->DefaultLib, "Annex");
    EXPECT_EQ(DM->AdminSkin, "Carbon");
    EXPECT_EQ(DM->SearchSkin, "Sky");
    EXPECT_EQ(DM->AddSkin, "");
    EXPECT_EQ(DM->CheckIOSkin, "Windows");
}

TEST_F(OptionsFormTest, SavedFoldersAreMadeAndUsedWithATrailingSlash)
{
    TOptionsForm &f = Form();
    // Two levels deep and without a final slash, so Save has to create the parent folder as well
    // and add the slash to the folder in use. The other folder is given with a slash, which must
    // not be doubled.
    const QString backup = Path() + "safe/backups";
    f.BFolderEd->setText(backup);
    f.RFolderEd->setText(Path() + "safe/restored/");
    f.BitBtn5->click();
    EXPECT_TRUE(QFileInfo(backup).isDir());
    EXPECT_TRUE(QFileInfo(Path() + "safe/restored").isDir());
    EXPECT_EQ(Column("BACKUP_DIR").toString(), backup) << "the column keeps the text as typed";
    EXPECT_EQ(BackupDir, backup + "/");
    EXPECT_EQ(RestoreDir, Path() + "safe/restored/");
}

// Takes the place of the field wizard and has the one effect the test needs: when its turn is
// over, a column is gone from the field list.
class StandinChangeFields : public QDialog {
public:
    using QDialog::QDialog;
    // Overriding exec makes the dialog finish at once, so the button's click returns without
    // anyone having to close a window.
    int exec() override
    {
        DM->LibFieldList.removeAll("MODEL");
        return QDialog::Accepted;
    }
};

TEST_F(OptionsFormTest, AColumnRenamedAwayIsClearedAsTheExtraItemField)
{
    // If the field were missing from the start, removing it later would prove nothing.
    ASSERT_TRUE(DM->LibFieldList.contains("MODEL"));
    Sql("UPDATE OPTIONS SET EXITEMFIELD = 'MODEL', EXPATRONFIELD = 'EMAIL'");
    DM->ExtraItemField = "MODEL";
    DM->ExtraPatronField = "EMAIL";
    // The registry hands back the opener it replaces. It is kept so that later tests in the same
    // process get the original entry again.
    const ChildOpener previous = RegisterChildWindow(
        ChildWindow::TChangeFieldsForm, [](QWidget *owner, const TChildModes &) { return new StandinChangeFields(owner); });
    TOptionsForm &f = Form();
    EXPECT_EQ(f.ExtraItemFieldCB->currentText(), "MODEL");
    ASSERT_TRUE(f.ChangeFieldsBtn->isEnabled());
    f.ChangeFieldsBtn->click();
    RegisterChildWindow(ChildWindow::TChangeFieldsForm, previous);
    EXPECT_EQ(f.ExtraItemFieldCB->currentIndex(), -1);
    EXPECT_EQ(DM->ExtraItemField, "");
    EXPECT_EQ(Column("EXITEMFIELD").toString(), "");
    // The patron field is set to a real value so that this check can tell the clearing of one
    // stale field from the clearing of both.
    EXPECT_EQ(DM->ExtraPatronField, "EMAIL");
    EXPECT_EQ(Column("EXPATRONFIELD").toString(), "EMAIL");
}

TEST_F(OptionsFormTest, TheWizardButtonWaitsForItsWindow)
{
    // An empty opener means that there is no window to open. It is registered before Form() is
    // called, so the window is created with the entry already empty.
    const ChildOpener previous = RegisterChildWindow(ChildWindow::TChangeFieldsForm, {});
    EXPECT_FALSE(Form().ChangeFieldsBtn->isEnabled());
    // The neighbouring buttons stay usable, so one empty entry does not disable the others.
    EXPECT_TRUE(Form().DDListBtn->isEnabled());
    EXPECT_TRUE(Form().EmailMsgBtn->isEnabled());
    RegisterChildWindow(ChildWindow::TChangeFieldsForm, previous);
}

TEST_F(OptionsFormTest, UsersShowReadOnlyAndWebHelpOpensItsPage)
{
    DM->Adminid = "boss";
    DM->AdminPass = "pw-admin";
    DM->IOid = "desk";
    TOptionsForm &f = Form();
    EXPECT_EQ(f.AdminidEd->text(), "boss");
    EXPECT_EQ(f.AdminPassEd->text(), "pw-admin");
    EXPECT_EQ(f.AdminPassEd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.IOidEd->text(), "desk");
    EXPECT_TRUE(f.AdminidEd->isReadOnly());
    EXPECT_TRUE(f.PageControl1->isTabEnabled(f.PageControl1->indexOf(f.UsersTab)));
    EXPECT_TRUE(f.UsersLabel->isHidden());

    QList<QUrl> urls;
    // The replacement notes the address and returns true as if it had been opened, so the test
    // starts no browser. It refers to the local list and must therefore be replaced again before
    // the test ends.
    auto previous = SetUrlOpenFunction([&](const QUrl &u) {
        urls << u;
        return true;
    });
    f.BitBtn12->click();
    SetUrlOpenFunction(previous);
    ASSERT_EQ(urls.size(), 1);
    // Only the end of the path is compared, which leaves the host and folder of the help pages
    // free to change.
    EXPECT_TRUE(urls[0].path().endsWith("/options.htm"));
}

TEST_F(OptionsFormTest, TheFolderDialogStartsAtTheFolderInUseAndCancelChangesNothing)
{
    BackupDir = Path() + "bk/";
    RestoreDir = Path() + "rd/";
    TOptionsForm &f = Form();
    testsupport::FileDialogRecorder dialogs;
    // Cancelling comes first, so that the unchanged folder can be checked before an answer alters
    // anything.
    dialogs.QueueCancel();
    f.BFolderBtn->click();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].Kind, FileDialogKind::Folder);
    EXPECT_EQ(dialogs.requests[0].Dir, Path() + "bk/");
    EXPECT_EQ(BackupDir, Path() + "bk/");
    EXPECT_EQ(f.BFolderEd->text(), Path() + "bk/");
    // This answer already ends in a slash, and the expected folder has just the one.
    dialogs.QueueAnswer(Path() + "rs/");
    f.RFolderBtn->click();
    EXPECT_EQ(RestoreDir, Path() + "rs/");
    // The second request recorded its starting folder when it was made, so it still holds the
    // restore folder in use before the answer replaced it.
    EXPECT_EQ(dialogs.requests[1].Dir, Path() + "rd/");
    EXPECT_EQ(f.RFolderEd->text(), Path() + "rs/");
}

TEST(BarcodeOptFormTest, LengthsShowAtTheNearestBoundAndOkHandsTheValuesBack)
{
    TBarcodeOptForm dialog;
    EXPECT_EQ(dialog.windowTitle(), "Barcode Options");
    EXPECT_EQ(dialog.ItemBarcodePrefixEd->maxLength(), 3);
    // Item prefix and length come first, then those of the patron. Both lengths lie outside the
    // allowed range: 12 is lowered to 10, and 2 is raised to 4.
    dialog.SetValues("ITM", "12", "B", "2");
    EXPECT_EQ(dialog.ItemBarcodeLengthEd->value(), 10);
    EXPECT_EQ(dialog.PatronBarcodeLengthEd->value(), 4);
    // One step up from the corrected 4 gives 5. The "5" handed back below shows that the result
    // comes from the spin box and not from the text passed in.
    dialog.PatronBarcodeLengthEd->stepUp();
    QString ip, il, bp, bl;
    dialog.GetValues(ip, il, bp, bl);
    EXPECT_EQ(ip, "ITM");
    EXPECT_EQ(il, "10");
    EXPECT_EQ(bp, "B");
    EXPECT_EQ(bl, "5");
}

TEST_F(OptionsFormTest, ScreenshotsOfTheGeneralTabAndTheBarcodeOptions)
{
    DM->LibNameList = {"Main", "Annex"};
    DM->LibDbList = {"db.fdb", "db1.fdb"};
    DM->DefaultLib = "Main";
    DM->IsMainCaliSystem = true;
    DM->UseMaintenance = true;
    DM->LockoutMinutes = 20;
    DM->PageSize = 500;
    DM->BrowserWidth = 260;
    DM->Technician_BC = "T-100";
    TOptionsForm &f = Form();
    // The window is brought to its normal state first, so that the resize acts on it and the
    // picture has a known size.
    f.showNormal();
    f.resize(820, 600);
    QCoreApplication::processEvents();
    const QString dir = testsupport::BinDir() + "/../screenshots/";
    QDir().mkpath(dir);
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), dir + "options-general.png"));

    TBarcodeOptForm dialog;
    dialog.SetValues("IT", "6", "BR", "5");
    // show() is used because exec() would wait for the dialog to be closed and the test would not
    // go on to the picture.
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(dialog.grab(), dir + "barcode-options.png"));
}

} // namespace
