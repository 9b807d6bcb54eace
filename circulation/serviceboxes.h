#pragma once
// The boxes of a service report: failed and why, for a maintenance its type, the status, notes,
// cost, summary, six free texts, a date, a number and a memo. Their labels follow the current
// column names of MAIN_CAL. The service data dialog and the desk's "Maintenance" and
// "Calibration" pages hold the same boxes; the desk copies the dialog's values onto its page and
// writes what its page shows.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "circulation/model/servicewriter.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDatePicker;

class TServiceBoxes : public QWidget {
    Q_OBJECT
public:
    // `prefix` ("Main", "Cali") begins the boxes' object names.
    TServiceBoxes(bool maintenance, const QString &prefix, QWidget *parent = nullptr);

    QComboBox *type = nullptr; // "Maintenance Type:", maintenance only
    QCheckBox *failed;
    QLineEdit *whyFailed;
    QComboBox *status; // the status ("User1 :")
    QLineEdit *note1, *cost, *note2;
    QPlainTextEdit *summary;
    QLineEdit *text[6];
    TDatePicker *date1;
    QLineEdit *number1;
    QPlainTextEdit *memo1;

    // The form the boxes stand in, for a caller's own rows.
    QFormLayout *Form() const { return form_; }
    // A label beside the boxes that also shows a MAIN_CAL column's current name.
    void AddColumnLabel(QLabel *label, const QString &column);
    // "Failed" takes the current name of FAILED and each label its column's followed by " :"; a
    // column the database lacks gives " :".
    void ShowColumnNames();
    // The pick lists: the types sorted, the statuses in their order; nothing chosen.
    void SetPickLists(const QStringList &types, const QStringList &statuses);

    // The values shown (without the certificate, which is not among the boxes).
    ServiceEntry Entry() const;
    void SetEntry(const ServiceEntry &entry);
    void Clear() { SetEntry({}); }

private:
    QFormLayout *form_;
    // label -> MAIN_CAL column
    QList<QPair<QLabel *, QString>> labels_;
};

// The certificate of a calibration: the picture of its file's type, the file's name, "Select
// Certificate File" and the certificate number, whose label takes the current name of
// CERTIFICATENO (see TServiceBoxes::AddColumnLabel).
class TCertificateBoxes : public QWidget {
    Q_OBJECT
public:
    explicit TCertificateBoxes(QWidget *parent = nullptr);

    QLabel *Link1Img, *Link1FileLbl;
    QPushButton *Link1Btn;
    QLabel *CertNoLabel;
    QLineEdit *CertNoEdit;
};
