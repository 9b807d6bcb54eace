#pragma once
// The kit dialog of the desk: a scanned kit label shows the kit with its members and asks to
// confirm the operation of the desk's page for the whole kit. A "+" marks the members the
// operation includes; when the operation does not fit the kit's state the dialog warns and offers
// only "Cancel". The desk reads whether "Yes" was pressed and ItemId, the member to show first.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;
struct TKitRequest;

class TKitForm : public QDialog {
    Q_OBJECT
public:
    explicit TKitForm(QWidget *parent = nullptr);

    QString KitId, KitName, KitBarcode;
    bool KitLoaned = false;
    bool IsLoan = false, IsReturn = false, IsReservation = false, IsRenewal = false;
    QString ItemId; // result: ID of the first member marked "+", empty when none

    void SetRequest(const TKitRequest &request);
    void FormShow();
    // Fills the labels, the member grid and the warnings from the fields above.
    void FillContent();

    QLabel *Msg1L, *Msg2L;
    QLabel *KitNameL, *KitBarcodeL, *KitStatusL;
    QTableWidget *StringGrid1;
    QPushButton *BitBtn1;  // "Yes"
    QPushButton *BitBtn2;  // "No"
    QPushButton *BitBtn12; // "Web Help"

protected:
    void showEvent(QShowEvent *event) override;
};
