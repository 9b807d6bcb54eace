#pragma once
// "Add Fine / Payment": one fine or payment typed by hand for a borrower (its kind, amount and
// note), opened by the desk and the loans window. The kind list's first entry is a payment;
// every other kind, also one typed in, is a fine.
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFineForm : public QDialog {
    Q_OBJECT
public:
    explicit TFineForm(QWidget *parent = nullptr);

    QComboBox *WhatCB = nullptr;    // "Fine/Payment Type:", at most 10 characters
    QLabel *Label2 = nullptr;       // "Fine Amount:" / "Payment Amount:"
    QLineEdit *AmountEd = nullptr;
    QLineEdit *NoteEd = nullptr;
    QPushButton *BitBtn1 = nullptr; // "Add Fine" / "Add Payment"
    QPushButton *BitBtn2 = nullptr; // Cancel

    // The borrower that OK stores the entry for (SaveFineFormEntry); an entry the database refuses
    // keeps the dialog open with what was typed. Empty: the opener stores it after OK.
    QString BorIdno;

    // The chosen kind's place in the list; -1 for a kind typed in.
    int WhatIndex() const;
    bool IsPayment() const { return WhatIndex() == 0; }

    void FormShow();
    void WhatCBClick();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int result) override;
};

// Stores what the closed dialog holds for borrower borIdno through the data module's SaveFine:
// nothing when the amount box is empty; a payment for the first kind, else a fine (stored
// negative) with the kind's text. false when the row could not be written.
bool SaveFineFormEntry(const TFineForm &form, const QString &borIdno);
