// Check In and Renew of the manage loans mode: the current row's loan returned (with its fine,
// the copy's and the kit's flags and the next reservation, in one transaction of the loan writer
// that the desk uses too) or given extra days, without the desk.
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "activity/activitytabs.h"
#include "circulation/deskdialogs.h"
#include "circulation/loansform.h"
#include "circulation/model/deskcheckin.h"
#include "circulation/model/loanwriter.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/values/dates.h"
#include "core/db/connectionfault.h"
#include "core/db/dberror.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "tablewindow/gridpause.h"

namespace {

// The LOAN column of a standard name as the grid's row carries it ("" when LOAN has none).
QString LoanColumn(const char *standard) { return DM->GetFldName(QLatin1String(names::Loan), QLatin1String(standard)); }

} // namespace

void TLoansForm::BuildCheckinPanel(QWidget *owner)
{
    CheckinPanel = new QWidget(owner);
    CheckinPanel->setObjectName(QStringLiteral("CheckinPanel"));
    auto *grid = new QGridLayout(CheckinPanel);
    grid->setContentsMargins(0, 4, 0, 4);
    DueDateEd = new QLineEdit(CheckinPanel);
    DueDateEd->setObjectName(QStringLiteral("DueDateEd"));
    DueDateEd->setReadOnly(true);
    BitBtn18 = new QPushButton(QStringLiteral("Check In"), CheckinPanel);
    BitBtn18->setObjectName(QStringLiteral("BitBtn18"));
    BitBtn18->setToolTip(QStringLiteral("Return Loaned Item"));
    RenewDaysEd = new QSpinBox(CheckinPanel);
    RenewDaysEd->setObjectName(QStringLiteral("RenewDaysEd"));
    RenewDaysEd->setRange(1, 100);
    RenewDaysEd->setValue(1);
    NewDueDateEd = new QLineEdit(CheckinPanel);
    NewDueDateEd->setObjectName(QStringLiteral("NewDueDateEd"));
    NewDueDateEd->setReadOnly(true);
    Renew1Btn = new QPushButton(QStringLiteral("Renew"), CheckinPanel);
    Renew1Btn->setObjectName(QStringLiteral("Renew1Btn"));
    for (QPushButton *b : {BitBtn18, Renew1Btn}) {
        b->setAutoDefault(false);
        b->setEnabled(false);
    }
    grid->addWidget(new QLabel(QStringLiteral("Due Date:"), CheckinPanel), 0, 0);
    grid->addWidget(DueDateEd, 0, 1);
    grid->addWidget(BitBtn18, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Extra Days:"), CheckinPanel), 1, 0);
    grid->addWidget(RenewDaysEd, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("New Due Date:"), CheckinPanel), 2, 0);
    grid->addWidget(NewDueDateEd, 2, 1);
    grid->addWidget(Renew1Btn, 2, 2);
    grid->setColumnStretch(3, 1);
    CheckinPanel->setVisible(IsManageLoans);
    connect(BitBtn18, &QPushButton::clicked, this, &TLoansForm::BitBtn18Click);
    connect(Renew1Btn, &QPushButton::clicked, this, &TLoansForm::Renew1BtnClick);
    connect(RenewDaysEd, &QSpinBox::valueChanged, this, &TLoansForm::RenewDaysEdChange);
}

void TLoansForm::SetCheckinState(bool hasRow)
{
    if (!CheckinPanel || !IsManageLoans)
        return;
    bool open = false;
    if (hasRow) {
        // A maintenance or calibration service is checked in at the desk only.
        const QString service = LoanColumn("MAINT_CAL");
        open = (service.isEmpty() || CurrentValue(service).isEmpty()) && CurrentValue(DM->LoanReturnDateField).isEmpty();
    }
    BitBtn18->setEnabled(open);
    Renew1Btn->setEnabled(open);
    if (!open) {
        DueDateEd->clear();
        NewDueDateEd->clear();
        return;
    }
    const Field due = GridData().FindField(DM->LoanDueDateField);
    DueDateEd->setText(due.IsValid() ? DateToShortStr(due.AsDate()) : QString());
    RenewDaysEdChange();
}

void TLoansForm::RenewDaysEdChange()
{
    const QDate due = ShortStrToDate(DueDateEd->text());
    if (due.isValid())
        NewDueDateEd->setText(DateToShortStr(due.addDays(RenewDaysEd->value())));
}

void TLoansForm::BitBtn18Click()
{
    const QString id = CurrentKey();
    if (id.isEmpty())
        return;
    const QString title = CurrentValue(DM->LibTitleField);
    const QString kit = DM->UseBaskets ? CurrentValue(LoanColumn("KIT_ID")) : QString();
    if (ShowMessage(MsgKind::Confirmation, QStringLiteral("Are you sure you want to check in this item:\n") + title +
                                               QStringLiteral("?"),
                    MbYes | MbNo) != MbYes)
        return;
    if (!kit.isEmpty() && ShowMessage(MsgKind::Confirmation,
                                      QStringLiteral("This item belongs to a kit (KIT_ID: ") + kit +
                                          QStringLiteral(").\nDo you still want to return it?"),
                                      MbYes | MbNo) != MbYes)
        return;

    const QString borrower = CurrentBorrower(), itemIdno = CurrentValue(QLatin1String(names::ItemIdno));
    ReturnBatch batch;
    batch.loanedColumn = DM->ItemLoanedField;
    batch.columns = CurrentLoanDateColumns();
    batch.date = Clock::Today();
    batch.time = TimeToHHMM(Clock::Now().time());
    LoanReturn loan;
    loan.loanId = id;
    loan.checkFlag = false; // the window never read the copy's flag
    if (DM->UseFines) {
        // The item type from the row when the grid has that column, else the fine rules find it
        // through the record.
        const bool typeFound = GridData().FindField(DM->FineItemField).IsValid();
        const QString type = typeFound ? CurrentValue(DM->FineItemField) : QString();
        loan.fine = [borrower, itemIdno, type, typeFound](const QDate &due, const QString &dueTime) {
            return SafeStrToFloat(DM->GetFine(borrower, itemIdno, due, QDate(), dueTime, QString(), type, typeFound));
        };
    }
    batch.loans << loan;

    ReturnOutcome outcome;
    // A commit whose answer was lost with the server is read back by Retry before it is written again.
    LostCommit lost;
    for (;;) {
        // A connection lost before the commit kept nothing: Retry returns it afresh.
        const bool tried = RunWithServerRetry(CurrentDatabaseLocation, [&] {
            TWaitCursor wait;
            outcome = WriteReturn(DM->SQLQueryConnection1, batch, lost);
        });
        if (!tried)
            return;
        if (outcome.Result != ReturnResult::Busy ||
            ShowMessage(MsgKind::Error, outcome.Message(title), MbRetry | MbCancel) != MbRetry)
            break;
    }
    // Dialogs only after the commit: no transaction waits on the user. Another desk's hold was
    // told above with its Retry.
    if (outcome.Result != ReturnResult::Returned) {
        if (outcome.Result != ReturnResult::Busy)
            ShowError(outcome.Message(title));
    } else {
        const ReturnedLoan &done = outcome.Loans.value(0);
        if (done.copyGone)
            ShowMessage(MsgKind::Information, done.GoneMessage());
        if (done.fine < 0)
            ActivityTabs->ShowFinesAndPayments();
        // The reservation dialog opens whoever is next, the returning borrower too.
        if (done.handOver.found) {
            TReserveRequest request;
            request.Title = title;
            request.ItemIdNo = itemIdno;
            request.BorrowerIdNo = borrower;
            request.IsItemReturned = true;
            DeskShowReservations(request, this);
        }
    }

    DisplayPageAgain();
    ClientDataSet &grid = GridData();
    if (!grid.IsEmpty() && !LocateKey(id))
        grid.First();
    GridTimerTimer();
    BitBtn18->setEnabled(false);
    Renew1Btn->setEnabled(false);
    DueDateEd->clear();
    NewDueDateEd->clear();
}

void TLoansForm::Renew1BtnClick()
{
    const QString id = CurrentKey();
    if (id.isEmpty())
        return;
    const QDate due = ShortStrToDate(NewDueDateEd->text());
    bool extended = false;
    if (due.isValid()) {
        try {
            extended = ExtendLoans(DM->SQLQueryConnection1, DM->LoanDueDateField, DM->LoanReturnDateField,
                                   {LoanExtension{id, due}})
                           .isEmpty();
        } catch (const DbError &) {
            extended = false;
        }
    }
    if (!extended) {
        ShowError(QStringLiteral("ERROR! Could not extend the loan."));
        return;
    }
    // The row shows the new date as written; the grid is not read again.
    ClientDataSet &grid = GridData();
    if (const int column = grid.FieldIndex(DM->LoanDueDateField); column >= 0)
        grid.SetRowValue(grid.RecNo() - 1, column, due);
    DueDateEd->setText(DateToShortStr(due));
    RenewDaysEdChange();
}
