#pragma once
// The service data dialog "Maintenance" or "Calibration": what a technician reports when a tool
// comes back (failed and why, type, status, cost, notes, summary, six free texts, a date, a
// number, a memo, and for a calibration the certificate number and file). Its labels follow the
// current column names of MAIN_CAL. The desk fills its pick lists, opens it through its dialog
// seam and copies the values back (Entry()) on OK and on "OK && Process".
#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

#include "circulation/model/servicewriter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TCertificateBoxes;
class TServiceBoxes;

// The certificate of a link: the file-type picture of the program folder and the file's name
// (both emptied without a link; fileName may be null). Shared by the dialog and the desk's certificate page.
void ShowCertificateIn(QLabel *picture, QLabel *fileName, const QString &link);
// "Select Certificate File": the file dialog over the certificate types, starting in the data
// module's certificates folder. Returns the chosen existing file (its folder becomes the
// certificates folder), "" for a file that does not exist, or nothing when cancelled.
std::optional<QString> PickCertificateFile(QWidget *parent);
// An amount: digits, then at most one decimal point (AmountDecimalPoints: ".", the locale's, and
// "," where the locale's is ".") with up to two digits after it (no sign). NUMERIC(15,2) columns
// store it as typed.
void AcceptAmount(QLineEdit *edit);

class TMaintInfoForm : public QDialog {
    Q_OBJECT
public:
    // The modal result of "OK && Process": take the values and process at once.
    enum { ProcessResult = 6 };
    explicit TMaintInfoForm(QWidget *parent = nullptr);

    bool IsCali = false;
    QString I_CertLink;

    // The boxes of the dialog's kind as the desk takes them back.
    ServiceEntry Entry() const;
    // Pages of its kind, caption, labels from the current MAIN_CAL names, focus.
    void FormShow();
    // Link1Btn "Select Certificate File".
    void Link1BtnClick();

    QTabWidget *PageControl;
    TServiceBoxes *Main, *Cali; // the pages "Maintenance Data" and "Calibration Data"
    QComboBox *MainTypeCB;      // Main's type
    TCertificateBoxes *CertPage; // the page "Calibration Certificate"
    QLabel *Link1Img, *Link1FileLbl;
    QPushButton *Link1Btn;
    QLineEdit *CaliCertNoEdit;
    QPushButton *OKBtn, *CancelBtn, *ProcessBtn;

protected:
    void showEvent(QShowEvent *event) override;
};
