/*
 * Turns the lines of a notice or receipt template into finished text by replacing placeholders
 * such as <BORROWER> with values and by growing list placeholders into further lines. ExpandNotice
 * passes each template line to an Expander, which picks the placeholders to handle by the notice's
 * kind and collects the result in a LineBlock. Values come from the NoticeContext: its records (a
 * live dataset or plain text rows), its column names and its lookup of single database rows.
 * DefaultNoticeContext fills in the date, names, lookup and fine setting; the caller adds the
 * borrower and the records before expanding.
 */
#include "circulation/model/noticetemplate.h"

#include <cmath>

#include "core/db/clientdataset.h"
#include "core/values/clock.h"
#include "core/values/dates.h"
#include "core/files/folders.h"
#include "core/values/money.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/files/textfile.h"

// ---- records ----------------------------------------------------------------------------------

QList<int> NoticeRecords::RowsWhere(int column, const QString &value) const
{
    // A column that was not found arrives as -1 and matches no rows, so a renamed or absent column
    // gives an empty list, not somebody else's rows.
    if (column < 0 || column >= ColumnCount())
        return {};
    // The first question about a column reads its whole text once and groups the row numbers by
    // value; later borrowers cost one hash look-up. Nothing here renews an index once built, so
    // rows changed after the first call are not seen by this method.
    auto found = index_.find(column);
    if (found == index_.end()) {
        QHash<QString, QList<int>> rows;
        for (int row = 0; row < Count(); ++row)
            rows[Text(row, column)] << row;
        found = index_.insert(column, std::move(rows));
    }
    // The match is exact, case included; a value that does not occur gives an empty list. Row
    // numbers are in ascending order because the index was filled from row 0 upward.
    return found->value(value);
}

int DataSetNoticeRecords::Count() const { return ds_ && ds_->Active() ? ds_->RecordCount() : 0; }

// RecNo counts from 1 and rows here from 0, so record 1 is row 0. A count above 0 also proves that
// the dataset exists and is open.
int DataSetNoticeRecords::Current() const { return Count() > 0 ? ds_->RecNo() - 1 : -1; }

int DataSetNoticeRecords::ColumnIndex(const QString &name) const
{
    return ds_ && ds_->Active() && !name.isEmpty() ? ds_->FieldIndex(name) : -1;
}

int DataSetNoticeRecords::ColumnCount() const { return ds_ && ds_->Active() ? ds_->FieldCount() : 0; }

QString DataSetNoticeRecords::Text(int row, int column) const
{
    // Count() is 0 for a null or closed dataset, so this range check also keeps ds_ from being
    // used then.
    if (row < 0 || row >= Count() || column < 0 || column >= ColumnCount())
        return {};
    return ds_->TextAt(row, column);
}

int TextNoticeRecords::ColumnIndex(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    // Names are compared without regard to case, and the first of two equal names wins.
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TextNoticeRecords::Text(int row, int column) const
{
    if (row < 0 || row >= rows_.size() || column < 0 || column >= columns_.size())
        return {};
    // A row may hold fewer cells than there are columns; value() gives an empty text for the
    // missing ones, where operator[] would read out of range.
    return rows_[row].value(column);
}

// ---- look-ups and defaults ----------------------------------------------------------------------

NoticeRow LookupDatabaseRow(const QString &table, const QString &keyColumn, const QString &key)
{
    NoticeRow row;
    // Table and key column come from the program's own name table, never from a template.
    if (!DM || key.isEmpty() || !IsPlainIdentifier(table) || !IsPlainIdentifier(keyColumn))
        return row;
    ClientDataSet ds;
    ds.SetConnection(&DM->SQLConnection1);
    // Identifiers cannot be bound as parameters, so the two checked names are joined into the
    // text, while the key is bound.
    ds.Open("SELECT * FROM " + table + " WHERE " + keyColumn + " = ?", {key});
    // Only the first match is used. The column names are stored in upper case, so whoever reads
    // the row must ask with an upper-case name, as Address and FieldValue do.
    if (ds.RecordCount() > 0)
        for (int i = 0; i < ds.FieldCount(); ++i)
            row.insert(ds.Def(i).name.toUpper(), ds.TextAt(0, i));
    return row;
}

NoticeColumns NoticeColumns::Current()
{
    // The current name of a standard column, or the standard name before the lists are loaded.
    const auto name = [](const char *table, const char *column) {
        const QString current = DM ? DM->GetFldName(table, column) : QString();
        return current.isEmpty() ? QString::fromLatin1(column) : current;
    };
    // For the columns whose current names DM already holds as fields, so there is no call to
    // GetFldName; the fallback to the standard name is the same.
    const auto main = [](const QString &current, const char *standard) {
        return current.isEmpty() ? QString::fromLatin1(standard) : current;
    };
    NoticeColumns c;
    c.Email = name(names::Borrowers, "EMAIL");
    c.FineDate = name(names::Fines, names::FineDate);
    c.What = name(names::Fines, names::What);
    c.Amount = name(names::Fines, names::Amount);
    c.ReservedUntil = name(names::Reserve, names::ReservedUntil);
    c.Address1 = name(names::Borrowers, "ADDRESS1");
    c.Address2 = name(names::Borrowers, "ADDRESS2");
    c.City = name(names::Borrowers, "CITY");
    c.State = name(names::Borrowers, "STATE");
    c.Zip = name(names::Borrowers, "ZIP");
    c.Title = main(DM ? DM->LibTitleField : QString(), names::ItemName);
    c.DueDate = main(DM ? DM->LoanDueDateField : QString(), "DUEDATE");
    c.ReturnDate = main(DM ? DM->LoanReturnDateField : QString(), "RETURNDATE");
    c.LoanDate = main(DM ? DM->LoanLoanDateField : QString(), "LOANDATE");
    c.BorrowerName = main(DM ? DM->PatronNameField : QString(), names::Name);
    return c;
}

// Sets only what does not depend on the borrower or the records. Loan fines are shown when DM
// exists and both fine settings are on.
NoticeContext DefaultNoticeContext(NoticeKind kind)
{
    NoticeContext c;
    c.Kind = kind;
    c.Today = Clock::Today();
    c.Columns = NoticeColumns::Current();
    c.Lookup = LookupDatabaseRow;
    c.ShowLoanFines = DM && DM->UseFines && UseFutureFines;
    return c;
}

// A single line with "FIELD<" anywhere makes the whole receipt a field receipt. <BOOK_LIST> is
// then left as text, since Expand fills it only for the list kind.
NoticeKind ReceiptKind(const QStringList &templateLines)
{
    for (const QString &line : templateLines)
        if (line.contains(QLatin1String("FIELD<")))
            return NoticeKind::ReceiptField;
    return NoticeKind::ReceiptList;
}

// Picks the dialog's title and the name of its template. A fine goes before a reservation, and
// both before the loan mode, so loanMode counts only when neither flag is set. For example, an
// e-mail with lmOverdue gives "Send Email - Overdue/Reminder Notices" and names::EmailOverdue.
NoticeDialogChoice ChooseNoticeDialog(bool email, bool isFine, bool isReservation, TLoanMode loanMode)
{
    const QString prefix = email ? QStringLiteral("Send Email") : QStringLiteral("Print");
    if (isFine)
        return {prefix + (email ? " - Fine Notice" : " Fine Notice"), email ? names::EmailFine : names::PrtFine};
    if (isReservation)
        return {prefix + (email ? " - Reservation Notice" : " Reservation Notice"),
                email ? names::EmailReserve : names::PrtReserve};
    if (loanMode == lmOverdue)
        return {prefix + (email ? " - " : " ") + "Overdue/Reminder Notices", email ? names::EmailOverdue : names::PrtOverdue};
    if (loanMode == lmOutstanding)
        return {prefix + (email ? " - " : " ") + "Overdue/Reminder Notices",
                email ? names::EmailOutstanding : names::PrtOutstanding};
    // Any other loan mode has no template of its own: the second value is null and the caller must
    // allow for it.
    return {email ? prefix : prefix + " Notices", nullptr};
}

bool ReadNoticeTemplate(const QString &fileName, QStringList &lines)
{
    bool readOk = false;
    QStringList read = ReadTextLines(DbDir + fileName, &readOk);
    // The caller's lines are replaced only after a successful read, so a failure leaves them as
    // they were.
    if (readOk)
        lines = std::move(read);
    return readOk;
}

// ---- expansion ----------------------------------------------------------------------------------

namespace {

const QString kBorrower = QStringLiteral("<BORROWER>");
const QString kDate = QStringLiteral("<DATE>");
const QString kAddress = QStringLiteral("<ADDRESS>");
const QString kItemList = QStringLiteral("<ITEM_LIST>");
const QString kFineList = QStringLiteral("<FINE_LIST>");
const QString kBookList = QStringLiteral("<BOOK_LIST>");
const QString kReservedUntil = QStringLiteral("<RESERVED_UNTIL>");
// Only the opening part, because table and column differ from use to use; Field finds the end
// itself.
const QString kField = QStringLiteral("FIELD<");

// Replaces the first occurrence only: a second one on the same line stays as text.
bool ReplaceFirst(QString &line, const QString &placeholder, const QString &value)
{
    const int at = line.indexOf(placeholder);
    if (at < 0)
        return false;
    line.replace(at, placeholder.size(), value);
    return true;
}

// Cents, so that a sum of amounts such as 5.00 + 3.00 - 8.00 is exactly nothing owed.
qint64 Cents(double amount) { return qRound64(amount * 100); }

QString DueText(double balance)
{
    // A negative balance is money owed. Rounding to cents comes first: -0.10 - 0.20 + 0.30 leaves
    // a tiny negative remainder in a double, which becomes 0 cents and reads as no fines due.
    return Cents(balance) >= 0 ? QStringLiteral("No fines are due.")
                               : "Fines Due : " + CurrencyText(std::fabs(balance));
}

// One template line and the lines its lists insert around it. `pos` is the visited line's
// place in the block; lines inserted in front of it move it down.
class LineBlock {
public:
    explicit LineBlock(const QString &line) : lines_{line} {}
    // The reference points into the list, so it must be fetched again after an insert.
    QString &Line() { return lines_[pos_]; }
    // The k-th line after the visited one (k from 0), in front of lines inserted there before.
    void InsertAfter(int k, const QString &text) { lines_.insert(pos_ + 1 + k, text); }
    void InsertBefore(const QString &text)
    {
        // Moving pos_ along keeps the visited line current and the inserted lines in call order: A
        // then B gives A, B, line.
        lines_.insert(pos_, text);
        ++pos_;
    }
    const QStringList &Lines() const { return lines_; }

private:
    QStringList lines_;
    int pos_ = 0;
};

class Expander {
public:
    explicit Expander(const NoticeContext &c) : c_(c) {}

    // The placeholders replaced in place come first, then those that insert lines. Placeholders
    // that the kind does not handle stay in the text. Each InsertAfter run starts directly behind
    // the visited line, so with <ITEM_LIST> and <FINE_LIST> on one line the fines end up above the
    // items.
    QStringList Expand(const QString &line)
    {
        LineBlock block(line);
        switch (c_.Kind) {
        case NoticeKind::EmailNotice:
            Borrower(block);
            Date(block);
            ItemList(block);
            if (c_.IsFine)
                FineList(block);
            break;
        case NoticeKind::PrintedNotice:
            Borrower(block);
            Date(block);
            Address(block);
            ItemList(block);
            if (c_.IsFine)
                FineList(block);
            break;
        case NoticeKind::ReservationEmail:
            Borrower(block);
            Date(block);
            ReservedTitle(block);
            ReservedUntil(block);
            break;
        case NoticeKind::ReceiptList:
            Borrower(block);
            Date(block);
            ReceiptLoans(block);
            break;
        case NoticeKind::ReceiptField:
            Borrower(block);
            Date(block);
            Field(block);
            break;
        }
        return block.Lines();
    }

private:
    QString Text(int row, const QString &column) const { return c_.Records ? c_.Records->Text(row, column) : QString(); }
    int Current() const { return c_.Records ? c_.Records->Current() : -1; }

    // The rows of the notice's records that belong to the borrower (e-mail: the exact address;
    // printed: the BOR_IDNO).
    QList<int> BorrowerRows() const
    {
        if (!c_.Records)
            return {};
        const bool byEmail = c_.Kind == NoticeKind::EmailNotice;
        // The address or the id selects the rows, so one set of records can serve the notices of
        // many borrowers.
        const int column = c_.Records->ColumnIndex(byEmail ? c_.Columns.Email : QString(names::BorIdno));
        return c_.Records->RowsWhere(column, byEmail ? c_.Email : c_.BorrowerId);
    }

    void Borrower(LineBlock &b)
    {
        // A reservation e-mail takes the name from the current record; the other kinds use the
        // name set in the context.
        const QString name = c_.Kind == NoticeKind::ReservationEmail ? Text(Current(), c_.Columns.BorrowerName)
                                                                    : c_.BorrowerName;
        ReplaceFirst(b.Line(), kBorrower, name);
    }

    void Date(LineBlock &b) { ReplaceFirst(b.Line(), kDate, DateToShortStr(c_.Today)); }

    void Address(LineBlock &b)
    {
        // Checked before anything is read, so that lines without the placeholder cost no look-up.
        if (!b.Line().contains(kAddress))
            return;
        NoticeRow row;
        if (c_.Lookup && !c_.BorrowerId.isEmpty())
            row = c_.Lookup(names::Borrowers, names::BorIdno, c_.BorrowerId);
        const auto value = [&row](const QString &column) { return row.value(column.toUpper()).trimmed(); };
        // City, state and zip share one line, with separators only between parts that are present:
        // "Town", "ST" and "12345" give "Town, ST 12345", and without the city "ST 12345".
        QString line3 = value(c_.Columns.City);
        const QString state = value(c_.Columns.State), zip = value(c_.Columns.Zip);
        if (!state.isEmpty())
            line3 += (line3.isEmpty() ? QString() : QStringLiteral(", ")) + state;
        if (!zip.isEmpty())
            line3 += (line3.isEmpty() ? QString() : QStringLiteral(" ")) + zip;
        // The first address line takes the placeholder's place, keeping the text around it.
        // Without a lookup or a borrower id the row is empty and the placeholder just disappears.
        ReplaceFirst(b.Line(), kAddress, value(c_.Columns.Address1));
        int k = 0;
        for (const QString &extra : {value(c_.Columns.Address2), line3})
            if (!extra.isEmpty())
                b.InsertAfter(k++, extra);
    }

    void ItemList(LineBlock &b)
    {
        // The template line itself stays, without its placeholder, and the list follows it.
        if (!ReplaceFirst(b.Line(), kItemList, QString()))
            return;
        // n numbers the items and k the inserted lines. Each item takes two lines, so two items
        // fill places 0 to 3.
        int k = 0, n = 0;
        for (int row : BorrowerRows()) {
            b.InsertAfter(k++, QString::number(++n) + ") " + Text(row, c_.Columns.Title));
            QString detail;
            // Reservations show the date they are held until, and overdue and outstanding lists
            // the due date. In the other modes a loan shows its return date if it has one,
            // otherwise its due date.
            if (c_.IsReservation)
                detail = "    Reserved Until: " + Text(row, c_.Columns.ReservedUntil);
            else if (c_.LoanMode == lmOverdue || c_.LoanMode == lmOutstanding)
                detail = "    Due: " + Text(row, c_.Columns.DueDate);
            else if (const QString returned = Text(row, c_.Columns.ReturnDate); !returned.isEmpty())
                detail = "    Returned: " + returned;
            else
                detail = "    Due: " + Text(row, c_.Columns.DueDate);
            b.InsertAfter(k++, detail);
        }
    }

    void FineList(LineBlock &b)
    {
        if (!ReplaceFirst(b.Line(), kFineList, QString()))
            return;
        // The blank line and the heading go above the template line, while the fines go below it.
        // A summary has no heading.
        if (!c_.IsFineSummary) {
            b.InsertBefore(QString());
            b.InsertBefore(c_.FineMode == fmAll     ? QStringLiteral("All Fines and Payments :")
                           : c_.FineMode == fmFines ? QStringLiteral("All Fines (payments not listed) :")
                                                    : QStringLiteral("All Payments (fines not listed) :"));
        }
        int k = 0, n = 0;
        double total = 0;
        for (int row : BorrowerRows()) {
            // A summary row already carries its balance, so it becomes one sentence without a
            // number and adds nothing to the total.
            if (c_.IsFineSummary) {
                b.InsertAfter(k++, DueText(SafeStrToFloat(Text(row, QStringLiteral("BALANCE")))));
                continue;
            }
            // The sign is kept for the total but dropped from the printed line. Amounts of -5.00,
            // -3.00 and 8.00 add up to 0, which DueText reports as no fines due.
            const double amount = SafeStrToFloat(Text(row, c_.Columns.Amount));
            total += amount;
            b.InsertAfter(k++, QString::number(++n) + ") " + Text(row, c_.Columns.FineDate) + ' ' +
                                   Text(row, c_.Columns.What) + " : " + CurrencyText(std::fabs(amount)));
        }
        // Only the full list may state a balance: with payments left out, a fine already paid
        // would still count as due.
        if (c_.FineMode == fmAll && !c_.IsFineSummary) {
            b.InsertAfter(k++, QString());
            b.InsertAfter(k++, DueText(total));
        }
    }

    void ReservedTitle(LineBlock &b)
    {
        // A title set in the context goes before the one in the current record.
        const QString title = c_.BookTitle.isEmpty() ? Text(Current(), c_.Columns.Title) : c_.BookTitle;
        ReplaceFirst(b.Line(), kBookList, '"' + title + '"');
    }

    // The reservation query lists the RESERVE columns first, so its sixth column is the date the
    // item is held until, whatever it is called.
    void ReservedUntil(LineBlock &b)
    {
        ReplaceFirst(b.Line(), kReservedUntil, c_.Records ? c_.Records->Text(Current(), 5) : QString());
    }

    void ReceiptLoans(LineBlock &b)
    {
        if (!ReplaceFirst(b.Line(), kBookList, QString()))
            return;
        // The entries go above the template line, so text left on that line follows the last loan.
        // Each entry ends with a blank line.
        for (const QStringList &entry : ReceiptLoanEntries(c_)) {
            for (const QString &line : entry)
                b.InsertBefore(line);
            b.InsertBefore(QString());
        }
    }

    void Field(LineBlock &b)
    {
        QString &line = b.Line();
        const int at = line.indexOf(kField);
        if (at < 0)
            return;
        const int start = at + kField.size();
        const int colon = line.indexOf(':', start);
        const int close = colon < 0 ? -1 : line.indexOf('>', colon + 1);
        // Without a colon and a closing ">" after it, only the opening is removed and the rest
        // stays: "FIELD<LOAN>" becomes "LOAN>".
        if (close < 0) {
            line.remove(at, kField.size());
            return;
        }
        // In "Due FIELD<LOAN:DUEDATE>" the opening is at 4, the table starts at 10, the colon is
        // at 14 and the ">" at 22, so the 19 characters from 4 on are replaced. Only the first
        // field of a line is handled.
        const QString table = line.mid(start, colon - start);
        const QString column = line.mid(colon + 1, close - colon - 1);
        line.replace(at, close + 1 - at, FieldValue(table, column));
    }

    // The value of "FIELD<table:column>": only the four tables are known; the column only picks
    // a value of the row read by its key.
    QString FieldValue(const QString &table, const QString &column) const
    {
        if (column.isEmpty())
            return {};
        // Upper case, to match the keys of the rows that LookupDatabaseRow returns.
        const QString key = column.toUpper();
        const int loan = Current();
        if (table == QLatin1String(names::Loan))
            return Text(loan, column);
        const auto lookup = [this, &key](const char *t, const char *keyColumn, const QString &id) {
            return c_.Lookup && !id.isEmpty() ? c_.Lookup(t, keyColumn, id).value(key) : QString();
        };
        // Answered before the check for a current loan, because the borrower is found by the
        // context's id alone.
        if (table == QLatin1String(names::Borrowers))
            return lookup(names::Borrowers, names::BorIdno, c_.BorrowerId);
        if (loan < 0)
            return {};
        // The current loan supplies the key of the item or inventory row; an empty key gives an
        // empty text without a look-up.
        if (table == QLatin1String(names::Items))
            return lookup(names::Items, names::Id, Text(loan, names::ItemId));
        if (table == QLatin1String(names::Inventory))
            return lookup(names::Inventory, names::Idno, Text(loan, names::ItemIdno));
        return {};
    }

    const NoticeContext &c_;
};

} // namespace

bool IsNoFineText(const QString &text) { return text.isEmpty() || text == "0" || text == "0.00"; }

QList<QStringList> ReceiptLoanEntries(const NoticeContext &context)
{
    QList<QStringList> entries;
    const NoticeRecords *records = context.Records;
    if (!records)
        return entries;
    const NoticeColumns &c = context.Columns;
    for (int row = 0; row < records->Count(); ++row) {
        // Loans made before today are left out, so the receipt lists today's loans. A date that
        // cannot be read does not exclude its loan.
        const QDate loaned = ShortStrToDate(records->Text(row, c.LoanDate));
        if (loaned.isValid() && loaned < context.Today)
            continue;
        // Numbered by the entries kept so far, not by row, so skipped loans leave no gaps in the
        // numbering.
        QStringList lines{QString::number(entries.size() + 1) + ") " + records->Text(row, c.Title)};
        if (const QString barcode = records->Text(row, names::IBarcode); !barcode.isEmpty())
            lines << "    " + barcode;
        lines << "    Loan Date: " + records->Text(row, c.LoanDate);
        lines << "    Due: " + records->Text(row, c.DueDate);
        if (const QString fine = records->Text(row, QStringLiteral("FINE")); context.ShowLoanFines && !IsNoFineText(fine))
            lines << "    Fine : " + CurrencyText(std::fabs(SafeStrToFloat(fine)));
        entries << lines;
    }
    return entries;
}

// Each template line is expanded by itself and the results are joined in template order. No count
// carries over, so a list placeholder on a second line repeats its list, numbered from 1 again.
QStringList ExpandNotice(const QStringList &templateLines, const NoticeContext &context)
{
    Expander expander(context);
    QStringList out;
    for (const QString &line : templateLines)
        out += expander.Expand(line);
    return out;
}
