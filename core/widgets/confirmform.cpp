/*
 * Builds a prompt with a tick box whose closing runs through one override of done, where an
 * unticked box turns the result into a rejection. ConfirmAction runs the form modally and reduces
 * the outcome to a bool.
 */
#include "core/widgets/confirmform.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TConfirmForm::TConfirmForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("ConfirmForm");
    setWindowTitle("Confirm Action");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Label1 = new QLabel("Prompt", this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(360);

    CheckBox1 = new QCheckBox("Check This Box to CONFIRM the action", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(false);

    auto *buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(QDialogButtonBox::Ok);
    OKBtn->setObjectName("OKBtn");
    CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    CancelBtn->setObjectName("CancelBtn");
    // Both accept and reject end in done, so the tick is tested in one place and OK can stay
    // enabled.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addSpacing(8);
    layout->addWidget(CheckBox1);
    layout->addWidget(buttons);
}

void TConfirmForm::done(int result)
{
    // OK on an unticked box still closes the dialog, but as Rejected.
    if (!CheckBox1->isChecked())
        result = QDialog::Rejected;
    QDialog::done(result);
}

bool ConfirmAction(const QString &prompt)
{
    TConfirmForm form;
    form.Label1->setText(prompt);
    return form.exec() == QDialog::Accepted;
}
