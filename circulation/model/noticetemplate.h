#pragma once
// Notice templates: the plain texts in the settings folder ("prt_overdue.txt", "email_fine.txt",
// "prt_receipt.txt" ...) whose placeholders ("<BORROWER>", "<ITEM_LIST>", "FIELD<BORROWERS:PHONE>"
// ...) become one borrower's data. One expander serves the printed and e-mail notices, the
// reservation-available e-mail and the desk's receipt; it reads its records through a small
// interface and its look-ups through a function, so it needs neither windows nor, in tests, a
// database. Values stay plain text: whoever outputs the lines escapes or encodes them.
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/datamodule/datamod.h"

class ClientDataSet;

// The five kinds of template, each with its own placeholders in its own order.
enum class NoticeKind {
    EmailNotice,      // "<BORROWER>" "<DATE>" "<ITEM_LIST>" "<FINE_LIST>"
    PrintedNotice,    // "<BORROWER>" "<DATE>" "<ADDRESS>" "<ITEM_LIST>" "<FINE_LIST>"
    ReservationEmail, // "<BORROWER>" "<DATE>" "<BOOK_LIST>" "<RESERVED_UNTIL>"
    ReceiptList,      // "<BORROWER>" "<DATE>" "<BOOK_LIST>"
    ReceiptField,     // "<BORROWER>" "<DATE>" "FIELD<table:column>"
};

// The records behind a notice as display texts, read without moving any cursor.
class NoticeRecords {
public:
    virtual ~NoticeRecords() = default;
    virtual int Count() const = 0;
    // The current record (0-based), -1 when there is none.
    virtual int Current() const = 0;
    // Position of a column by name (any case), -1 when there is none.
    virtual int ColumnIndex(const QString &name) const = 0;
    virtual int ColumnCount() const = 0;
    // "" for a row or column out of range.
    virtual QString Text(int row, int column) const = 0;

    QString Text(int row, const QString &column) const { return Text(row, ColumnIndex(column)); }

    // The rows whose column holds exactly `value`, in order. The column is indexed on first use,
    // so that a run over many borrowers reads each record once; make a new object after the rows
    // change.
    QList<int> RowsWhere(int column, const QString &value) const;

private:
    mutable QHash<int, QHash<QString, QList<int>>> index_;
};

// The rows of a client dataset (its current record is the cursor's).
class DataSetNoticeRecords : public NoticeRecords {
public:
    explicit DataSetNoticeRecords(ClientDataSet *ds) : ds_(ds) {}
    int Count() const override;
    int Current() const override;
    int ColumnIndex(const QString &name) const override;
    int ColumnCount() const override;
    QString Text(int row, int column) const override;

private:
    ClientDataSet *ds_;
};

// Rows held as texts (records made by hand, and tests).
class TextNoticeRecords : public NoticeRecords {
public:
    TextNoticeRecords(QStringList columns = {}, QList<QStringList> rows = {}, int current = 0)
        : columns_(std::move(columns)), rows_(std::move(rows)), current_(current)
    {
    }
    int Count() const override { return int(rows_.size()); }
    int Current() const override { return rows_.isEmpty() ? -1 : current_; }
    int ColumnIndex(const QString &name) const override;
    int ColumnCount() const override { return int(columns_.size()); }
    QString Text(int row, int column) const override;

private:
    QStringList columns_;
    QList<QStringList> rows_;
    int current_;
};

// One row of a table as display texts by upper-case column name; empty when not found.
using NoticeRow = QHash<QString, QString>;
// Finds the row of `table` whose `keyColumn` equals `key` (bound, never spliced).
using NoticeRowLookup = std::function<NoticeRow(const QString &table, const QString &keyColumn, const QString &key)>;
// The look-up on the data module's database.
NoticeRow LookupDatabaseRow(const QString &table, const QString &keyColumn, const QString &key);

// The current names of the columns the expander reads; BOR_IDNO, I_BARCODE, FINE, BALANCE,
// ITEM_ID and ITEM_IDNO are read by their fixed names.
struct NoticeColumns {
    QString Email, FineDate, What, Amount, ReservedUntil;
    QString Title, DueDate, ReturnDate, LoanDate, BorrowerName;
    QString Address1, Address2, City, State, Zip;

    // From the data module's column lists (standard names where it has none).
    static NoticeColumns Current();
};

struct NoticeContext {
    NoticeKind Kind = NoticeKind::PrintedNotice;
    // "<BORROWER>" (the reservation-available e-mail reads the current record's name instead).
    QString BorrowerName;
    // The borrower's BOR_IDNO: printed notices list its records and read its address; the
    // receipt's "FIELD<BORROWERS:" reads its row.
    QString BorrowerId;
    // The recipient's address: e-mail notices list the records of exactly this address.
    QString Email;
    // The notice's records; the reservation rows of the reservation-available e-mail; the desk's
    // loan list for the receipt (its current record for "FIELD<LOAN:").
    const NoticeRecords *Records = nullptr;
    TLoanMode LoanMode = lmNone;
    TFineMode FineMode = fmAll;
    bool IsReservation = false;
    bool IsFine = false;
    bool IsFineSummary = false;
    // The reservation-available e-mail's title ("" takes the current record's).
    QString BookTitle;
    // The receipt lists each loan's fine (fines and future fines in use).
    bool ShowLoanFines = false;
    QDate Today;
    NoticeColumns Columns;
    NoticeRowLookup Lookup;
};

// A context with today from the clock, the current column names and the database look-up.
NoticeContext DefaultNoticeContext(NoticeKind kind);

// The template's lines with the placeholders of the context's kind replaced; the template is
// not changed. Placeholders of other kinds stay as text.
QStringList ExpandNotice(const QStringList &templateLines, const NoticeContext &context);

// The receipt's form: the field form when any line holds "FIELD<".
NoticeKind ReceiptKind(const QStringList &templateLines);

// The receipt's loans, one entry of lines for each loan of the context's records made today or
// later (a loan date that cannot be read counts): "n) " and the title, the barcode when there is
// one, "    Loan Date: ", "    Due: ", and "    Fine : " with the amount when the context shows
// loan fines and the loan has one. The template's "<BOOK_LIST>" and the desk's own receipt both
// list them.
QList<QStringList> ReceiptLoanEntries(const NoticeContext &context);
// A loan's FINE text that shows no fine: empty, "0" or "0.00".
bool IsNoFineText(const QString &text);

// The caption and template file of a notice dialog by the notice's kind: fine, reservation, or
// overdue and outstanding loans; any other loan mode has a plain caption and no template (null).
struct NoticeDialogChoice {
    QString Caption;
    const char *File = nullptr;
};
NoticeDialogChoice ChooseNoticeDialog(bool email, bool isFine, bool isReservation, TLoanMode loanMode);

// The context a notice dialog expands with: the kind's defaults, the dialog's modes (LoanMode,
// FineMode, IsReservation, IsFine, IsFineSummary) and its records.
template <class NoticeDialog>
NoticeContext DialogNoticeContext(NoticeKind kind, const NoticeDialog &dialog, const NoticeRecords *records)
{
    NoticeContext context = DefaultNoticeContext(kind);
    context.Records = records;
    context.LoanMode = dialog.LoanMode;
    context.FineMode = dialog.FineMode;
    context.IsReservation = dialog.IsReservation;
    context.IsFine = dialog.IsFine;
    context.IsFineSummary = dialog.IsFineSummary;
    return context;
}

// Reads a template of the settings folder; false (lines untouched) when it is missing or
// unreadable, so that the caller keeps the text it had.
bool ReadNoticeTemplate(const QString &fileName, QStringList &lines);
