#pragma once
// "Send Email": notices by e-mail, one message and one connection per recipient, through the
// SMTP server of the database's options. TEmailDlg3 sends overdue, reminder, fine and
// reservation notices to the borrowers checked in its list; TEmailDlg3a sends the notice that a
// reserved item is available to the reservation rows checked in the reservation dialog.
//
// Each message is built on the window's thread (it reads ADataSet) and sent on a worker thread
// while the event loop runs, so the window stays live and "Cancel" stops the run before the
// next message. Closing the dialog during a run stops it the same way and closes once the
// message in transfer has finished; the worker never outlives the dialog.
#include <QDialog>
#include <QStringList>
#include <thread>

#include "core/datamodule/datamod.h"
#include "core/net/smtpsender.h"

class ClientDataSet;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QVBoxLayout;

// The run and the controls both dialogs share.
class TEmailSendDlg : public QDialog {
    Q_OBJECT
public:
    ~TEmailSendDlg() override;

    ClientDataSet *ADataSet = nullptr;

    QLineEdit *EditSubject;
    QPlainTextEdit *Memo1;
    QPushButton *ButtonSend;
    QPushButton *BtnCancel;
    QPushButton *CloseBtn;
    QCheckBox *CheckBox1; // "Close After Sending Email"
    QPlainTextEdit *Memo2;
    QStatusBar *StatusBar1;

    void ButtonSendClick();
    void BtnCancelClick();
    bool Running() const { return running_; }
    int SentCount() const { return sent_; }

    // The SMTP settings of the options, with the optional CA file of "options.ini".
    static SmtpSettings CurrentSmtpSettings();

    void reject() override;

protected:
    explicit TEmailSendDlg(QWidget *parent);
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    virtual void FormShow() = 0;
    // The addresses of the run, in order; each an index for MessageFor.
    virtual QStringList Recipients() const = 0;
    virtual SmtpMessage MessageFor(int recipient) const = 0;
    virtual bool ShowsSending() const { return true; }
    // After the message to recipient went out (on the window's thread).
    virtual void MessageSent(int recipient) { Q_UNUSED(recipient); }
    // Replaces the subject (first line) and, with two lines or more, the body from a template.
    void ApplyTemplate(const char *file);
    QVBoxLayout *TopLayout() const { return top_; }

private:
    void SendNext();
    void MessageDone(const SmtpResult &result);
    void FinishRun();
    void JoinWorker();

    QVBoxLayout *top_;
    bool shown_ = false;
    bool running_ = false;
    bool cancel_ = false; // the window's tag
    bool closeAfterRun_ = false;
    bool WasEmailError = false;
    bool hadFailure_ = false;
    int sent_ = 0;
    int next_ = 0;
    QStringList recipients_;
    SmtpSettings settings_;
    std::thread worker_;
};

class TEmailDlg3 : public TEmailSendDlg {
    Q_OBJECT
public:
    explicit TEmailDlg3(QWidget *parent = nullptr);

    bool SendAll = false;
    TLoanMode LoanMode = lmNone;
    TFineMode FineMode = fmAll;
    bool IsReservation = false;
    bool IsFine = false;
    bool IsFineSummary = false;

    QTreeWidget *ListView1; // "Email Address", "Name", "Email Last Sent"
    QPushButton *Button1;   // "Select All"
    QPushButton *Button2;   // "Clear All"

    void FormShow() override;
    // Button1 "Select All".
    void Button1Click();
    // Button2 "Clear All".
    void Button2Click();

protected:
    QStringList Recipients() const override;
    SmtpMessage MessageFor(int recipient) const override;
    // A loan notice sent: its borrowers' LASTEMAIL becomes today, in the list too.
    void MessageSent(int recipient) override;

private:
    QList<int> checkedRows_; // list rows of the run
};

class TEmailDlg3a : public TEmailSendDlg {
    Q_OBJECT
public:
    explicit TEmailDlg3a(QWidget *parent = nullptr);

    QStringList SelectedLst; // per ADataSet record: "1" checked, "0" not
    QString BookTitle;

    void FormShow() override;

protected:
    QStringList Recipients() const override;
    SmtpMessage MessageFor(int recipient) const override;
    bool ShowsSending() const override { return false; }

private:
    mutable QList<int> rows_; // ADataSet records of the run
};
