/*
 * Turns a mode, the filters and the sort state into the parts of one SQL statement. LoansNamesOf
 * collects the column names, BuildLoansQuery picks the joins and gathers conditions in lists that
 * become WHERE and HAVING, and OrderBy settles the order on its own. An empty string is the shared
 * signal for "leave this out": a missing column gives an empty text, which the select list, the
 * search boxes and the sort drop. The aliases that LoansColumn hands out must agree with the FROM
 * parts of BuildLoansQuery, so a change to a join has to be made in both places.
 */
#include "circulation/model/loansquery.h"

#include <QRegularExpression>

#include "core/datamodule/fieldlists.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"

namespace {

// alias.name, or "" for a column the database lacks.
QString Col(const char *alias, const QString &name)
{
    // The empty result matters to the callers: an alias with a dot and no name would break the
    // statement, while "" is dropped by SelectList, AddContains, AddEquals and OrderBy.
    return name.isEmpty() ? QString() : QLatin1String(alias) + QLatin1Char('.') + ColumnNameText(name);
}

// The list's own spelling of field (any case); "" when the list lacks it.
QString Find(const QStringList &columns, const QString &field)
{
    for (const QString &c : columns)
        if (c.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

// Separates the modes with B as the borrowers from those where C is the borrowers; BuildLoansQuery
// takes its first branch by it.
bool IsManage(TLoansMode m)
{
    return m == TLoansMode::ManageLoans || m == TLoansMode::ManageReservations || m == TLoansMode::ManageFines;
}

// The FineSummary flag counts only in ManageFines, so one left set while another mode is shown
// does not change how names resolve or how rows are sorted.
bool Summary(const TLoansQueryInput &in) { return in.Mode == TLoansMode::ManageFines && in.FineSummary; }

// The barcode boxes compare whole values: upper-cased, quotes doubled like every typed text.
QString EqualsCondition(const QString &column, const QString &text)
{
    // Typing ab'1 for A.I_BARCODE gives A.I_BARCODE='AB''1'. Only the typed text is upper-cased;
    // the column is compared as stored.
    return column + QStringLiteral("='") + EscapeQuotes(text.toUpper()) + QLatin1Char('\'');
}

// An empty box or a missing column adds no condition, so the other filters still apply. The text
// is not trimmed: a single space counts as typed.
void AddContains(QStringList &conditions, const QString &column, const QString &text)
{
    if (!text.isEmpty() && !column.isEmpty())
        conditions << ContainsCondition(column, text);
}

void AddEquals(QStringList &conditions, const QString &column, const QString &text)
{
    if (!text.isEmpty() && !column.isEmpty())
        conditions << EqualsCondition(column, text);
}

// The keyword brings its own surrounding spaces, because the parts of the query are later
// concatenated without separators. No conditions means no keyword either, since a bare WHERE is
// not valid SQL.
QString Joined(const QString &keyword, const QStringList &conditions)
{
    return conditions.isEmpty() ? QString() : keyword + conditions.join(QStringLiteral(" AND "));
}

// Skipping empty entries lets callers list optional columns in place without leaving stray commas.
// The grouping of the fine summary reuses this list and cuts off the leading word, so the "SELECT
// " prefix must keep its length of seven characters.
QString SelectList(const QStringList &columns)
{
    QStringList present;
    for (const QString &c : columns)
        if (!c.isEmpty())
            present << c;
    return QStringLiteral("SELECT ") + present.join(QStringLiteral(", "));
}

// The default order: newest first by the mode's date, same-day rows newest first too, so that
// the order walks the table's descending (date, ID) index instead of sorting the table.
QString DefaultOrder(const TLoansNames &n, const TLoansQueryInput &in)
{
    QString date;
    switch (in.Mode) {
    case TLoansMode::Fines: date = n.FineDate; break;
    case TLoansMode::ManageFines:
        // A summary row stands for many fines, so neither a fine's date nor its ID can order it;
        // the borrower's name does.
        if (in.FineSummary)
            return Col("C", n.PatronName);
        date = n.FineDate;
        break;
    case TLoansMode::Reservations:
    case TLoansMode::ManageReservations: date = n.ReservedOn; break;
    // Loans, OldLoans and ManageLoans come here.
    default: date = n.LoanDate; break;
    }
    if (date.isEmpty())
        return QStringLiteral("A.ID DESC");
    return Col("A", date) + QStringLiteral(" DESC, A.ID DESC");
}

// The column added after a clicked title's column, so that rows with equal values there are
// ordered by something further. The summary has none, because A.ID is not available once the fines
// are grouped.
QString TieColumn(const TLoansQueryInput &in)
{
    if (Summary(in))
        return {};
    if (in.Mode == TLoansMode::OldLoans)
        return QStringLiteral("A.ITEM_ID");
    return QStringLiteral("A.ID");
}

// Tries the sources in turn: the active default sort list, the clicked column, the menu's list,
// then DefaultOrder. A later source is used only when the earlier ones gave no usable column.
// Fields that LoansColumn cannot resolve are dropped, so a list saved with names this mode lacks
// falls through instead of breaking the query.
QString OrderBy(const TLoansNames &n, const TLoansQueryInput &in)
{
    const TSortState &s = in.Sort;
    QStringList parts;
    auto add = [&](const QString &field, bool desc) {
        const QString column = LoansColumn(n, in, field);
        if (!column.isEmpty())
            parts << column + (desc ? QStringLiteral(" DESC") : QString());
    };
    if (s.SortFLstActive && !s.SortFieldsLst.isEmpty())
        for (const QString &line : s.SortFieldsLst)
            add(SortLineField(line), SortLineDesc(line));
    if (parts.isEmpty() && !s.SortColumnField.isEmpty()) {
        add(s.SortColumnField, s.IsSortDesc);
        const QString tie = TieColumn(in);
        // The part before the first space is the column without its direction: "A.ID DESC" gives
        // "A.ID", which equals the tie column, so it is not listed twice. A click on another
        // column gives, say, "A.X DESC, A.ID"; the tie is always ascending.
        if (!parts.isEmpty() && !tie.isEmpty() && parts.first().section(QLatin1Char(' '), 0, 0) != tie)
            parts << tie;
    }
    if (parts.isEmpty())
        for (const TSortEntry &e : s.MenuSortFieldsLst)
            add(e.Field, e.Desc);
    if (parts.isEmpty())
        return QStringLiteral(" ORDER BY ") + DefaultOrder(n, in);
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

} // namespace

TLoansNames LoansNamesOf(const TFieldLists &f)
{
    TLoansNames n;
    n.Title = f.LibTitleField;
    n.PatronName = f.PatronNameField;
    n.PatronBarcode = f.PatronBarcodeField;
    n.PatronPicture = f.PatronPictureField;
    n.LoanDate = f.LoanLoanDateField;
    n.LoanTime = f.LoanLoanTimeField;
    n.DueDate = f.LoanDueDateField;
    n.DueTime = f.LoanDueTimeField;
    n.ReturnDate = f.LoanReturnDateField;
    n.ReturnTime = f.LoanReturnTimeField;
    n.LoanNotes = f.LoanNotesField;
    const QString loan = QLatin1String(names::Loan), bor = QLatin1String(names::Borrowers),
                  fines = QLatin1String(names::Fines), res = QLatin1String(names::Reserve);
    n.Extra1 = f.GetFldName(loan, QStringLiteral("EXTRA1"));
    n.Extra2 = f.GetFldName(loan, QStringLiteral("EXTRA2"));
    n.MaintCal = f.GetFldName(loan, QStringLiteral("MAINT_CAL"));
    n.LoanKitId = f.GetFldName(loan, QStringLiteral("KIT_ID"));
    n.Email = f.GetFldName(bor, QStringLiteral("EMAIL"));
    n.LastEmail = f.GetFldName(bor, QStringLiteral("LASTEMAIL"));
    n.Type = f.GetFldName(bor, QStringLiteral("TYPE"));
    n.Address1 = f.GetFldName(bor, QStringLiteral("ADDRESS1"));
    n.City = f.GetFldName(bor, QStringLiteral("CITY"));
    n.State = f.GetFldName(bor, QStringLiteral("STATE"));
    n.Zip = f.GetFldName(bor, QStringLiteral("ZIP"));
    n.Phone = f.GetFldName(bor, QStringLiteral("PHONE"));
    n.Status = f.GetFldName(bor, QStringLiteral("STATUS"));
    n.SendEmails = f.GetFldName(bor, QStringLiteral("SENDEMAILS"));
    n.Amount = f.GetFldName(fines, QLatin1String(names::Amount));
    n.FineDate = f.GetFldName(fines, QLatin1String(names::FineDate));
    n.ResKitId = f.GetFldName(res, QStringLiteral("KIT_ID"));
    // The reservation columns are taken by position, not by name, so these indexes rely on the
    // order of ResFieldList. value() returns an empty string past the end of a short list, which
    // then counts as a missing column.
    const QStringList &r = f.ResFieldList;
    n.ReservedOn = r.value(3);
    n.AvailableFrom = r.value(4);
    n.ReservedUntil = r.value(5);
    n.ResNotes = r.value(7);
    n.LoanColumns = f.LoanFieldList;
    n.OldLoanColumns = f.OldLoansFieldList;
    n.FinesColumns = f.FinesFieldList;
    n.ResColumns = f.ResFieldList;
    n.BorColumns = f.BorFieldList;
    n.LibColumns = f.LibFieldList;
    return n;
}

QString LoansColumn(const TLoansNames &n, const TLoansQueryInput &in, const QString &field)
{
    if (field.isEmpty())
        return {};
    if (Summary(in)) {
        // The summary's rows are borrowers: their grouped columns and the two sums.
        for (const char *bare : {"BALANCE", "FUTURE_FINES"})
            if (field.compare(QLatin1String(bare), Qt::CaseInsensitive) == 0)
                return QLatin1String(bare);
        // Only borrower columns resolve here: a field of a single fine gives "", since it has no
        // one value in a grouped row.
        return Col("C", Find(n.BorColumns, field));
    }
    // The pointers refer to the lists inside n and are used only during this call, so no column
    // list is copied.
    struct Source {
        const char *alias;
        const QStringList *columns;
    };
    QList<Source> sources;
    // The aliases repeat those of the FROM parts in BuildLoansQuery: the borrowers are B in the
    // plain modes and C in the manage modes. The order inside each list decides a name that
    // several tables share: with BOR_IDNO in both lists, the Loans mode gives A.BOR_IDNO.
    switch (in.Mode) {
    case TLoansMode::Loans: sources = {{"A", &n.LoanColumns}, {"B", &n.BorColumns}, {"C", &n.LibColumns}}; break;
    case TLoansMode::OldLoans: sources = {{"A", &n.OldLoanColumns}, {"B", &n.BorColumns}, {"C", &n.LibColumns}}; break;
    case TLoansMode::Fines: sources = {{"A", &n.FinesColumns}, {"B", &n.BorColumns}}; break;
    case TLoansMode::Reservations: sources = {{"A", &n.ResColumns}, {"B", &n.BorColumns}, {"C", &n.LibColumns}}; break;
    case TLoansMode::ManageLoans: sources = {{"A", &n.LoanColumns}, {"B", &n.LibColumns}, {"C", &n.BorColumns}}; break;
    case TLoansMode::ManageReservations:
        sources = {{"A", &n.ResColumns}, {"B", &n.LibColumns}, {"C", &n.BorColumns}};
        break;
    case TLoansMode::ManageFines: sources = {{"A", &n.FinesColumns}, {"C", &n.BorColumns}}; break;
    }
    for (const Source &s : sources)
        if (const QString name = Find(*s.columns, field); !name.isEmpty())
            return Col(s.alias, name);
    return {};
}

QString ReplaceBalance(const QString &text, const QString &replacement)
{
    // The match is case-sensitive, and an underscore counts as part of a word: BALANCE>5 is
    // changed, while balance>5 and BALANCE_X>5 stay as they are.
    static const QRegularExpression word(QStringLiteral("\\bBALANCE\\b"));
    QString s = text;
    return s.replace(word, replacement);
}

QString FutureFinesQuery(const QString &loanList, const TLoansNames &n)
{
    // The loan list must end after its FROM part and call the loans A, because a WHERE and an
    // ORDER BY are appended. arg() applies only to the appended literal, so a percent sign in
    // loanList is left alone.
    return loanList + QStringLiteral(" WHERE %1 IS NULL ORDER BY A.%2")
                          .arg(Col("A", n.ReturnDate), QLatin1String(names::BorIdno));
}

QString DaysLabelText(TLoanShow show)
{
    // The grouping of the cases mirrors the switch in BuildLoansQuery that picks the date
    // difference. Change both together, or the label will describe another count than the one
    // filtered.
    switch (show) {
    case TLoanShow::Outstanding:
    case TLoanShow::InMaintenance:
    case TLoanShow::InCalibration: return QStringLiteral("Due in : ");
    case TLoanShow::Overdue: return QStringLiteral("Overdue by : ");
    case TLoanShow::All:
    case TLoanShow::AllLoanedOut: break;
    }
    return QStringLiteral("Loaned : ");
}

QString TLoansQuery::CountText() const
{
    // COUNT(*) directly on the grouped query would return one count of fines per borrower.
    // Wrapping it counts the groups left after HAVING, which is the number of rows shown.
    if (!GroupBy.isEmpty())
        return QStringLiteral("SELECT COUNT(*) FROM (") + Select + From + Where + GroupBy + Having + QLatin1Char(')');
    return QStringLiteral("SELECT COUNT(*)") + From + Where;
}

QString TLoansQuery::ExportText() const
{
    if (!GroupBy.isEmpty())
        return Select + From + Where + GroupBy + Having;
    // The joins stay although only A's columns are selected, because the conditions may name
    // columns of the joined tables.
    return QStringLiteral("SELECT A.*") + From + Where;
}

TLoansQuery BuildLoansQuery(const TLoansNames &n, const TLoansQueryInput &in)
{
    TLoansQuery q;
    QStringList where, having;
    // Trimming only decides whether there is a condition at all; otherwise the text goes in as
    // typed. A memo of blanks alone would leave an AND with nothing after it.
    const QString memo = in.Search.Memo.trimmed().isEmpty() ? QString() : in.Search.Memo;
    const QString todayText = QLatin1Char('\'') + DateToSQLStr(in.Today) + QLatin1Char('\'');

    if (!IsManage(in.Mode)) {
        // The plain loans list (and Manage Loans below) shows loans whose borrower or record is gone.
        const QString join = in.Mode == TLoansMode::Loans ? QStringLiteral(" LEFT JOIN ") : QStringLiteral(" JOIN ");
        const QString borrowers = join + QStringLiteral("BORROWERS B ON A.BOR_IDNO=B.BOR_IDNO");
        // Each plain mode sets the column that the search date applies to.
        QString dateColumn;
        switch (in.Mode) {
        case TLoansMode::Fines:
            q.Select = SelectList({QStringLiteral("A.*"), Col("B", n.PatronName), Col("B", n.PatronBarcode)});
            q.From = QStringLiteral(" FROM FINES A") + borrowers;
            dateColumn = Col("A", n.FineDate);
            break;
        case TLoansMode::Reservations:
            q.Select = SelectList(
                {QStringLiteral("A.*"), Col("B", n.PatronName), Col("B", n.PatronBarcode), Col("C", n.Title)});
            q.From = QStringLiteral(" FROM RESERVE A") + borrowers + join + QStringLiteral("INVENTORY C ON A.IDNO=C.IDNO");
            dateColumn = Col("A", n.ReservedOn);
            break;
        default:
            q.Select = SelectList({Col("B", n.PatronName), Col("C", n.Title), QStringLiteral("A.*")});
            q.From = QStringLiteral(" FROM ") +
                     (in.Mode == TLoansMode::OldLoans ? QLatin1String(names::OldLoans) : QLatin1String(names::Loan)) +
                     QStringLiteral(" A") + borrowers + join + QStringLiteral("INVENTORY C ON A.ITEM_IDNO=C.IDNO");
            dateColumn = Col("A", n.LoanDate);
            break;
        }
        // A field that no table of the mode has resolves to "", and AddContains then adds nothing.
        if (!in.Search.QuickField.isEmpty() && !in.Search.QuickText.isEmpty())
            AddContains(where, LoansColumn(n, in, in.Search.QuickField), in.Search.QuickText);
        if (const QString c = DateCondition(dateColumn, in.Search.DateOp, in.Search.Date); !c.isEmpty())
            where << c;
        if (!memo.isEmpty())
            where << memo;
    } else if (in.Mode == TLoansMode::ManageLoans) {
        // B is the inventory and C the borrowers here, the reverse of the plain modes.
        q.Select = SelectList({Col("B", n.Title), QStringLiteral("A.I_BARCODE"), Col("C", n.PatronName),
                               QStringLiteral("A.B_BARCODE"), Col("A", n.LoanDate), Col("A", n.LoanTime),
                               Col("A", n.DueDate), Col("A", n.DueTime), Col("A", n.ReturnDate), Col("A", n.ReturnTime),
                               Col("A", n.LoanNotes), Col("A", n.Extra1), Col("A", n.Extra2),
                               in.MainCali ? Col("A", n.MaintCal) : QString(), in.UseKits ? Col("A", n.LoanKitId) : QString(),
                               Col("C", n.Email), Col("C", n.LastEmail), QStringLiteral("A.ID"), QStringLiteral("A.ITEM_ID"),
                               QStringLiteral("A.ITEM_IDNO"), QStringLiteral("A.BOR_IDNO")});
        // A loan whose record or borrower is gone stays listed, as in the plain list, so that it
        // can be checked in; with both joins outer the loans stay the driving table and the
        // newest-first index serves the order.
        q.From = QStringLiteral(" FROM LOAN A LEFT JOIN INVENTORY B ON A.ITEM_IDNO=B.IDNO LEFT JOIN BORROWERS C ON "
                                "A.BOR_IDNO=C.BOR_IDNO");
        const QString returned = Col("A", n.ReturnDate), due = Col("A", n.DueDate), out = returned + " IS NULL";
        switch (in.LoanShow) {
        // A loan due today is outstanding, not overdue. One without a due date is neither, since a
        // comparison with NULL is not true; it still appears under AllLoanedOut.
        case TLoanShow::Outstanding: where << out + " AND " + due + ">=" + todayText; break;
        case TLoanShow::Overdue: where << out + " AND " + due + "<" + todayText; break;
        case TLoanShow::AllLoanedOut: where << out; break;
        // The due date plays no part in this entry or the next, so overdue loans are listed too.
        case TLoanShow::InMaintenance: where << out + " AND " + Col("A", n.MaintCal) + "='M'"; break;
        case TLoanShow::InCalibration: where << out + " AND " + Col("A", n.MaintCal) + "='C'"; break;
        case TLoanShow::All: break;
        }
        AddContains(where, Col("C", n.PatronName), in.BorrowerName);
        // With the outer join a loan whose borrower is gone has NULL here, so filling in this box
        // hides it.
        AddEquals(where, Col("C", n.PatronBarcode), in.BorrowerBarcode);
        AddContains(where, Col("B", n.Title), in.ItemName);
        AddEquals(where, QStringLiteral("A.I_BARCODE"), in.ItemBarcode);
        // Both comparisons are strict: with Days 7 on Overdue, "more than" keeps loans 8 or more
        // days late, "less than" those up to 6, and exactly 7 matches neither.
        if (in.Days > 0) {
            QString difference;
            switch (in.LoanShow) {
            case TLoanShow::Outstanding:
            case TLoanShow::InMaintenance:
            // Past the due date this difference is negative, so a late loan in InMaintenance or
            // InCalibration passes "less than" and fails "more than".
            case TLoanShow::InCalibration: difference = due + "-CURRENT_DATE"; break;
            case TLoanShow::Overdue: difference = "CURRENT_DATE-" + due; break;
            case TLoanShow::All:
            case TLoanShow::AllLoanedOut: difference = "CURRENT_DATE-" + Col("A", n.LoanDate); break;
            }
            where << difference + (in.MoreThan ? ">'" : "<'") + QString::number(in.Days) + "'";
        }
        if (!memo.isEmpty())
            where << memo;
    } else if (in.Mode == TLoansMode::ManageReservations) {
        q.Select = SelectList({Col("B", n.Title), Col("C", n.PatronName), Col("C", n.PatronBarcode),
                               Col("A", n.ReservedOn), Col("A", n.AvailableFrom), Col("A", n.ReservedUntil),
                               Col("A", n.ResNotes), in.UseKits ? Col("A", n.ResKitId) : QString(),
                               Col("C", n.PatronPicture), Col("C", n.Email), QStringLiteral("A.ID"),
                               QStringLiteral("A.IDNO"), QStringLiteral("A.BOR_IDNO"), Col("C", n.Type),
                               Col("C", n.Address1), Col("C", n.City), Col("C", n.State), Col("C", n.Zip),
                               Col("C", n.Phone), Col("C", n.Status), Col("C", n.SendEmails), Col("C", n.LastEmail)});
        // Inner joins: a reservation whose record or borrower is gone is not listed, unlike a loan
        // in ManageLoans.
        q.From = QStringLiteral(" FROM RESERVE A JOIN INVENTORY B ON A.IDNO=B.IDNO JOIN BORROWERS C ON "
                                "A.BOR_IDNO=C.BOR_IDNO");
        const QString available = Col("A", n.AvailableFrom);
        // A reservation counts as active once its available-from date is filled, whatever that
        // date is. All adds no condition.
        if (in.ResShow == TResShow::Active)
            where << available + QStringLiteral(" IS NOT NULL");
        else if (in.ResShow == TResShow::NotActive)
            where << available + QStringLiteral(" IS NULL");
        if (const QString c = DateCondition(Col("A", n.ReservedOn), in.TabDateOp, in.TabDate); !c.isEmpty())
            where << c;
        AddContains(where, Col("C", n.PatronName), in.BorrowerName);
        AddEquals(where, Col("C", n.PatronBarcode), in.BorrowerBarcode);
        AddContains(where, Col("B", n.Title), in.ItemName);
        if (!memo.isEmpty())
            where << memo;
    } else {
        const QString amount = Col("A", n.Amount);
        // Written out in full wherever it is compared, because standard SQL does not let HAVING
        // use the select list's BALANCE alias.
        const QString sum = QStringLiteral("SUM(") + amount + QLatin1Char(')');
        // Shared by the select list and the grouping, since every selected column that is not a
        // sum has to be grouped. Add a borrower column here and both follow.
        const QStringList borrower{Col("C", n.PatronName), Col("C", n.PatronBarcode), Col("C", n.Email),
                                   Col("C", n.LastEmail)};
        q.From = QStringLiteral(" FROM FINES A JOIN BORROWERS C ON A.BOR_IDNO=C.BOR_IDNO");
        // In the summary the conditions on borrowers and sums go after the grouping; the date,
        // a condition on single fines, before it.
        QStringList &group = in.FineSummary ? having : where;
        if (in.FineSummary) {
            q.Select = SelectList(QStringList(borrower)
                                  << sum + QStringLiteral(" AS BALANCE")
                                  << (in.FutureFines ? QStringLiteral("0.00 AS FUTURE_FINES") : QString())
                                  << QStringLiteral("C.BOR_IDNO"));
            // mid(7) removes "SELECT " and leaves the bare column list, with missing columns
            // already dropped just as in the select list.
            q.GroupBy = QStringLiteral(" GROUP BY ") +
                        SelectList(QStringList(borrower) << QStringLiteral("C.BOR_IDNO")).mid(7);
            // Fines are negative amounts and payments positive. A borrower with -5.00 and 5.00
            // sums to 0 and appears under neither 1 nor 2, only under 0.
            if (in.FineShow == 1)
                group << sum + QStringLiteral("<'0'");
            else if (in.FineShow == 2)
                group << sum + QStringLiteral(">'0'");
        } else {
            q.Select = SelectList(QStringList(borrower) << QStringLiteral("A.*"));
            if (in.FineShow == 1)
                group << amount + QStringLiteral("<'0'");
            else if (in.FineShow == 2)
                group << amount + QStringLiteral(">'0'");
        }
        // Filtering before the grouping means BALANCE sums only the rows in the date range: a fine
        // of -5.00 outside it and a payment of 5.00 inside it show as 5.00.
        if (const QString c = DateCondition(Col("A", n.FineDate), in.TabDateOp, in.TabDate); !c.isEmpty())
            where << c;
        AddContains(group, Col("C", n.PatronName), in.BorrowerName);
        AddEquals(group, Col("C", n.PatronBarcode), in.BorrowerBarcode);
        // In the summary the user's condition lands in HAVING, so BALANCE>5 becomes SUM(A.X)>5 for
        // an amount column X. There it can name only grouped columns and aggregates.
        if (!memo.isEmpty())
            group << (in.FineSummary ? ReplaceBalance(memo, sum) : memo);
    }

    q.Where = Joined(QStringLiteral(" WHERE "), where);
    // Only the fine summary fills this list, so the part is empty in the other cases.
    q.Having = Joined(QStringLiteral(" HAVING "), having);
    q.OrderBy = OrderBy(n, in);
    return q;
}
