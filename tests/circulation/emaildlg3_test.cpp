// The e-mail notice dialogs against a local SMTP server: the recipient list, the template, a run
// that stays live on its worker thread, "Cancel", the failures and their boxes, and the
// reservation dialog's checked rows.
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "circulation/emaildlg3.h"
#include "core/db/clientdataset.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"
#include "support/local_smtp_server.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"

using testsupport::LocalSmtpServer;

namespace {

// Sends overdue and reservation notices from their dialogs to an SMTP server on this machine and
// checks the list, the messages that arrive, the log, the status line and the boxes. OpenRows()
// fills ClientDataSet1; the dialog reads it and the template file when shown, so the rows, the
// template and the dialog's settings have to be in place before show(). ButtonSendClick() starts
// the run and returns while it goes on, and the tests handle events until Running() is false
// before they read results. CheckBox1 decides whether the window closes itself after a run without
// failures.
const QString kPassword = QStringLiteral("Pa55-wörd");

class EmailDlg3Test : public testsupport::SampleLibraryTest {
protected:
    // Sets a connection without encryption, login or password. A test that needs a login has to
    // change these fields after this call, since it clears the user and the password.
    void UseServer(const LocalSmtpServer &server)
    {
        dm_->SmtpServerAddress = "127.0.0.1";
        dm_->SmtpPort = server.Port();
        dm_->SmtpFrom = "library@example.org";
        dm_->SmtpReply = "desk@example.org";
        dm_->SmtpSignon = "desk";
        dm_->SmtpLoginType = 0;
        dm_->SmtpUseSSL = false;
        dm_->SmtpUserid.clear();
        dm_->SmtpPass.clear();
    }
    // Loan rows as the loans window hands them over: one per (address, name, item).
    void OpenRows(const QList<QStringList> &rows)
    {
        // Each row becomes a SELECT from RDB$DATABASE, Firebird's system table with a single row.
        // The casts give all branches of the union the same column types, and UNION ALL keeps rows
        // that are alike, which a plain UNION would merge before the dialog sees them.
        QStringList selects;
        for (const QStringList &r : rows)
            selects << QString("SELECT CAST('%1' AS VARCHAR(60)) AS EMAIL, CAST('%2' AS VARCHAR(60)) AS NAME, "
                               "CAST('%3' AS VARCHAR(60)) AS ITEM_NAME, CAST('2024-03-01' AS DATE) AS DUEDATE, "
                               "CAST('%4' AS VARCHAR(20)) AS LASTEMAIL FROM RDB$DATABASE")
                           .arg(r.value(0), r.value(1), r.value(2), r.value(3));
        dm_->ExecQuery(selects.join(" UNION ALL "));
    }
    // The assertion leaves only this helper, so a test goes on after a failed write, though it is
    // marked as failed.
    void WriteTemplate(const char *file, const QStringList &lines) { ASSERT_TRUE(WriteTextLines(DbDir + file, lines)); }
    static void WaitForRunEnd(const TEmailSendDlg &dlg)
    {
        // The window's thread must keep handling events while the worker sends, so this loops in
        // turns of up to 20 ms instead of blocking. After 30 seconds it gives up and the assertion
        // reports a run that hangs.
        const QDeadlineTimer deadline(30000);
        while (dlg.Running() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(dlg.Running());
    }
    static QStringList Rows(const TEmailDlg3 &dlg)
    {
        QStringList rows;
        for (int i = 0; i < dlg.ListView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = dlg.ListView1->topLevelItem(i);
            rows << item->text(0) + "|" + item->text(1) + "|" + item->text(2);
        }
        return rows;
    }
    testsupport::MessageRecorder boxes;
};

TEST_F(EmailDlg3Test, RowsOnePerAddressAndAOneLineTemplateSetsOnlyTheSubject)
{
    WriteTemplate("email_overdue.txt", {"Overdue at the library"});
    OpenRows({{"ann@example.org", "Ann", "Laptop", "2024-02-01"},
              {"ANN@example.org", "Ann B", "Drill", ""},
              {"", "Nobody", "Tripod", ""},
              {"ben@example.org", "Ben", "Camera", ""}});
    TEmailDlg3 dlg;
    dlg.ADataSet = &dm_->ClientDataSet1;
    dlg.SendAll = true;
    dlg.LoanMode = lmOverdue;
    dlg.Memo1->setPlainText("Dear <BORROWER>,\n<ITEM_LIST>");
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Send Email - Overdue/Reminder Notices");
    // Four rows give two entries. The second address differs from the first only in case, so it is
    // the same recipient, and the first row's name and date stay: "Ann" and 2024-02-01, not "Ann
    // B". The row without an address is left out.
    EXPECT_EQ(Rows(dlg), QStringList({"ann@example.org|Ann|2024-02-01", "ben@example.org|Ben|"}));
    EXPECT_EQ(dlg.EditSubject->text(), "Overdue at the library");
    EXPECT_EQ(dlg.Memo1->toPlainText(), "Dear <BORROWER>,\n<ITEM_LIST>");
    EXPECT_FALSE(dlg.BtnCancel->isEnabled());
    EXPECT_TRUE(dlg.CheckBox1->isChecked());
    EXPECT_TRUE(boxes.texts.isEmpty());

    OpenRows({{"", "Nobody", "Tripod", ""}});
    TEmailDlg3 none;
    none.ADataSet = &dm_->ClientDataSet1;
    none.SendAll = true;
    none.show();
    EXPECT_EQ(none.windowTitle(), "Send Email");
    // With no address at all the list is empty, so there is nothing to send: the button is off and
    // the box says why as soon as the window is shown.
    EXPECT_FALSE(none.ButtonSend->isEnabled());
    EXPECT_EQ(boxes.texts, QStringList({"Selected borrower(s) have no email addresses."}));
}

TEST_F(EmailDlg3Test, RunSendsEachCheckedBorrowerTheirOwnItemsAndClosesWhenAsked)
{
    LocalSmtpServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server);
    WriteTemplate("email_overdue.txt", {"Overdue items", "Dear <BORROWER>,", "<ITEM_LIST>", "Größe Café"});
    OpenRows({{"ann@example.org", "Ann", "Laptop", ""},
              {"ben@example.org", "Ben", "Camera", ""},
              {"cy@example.org", "Cy", "Drill", ""},
              {"ann@example.org", "Ann", "Tripod", ""}});
    TEmailDlg3 dlg;
    dlg.ADataSet = &dm_->ClientDataSet1;
    dlg.SendAll = true;
    dlg.LoanMode = lmOverdue;
    dlg.show();
    // Ann's two rows, first and last, share one entry, so four loans make three recipients. Index
    // 2 is therefore Cy, who is unchecked next, and two messages remain.
    ASSERT_EQ(dlg.ListView1->topLevelItemCount(), 3);
    dlg.ListView1->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    dlg.ButtonSendClick();
    EXPECT_TRUE(dlg.BtnCancel->isEnabled());
    EXPECT_FALSE(dlg.ButtonSend->isEnabled());
    WaitForRunEnd(dlg);
    EXPECT_EQ(dlg.SentCount(), 2);
    EXPECT_EQ(dlg.StatusBar1->currentMessage(), "Message(s) sent.");
    // CheckBox1 was left in its checked state, so a run without failures closes the window. Its
    // log can still be read because the dialog object lives on.
    EXPECT_FALSE(dlg.isVisible());
    const QString log = dlg.Memo2->toPlainText();
    EXPECT_TRUE(log.contains("220 ")) << log.toStdString();
    EXPECT_TRUE(log.contains("ann@example.org: sent"));
    EXPECT_TRUE(log.contains("ben@example.org: sent"));
    const QList<QByteArray> messages = server.Messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains("To: ann@example.org"));
    EXPECT_TRUE(messages[0].contains("Subject: Overdue items"));
    EXPECT_TRUE(messages[0].contains("Laptop"));
    EXPECT_TRUE(messages[0].contains("Tripod"));
    EXPECT_FALSE(messages[0].contains("Camera"));
    // The body travels as UTF-8 in quoted-printable: ö becomes C3 B6, ß becomes C3 9F and é
    // becomes C3 A9. Another character set would give other bytes.
    EXPECT_TRUE(messages[0].contains("Gr=C3=B6=C3=9Fe Caf=C3=A9"));
    EXPECT_TRUE(messages[1].contains("Camera"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

TEST_F(EmailDlg3Test, CancelDuringTheThirdOfFiveStopsBeforeTheFourthAndTheWindowStaysLive)
{
    LocalSmtpServer::Options options;
    options.holdData = {3}; // the third message stays in transfer until the test lets it go
    LocalSmtpServer server(options);
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server);
    WriteTemplate("email_overdue.txt", {"Overdue", "Dear <BORROWER>,", "<ITEM_LIST>"});
    OpenRows({{"a1@example.org", "A1", "Laptop", ""}, {"a2@example.org", "A2", "Drill", ""},
              {"a3@example.org", "A3", "Camera", ""}, {"a4@example.org", "A4", "Tripod", ""},
              {"a5@example.org", "A5", "Multimeter", ""}});
    TEmailDlg3 dlg;
    dlg.ADataSet = &dm_->ClientDataSet1;
    dlg.SendAll = true;
    dlg.LoanMode = lmOverdue;
    dlg.show();
    // The window has to stay open after the run, as its buttons and log are checked then.
    dlg.CheckBox1->setChecked(false);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    dlg.ButtonSendClick();
    // From here the state is fixed: two messages are through and the third hangs in transfer until
    // ReleaseData(3). "Cancel" therefore falls into the third message on a fast machine and on a
    // slow one.
    ASSERT_TRUE(server.WaitForHeldData(3));
    ASSERT_TRUE(dlg.Running());
    EXPECT_EQ(dlg.StatusBar1->currentMessage(), "Sending Message...");
    const int ticksBefore = ticks;
    dlg.BtnCancel->click();
    // Waiting for one more tick runs the event loop with the transfer still held, so a window
    // blocked by the worker would fail here.
    QSignalSpy tick(&timer, &QTimer::timeout);
    EXPECT_TRUE(tick.wait(10000));
    EXPECT_TRUE(dlg.Running()) << "the run waits for the message in transfer";
    server.ReleaseData(3);
    WaitForRunEnd(dlg);
    EXPECT_GT(ticks, ticksBefore) << "the window's timers run while a message is in transfer";
    EXPECT_EQ(server.Messages().size(), 3);
    EXPECT_EQ(dlg.SentCount(), 3);
    // Recipients skipped by "Cancel" are logged as not sent but do not count as errors, so the
    // status line is that of a good run.
    EXPECT_EQ(dlg.StatusBar1->currentMessage(), "Message(s) sent.");
    EXPECT_TRUE(dlg.isVisible());
    const QString log = dlg.Memo2->toPlainText();
    EXPECT_TRUE(log.contains("a3@example.org: sent"));
    EXPECT_TRUE(log.contains("a4@example.org: not sent"));
    EXPECT_TRUE(log.contains("a5@example.org: not sent"));
    EXPECT_TRUE(dlg.ButtonSend->isEnabled());
    EXPECT_FALSE(dlg.BtnCancel->isEnabled());
    EXPECT_TRUE(testsupport::SaveScreenshot(dlg.grab(), ScreenshotDir() + "email-notices.png"));

    // Closing during a run stops it like "Cancel" and closes once the transfer has finished.
    dlg.ButtonSendClick();
    // Called right after the start, this lets only the message under way finish: 3 from the first
    // run and 1 from this one make 4. CheckBox1 is off, so the window closes because of reject()
    // and not because the run ended.
    dlg.reject();
    EXPECT_TRUE(dlg.isVisible());
    WaitForRunEnd(dlg);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(server.Messages().size(), 4);
}

TEST_F(EmailDlg3Test, RefusedLoginEndsTheRunAndNoSecretShowsAnywhere)
{
    // The server expects another password for the same user, which makes it refuse the login.
    LocalSmtpServer server({"starttls", "desk", "another"});
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server);
    dm_->SmtpLoginType = 1;
    dm_->SmtpUserid = "desk";
    dm_->SmtpPass = kPassword;
    // The test server's certificate comes from its own CA. The dialog is pointed to that CA so
    // that the encrypted connection stands and the run gets as far as the login.
    ASSERT_TRUE(WriteTextLines(DbDir + "options.ini", {"[email]", "ca_file=" + server.CaFile()}));
    OpenRows({{"a1@example.org", "A1", "Laptop", ""}, {"a2@example.org", "A2", "Drill", ""}});
    TEmailDlg3 dlg;
    dlg.ADataSet = &dm_->ClientDataSet1;
    dlg.SendAll = true;
    dlg.LoanMode = lmOverdue;
    dlg.show();
    dlg.EditSubject->setText("Overdue");
    dlg.ButtonSendClick();
    WaitForRunEnd(dlg);
    EXPECT_EQ(dlg.SentCount(), 0);
    EXPECT_EQ(dlg.StatusBar1->currentMessage(), "ERRORS! Some Message(s) could not be sent.");
    // One box for two recipients: the same login would be refused again, so the run ends at the
    // first. 535 is SMTP's reply for refused credentials.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("535")) << boxes.texts[0].toStdString();
    const QString log = dlg.Memo2->toPlainText();
    EXPECT_TRUE(log.contains("a1@example.org: not sent (")) << log.toStdString();
    EXPECT_TRUE(log.contains("a2@example.org: not sent"));
    EXPECT_TRUE(server.Messages().isEmpty());
    // Looked for in the three forms a log of the dialogue could hold: the plain UTF-8 bytes, their
    // base64 as AUTH LOGIN sends them, and the base64 of NUL, user, NUL, password as AUTH PLAIN
    // does. The NULs are built as one-byte arrays because a C string would end at them.
    const QByteArray p = kPassword.toUtf8();
    const QByteArray shown = (log + dlg.StatusBar1->currentMessage() + boxes.texts.join('\n')).toUtf8();
    for (const QByteArray &secret : {p, p.toBase64(), (QByteArray(1, '\0') + "desk" + QByteArray(1, '\0') + p).toBase64()})
        EXPECT_FALSE(shown.contains(secret));
}

TEST_F(EmailDlg3Test, ServerDownShowsTheConnectBoxAfterTheFirstRecipient)
{
    int port = 0;
    {
        // The server lives only in this block. Once it is destroyed its port has no listener, so
        // the connection is refused at once and no timeout has to pass.
        LocalSmtpServer gone;
        ASSERT_TRUE(gone.Started()) << gone.StartError().toStdString();
        port = gone.Port();
    }
    dm_->SmtpServerAddress = "127.0.0.1";
    dm_->SmtpPort = port;
    dm_->SmtpFrom = "library@example.org";
    OpenRows({{"a1@example.org", "A1", "Laptop", ""}, {"a2@example.org", "A2", "Drill", ""}});
    TEmailDlg3 dlg;
    dlg.ADataSet = &dm_->ClientDataSet1;
    dlg.SendAll = true;
    dlg.show();
    dlg.CheckBox1->setChecked(false);
    dlg.EditSubject->setText("Overdue");
    dlg.ButtonSendClick();
    WaitForRunEnd(dlg);
    // The second recipient gets no box of its own; it only appears in the log as not sent.
    EXPECT_EQ(boxes.texts, QStringList({"Error! Could not connect to SMTP server."}));
    EXPECT_EQ(dlg.StatusBar1->currentMessage(), "ERRORS! Some Message(s) could not be sent.");
    EXPECT_TRUE(dlg.Memo2->toPlainText().contains("a2@example.org: not sent"));
}

// A message without subject and text is asked about first; a notice sent marks its borrower's
// LASTEMAIL; a run that fails keeps the window and its log open although it was to close.
TEST_F(EmailDlg3Test, AnEmptyMessageAsksLastEmailIsWrittenAndAFailedRunStaysOpen)
{
    LocalSmtpServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server);
    OpenRows({{"ANNA@example.org", "Anna Berg", "Laptop", ""}});
    TEmailDlg3 dlg;
    dlg.ADataSet = &dm_->ClientDataSet1;
    dlg.SendAll = true;
    dlg.LoanMode = lmOverdue;
    dlg.show();
    ASSERT_TRUE(dlg.CheckBox1->isChecked());
    dlg.EditSubject->clear();
    // Blanks and a line break alone count as no text. The answer is queued before the click
    // because the question comes up inside it.
    dlg.Memo1->setPlainText("  \n");
    boxes.QueueAnswer(MbNo);
    dlg.ButtonSendClick();
    EXPECT_EQ(boxes.texts, QStringList{"The message has no subject and no text. Send it anyway?"});
    EXPECT_FALSE(dlg.Running());
    EXPECT_TRUE(server.Messages().isEmpty());

    boxes.texts.clear();
    dlg.EditSubject->setText("Overdue");
    dlg.ButtonSendClick();
    WaitForRunEnd(dlg);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    EXPECT_EQ(server.Messages().size(), 1);
    // The date is written for the borrower of the notice by the run itself; the first click,
    // answered with No, had sent nothing.
    EXPECT_EQ(Value("SELECT LASTEMAIL FROM BORROWERS WHERE BOR_IDNO = 1").toDate(), testsupport::kSampleToday);
    EXPECT_FALSE(dlg.isVisible());

    // The same run against a server that is gone: the window stays with what happened.
    int port = 0;
    {
        LocalSmtpServer gone;
        ASSERT_TRUE(gone.Started()) << gone.StartError().toStdString();
        port = gone.Port();
    }
    dm_->SmtpPort = port;
    TEmailDlg3 failing;
    failing.ADataSet = &dm_->ClientDataSet1;
    failing.SendAll = true;
    failing.LoanMode = lmOverdue;
    failing.show();
    failing.EditSubject->setText("Overdue");
    // Checked here because it gives the next check its meaning: with the box off, the window would
    // stay open anyway.
    ASSERT_TRUE(failing.CheckBox1->isChecked());
    failing.ButtonSendClick();
    WaitForRunEnd(failing);
    EXPECT_TRUE(failing.isVisible());
    EXPECT_TRUE(failing.Memo2->toPlainText().contains("ANNA@example.org: not sent"));
}

TEST_F(EmailDlg3Test, ReservationDialogSendsTheCheckedRowsOnly)
{
    LocalSmtpServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server);
    WriteTemplate("email_reserve.txt", {"Your reservation is available", "Dear <BORROWER>,", "<BOOK_LIST> is ready."});
    OpenRows({{"a1@example.org", "A1", "Laptop", ""}, {"a2@example.org", "A2", "Laptop", ""},
              {"", "No Mail", "Laptop", ""}, {"a4@example.org", "A4", "Laptop", ""}});
    TEmailDlg3a dlg;
    dlg.ADataSet = &dm_->ClientDataSet1;
    // Entries belong to the records by position. Record 1 is checked, 2 is not, 3 is checked but
    // has no address, and 4 has no entry and counts as checked. So three are tried and two
    // messages arrive, to a1 and a4.
    dlg.SelectedLst = {"1", "0", "1"}; // the fourth record lies beyond the list: checked
    dlg.BookTitle = "Laptop";
    dlg.EditSubject->setText("stale");
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Send Email - Reservation Notice");
    // The template is read on show() and replaces a subject set before it.
    EXPECT_EQ(dlg.EditSubject->text(), "Your reservation is available");
    dlg.CheckBox1->setChecked(false);
    dlg.ButtonSendClick();
    WaitForRunEnd(dlg);
    const QList<QByteArray> messages = server.Messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains("To: a1@example.org"));
    EXPECT_TRUE(messages[0].contains("Dear A1,"));
    EXPECT_TRUE(messages[1].contains("To: a4@example.org"));
    EXPECT_TRUE(messages[1].contains("Dear A4,"));
    EXPECT_EQ(dlg.SentCount(), 2);
    // The row without an address failed; the run went on.
    EXPECT_TRUE(dlg.Memo2->toPlainText().contains("(no address): not sent"));
    // One failed row is enough for the error line, even though the other two were sent.
    EXPECT_EQ(dlg.StatusBar1->currentMessage(), "ERRORS! Some Message(s) could not be sent.");
    EXPECT_TRUE(testsupport::SaveScreenshot(dlg.grab(), ScreenshotDir() + "email-reservation.png"));

    TEmailDlg3a none;
    none.ADataSet = &dm_->ClientDataSet1;
    none.SelectedLst = {"0", "0", "0", "0"};
    none.show();
    // With all four records unchecked the click starts no run, and the server still holds the 2
    // messages from before.
    none.ButtonSendClick();
    EXPECT_FALSE(none.Running());
    EXPECT_EQ(server.Messages().size(), 2);
}

} // namespace
