// Automatic barcodes and copy counts against a real library database.
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "library_db.h"

namespace {

class BarcodesTest : public testsupport::LibraryDbTest {
protected:
    void SetUp() override
    {
        LibraryDbTest::SetUp();
        dm_->LoadBlankDbFields();
        dm_->LoadFields();
        dm_->ItemBarcodePrefix = "A";
        dm_->ItemBarcodeLength = 6;
        dm_->ItemBarcodeField = "BARCODE";
        dm_->PatronBarcodePrefix = "";
        dm_->PatronBarcodeLength = 5;
        dm_->PatronBarcodeField = "BARCODE";
        dm_->IsBarcodeSuffix = false;
        Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Torque Wrench')");
        Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (2, 'torque wrench')");
        Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (3, 'Drill')");
    }
    void Copy(int id, const QString &barcode, int idno = 3, const QString &loaned = "N")
    {
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (?, ?, ?, ?)", {id, idno, barcode, loaned});
    }
};

TEST_F(BarcodesTest, CodesArePaddedOrCutToTheLength)
{
    EXPECT_EQ(dm_->CreateItemBarcode(42), "A000042");
    EXPECT_EQ(dm_->CreateItemBarcode(12345678), "A345678");
    EXPECT_EQ(dm_->CreatePatronBarcode(12), "00012");
}

TEST_F(BarcodesTest, ATakenCodeStepsThroughNinesAndThenNumberedTails)
{
    struct Step {
        QString takenBefore; // given to another row before the call
        QString expected;
    } steps[] = {
        {"A000042", "9000042"},
        {"9000042", "9900042"},
        {"9900042", "99000420"},
        {"99000420", "99000421"},
    };
    int id = 500;
    for (const Step &s : steps) {
        Copy(id++, s.takenBefore);
        EXPECT_EQ(dm_->CreateItemBarcode(42), s.expected) << s.takenBefore.toStdString();
    }
    EXPECT_FALSE(dm_->TmpClientDataSet2.Active());
}

TEST_F(BarcodesTest, AnEmptyPrefixGetsANineOnCollision)
{
    Sql("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (7, 'Other', '00012')");
    EXPECT_EQ(dm_->CreatePatronBarcode(12), "90012");
}

TEST_F(BarcodesTest, TheRowsOwnCodeIsKept)
{
    Copy(42, "A000042");
    EXPECT_EQ(dm_->CreateItemBarcode(42), "A000042");
    // Two rows with the code (one of them this one) make it taken.
    Copy(43, "A000042");
    EXPECT_EQ(dm_->CreateItemBarcode(42), "9000042");
}

TEST_F(BarcodesTest, APrefixWithAQuoteIsLookedUpAsText)
{
    dm_->ItemBarcodePrefix = "O'";
    Copy(900, "O'000042");
    EXPECT_EQ(dm_->CreateItemBarcode(42), "9'000042");
}

TEST_F(BarcodesTest, TheSuffixIsADashAndThreeDigits)
{
    dm_->IsBarcodeSuffix = true;
    const QString code = dm_->CreateItemBarcode(42);
    EXPECT_TRUE(QRegularExpression("^A000042-\\d{3}$").match(code).hasMatch()) << code.toStdString();
    EXPECT_LE(code.right(3).toInt(), 998);
}

TEST_F(BarcodesTest, KeyZeroGivesNothingWithoutAQuery)
{
    // Any query would fail: the database is gone.
    dm_->CloseAllConnections();
    db_ = Path() + "gone.fdb";
    EXPECT_EQ(dm_->CreateItemBarcode(0), "");
    EXPECT_EQ(dm_->CreatePatronBarcode(-3), "");
    EXPECT_THROW(dm_->CreateItemBarcode(1), DbError);
}

TEST_F(BarcodesTest, ABarcodeColumnTheTableLacksIsRefused)
{
    dm_->ItemBarcodeField = "BARCODE='' OR 1=1 --";
    EXPECT_THROW(dm_->CreateItemBarcode(42), DbError);
}

TEST_F(BarcodesTest, CopiesOfATitleAreCountedWithoutRegardToCase)
{
    Copy(10, "X1", 1);
    Copy(11, "X2", 1);
    Copy(12, "X3", 2);
    Copy(13, "X4", 3);
    EXPECT_EQ(dm_->GetNumCopiesByTitle("TORQUE WRENCH"), 3);
    EXPECT_EQ(dm_->GetNumCopiesByTitle("Drill"), 1);
    EXPECT_EQ(dm_->GetNumCopiesByTitle("Saw"), 0);
    EXPECT_EQ(dm_->GetNumCopiesByTitle(""), 0);
    EXPECT_EQ(dm_->GetNumCopiesByTitle("x' OR ''='"), 0);
}

TEST_F(BarcodesTest, ARecordIsAvailableWhileOneCopyIsIn)
{
    Copy(10, "X1", 1, "Y");
    EXPECT_FALSE(dm_->IsItemCopyAvailable("1"));
    Copy(11, "X2", 1, "N");
    EXPECT_TRUE(dm_->IsItemCopyAvailable("1"));
    EXPECT_FALSE(dm_->IsItemCopyAvailable("2"));
    EXPECT_FALSE(dm_->TmpClientDataSet.Active());
}

} // namespace
