/*
 * Takes a borrower's payment, from working out the debt to storing the row. PayFine adds the past
 * balance and the future fines, stops if the sum is not negative, and otherwise hands the amounts
 * to TPayForm as unsigned text. The form only collects: showing it fills the boxes through
 * FormShow, and PayFine reads them after exec and does the saving itself. The amount strings must
 * therefore be set before exec.
 */
#include "activity/payform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

#include "activity/amountedit.h"
#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "core/values/money.h"
#include "core/values/sqlutil.h"
#include "core/values/names.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/fieldcontrols.h"
#include "core/widgets/formsettings.h"

namespace {
// Returns its argument so that a label can be created, named and assigned in one expression.
QLabel *Named(QLabel *label, const char *name)
{
    label->setObjectName(name);
    return label;
}
} // namespace

TPayForm::TPayForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("PayForm");
    setWindowTitle("Pay Fine");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Label1 = Named(new QLabel("Overdue Fines :", this), "Label1");
    PastDueLabel = Named(new QLabel(this), "PastDueLabel");
    Label2 = Named(new QLabel("Future Fines :", this), "Label2");
    NewFineLabel = Named(new QLabel(this), "NewFineLabel");
    Label3 = Named(new QLabel("Total Due:", this), "Label3");
    TotalDueLabel = Named(new QLabel(this), "TotalDueLabel");
    for (QLabel *amount : {PastDueLabel, NewFineLabel, TotalDueLabel})
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AmountEd = new QLineEdit(this);
    AmountEd->setObjectName("AmountEd");
    MakeAmountEdit(AmountEd);
    NoteEd = new QLineEdit(this);
    NoteEd->setObjectName("NoteEd");
    PayBtn = new QPushButton("Pay", this);
    PayBtn->setObjectName("PayBtn");
    PayBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    connect(PayBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *amounts = new QFormLayout;
    amounts->addRow(Label1, PastDueLabel);
    amounts->addRow(Label2, NewFineLabel);
    amounts->addRow(Label3, TotalDueLabel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PayBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(amounts);
    layout->addWidget(new QLabel("Payment Amount:", this));
    layout->addWidget(AmountEd);
    layout->addWidget(new QLabel("Payment Note:", this));
    layout->addWidget(NoteEd);
    layout->addLayout(buttons);
    // An explicit hide keeps these two out of sight when the dialog is shown, although FormShow
    // still fills the amount.
    Label3->hide();
    TotalDueLabel->hide();
    setMinimumWidth(260);
}

void TPayForm::showEvent(QShowEvent *e)
{
    // Only the program's own show fills the boxes; a show event from the window system, as after
    // minimising, would otherwise overwrite what was typed.
    if (!e->spontaneous())
        FormShow();
    QDialog::showEvent(e);
}

void TPayForm::FormShow()
{
    SetFormFont(this, DM->FontLarge);
    PastDueLabel->setText(PastDue);
    NewFineLabel->setText(NewFine);
    TotalDueLabel->setText(TotalDue);
    // Only the past balance is offered, not the total with the future fines. A leading minus is
    // cut, "-12.50" becoming "12.50", because the box takes no sign and setText does not apply the
    // validator.
    AmountEd->setText(PastDue.startsWith('-') ? PastDue.mid(1) : PastDue);
    NoteEd->setText("fine payment");
    // The note is stored as typed: the box takes no more than FINES keeps.
    if (DM->SQLConnection1.Connected())
        LimitToColumn(NoteEd, DM->SQLConnection1, names::Fines, DM->GetFldName(names::Fines, names::Note));
    Label2->setVisible(UseFutureFines);
    NewFineLabel->setVisible(UseFutureFines);
    AmountEd->setFocus();
    // With the whole amount selected, the first key typed replaces it.
    AmountEd->selectAll();
}

QString TPayForm::PaymentNote() const
{
    const QString note = NoteEd->text().trimmed();
    return note.isEmpty() ? QStringLiteral("fine payment") : note;
}

// Records the raw note for accept and cancel alike; the note that gets stored comes from
// PaymentNote, which trims it and fills in the default.
void TPayForm::done(int result)
{
    TChildResult &r = ChildResultOf(this);
    r.Values["AmountEd"] = AmountEd->text();
    r.Values["NoteEd"] = NoteEd->text();
    QDialog::done(result);
}

PayFineOutcome PayFine(QWidget *parent, const QString &borIdno, const FutureFinesSource &futureFines)
{
    if (!DM->UseFines) {
        ShowMessage(MsgKind::Information, "Fines are not used. Please, set Use Fines in Options.");
        return PayFineOutcome::FinesNotUsed;
    }
    if (borIdno.isEmpty())
        return PayFineOutcome::NoBorrower;
    const double past = DM->GetFineTotal(borIdno);
    // An empty source counts as no future fines. The source has to return them negative: -10 past
    // and -2.5 future give a total of -12.5, which is due.
    const double future = futureFines ? futureFines(borIdno) : 0;
    const double total = past + future;
    // Compared in cents: sums of NUMERIC amounts read as doubles carry binary noise.
    if (qRound64(total * 100) >= 0) {
        ShowMessage(MsgKind::Information, "No fines are due.");
        return PayFineOutcome::NothingDue;
    }
    // Both strings are copied out so that the dialog is gone before the payment is saved. text
    // stays empty after a cancel, which makes a cancel and an emptied box end the same way.
    QString text, note;
    {
        TPayForm form(parent);
        form.PastDue = FixedAmountText(std::fabs(past));
        form.NewFine = FixedAmountText(std::fabs(future));
        form.TotalDue = FixedAmountText(std::fabs(total));
        if (form.exec() == QDialog::Accepted) {
            text = form.AmountEd->text();
            note = form.PaymentNote();
        }
    }
    if (text.isEmpty())
        return PayFineOutcome::NotPaid;
    const double amount = std::fabs(SafeStrToFloat(text));
    // Written as a negated comparison so that a value that is not a number is turned away along
    // with zero.
    if (!(amount > 0))
        return PayFineOutcome::NotPaid;
    QString due;
    // The false flag marks a payment, as SaveFineFormEntry does for its first kind, and the amount
    // goes in positive. No kind text is given.
    if (!DM->SaveFine(due, borIdno, amount, note, false, QString()))
        return PayFineOutcome::SaveFailed;
    return PayFineOutcome::Paid;
}
