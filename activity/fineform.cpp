/*
 * Runs the dialog for one manual fine or payment, from the preset kind to the stored row. Showing
 * it calls FormShow, which sets the font, the length limits and the kind; each change of the kind
 * then goes through WhatCBClick to reword the dialog. Closing goes through done, which stores the
 * entry first if BorIdno is set and then leaves the typed values in the child result. With BorIdno
 * set the row is already written when the dialog is accepted, so the opener must not store it
 * again.
 */
#include "activity/fineform.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "activity/amountedit.h"
#include "core/datamodule/datamod.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/fieldcontrols.h"
#include "core/widgets/formsettings.h"

namespace {

const int kWhatLength = 10; // the kinds are short words; the column may allow more

} // namespace

TFineForm::TFineForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("FineForm");
    setWindowTitle("Add Fine / Payment");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    WhatCB = new QComboBox(this);
    WhatCB->setObjectName("WhatCB");
    WhatCB->setEditable(true);
    WhatCB->setInsertPolicy(QComboBox::NoInsert);
    WhatCB->addItems({"payment", "fine", "item lost", "damage", "other"});
    WhatCB->lineEdit()->setMaxLength(kWhatLength);
    Label2 = new QLabel("Fine Amount:", this);
    Label2->setObjectName("Label2");
    AmountEd = new QLineEdit(this);
    AmountEd->setObjectName("AmountEd");
    MakeAmountEdit(AmountEd);
    NoteEd = new QLineEdit(this);
    NoteEd->setObjectName("NoteEd");
    BitBtn1 = new QPushButton("Add Fine", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Both signals are needed: one reports a pick from the list, the other typing in the box,
    // which leaves the current index as it was.
    connect(WhatCB, &QComboBox::currentIndexChanged, this, &TFineForm::WhatCBClick);
    connect(WhatCB, &QComboBox::editTextChanged, this, &TFineForm::WhatCBClick);

    auto *form = new QFormLayout;
    form->addRow("Fine/Payment Type:", WhatCB);
    form->addRow(Label2, AmountEd);
    form->addRow("Note:", NoteEd);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

// Looks up the text instead of reading currentIndex, which keeps the last pick while another kind
// is typed. The match is exact, case included: "payment" gives 0, but "Payment" gives -1 and so
// counts as a fine.
int TFineForm::WhatIndex() const
{
    return WhatCB->findText(WhatCB->currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
}

void TFineForm::showEvent(QShowEvent *e)
{
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window; running FormShow then would put the chosen kind back to the preset.
    if (!e->spontaneous())
        FormShow();
    QDialog::showEvent(e);
}

void TFineForm::FormShow()
{
    SetFormFont(this, DM && DM->FontLarge);
    // What is typed is stored as typed: the boxes take no more than FINES keeps.
    if (DM && DM->SQLConnection1.Connected()) {
        LimitToColumn(NoteEd, DM->SQLConnection1, names::Fines, DM->GetFldName(names::Fines, names::Note));
        // The smaller limit wins: a column of 6 allows 6 characters, one of 30 allows 10, and a
        // length that is not positive falls back to 10.
        const int what = DM->SQLConnection1.ColumnLength(names::Fines,
                                                         DM->GetFldName(names::Fines, QStringLiteral("WHAT")));
        LimitToLength(WhatCB->lineEdit(), what > 0 ? std::min(what, kWhatLength) : kWhatLength);
    }
    // The program's font may be larger than the one the dialog was laid out in: its labels stay whole.
    adjustSize();
    // Entry 1 is "fine". The direct call below sets the wording even when the index was already 1
    // and no change is signalled.
    WhatCB->setCurrentIndex(1);
    WhatCBClick();
    AmountEd->setFocus();
}

void TFineForm::WhatCBClick()
{
    const bool payment = IsPayment();
    Label2->setText(payment ? "Payment Amount:" : "Fine Amount:");
    BitBtn1->setText(payment ? "Add Payment" : "Add Fine");
}

void TFineForm::done(int result)
{
    if (result == Accepted && !BorIdno.isEmpty() && !SaveFineFormEntry(*this, BorIdno))
        return; // the error box has told why; nothing typed is lost

    // The values are recorded after a cancel too, so a reader has to check the dialog's result
    // before using them.
    TChildResult &r = ChildResultOf(this);
    r.Values["AmountEd"] = AmountEd->text();
    r.Values["NoteEd"] = NoteEd->text();
    r.Values["WhatCB"] = WhatCB->currentText();
    r.Values["WhatIndex"] = WhatIndex();
    QDialog::done(result);
}

bool SaveFineFormEntry(const TFineForm &form, const QString &borIdno)
{
    const QString amount = form.AmountEd->text();
    // Reports success with nothing stored, so done lets the dialog close on an empty amount.
    if (amount.isEmpty())
        return true;
    QString due;
    // The amount is passed without a sign and the flag tells a fine from a payment: 5 with the
    // kind "damage" goes in as 5 and true.
    return DM->SaveFine(due, borIdno, SafeStrToFloat(amount), form.NoteEd->text(), !form.IsPayment(),
                        form.WhatCB->currentText());
}
