#pragma once
// "Edit Notification Messages": the five notice templates of the settings folder as plain text.
// Circulation reads them and fills their placeholders; here they are only edited.
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;
class TRadioGroup;

class TEmailMsgForm : public QDialog {
    Q_OBJECT
public:
    explicit TEmailMsgForm(QWidget *parent = nullptr);

    TRadioGroup *RadioGroup1; // the template
    QPlainTextEdit *Memo1;
    QPushButton *BitBtn2;     // "Save"
    QPushButton *BitBtn1;     // "Close"

    // The template file of the chosen item, in the settings folder.
    QString FileName() const;
    // Loads the chosen template; a missing or unreadable file keeps the memo's text.
    void LoadMessage();
    // BitBtn2 "Save": the memo into the chosen template file.
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
};
