/*
 * Builds a small dialog in code, with a prefix edit and a length spin box for items and the same
 * pair for borrowers, and moves their contents in and out as text. A caller fills it with
 * SetValues, shows it, and reads it with GetValues once it was accepted. Nothing is stored here,
 * and OK and Cancel just close with their result, so a cancelled dialog still holds what was
 * edited.
 */
#include "admin/barcodeoptform.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/values/sqlutil.h"

namespace {
constexpr int kMinLength = 4;
constexpr int kMaxLength = 10;
} // namespace

TBarcodeOptForm::TBarcodeOptForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BarcodeOptForm"));
    setWindowTitle(QStringLiteral("Barcode Options"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *note = new QLabel(
        QStringLiteral("Barcode Options should be set ONLY ONCE before any items or borrowers are added."), this);
    note->setWordWrap(true);
    auto *group = new QGroupBox(QStringLiteral("Barcode Options :"), this);
    // The object name equals the member's name, so the field can also be found by name through the
    // form.
    auto prefix = [group](const char *name) {
        auto *e = new QLineEdit(group);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(3);
        return e;
    };
    auto length = [group](const char *name) {
        auto *s = new QSpinBox(group);
        s->setObjectName(QLatin1String(name));
        s->setRange(kMinLength, kMaxLength);
        // Shown until SetValues runs; it has to lie within the range set just above.
        s->setValue(5);
        // Read-only edit driven by its arrows.
        s->findChild<QLineEdit *>()->setReadOnly(true);
        return s;
    };
    ItemBarcodePrefixEd = prefix("ItemBarcodePrefixEd");
    PatronBarcodePrefixEd = prefix("PatronBarcodePrefixEd");
    ItemBarcodeLengthEd = length("ItemBarcodeLengthEd");
    PatronBarcodeLengthEd = length("PatronBarcodeLengthEd");
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Item Barcode Prefix:"), ItemBarcodePrefixEd);
    form->addRow(QStringLiteral("Item Barcode Length (numeric part):"), ItemBarcodeLengthEd);
    form->addRow(QStringLiteral("Borrower Barcode Prefix:"), PatronBarcodePrefixEd);
    form->addRow(QStringLiteral("Borrower Barcode Length (numeric part):"), PatronBarcodeLengthEd);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *v = new QVBoxLayout(this);
    v->addWidget(note);
    v->addWidget(group);
    v->addLayout(buttons);
}

// A prefix longer than three characters is cut by the edit, so "ABCD" shows as "ABC".
void TBarcodeOptForm::SetValues(const QString &itemPrefix, const QString &itemLength, const QString &patronPrefix,
                                const QString &patronLength)
{
    ItemBarcodePrefixEd->setText(itemPrefix);
    PatronBarcodePrefixEd->setText(patronPrefix);
    // The spin boxes clamp to their range: the nearest bound.
    ItemBarcodeLengthEd->setValue(SafeStrToInt(itemLength));
    PatronBarcodeLengthEd->setValue(SafeStrToInt(patronLength));
}

// The spin boxes have no prefix or suffix, so their text is the bare number. A length comes back
// clamped even when the user touched nothing: "12" passed to SetValues shows as 10 and is returned
// as "10".
void TBarcodeOptForm::GetValues(QString &itemPrefix, QString &itemLength, QString &patronPrefix,
                                QString &patronLength) const
{
    itemPrefix = ItemBarcodePrefixEd->text();
    itemLength = ItemBarcodeLengthEd->text();
    patronPrefix = PatronBarcodePrefixEd->text();
    patronLength = PatronBarcodeLengthEd->text();
}
