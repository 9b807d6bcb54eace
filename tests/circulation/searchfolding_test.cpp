// Typed search values meet the data letter for letter: every builder of a "contains" search leaves
// the case folding to the engine on both sides, so "ß", accented and Cyrillic letters and an
// apostrophe find their rows as the user types them, in any case the engine can fold.
#include <gtest/gtest.h>

#include "circulation/model/deskqueries.h"
#include "core/datamodule/datamod.h"
#include "tablewindow/searchcondition.h"
#include "tablewindow/model/tablequery.h"
#include "support/sample_library.h"

namespace {

class SearchFoldingTest : public testsupport::SampleLibraryTest {
protected:
    void SetUp() override
    {
        SampleLibraryTest::SetUp();
        const char *names[] = {"<b>Größe</b> & Co", "Élodie Roux", "Дмитрий Орлов", "Pat O'Brien"};
        for (int i = 0; i < 4; ++i) {
            const QString name = QString::fromUtf8(names[i]);
            Sql("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (?, ?, ?)",
                {20 + i, name, QStringLiteral("F%1").arg(i)});
            Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (?, ?)", {60 + i, name});
        }
    }

    // The keys the statement selects (its first column).
    QList<int> Keys(const QString &sql, const QVariantList &params = {})
    {
        QList<int> keys;
        for (const QVariantList &row : Rows(sql, params))
            keys << row.value(0).toInt();
        return keys;
    }
};

struct Search {
    const char *typed;
    int offset; // the row among the four that holds it
};

const Search kSearches[] = {
    {"Größe", 0}, {"größe", 0}, {"GRÖßE", 0}, {"& co", 0},      {"élodie", 1},
    {"ÉLODIE", 1}, {"дмитрий", 2}, {"ОРЛОВ", 2}, {"o'brien", 3}, {"O'BRIEN", 3},
};

TEST_F(SearchFoldingTest, EveryContainsSearchFindsItsRowAsTyped)
{
    for (const Search &s : kSearches) {
        const QString text = QString::fromUtf8(s.typed);
        const QList<int> borrower{20 + s.offset};
        const QList<int> record{60 + s.offset};
        SCOPED_TRACE(s.typed);

        // The table windows' quick search and the advanced search's "Contains".
        EXPECT_EQ(Keys(QStringLiteral("SELECT BOR_IDNO FROM BORROWERS WHERE ") + ContainsCondition("NAME", text)),
                  borrower);
        TConditionInput in;
        in.Column = QStringLiteral("ITEM_NAME");
        in.TextColumn = true;
        in.Value = text;
        EXPECT_EQ(Keys(QStringLiteral("SELECT IDNO FROM INVENTORY WHERE") + IncludeCondition(in)), record);

        // The desk's look-ups (the item list counts copies before its key).
        const auto items = deskqueries::ItemSearch(DM->LibTitleField, text);
        ASSERT_FALSE(items.sql.isEmpty());
        QList<int> found;
        for (const QVariantList &row : Rows(items.sql, items.params))
            found << row.value(1).toInt();
        EXPECT_EQ(found, record);
        const auto borrowers = deskqueries::BorrowerSearch(DM->PatronNameField, text);
        ASSERT_FALSE(borrowers.sql.isEmpty());
        EXPECT_EQ(Keys(borrowers.sql, borrowers.params), borrower);
    }
}

TEST_F(SearchFoldingTest, TheAdvancedComparisonsFoldBothSides)
{
    TConditionInput in;
    in.Column = QStringLiteral("NAME");
    in.TextColumn = true;
    in.Op = TSearchOp::EqualTo;
    in.Value = QString::fromUtf8("<B>GRÖßE</B> & CO");
    EXPECT_EQ(Keys(QStringLiteral("SELECT BOR_IDNO FROM BORROWERS WHERE") + IncludeCondition(in)), QList<int>{20});
    in.Value = QString::fromUtf8("élodie roux");
    EXPECT_EQ(Keys(QStringLiteral("SELECT BOR_IDNO FROM BORROWERS WHERE") + IncludeCondition(in)), QList<int>{21});
    // A search saved in the older form, the value upper-cased in the text, still runs and finds.
    EXPECT_EQ(Keys(QStringLiteral("SELECT BOR_IDNO FROM BORROWERS WHERE UPPER(NAME) LIKE '%O''BRIEN%'")),
              QList<int>{23});
}

} // namespace
