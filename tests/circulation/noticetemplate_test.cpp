// The notice template expander: every placeholder of the five kinds on records held as text,
// with a look-up that answers from a table of rows, and the templates' encodings.
#include <QFile>
#include <gtest/gtest.h>

#include "circulation/model/noticetemplate.h"
#include "core/values/dates.h"
#include "core/files/folders.h"
#include "support/temp_dir.h"

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Each context takes this fixed day as Today, so what <DATE> prints and which desk loans count as
// made today do not depend on the computer's clock.
const QDate kToday(2024, 3, 20);
// Records and expected lines both write their dates through this function, so the comparisons hold
// whatever short date format the locale gives. The year is fixed at 2024.
QString D(int month, int day) { return DateToShortStr(QDate(2024, month, day)); }

// Maps each role the expander asks for to a column name of the records below. A record set may
// lack some of them: kLoans has no LOANDATE, and kReservations keeps its date under HELD_TO.
NoticeColumns StandardColumns()
{
    NoticeColumns c;
    c.Email = "EMAIL";
    c.FineDate = "FINEDATE";
    c.What = "WHAT";
    c.Amount = "AMOUNT";
    c.ReservedUntil = "RESERVEDUNTIL";
    c.Title = "ITEM_NAME";
    c.DueDate = "DUEDATE";
    c.ReturnDate = "RETURNDATE";
    c.LoanDate = "LOANDATE";
    c.BorrowerName = "NAME";
    c.Address1 = "ADDRESS1";
    c.Address2 = "ADDRESS2";
    c.City = "CITY";
    c.State = "STATE";
    c.Zip = "ZIP";
    return c;
}

// The records are made on first use, after the test main has set the locale their dates are
// written in.

// Loans of the loans window: two of borrower 1, one of borrower 2 (returned).
const TextNoticeRecords &kLoans()
{
    // Borrower 2's row stands between the two of borrower 1, so the expected numbers 1) and 2)
    // count listed rows, not record positions. Its address differs from Anna's only in case, so an
    // e-mail notice that ignored case would list the camera too.
    static const TextNoticeRecords r({"BOR_IDNO", "NAME", "EMAIL", "ITEM_NAME", "DUEDATE", "RETURNDATE"},
                               {{"1", "Anna Berg", "anna@example.org", "Laptop", D(3, 19), ""},
                                {"2", "Ben Carter", "ANNA@example.org", "Camera", D(3, 10), D(3, 12)},
                                {"1", "Anna Berg", "anna@example.org", "Drill", D(3, 18), ""}});
    return r;
}

// Fines of borrower 1 (5.00 and 3.00, a payment of 8.00) and a fine of borrower 2.
const TextNoticeRecords &kFines()
{
    // A negative amount is owed and a positive one is paid: for borrower 1, -5.00 - 3.00 + 8.00 =
    // 0, which gives "No fines are due." If borrower 2's -1.00 slipped in, the sum would be -1.00
    // and a fine would be due.
    static const TextNoticeRecords r({"BOR_IDNO", "FINEDATE", "AMOUNT", "WHAT"},
                               {{"1", D(1, 5), "-5.00", "fine"},
                                {"2", D(1, 6), "-1.00", "fine"},
                                {"1", D(1, 7), "-3.00", "fine"},
                                {"1", D(2, 1), "8.00", "payment"}});
    return r;
}
const TextNoticeRecords &kTwoFines()
{
    // The same two fines without the payment: -5.00 - 3.00 = -8.00, printed as $8.00 due.
    static const TextNoticeRecords r({"BOR_IDNO", "FINEDATE", "AMOUNT", "WHAT"},
                                  {{"1", D(1, 5), "-5.00", "fine"}, {"1", D(1, 7), "-3.00", "fine"}});
    return r;
}
const TextNoticeRecords &kSummary()
{
    // One balance for each borrower in place of single fines. The sign reads as in the fines:
    // -12.50 is owed, 5.00 is credit.
    static const TextNoticeRecords r({"BOR_IDNO", "BALANCE"}, {{"1", "-12.50"}, {"2", "5.00"}});
    return r;
}

// The desk's loans: one made today (current record), one yesterday.
const TextNoticeRecords &kDeskLoans()
{
    // ITEM_ID 100 and ITEM_IDNO 10 of the first row are the keys of the ITEMS and INVENTORY rows
    // in the fixture. The second row, dated 19 March, must stay off a receipt printed on 20 March.
    static const TextNoticeRecords r(
    {"ID", "ITEM_ID", "ITEM_IDNO", "I_BARCODE", "ITEM_NAME", "LOANDATE", "DUEDATE", "FINE", "NOTES"},
    {{"7", "100", "10", "I00100", "Laptop", D(3, 20), D(4, 3), "-1.50", "with charger"},
     {"8", "200", "20", "", "Drill", D(3, 19), D(4, 2), "0.00", ""}});
    return r;
}
const TextNoticeRecords &kYesterdayLoan()
{
    // With no loan dated kToday the list comes out empty, but the template line that held
    // <BOOK_LIST> must remain as an empty line.
    static const TextNoticeRecords r(
    {"ID", "ITEM_ID", "ITEM_IDNO", "I_BARCODE", "ITEM_NAME", "LOANDATE", "DUEDATE", "FINE"},
    {{"8", "200", "20", "I00200", "Drill", D(3, 19), D(4, 2), ""}});
    return r;
}

// Reservation rows as the reservation dialog has them: the RESERVE columns, then the borrower's.
const TextNoticeRecords &kReservations()
{
    // The last argument, 1, makes the second row current, counting from 0. The e-mail must
    // therefore name Ben Carter and the camera, although the context's own borrower is Anna Berg.
    static const TextNoticeRecords r(
    {"ID", "IDNO", "BOR_IDNO", "RESERVEDON", "AVAILABLEFROM", "HELD_TO", "DAYS", "NOTES", "NAME", "ITEM_NAME"},
    {{"1", "30", "1", D(3, 18), D(3, 20), D(3, 27), "7", "", "Anna Berg", "Multimeter"},
     {"2", "40", "2", D(3, 19), D(3, 20), D(3, 28), "7", "", "Ben Carter", "Camera"}},
    1);
    return r;
}

// Supplies a complete context for borrower 1 and a look-up that needs no database. Tests change
// single fields of that context and then compare the expanded lines. The temporary directory of
// the base class serves the encoding test.
class NoticeTemplateTest : public testsupport::TempDirTest {
protected:
    // The context keeps only a pointer to the records, and its look-up captures this fixture, so
    // both must outlive it. The static record sets do; a test with local records has to declare
    // them before the context.
    NoticeContext Context(NoticeKind kind, const NoticeRecords *records)
    {
        NoticeContext c;
        c.Kind = kind;
        c.Records = records;
        c.Today = kToday;
        c.Columns = StandardColumns();
        c.BorrowerId = "1";
        c.BorrowerName = "Anna Berg";
        c.Email = "anna@example.org";
        // Logs the request, then answers from rows under "TABLE:key"; an unknown key gives an
        // empty row. The key column goes only into the log, so a wrong one would not change the
        // expanded text, and only LookupsTakeOnlyKeys would notice it.
        c.Lookup = [this](const QString &table, const QString &keyColumn, const QString &key) {
            lookups << table + "." + keyColumn + "=" + key;
            return rows.value(table + ":" + key);
        };
        return c;
    }
    // ADDRESS2 and STATE are empty on purpose: the address must shrink to "1 Main St" and "Lund
    // 22100", with no blank line or stray comma. Borrower 2 has no row, which serves the case of a
    // missing address.
    QHash<QString, NoticeRow> rows{
        {"BORROWERS:1", {{"NAME", "Anna Berg"}, {"PHONE", ""}, {"ADDRESS1", "1 Main St"}, {"ADDRESS2", ""},
                         {"CITY", "Lund"}, {"STATE", ""}, {"ZIP", "22100"}}},
        {"ITEMS:100", {{"BARCODE", "I00100"}, {"MAINT_NEXT", D(4, 15)}}},
        {"INVENTORY:10", {{"ITEM_NAME", "Laptop"}, {"CATEGORY", "IT"}}},
    };
    // Requests in call order, written as TABLE.KEYCOLUMN=key.
    QStringList lookups;
};

TEST_F(NoticeTemplateTest, ExpansionTable)
{
    struct Case {
        const char *name;
        NoticeKind kind;
        const NoticeRecords *records;
        // Adjusts the standard context for one case; left empty when the defaults will do.
        std::function<void(NoticeContext &)> set;
        QStringList lines;
        QStringList expected;
    };
    const auto overdue = [](NoticeContext &c) { c.LoanMode = lmOverdue; };
    // The returned function runs after this call has ended, so it must hold the mode by value; a
    // reference would dangle.
    const auto fines = [](TFineMode mode) {
        return [mode](NoticeContext &c) {
            c.IsFine = true;
            c.FineMode = mode;
        };
    };
    const Case cases[] = {
        {"item list in the middle, borrower on the last line", NoticeKind::PrintedNotice, &kLoans(), overdue,
         {"Dear <BORROWER>,", "<ITEM_LIST>", "Regards, <BORROWER>"},
         {"Dear Anna Berg,", "", "1) Laptop", "    Due: " + D(3, 19), "2) Drill", "    Due: " + D(3, 18),
          "Regards, Anna Berg"}},
        {"two dates on one line: the second stays", NoticeKind::PrintedNotice, &kLoans(), overdue,
         {"<DATE> and <DATE>"}, {D(3, 20) + " and <DATE>"}},
        {"text on both sides of the item list", NoticeKind::PrintedNotice, &kLoans(), overdue,
         {"Items: <ITEM_LIST> end"},
         {"Items:  end", "1) Laptop", "    Due: " + D(3, 19), "2) Drill", "    Due: " + D(3, 18)}},
        {"a returned loan outside the loan modes", NoticeKind::PrintedNotice, &kLoans(),
         [](NoticeContext &c) { c.BorrowerId = "2"; }, {"<ITEM_LIST>"},
         {"", "1) Camera", "    Returned: " + D(3, 12)}},
        {"all fines and payments that cancel out", NoticeKind::PrintedNotice, &kFines(), fines(fmAll),
         {"<FINE_LIST>"},
         {"", "All Fines and Payments :", "", "1) " + D(1, 5) + " fine : $5.00", "2) " + D(1, 7) + " fine : $3.00",
          "3) " + D(2, 1) + " payment : $8.00", "", "No fines are due."}},
        {"two fines alone are due", NoticeKind::EmailNotice, &kTwoFines(),
         [](NoticeContext &c) {
             // An e-mail notice picks its rows by the Email column, which kTwoFines lacks.
             // Pointing that column at BOR_IDNO and the address at "1" makes both fines match. The
             // heading is expected above the template line that holds the placeholder, so "Owed:"
             // comes after it.
             c.IsFine = true;
             c.Columns.Email = "BOR_IDNO";
             c.Email = "1";
         },
         {"Owed:<FINE_LIST>"},
         {"", "All Fines and Payments :", "Owed:", "1) " + D(1, 5) + " fine : $5.00",
          "2) " + D(1, 7) + " fine : $3.00", "", "Fines Due : $8.00"}},
        {"fines only: no total line", NoticeKind::PrintedNotice, &kTwoFines(), fines(fmFines), {"<FINE_LIST>"},
         {"", "All Fines (payments not listed) :", "", "1) " + D(1, 5) + " fine : $5.00",
          "2) " + D(1, 7) + " fine : $3.00"}},
        {"a fine summary: no heading", NoticeKind::PrintedNotice, &kSummary(),
         [](NoticeContext &c) {
             // The summary flag goes together with IsFine. The total then comes from the row's
             // balance, -12.50 printed as $12.50, with no numbered fines.
             c.IsFine = c.IsFineSummary = true;
         },
         {"<FINE_LIST>"}, {"", "Fines Due : $12.50"}},
        {"a summary in credit", NoticeKind::PrintedNotice, &kSummary(),
         [](NoticeContext &c) {
             // Borrower 2's balance is +5.00, so nothing is due and the credit itself is not
             // printed.
             c.IsFine = c.IsFineSummary = true;
             c.BorrowerId = "2";
         },
         {"<FINE_LIST>"}, {"", "No fines are due."}},
        {"an address differing only in case is not listed", NoticeKind::EmailNotice, &kLoans(), overdue,
         {"<ITEM_LIST>"}, {"", "1) Laptop", "    Due: " + D(3, 19), "2) Drill", "    Due: " + D(3, 18)}},
        {"the address: line 1, then only the lines not empty", NoticeKind::PrintedNotice, &kLoans(), {},
         {"To: <ADDRESS>", "<BORROWER>"}, {"To: 1 Main St", "Lund 22100", "Anna Berg"}},
        {"no address row: line 1 still replaced", NoticeKind::PrintedNotice, &kLoans(),
         [](NoticeContext &c) { c.BorrowerId = "2"; }, {"[<ADDRESS>]"}, {"[]"}},
        {"placeholders not listed for the kind stay", NoticeKind::EmailNotice, &kLoans(), {},
         {"<ADDRESS> <FINE_LIST> <BOOK_LIST> FIELD<BORROWERS:NAME>"},
         {"<ADDRESS> <FINE_LIST> <BOOK_LIST> FIELD<BORROWERS:NAME>"}},
        {"receipt list form: today's loans only", NoticeKind::ReceiptList, &kDeskLoans(),
         [](NoticeContext &c) { c.ShowLoanFines = true; }, {"Loans of <BORROWER>:", "<BOOK_LIST>Thanks"},
         {"Loans of Anna Berg:", "1) Laptop", "    I00100", "    Loan Date: " + D(3, 20), "    Due: " + D(4, 3),
          "    Fine : $1.50", "", "Thanks"}},
        {"a receipt whose only loan was yesterday", NoticeKind::ReceiptList, &kYesterdayLoan(), {},
         {"Loans:", "<BOOK_LIST>", "Thanks"}, {"Loans:", "", "Thanks"}},
        {"receipt field form: the four tables", NoticeKind::ReceiptField, &kDeskLoans(), {},
         {"FIELD<LOAN:NOTES>|FIELD<ITEMS:MAINT_NEXT>", "FIELD<ITEMS:MAINT_NEXT>", "FIELD<INVENTORY:category>",
          "Name: FIELD<BORROWERS:NAME> <BOOK_LIST>"},
         {"with charger|FIELD<ITEMS:MAINT_NEXT>", D(4, 15), "IT", "Name: Anna Berg <BOOK_LIST>"}},
        {"a phone that is empty leaves the label", NoticeKind::ReceiptField, &kDeskLoans(), {},
         {"Phone: FIELD<BORROWERS:PHONE>", "FIELD<BORROWERS:PHONE>"}, {"Phone: ", ""}},
        {"FIELD< without ':' or '>' loses only FIELD<", NoticeKind::ReceiptField, &kDeskLoans(), {},
         {"a FIELD<BORROWERS b", "FIELD<BORROWERS:PHONE", "FIELD<X>:Y"},
         {"a BORROWERS b", "BORROWERS:PHONE", "X>:Y"}},
        {"unknown tables, empty names, no borrower", NoticeKind::ReceiptField, &kDeskLoans(),
         [](NoticeContext &c) { c.BorrowerId.clear(); },
         {"[FIELD<LOANS:NOTES>]", "[FIELD<:NOTES>]", "[FIELD<LOAN:>]", "[FIELD<BORROWERS:NAME>]",
          "[FIELD<ITEMS:NOPE>]"},
         {"[]", "[]", "[]", "[]", "[]"}},
        {"reservation-available e-mail", NoticeKind::ReservationEmail, &kReservations(), {},
         {"Dear <BORROWER>, <BOOK_LIST> is held until <RESERVED_UNTIL>.", "<ITEM_LIST>"},
         {"Dear Ben Carter, \"Camera\" is held until " + D(3, 28) + ".", "<ITEM_LIST>"}},
        {"reservation-available e-mail with the dialog's title", NoticeKind::ReservationEmail, &kReservations(),
         [](NoticeContext &c) { c.BookTitle = "Camera kit"; }, {"<BOOK_LIST>"}, {"\"Camera kit\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that no flag or column changed by one case reaches the
        // next.
        NoticeContext context = Context(c.kind, c.records);
        // Calling an empty std::function throws, so cases without an adjustment must be skipped
        // here.
        if (c.set)
            c.set(context);
        EXPECT_EQ(ExpandNotice(c.lines, context), c.expected);
    }
}

TEST_F(NoticeTemplateTest, ReservationNoticeListsTheHeldUntilDate)
{
    // Here the column does carry the standard name RESERVEDUNTIL, so the date is found through the
    // context's columns.
    const TextNoticeRecords reservations({"BOR_IDNO", "ITEM_NAME", "RESERVEDUNTIL"}, {{"1", "Multimeter", D(3, 27)}});
    NoticeContext context = Context(NoticeKind::PrintedNotice, &reservations);
    // Selects the "Reserved Until" line under the title in place of the due or returned date of a
    // loan.
    context.IsReservation = true;
    EXPECT_EQ(ExpandNotice({"<ITEM_LIST>"}, context),
              QStringList({"", "1) Multimeter", "    Reserved Until: " + D(3, 27)}));
}

// Template text must not travel into a look-up: the table has to be one of the known ones, and the
// key comes from the context or the current record.
TEST_F(NoticeTemplateTest, LookupsTakeOnlyKeys)
{
    NoticeContext context = Context(NoticeKind::ReceiptField, &kDeskLoans());
    // The result is dropped because only the log matters. The odd field name still asks for
    // borrower 1 by key alone, and the unknown table asks for nothing, so four fields lead to
    // three look-ups.
    ExpandNotice({"FIELD<BORROWERS:NAME' OR 1=1>", "FIELD<X' OR 1=1:Y>", "FIELD<ITEMS:BARCODE>",
                  "FIELD<INVENTORY:ITEM_NAME>"},
                 context);
    EXPECT_EQ(lookups, QStringList({"BORROWERS.BOR_IDNO=1", "ITEMS.ID=100", "INVENTORY.IDNO=10"}));
}

TEST_F(NoticeTemplateTest, ReceiptFormFollowsTheTemplate)
{
    // The placeholder stands on the second line in both templates, so looking at the first line
    // alone would not decide the form.
    EXPECT_EQ(ReceiptKind({"a", "<BOOK_LIST>"}), NoticeKind::ReceiptList);
    EXPECT_EQ(ReceiptKind({"a", "x FIELD<LOAN:NOTES>"}), NoticeKind::ReceiptField);
}

TEST_F(NoticeTemplateTest, TemplatesAreReadInTheirEncoding)
{
    const QString saved = DbDir;
    // ReadNoticeTemplate gets bare file names and looks for them in this global folder. The checks
    // below are EXPECT, not ASSERT, because an early return would leave the folder changed for
    // later tests.
    DbDir = Path();
    const QString text = QString::fromUtf8("Größe café <BORROWER>");
    // Both start with their byte order mark, FF FE for little endian and FE FF for big endian.
    QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
    // Splits each UTF-16 unit into two bytes: ö is U+00F6, so it becomes F6 00 in the first array
    // and 00 F6 in the second.
    for (QChar ch : text + "\r\nline 2") {
        const char lo = char(ch.unicode() & 0xFF), hi = char(ch.unicode() >> 8);
        utf16le.append(lo).append(hi);
        utf16be.append(hi).append(lo);
    }
    struct Case {
        const char *file;
        QByteArray bytes;
        QStringList expected;
    };
    // Without a mark, valid UTF-8 is read as such. In ansi.txt the byte E9 followed by a space is
    // not valid UTF-8, so the Windows-1252 reading is expected: E9 is é and 80 is €. A line end at
    // the end of a file adds no empty line.
    const Case cases[] = {
        {"bom8.txt", "\xEF\xBB\xBF" + text.toUtf8() + "\nline 2\n", {text, "line 2"}},
        {"le16.txt", utf16le, {text, "line 2"}},
        {"be16.txt", utf16be, {text, "line 2"}},
        {"plain8.txt", text.toUtf8() + "\r\nline 2", {text, "line 2"}},
        {"ansi.txt", QByteArray("caf\xE9 \x80 5\r\n"), {QString::fromUtf8("café € 5")}},
        {"one.txt", "Only <DATE>\n", {"Only <DATE>"}},
        {"empty.txt", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(c.file, c.bytes);
        // Filled beforehand to show that a successful read replaces the old lines, even when the
        // file is empty.
        QStringList lines{"kept"};
        EXPECT_TRUE(ReadNoticeTemplate(c.file, lines));
        EXPECT_EQ(lines, c.expected);
    }
    // A missing file is reported by false and must leave the list alone, since the dialog then
    // keeps the text it was opened with.
    QStringList lines{"the opener's text"};
    EXPECT_FALSE(ReadNoticeTemplate("missing.txt", lines));
    EXPECT_EQ(lines, QStringList{"the opener's text"});
    DbDir = saved;
}

} // namespace
