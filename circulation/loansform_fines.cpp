// The loans window's fines and notices: the fine summary's future fines, "Pay Fine" and "Add Fine"
// through the borrower activity library's dialogs and routines, and the notice buttons of the
// three manage tabs with the action list's lines that run them for the current borrower.
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <optional>

#include "activity/activitytabs.h"
#include "activity/fineform.h"
#include "activity/payform.h"
#include "circulation/emaildlg3.h"
#include "circulation/loansform.h"
#include "circulation/noticesdlg.h"
#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/dboptions.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/widgets/radiogroup.h"
#include "tablewindow/gridpause.h"
#include "tablewindow/tablemodule.h"

namespace {

// Fills FUTURE_FINES after every page of the summary is loaded.
class TFutureFinesFill : public TTableModule {
public:
    explicit TFutureFinesFill(TLoansForm &window) : TTableModule(window), F(window) {}
    void PageShown() override { F.FillFutureFines(); }

private:
    TLoansForm &F;
};

bool FutureFinesUsed() { return DM->UseFines && UseFutureFines; }

// Cents as the grid's money columns take them: two decimals, "." as the point, never "-0.00".
QString CentsText(qint64 cents)
{
    return cents == 0 ? QStringLiteral("0.00") : QString::number(double(cents) / 100.0, 'f', 2);
}

// While a notice dialog walks the grid's rows they are not the window's current row: the grid
// stays quiet and tagged, and comes back live on its first row on every way out.
class TNoticeGridBusy {
public:
    explicit TNoticeGridBusy(TTableWindow &w) : ds_(w.GridData())
    {
        pause_.emplace(w);
        ds_.Tag = 1;
    }
    ~TNoticeGridBusy()
    {
        ds_.Tag = 0;
        pause_.reset();
        if (ds_.Active() && !ds_.IsEmpty())
            ds_.First();
    }
    TNoticeGridBusy(const TNoticeGridBusy &) = delete;
    TNoticeGridBusy &operator=(const TNoticeGridBusy &) = delete;

private:
    ClientDataSet &ds_;
    std::optional<TGridPause> pause_;
};

} // namespace

void TLoansForm::SetUpFineAndNoticeActions()
{
    AddModule(std::make_unique<TFutureFinesFill>(*this));
    Actions.insert(QStringLiteral("Print Notice"), [this] { NoticeClick(false, false); });
    Actions.insert(QStringLiteral("Email Notice"), [this] { NoticeClick(true, false); });
    Actions.insert(QStringLiteral("Pay Fine"), [this] { Pay1BtnClick(); });
    Actions.insert(QStringLiteral("Add Fine"), [this] { AddFineBtnClick(); });
}

void TLoansForm::AddNoticeButtons(QGridLayout *grid, QWidget *owner, TNoticeButtons &buttons, const QStringList &names)
{
    auto *box = new QGroupBox(QStringLiteral("Notices : "), owner);
    box->setObjectName(QStringLiteral("NoticesBox"));
    auto *layout = new QGridLayout(box);
    QPushButton **places[] = {&buttons.EmailAll, &buttons.EmailOne, &buttons.PrintAll, &buttons.PrintOne};
    const char *captions[] = {"Email All", "Email One", "Print All", "Print One"};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QLatin1String(captions[i]), box);
        b->setObjectName(names.value(i));
        b->setAutoDefault(false);
        layout->addWidget(b, i / 2, i % 2);
        *places[i] = b;
        const bool email = i < 2, all = i % 2 == 0;
        connect(b, &QPushButton::clicked, this, [this, email, all] { NoticeClick(email, all); });
    }
    grid->addWidget(box, 0, 7, 3, 1);
}

// ---- notices ---------------------------------------------------------------------------------------

void TLoansForm::NoticeClick(bool email, bool all)
{
    if (!IsManageLoans && !IsManageReservations && !IsManageFines)
        return;
    ClientDataSet &ds = GridData();
    std::unique_ptr<QDialog> dialog;
    TEmailDlg3 *mail = nullptr;
    TNoticesDlg *print = nullptr;
    if (email) {
        dialog = std::make_unique<TEmailDlg3>(nullptr);
        mail = static_cast<TEmailDlg3 *>(dialog.get());
    } else {
        dialog = std::make_unique<TNoticesDlg>(this);
        print = static_cast<TNoticesDlg *>(dialog.get());
    }
    TLoanMode loanMode = lmNone;
    QString listCaption; // the prepared notice of "All" and "All Loaned Out"
    if (IsManageLoans) {
        // The visible Show choice decides, also the list of a maintenance and calibration system,
        // whose service entries are loans out as well.
        switch (LoanShow()) {
        case TLoanShow::Outstanding: loanMode = lmOutstanding; break;
        case TLoanShow::Overdue: loanMode = lmOverdue; break;
        case TLoanShow::All: listCaption = QStringLiteral("All Loans :"); break;
        default: listCaption = QStringLiteral("All Loaned Out Items :"); break;
        }
    }
    auto set = [&](auto *d) {
        d->ADataSet = &ds;
        d->SendAll = all;
        d->LoanMode = loanMode;
        d->IsReservation = IsManageReservations;
        d->IsFine = IsManageFines;
        d->FineMode = IsManageFines ? TFineMode(std::clamp(FineShowRG->ItemIndex(), 0, 2)) : fmAll;
        d->IsFineSummary = IsManageFines && FineSummary;
        if (!listCaption.isEmpty())
            for (const QString &line : {QStringLiteral("<DATE>"), QString(), QStringLiteral("<BORROWER>"), QString(),
                                        listCaption, QStringLiteral("<ITEM_LIST>")})
                d->Memo1->appendPlainText(line);
    };
    if (mail) {
        set(mail);
        if (!listCaption.isEmpty())
            mail->EditSubject->setText(QStringLiteral("Notice"));
    } else {
        set(print);
    }
    const TNoticeGridBusy busy(*this);
    if (RunNoticeDialog)
        RunNoticeDialog(*dialog);
    else
        dialog->exec();
}

// ---- fines and payments --------------------------------------------------------------------------

void TLoansForm::RefreshAtBorrower(const QString &borIdno)
{
    ActivityTabs->ShowFinesAndPayments();
    DisplayPageAgain();
    ClientDataSet &ds = GridData();
    if (ds.Active() && !ds.IsEmpty())
        ds.Locate(QLatin1String(names::BorIdno), {borIdno});
}

void TLoansForm::Pay1BtnClick()
{
    const QString key = CurrentBorrower();
    if (key.isEmpty())
        return;
    // Only the balance decides whether anything is due here; the fines still running up are
    // shown beside it but are not owed yet.
    if (DM->UseFines && qRound64(DM->GetFineTotal(key) * 100) >= 0) {
        ShowMessage(MsgKind::Information, QStringLiteral("No fines are due."));
        return;
    }
    // The future fines are the row's borrower's, whichever list the lower tabs hold now.
    PayFine(this, key, [this](const QString &borIdno) { return ActivityTabs->FutureFinesTotal(borIdno); });
    RefreshAtBorrower(key);
}

void TLoansForm::AddFineBtnClick()
{
    const QString key = CurrentBorrower();
    if (key.isEmpty())
        return;
    try {
        TFineForm form(this);
        form.BorIdno = key; // OK stores it; a row it cannot store keeps the dialog
        form.exec();
    } catch (...) {
        RefreshAtBorrower(key);
        throw;
    }
    RefreshAtBorrower(key);
}

// ---- future fines of the summary -----------------------------------------------------------------

void TLoansForm::PrepareFutureFines()
{
    futureCents_.clear();
    if (!IsManageFines || !FutureFinesUsed())
        return;
    if (!futureLoans_)
        futureLoans_ = std::make_unique<ClientDataSet>("LoansFutureFines");
    ClientDataSet &ds = *futureLoans_;
    const TGridPause pause(*this);
    const TWaitCursor wait;
    ds.Close();
    ds.SetConnection(&DM->SQLConnection1);
    ds.Open(FutureFinesQuery(DM->LoanListColumns(true), names_));
    const int fine = ds.FieldIndex(QStringLiteral("FINE")), bor = ds.FieldIndex(QLatin1String(names::BorIdno)),
              item = ds.FieldIndex(QLatin1String(names::ItemIdno)), due = ds.FieldIndex(DM->LoanDueDateField),
              dueTime = ds.FieldIndex(DM->LoanDueTimeField), type = ds.FieldIndex(DM->FineItemField);
    if (fine < 0 || bor < 0)
        return;
    for (int row = 0; row < ds.RecordCount(); ++row) {
        const QString borrower = ds.TextAt(row, bor);
        const QVariant dueDate = due >= 0 ? ds.ValueAt(row, due) : QVariant();
        // An empty return date: the loan is charged up to today.
        const QString text = DM->GetFine(borrower, item >= 0 ? ds.TextAt(row, item) : QString(), dueDate.toDate(),
                                         QDate(), dueTime >= 0 ? ds.TextAt(row, dueTime) : QString(), QString(),
                                         type >= 0 ? ds.TextAt(row, type) : QString(), type >= 0);
        ds.SetRowValue(row, fine, text);
        futureCents_[borrower] += qRound64(SafeStrToFloat(text) * 100);
    }
}

void TLoansForm::FillFutureFines()
{
    if (!IsManageFines || !FineSummary || !FutureFinesUsed())
        return;
    ClientDataSet &ds = GridData();
    if (!ds.Active())
        return;
    const int column = ds.FieldIndex(QStringLiteral("FUTURE_FINES")), key = ds.FieldIndex(QLatin1String(names::BorIdno));
    if (column < 0 || key < 0)
        return;
    const TGridPause pause(*this);
    const TWaitCursor wait;
    // Shown only: the rows are balances of a GROUP BY, which nothing writes back.
    for (int row = 0; row < ds.RecordCount(); ++row)
        ds.SetRowValue(row, column, CentsText(futureCents_.value(ds.TextAt(row, key))));
    if (!ds.IsEmpty())
        ds.First();
}
