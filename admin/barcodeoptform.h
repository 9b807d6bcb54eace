#pragma once
// "Barcode Options": the prefixes and numeric lengths of item and borrower barcodes, which the
// options window keeps until its Save. Meant to be set once, before any barcode is given out.
#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;

class TBarcodeOptForm : public QDialog {
    Q_OBJECT
public:
    explicit TBarcodeOptForm(QWidget *parent = nullptr);

    QLineEdit *ItemBarcodePrefixEd, *PatronBarcodePrefixEd; // at most 3 characters
    QSpinBox *ItemBarcodeLengthEd, *PatronBarcodeLengthEd;  // 4 to 10, typed only through the arrows
    QPushButton *OKBtn, *CancelBtn;

    // Lengths as decimal text; one outside 4 to 10 shows as the nearest bound.
    void SetValues(const QString &itemPrefix, const QString &itemLength, const QString &patronPrefix,
                   const QString &patronLength);
    void GetValues(QString &itemPrefix, QString &itemLength, QString &patronPrefix, QString &patronLength) const;
};
