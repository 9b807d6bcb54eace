#pragma once
// The query builder of the loans window: the SELECT of each of its seven modes (and the fine
// summary) made from the mode, the current column names, the search values and the sort state,
// without widgets, so that every text is tested as text and on a database. Typed text reaches the
// SQL only through EscapeQuotes; names only as the current column names the data module read from
// the database, each qualified with the alias of the table that has it. The advanced conditions
// are the user's own SQL by design and go in unchanged (the grid's query only reads).
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "tablewindow/model/tablequery.h"

class TFieldLists;

enum class TLoansMode { Loans, OldLoans, Fines, Reservations, ManageLoans, ManageReservations, ManageFines };

// The manage loans tab's "Show :" entries, in the order of ShowRG / ShowRG1.
enum class TLoanShow { All, Outstanding, Overdue, AllLoanedOut, InMaintenance, InCalibration };
// The manage reservations tab's "Show :" (ResShowRG).
enum class TResShow { All, Active, NotActive };

// The current names of the columns the queries name (a renamed column under its new name).
struct TLoansNames {
    QString Title;                                     // INVENTORY
    QString PatronName, PatronBarcode, PatronPicture;  // BORROWERS
    QString LoanDate, LoanTime, DueDate, DueTime, ReturnDate, ReturnTime, LoanNotes; // LOAN
    QString Extra1, Extra2, MaintCal, LoanKitId;       // LOAN
    QString Email, LastEmail, Type, Address1, City, State, Zip, Phone, Status, SendEmails; // BORROWERS
    QString Amount, FineDate;                          // FINES
    QString ReservedOn, AvailableFrom, ReservedUntil, ResNotes, ResKitId; // RESERVE (R3, R4, R5, R7)
    // The tables' current column lists, for giving a name its table's alias.
    QStringList LoanColumns, OldLoanColumns, FinesColumns, ResColumns, BorColumns, LibColumns;
};
TLoansNames LoansNamesOf(const TFieldLists &fields);

// Everything a query depends on besides the names.
struct TLoansQueryInput {
    TLoansMode Mode = TLoansMode::Loans;
    bool UseKits = false;      // the kit columns are listed
    bool MainCali = false;     // a maintenance and calibration system using either service
    bool FutureFines = false;  // the summary lists FUTURE_FINES
    bool FineSummary = false;  // manage fines: one row per borrower ("Display Fine Summary")
    QDate Today;               // "Outstanding" and "Overdue" compare the due date with it

    // Plain modes: the tab "Search" (QuickField, QuickText, DateOp, Date) and, in every mode,
    // the advanced conditions (Memo). DateField is ignored: each mode has its own date column.
    TSearchConditions Search;

    // Manage loans.
    TLoanShow LoanShow = TLoanShow::All;
    QString BorrowerName, BorrowerBarcode, ItemName, ItemBarcode; // the tabs' boxes as typed
    int Days = 0;              // 0: no days condition
    bool MoreThan = true;      // OverdueByCB: "More than" (else "Less than")
    // Manage reservations.
    TResShow ResShow = TResShow::All;
    // Manage reservations and manage fines: the tab's date filter.
    TDateFilter TabDateOp = TDateFilter::All;
    QDate TabDate;
    // Manage fines: FineShowRG's entry (0 all; 1 fines or overdue fines; 2 payments or overpaid).
    int FineShow = 0;

    // The sort: the default sort list, the grid menu's list, and the column of a title click
    // (SortColumnField, "" for none) with IsSortDesc.
    TSortState Sort;
};

struct TLoansQuery {
    QString Select;  // "SELECT ..." up to the FROM part
    QString From;    // " FROM ..." with the joins
    QString Where;   // "" or " WHERE " and the conditions on rows
    QString GroupBy; // the summary's " GROUP BY ..."; "" otherwise
    QString Having;  // the summary's conditions on its groups: "" or " HAVING " and them
    QString OrderBy; // "" or " ORDER BY ..."
    // The grid's query without ROWS (the designers and the notices get this text).
    QString Text() const { return Select + From + Where + GroupBy + Having + OrderBy; }
    // The whole-result count: the FROM and WHERE parts; the summary as a derived table.
    QString CountText() const;
    // What the export gets: every column of the main table over the same rows, no order; the
    // summary query without its order.
    QString ExportText() const;
};

// The text of a column a search field, sort entry or grid title names: the main table's alias
// when that table has the name, else the joined table's; BALANCE and FUTURE_FINES of the summary
// bare; "" for a name no table of the mode has.
QString LoansColumn(const TLoansNames &names, const TLoansQueryInput &in, const QString &field);

TLoansQuery BuildLoansQuery(const TLoansNames &names, const TLoansQueryInput &in);

// The open loans of every borrower, by BOR_IDNO: `loanList` is the data module's loan list with
// the borrower (TDM::LoanListColumns), whose FINE column of 0.00 is filled in memory.
QString FutureFinesQuery(const QString &loanList, const TLoansNames &names);

// The days label of the manage loans tab for a Show entry: "Due in : ", "Overdue by : " or
// "Loaned : ".
QString DaysLabelText(TLoanShow show);

// Every whole-word BALANCE of the text replaced by replacement.
QString ReplaceBalance(const QString &text, const QString &replacement);
