// The desk's activity tabs (active loans, loan history, fines and payments, the reservations of
// the borrower and of the item), its fine figures, and what the borrower pages do with fines and
// the borrower's own row: "Pay Now", "Add Fine", "Edit Borrower".
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <cmath>
#include <exception>
#include <utility>

#include "activity/amountdelegate.h"
#include "activity/fineform.h"
#include "activity/payform.h"
#include "circulation/checkioform.h"
#include "circulation/model/deskactivity.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/db/connectionfault.h"
#include "core/db/dberror.h"
#include "core/datamodule/dropdownlist.h"
#include "core/values/messages.h"
#include "core/values/money.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/formsettings.h"

namespace {

// Column widths by rule: width(index, name) for every column, -1 hides it. A rule's width is the
// least: a column never cuts its title (AVAILABLEFROM, RESERVEDUNTIL) nor a date it shows.
void Widths(QTableView *grid, ClientDataSet &ds, const std::function<int(int, const QString &)> &width)
{
    // Hiding is set for visible columns too, since a column hidden for an earlier result would
    // otherwise stay hidden when the grid shows a different one.
    for (int c = 0; c < ds.FieldCount(); ++c) {
        const int w = width(c, ds.Def(c).name);
        grid->setColumnHidden(c, w < 0);
        if (w >= 0)
            SetColumnWidthAtLeast(grid, c, w, true); // the titles show bold
    }
}

// An empty b matches nothing. The names compared with come partly from configured fields, and one
// that is not set must not match a column without a name.
bool Is(const QString &a, const QString &b) { return !b.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; }

// A loan due before today; one without a due date never is (the engine's "<" with a null).
bool IsOverdue(const QVariant &due, const QDate &today) { return !due.isNull() && due.isValid() && due.toDate() < today; }

} // namespace

// ---- the five tabs ------------------------------------------------------------------------------

bool TCheckIOForm::ReadOrTell(const std::function<void()> &fill)
{
    // Returns true when fill ran through. A database error is shown to the user and gives false,
    // so callers return early and leave the rest of the tab as it was.
    try {
        fill();
        return true;
    } catch (const DbError &e) {
        // Two errors go on to the caller instead of being shown here: a column that no longer
        // exists, and a lost connection while a desk action is running. Outside a desk action a
        // lost connection is reported like any other error.
        if (TDeskModel::GoneColumnOf(e).IsGone() || (inDeskAction_ && TDeskModel::IsLostConnection(e)))
            throw;
        ShowError(e.Message());
        return false;
    }
}

void TCheckIOForm::RefreshActiveLoans(bool afterWrite)
{
    {
        // Unticking must not send the checkbox's signals, as a handler would then work on rows
        // that are about to be replaced.
        const QSignalBlocker quiet(OverdueCB);
        OverdueCB->setChecked(false);
    }
    ClientDataSet &loans = DM->ClientDataSet4;
    const auto enable = [this](bool on) {
        for (QPushButton *b : {Renew1Btn, RenewBtn, ReturnBtn, ReturnAllBtn, PrtBtn})
            b->setEnabled(on);
    };
    if (Session.B_Idno.isEmpty()) {
        enable(false);
        loans.Close();
        SetTabCount(BottomPg, ActiveLoansTab, 0);
        return;
    }
    if (!ReadOrTell([&] { activity_->ReadActiveLoans(); }))
        return;
    // The hidden key columns stay in the dataset, so the search by item at the end of this method
    // still works.
    Widths(DBGrid2, loans, [](int, const QString &name) {
        if (Is(name, QLatin1String(names::ItemId)) || Is(name, QLatin1String(names::ItemIdno)) || Is(name, QLatin1String(names::Id)))
            return -1;
        if (Is(name, DM->LibTitleField))
            return 300;
        if (Is(name, DM->LoanNotesField))
            return 200;
        if (Is(name, QStringLiteral("FINE")))
            return 60;
        return 120;
    });
    // The delegate is created once and reused by later refreshes; the form owns it as its parent.
    if (!fineDelegate_)
        fineDelegate_ = new TAmountDelegate(TAmountDelegate::RedWhen::NonZero, this);
    SetAmountColumn(DBGrid2, fineDelegate_, QStringLiteral("FINE"));
    const int count = loans.RecordCount();
    SetTabCount(BottomPg, ActiveLoansTab, count);
    LoansL->setText(QString::number(count));
    enable(count > 0);
    // The overdue figure comes from the first source that applies: the rows just read, the number
    // on the label plus what the write changed, a count put off to the end of the turn, or a query
    // now.
    const int due = loans.FieldIndex(DM->LoanDueDateField);
    bool overdueShown = false;
    // The label is read before anything overwrites it. If it holds no number, overdueShown stays
    // false and the write's change is not added to it. With 3 shown and a change of -1 the label
    // becomes 2, and the change is reset to 0 so that it cannot count twice.
    const int overdueBefore = OverdueL->text().toInt(&overdueShown);
    if (activity_->ActiveLoansListAllOpen() && due >= 0 && loans.Def(due).kind == FieldKind::Date) {
        // The list holds every open loan with its due date: the overdue ones are counted there,
        // as the overdue filter shows them, without asking the engine again.
        const QDate today = Clock::Today();
        int overdue = 0;
        for (int row = 0; row < count; ++row)
            overdue += IsOverdue(loans.ValueAt(row, due), today);
        OverdueL->setText(QString::number(overdue));
    } else if (afterWrite && overdueShown && !overdueToCount_) {
        // The count shown before the write, with the loans it made or closed that are overdue.
        OverdueL->setText(QString::number(overdueBefore + std::exchange(Session.Written.overdue, 0)));
    } else if (tabCountTurns_ > 0) {
        overdueToCount_ = true; // with the tabs' counts at the end of the turn
    } else {
        ReadOrTell([&] { OverdueL->setText(QString::number(activity_->OverdueCount())); });
    }
    RecalcNewFines();
    loans.First();
    // Puts the cursor on the loan of the item now at the desk, if there is one in the list.
    if (!Session.I_Id.isEmpty() && loans.FieldIndex(QLatin1String(names::ItemId)) >= 0)
        loans.Locate(QLatin1String(names::ItemId), {Session.I_Id});
}

void TCheckIOForm::OverdueCBClick() { ApplyOverdueFilter(); }

void TCheckIOForm::ApplyOverdueFilter()
{
    ClientDataSet &loans = DM->ClientDataSet4;
    if (!loans.Active())
        return;
    const int due = loans.FieldIndex(DM->LoanDueDateField);
    // Without a due date column there is nothing to filter by, so the tick is treated as if it
    // were off.
    if (!OverdueCB->isChecked() || due < 0) {
        if (loans.Filtered())
            loans.RemoveFilter();
        return;
    }
    const QDate today = Clock::Today();
    // The filter outlives this method, so the column and the date are captured by value. It goes
    // on using the day on which it was set.
    loans.SetFilter([due, today](const ClientDataSet &ds, int row) { return IsOverdue(ds.ValueAt(row, due), today); });
}

void TCheckIOForm::RefreshLoanHistory()
{
    ClientDataSet &history = DM->ClientDataSet5;
    // A service desk shows the history of the item, any other desk that of the borrower. This
    // decides which key must be present and how the columns are laid out.
    const bool service = Session.IsService();
    const auto none = [&] {
        PrtHistoryBtn->setEnabled(false);
        history.Close();
        SetTabCount(BottomPg, LoanHistoryTab, 0);
    };
    if (service) {
        if (Session.I_Idno.isEmpty())
            return none();
        // True means the tab is out of view: it has been marked and its count arranged for, so the
        // rows are not fetched now.
        if (ReadWhenShown(LoanHistoryTab))
            return;
        bool read = false;
        if (!ReadOrTell([&] { read = activity_->ReadLoanHistory(); }))
            return;
        // Two outcomes are kept apart. An error has been shown and leaves the tab alone, while a
        // read that reports nothing to list empties the tab.
        if (!read)
            return none();
        Widths(DBGrid3, history, [](int, const QString &) { return 140; });
    } else {
        if (Session.B_Idno.isEmpty())
            return none();
        if (ReadWhenShown(LoanHistoryTab))
            return;
        if (!ReadOrTell([&] { activity_->ReadLoanHistory(); }))
            return;
        const int n = history.FieldCount();
        Widths(DBGrid3, history, [n, this](int c, const QString &name) {
            // Columns are chosen by position from the end, so the order of the query's columns
            // matters. With 12 columns, indexes 9 to 11 are hidden and index 8 gets 200.
            if (c >= n - 3)
                return -1;
            if (c == n - 4)
                return 200;
            return Is(name, DM->LibTitleField) ? 300 : 120;
        });
    }
    SetTabCount(BottomPg, LoanHistoryTab, history.RecordCount());
    PrtHistoryBtn->setEnabled(!history.IsEmpty());
}

void TCheckIOForm::RefreshFines()
{
    if (!DM->UseFines)
        return;
    ClientDataSet &fines = DM->ClientDataSet6;
    if (Session.B_Idno.isEmpty()) {
        Prt2Btn->setEnabled(false);
        fines.Close();
        SetTabCount(BottomPg, FinesTab, 0);
        return;
    }
    if (ReadWhenShown(FinesTab))
        return;
    if (!ReadOrTell([&] { activity_->ReadFines(); }))
        return;
    const int n = fines.FieldCount();
    Widths(DBGrid4, fines, [n](int c, const QString &) { return c == n - 1 ? -1 : 120; });
    // Amounts below zero are red here, whereas the FINE column of the active loans marks any
    // amount other than zero; hence two delegates.
    if (!amountDelegate_)
        amountDelegate_ = new TAmountDelegate(TAmountDelegate::RedWhen::Negative, this);
    SetAmountColumn(DBGrid4, amountDelegate_, DM->GetFldName(names::Fines, QLatin1String(names::Amount)));
    SetTabCount(BottomPg, FinesTab, fines.RecordCount());
    Prt2Btn->setEnabled(!fines.IsEmpty());
}

namespace {
// The reservation grids: the first column 300, the third and second from the end 200 and 80, the
// rest 120, the key hidden.
void ReservationWidths(QTableView *grid, ClientDataSet &ds)
{
    const int n = ds.FieldCount();
    Widths(grid, ds, [n](int c, const QString &) {
        // The order of the tests settles short lists. A single column is hidden as the key, and
        // with three columns the first is also the third from the end and gets 300. With six, the
        // widths are 300, 120, 120, 200, 80 and hidden.
        if (c == n - 1)
            return -1;
        if (c == 0)
            return 300;
        if (c == n - 3)
            return 200;
        if (c == n - 2)
            return 80;
        return 120;
    });
}
} // namespace

void TCheckIOForm::RefreshBorrowerReservations()
{
    ClientDataSet &res = DM->ClientDataSet10;
    if (Session.B_Idno.isEmpty()) {
        Prt3Btn->setEnabled(false);
        res.Close();
        SetTabCount(BottomPg, BorrowerReservationsTab, 0);
        ReservedL->setText(QStringLiteral("0"));
        return;
    }
    if (ReadWhenShown(BorrowerReservationsTab))
        return;
    if (!ReadOrTell([&] { activity_->ReadBorrowerReservations(); }))
        return;
    ReservationWidths(DBGrid7, res);
    SetTabCount(BottomPg, BorrowerReservationsTab, res.RecordCount());
    ReservedL->setText(QString::number(res.RecordCount()));
    Prt3Btn->setEnabled(!res.IsEmpty());
}

void TCheckIOForm::RefreshItemReservations()
{
    ClientDataSet &res = DM->ClientDataSet11;
    // A hidden tab is treated like a desk without an item, which saves a read nobody would see.
    if (Session.I_Idno.isEmpty() || !BottomPg->isTabVisible(ItemReservationsTab)) {
        res.Close();
        SetTabCount(BottomPg, ItemReservationsTab, 0);
        return;
    }
    // The count can be taken from the scan only while the tab is out of view; in view the rows
    // themselves are needed. MarkToRead is used instead of ReadWhenShown because the latter would
    // also ask for a count.
    if (Session.I_ScanRead && Session.I_ListedReservations >= 0 && !InView(ItemReservationsTab)) {
        // The scan's read of the copy counted them: read when shown.
        MarkToRead(ItemReservationsTab);
        SetTabCount(BottomPg, ItemReservationsTab, Session.I_ListedReservations);
        return;
    }
    if (ReadWhenShown(ItemReservationsTab))
        return;
    if (!ReadOrTell([&] { activity_->ReadItemReservations(); }))
        return;
    ReservationWidths(DBGrid8, res);
    SetTabCount(BottomPg, ItemReservationsTab, res.RecordCount());
}

// ---- after a write ---------------------------------------------------------------------------------

int TCheckIOForm::TabCountOf(const QTabWidget *pages, int index)
{
    // Reads the number back from the tab's title. In "Fines (3)" the bracket is at 6 and the
    // length is 9, so one character from position 7 is taken, giving 3. A title without a closing
    // number gives -1, which means unknown and not zero.
    const QString text = pages->tabText(index);
    const int open = text.indexOf(QLatin1Char('('));
    if (open < 0 || !text.endsWith(QLatin1Char(')')))
        return -1;
    bool ok = false;
    const int n = text.mid(open + 1, text.size() - open - 2).toInt(&ok);
    return ok ? n : -1;
}

bool TCheckIOForm::ShowWrittenCount(int tab, int added)
{
    const int shown = TabCountOf(BottomPg, tab);
    // The shown number can be carried forward only if it is current. A tab in view needs its rows
    // read, one waiting for a count shows an outdated number, and -1 is no number at all. False
    // tells the caller to refresh the tab properly.
    if (InView(tab) || tabsToCount_.contains(tab) || shown < 0)
        return false;
    MarkToRead(tab);
    // With 4 shown and 1 added the title says 5, without a query. The rows follow when the tab is
    // opened.
    SetTabCount(BottomPg, tab, shown + added);
    return true;
}

void TCheckIOForm::ShowWrittenHistory()
{
    // A loan desk's history is the borrower's loans: a check-out adds to it, a check-in changes
    // rows of it. A service desk's is the tool's, read as after any change. What the write added
    // is shown once (a Retry after a lost server shows it again without adding it twice).
    const int added = std::exchange(Session.Written.loansAdded, 0);
    // ShowWrittenCount stands last because it changes the title and the marks; it must not run for
    // a service desk or without a borrower.
    if (Session.IsService() || Session.B_Idno.isEmpty() || !ShowWrittenCount(LoanHistoryTab, added)) {
        RefreshLoanHistory();
        return;
    }
    PrtHistoryBtn->setEnabled(TabCountOf(BottomPg, LoanHistoryTab) > 0);
}

void TCheckIOForm::ShowWrittenFines()
{
    const int added = std::exchange(Session.Written.finesAdded, 0);
    if (!DM->UseFines || added == 0)
        return; // the list and the balance as read still hold
    // ReloadBalance takes the figure from Session.B_Due and does not ask the database, so the
    // written fines have to be added before it.
    activity_->AddWrittenFines();
    ReloadBalance();
    if (Session.B_Idno.isEmpty() || !ShowWrittenCount(FinesTab, added)) {
        RefreshFines();
        return;
    }
    Prt2Btn->setEnabled(TabCountOf(BottomPg, FinesTab) > 0);
}

// ---- tabs not in view ------------------------------------------------------------------------------

bool TCheckIOForm::InView(int tab) const { return BottomPg->currentIndex() == tab || readingTab_ == tab; }

void TCheckIOForm::MarkToRead(int tab)
{
    // Two lists are kept: tabsToRead_ for tabs whose rows are outdated, tabsToCount_ for those
    // whose number is outdated too. This tab's number is known, so it leaves the second list.
    if (!tabsToRead_.contains(tab))
        tabsToRead_ << tab;
    tabsToCount_.removeAll(tab);
}

bool TCheckIOForm::ReadWhenShown(int tab)
{
    // The tab is in view or being read at this moment. Both marks are cleared and false tells the
    // caller to read the rows now.
    if (BottomPg->currentIndex() == tab || readingTab_ == tab) {
        tabsToRead_.removeAll(tab);
        tabsToCount_.removeAll(tab);
        return false;
    }
    if (!tabsToRead_.contains(tab))
        tabsToRead_ << tab;
    if (!tabsToCount_.contains(tab))
        tabsToCount_ << tab;
    // Inside a turn the count waits, so that several tabs can be counted in one request when the
    // turn ends. Outside a turn nothing would trigger it later, so it is done at once.
    if (tabCountTurns_ == 0)
        CountTabsNotShown();
    return true;
}

void TCheckIOForm::CountTabsNotShown()
{
    const bool overdue = std::exchange(overdueToCount_, false);
    if (tabsToCount_.isEmpty() && !overdue)
        return;
    using List = TDeskActivityModel::List;
    // The list is emptied before the read. If the count fails it is not asked for again, but the
    // tabs remain in tabsToRead_ and get their number once they are opened.
    const QList<int> tabs = std::exchange(tabsToCount_, {});
    QList<List> lists;
    for (int tab : tabs)
        lists << (tab == LoanHistoryTab             ? List::LoanHistory
                  : tab == FinesTab                 ? List::Fines
                  : tab == BorrowerReservationsTab ? List::BorrowerReservations
                                                    : List::ItemReservations);
    // The overdue count goes last, so the tabs keep the same index in tabs, lists and counts. With
    // two tabs waiting, counts 0 and 1 belong to them and count 2 is the overdue figure.
    if (overdue)
        lists << List::OverdueLoans;
    QList<int> counts;
    if (!ReadOrTell([&] { counts = activity_->CountRows(lists); }))
        return;
    if (overdue)
        OverdueL->setText(QString::number(counts.value(lists.size() - 1)));
    for (int i = 0; i < tabs.size(); ++i) {
        // value() gives 0 for an index beyond the end, so a short result shows as an empty tab.
        const int n = counts.value(i);
        SetTabCount(BottomPg, tabs[i], n);
        if (tabs[i] == LoanHistoryTab)
            PrtHistoryBtn->setEnabled(n > 0);
        else if (tabs[i] == FinesTab)
            Prt2Btn->setEnabled(n > 0);
        else if (tabs[i] == BorrowerReservationsTab) {
            Prt3Btn->setEnabled(n > 0);
            ReservedL->setText(QString::number(n));
        }
    }
}

void TCheckIOForm::BottomPgChange(int index) { ReadTabIfMarked(index); }

void TCheckIOForm::ReadTabIfMarked(int index)
{
    // removeAll returns how many entries it took out; zero means the rows are current and changing
    // to the tab costs no read.
    if (!tabsToRead_.removeAll(index))
        return;
    // While this is set, InView and ReadWhenShown treat the tab as shown whatever the current
    // index is. Without it the refresh below could mark the tab again instead of reading it.
    readingTab_ = index;
    struct Done {
        int &tab;
        // A destructor does the reset so that it also happens when the read throws. A leftover
        // value would make a tab count as in view after the user has left it.
        ~Done() { tab = -1; }
    } done{readingTab_};
    TDeskModel::ReadTogether([this, index] {
        switch (index) {
        case LoanHistoryTab:
            RefreshLoanHistory();
            break;
        case FinesTab:
            RefreshFines();
            break;
        case BorrowerReservationsTab:
            RefreshBorrowerReservations();
            break;
        case ItemReservationsTab:
            RefreshItemReservations();
            break;
        default:
            break;
        }
    });
}

// Turns can be nested: the counter goes up with each one, and the pending counts are made when the
// last one ends.
TCheckIOForm::TabCountTurn::TabCountTurn(TCheckIOForm *form) : form_(form) { ++form_->tabCountTurns_; }

void TCheckIOForm::TabCountTurn::Finish()
{
    // Set before counting, because CountTabsNotShown can throw. The destructor then sees a
    // finished turn and does not lower the counter a second time.
    finished_ = true;
    if (--form_->tabCountTurns_ == 0)
        form_->CountTabsNotShown();
}

TCheckIOForm::TabCountTurn::~TabCountTurn()
{
    if (finished_)
        return;
    // The counter is lowered before the check for an exception, so a failed turn does not hold
    // back the counts of later ones.
    if (--form_->tabCountTurns_ > 0)
        return;
    if (std::uncaught_exceptions() > 0)
        return; // the turn failed; the tabs stay marked and are read when shown
    // An exception leaving a destructor would end the program, so a database error is logged here.
    // Code that needs to see the error calls Finish, which lets it through.
    try {
        form_->CountTabsNotShown();
    } catch (const DbError &e) {
        // A column gone meanwhile: the scan or write that follows meets it and says so.
        LogDbError(e);
    }
}

// ---- fine figures ---------------------------------------------------------------------------------

void TCheckIOForm::ShowFineTotals()
{
    if (!DM->UseFines)
        return;
    // A negative PastDue is money the borrower owes, a positive one is credit. The labels show the
    // amount without its sign, and the captions and the red colour tell the two apart.
    PastDueL->setText(FixedAmountText(std::fabs(Session.PastDue)));
    FinesDueL->setText(FixedAmountText(std::fabs(Session.PastDue)));
    NewFineL->setText(FixedAmountText(std::fabs(Session.Fine)));
    // In whole cents: a sum of amounts read as doubles carries binary noise.
    const qint64 cents = qRound64(Session.PastDue * 100);
    PastDueCaptionL->setText(cents > 0 ? QStringLiteral("Overpaid :") : QStringLiteral("Overdue Fines :"));
    // A balance of -12.50 is -1250 cents: the amount appears in red and payment is enabled. One of
    // -0.004 rounds to 0 and counts as nothing due, with the pay buttons off.
    if (cents >= 0) {
        FinesDueL->hide();
        FinesDueCaptionL->setText(QStringLiteral("No fines due"));
    } else {
        QPalette red = FinesDueL->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        FinesDueL->setPalette(red);
        FinesDueL->show();
        FinesDueCaptionL->setText(QStringLiteral("Fines Due :"));
    }
    PayBtn->setEnabled(cents < 0);
    PayBtn2->setEnabled(cents < 0);
}

void TCheckIOForm::RecalcNewFines()
{
    if (!DM->UseFines)
        return;
    const QString returnDate = ReturnDateDP->IsBlank() ? QString() : ReturnDateDP->currentText();
    activity_->RecalcNewFines(returnDate, ReturnTimeEd->text());
    // The new fines are calculated in either case, but the totals are redrawn here only when
    // future fines are in use.
    if (UseFutureFines)
        ShowFineTotals();
}

void TCheckIOForm::ReloadBalance()
{
    if (!DM->UseFines)
        return;
    // Session.B_Due is the desk's own text (two decimals, "." as the point), not typed input.
    bool ok = false;
    // Without a borrower ok stays false, and text that is not a number makes it false as well;
    // both cases end in a balance of 0.
    const double balance = Session.B_Idno.isEmpty() ? 0 : Session.B_Due.toDouble(&ok);
    Session.PastDue = ok ? balance : 0;
    ShowFineTotals();
}

void TCheckIOForm::ReadBalance()
{
    // Reads the balance from the database first and then shows it; ReloadBalance alone only shows
    // what the session already holds.
    activity_->ReadBalance();
    ReloadBalance();
}

// ---- fines, payments and the borrower's row ---------------------------------------------------------

bool TCheckIOForm::SaveDeskFine(const QString &what, bool isFine, const QString &note, double amount)
{
    return activity_->SaveFine(what, isFine, note, amount);
}

void TCheckIOForm::PayBtnClick()
{
    if (Session.B_Idno.isEmpty())
        return;
    // The buttons are enabled only while fines are due, so nothing asks whether any are.
    QString text, note;
    {
        // The dialog receives the texts of the labels, so its amounts carry no sign. The block
        // ends its life before anything is stored.
        TPayForm form(this);
        form.PastDue = PastDueL->text();
        form.NewFine = NewFineL->text();
        form.TotalDue = FinesDueL->text();
        if (form.exec() == QDialog::Accepted) {
            text = form.AmountEd->text();
            note = form.PaymentNote();
        }
    }
    // The sign is dropped, so -5 typed in is stored as a payment of 5. The false passed to
    // SaveDeskFine marks the entry as a payment and not a fine.
    const double amount = std::fabs(SafeStrToFloat(text));
    if (amount > 0 && SaveDeskFine(QString(), false, note, amount))
        ReadBalance();
    // The text is empty after a cancel, and then nothing is read again. Once an amount was entered
    // the lists are refreshed even if it was not stored.
    if (!text.isEmpty()) {
        RefreshFines();
        RecalcNewFines();
    }
    FocusBarcodeEdit();
}

void TCheckIOForm::AddFineBtnClick()
{
    if (Session.B_Idno.isEmpty())
        return;
    {
        TFineForm form(this);
        form.BorIdno = Session.B_Idno; // OK stores it; a row it cannot store keeps the dialog
        form.exec();
    }
    // The result of the dialog is not looked at, so these reads follow a cancel as well.
    RefreshFines();
    ReadBalance();
    RecalcNewFines();
    FocusBarcodeEdit();
}

void TCheckIOForm::BitBtn10Click()
{
    // Holds back the tab counts until the method returns, so the refreshes at the end share one
    // count request. Finish is not called, which means an error in that count is logged and does
    // not interrupt the desk.
    const TabCountTurn counts(this);
    if (Session.B_Idno.isEmpty())
        return;
    if (!editBorrower_)
        editBorrower_ = std::make_unique<ClientDataSet>(QStringLiteral("DeskBorrowerRow"));
    if (!ReadOrTell([&] { activity_->ReadBorrowerToEdit(*editBorrower_); }))
        return;
    TChildModes modes;
    modes.ADataset = editBorrower_.get();
    modes.IsPatronDb = true;
    modes.GridKeyField = QLatin1String(names::BorIdno);
    modes.DropDownLists = DropdownFieldLists().BorDropdownFieldList.get();
    TChildResult result;
    const int answer = ExecChildWindow(ChildWindow::TPatronForm, this, modes, &result);
    // The editor may hand back a different dataset from the one it was given; the changes must be
    // applied to that one.
    ClientDataSet *edited = result.ADataset ? result.ADataset : editBorrower_.get();
    bool applied = false;
    if (answer == QDialog::Accepted) {
        applied = ReadOrTell([&] {
            // Without changes nothing is sent and the step counts as done, so the borrower is
            // still read again below. A result above 0 means rows were refused, and throwing
            // inside ReadOrTell shows that message in the same way as other database errors.
            if (edited->ChangeCount() > 0 && edited->ApplyUpdates(0) > 0)
                throw DbError(QStringLiteral("ERROR! Could not save changes.") +
                              (edited->LastApplyError().isEmpty() ? QString() : QLatin1Char('\n') + edited->LastApplyError()));
        });
    }
    bool found = false;
    // The row is read again to show what was really stored. If it no longer exists, found stays
    // false and the page is left as it is.
    if (applied && ReadOrTell([&] { found = TDeskModel::ReadBorrowerRow(Session.B_Idno); }) && found)
        ShowBorrower(true);
    editBorrower_->Close();
    RefreshItemReservations();
    RefreshBorrowerReservations();
    RefreshActiveLoans();
}
