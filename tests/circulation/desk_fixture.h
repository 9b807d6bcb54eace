#pragma once
// The desk's test fixture: the sample library with the desk's questions answered by the test
// (kit dialog, options, override questions, the two action dialogs, the reservation dialog), the message boxes and
// sounds recorded, and a scan as the scanner types it.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <memory>

#include "circulation/checkioform.h"
#include "circulation/deskdialogs.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/sound_recorder.h"

namespace {

class DeskTest : public testsupport::SampleLibraryTest {
protected:
    void SetUp() override
    {
        SampleLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        QDir().mkpath(gFolders.DbDir);
        DeskDialogs answers;
        answers.InfoBox = [this](const QString &message, const QString &link) {
            infoBoxes << message;
            infoLinks << link;
            return int(QDialog::Accepted);
        };
        answers.Kit = [this](TKitRequest &r) {
            kitsAsked << r.KitId;
            r.ItemId = kitMember;
            return kitConfirms;
        };
        answers.Options = [this](int &scanMode, bool &notes) {
            scanMode = optionsScanMode;
            notes = optionsNotes;
            return true;
        };
        answers.Override = [this](const QString &message) {
            overrides << message;
            return overrideAnswer;
        };
        answers.CheckOutWarning = [this](const QString &title, const QString &patron) {
            checkOutWarnings << title + "|" + patron;
            return checkOutAnswer;
        };
        answers.Reservations = [this](TReserveRequest &r) {
            dialogs << r;
            r.Choice = reservationChoice;
            r.CheckedBorrowers = reservationChecked;
        };
        answers.CheckInWarning = [this] {
            ++checkInWarnings;
            return checkInAnswer;
        };
        // The service form that a service check-in's scan opens 300 ms later (on a slow machine
        // while a test still works on the desk): closed, so the desk keeps what the test entered.
        answers.MaintInfo = [](TMaintInfoForm &) { return int(QDialog::Rejected); };
        previous_ = SetDeskDialogs(answers);
    }
    void TearDown() override
    {
        desk.reset();
        SetDeskDialogs(previous_);
        SampleLibraryTest::TearDown();
    }

    TCheckIOForm *Open(int initOp, bool isInOut = false)
    {
        desk = std::make_unique<TCheckIOForm>();
        desk->Session.InitOp = initOp;
        desk->Session.IsInOut = isInOut;
        desk->show();
        return desk.get();
    }
    // A scan as the scanner types it, processed the way the 500 ms timer would.
    void Scan(const QString &code)
    {
        desk->ActiveBarcodeEdit()->setText(code);
        desk->BarcodeTimerTimer();
    }
    // What the event loop does before the desk is painted: the layouts its scans asked for, and the
    // size a maximized window was given, are applied; a picture taken before shows them half done.
    void Settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    bool WaitForPictures()
    {
        QElapsedTimer t;
        t.start();
        while (desk->PictureFetches() > 0 && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
        return desk->PictureFetches() == 0;
    }

    std::unique_ptr<TCheckIOForm> desk;
    testsupport::MessageRecorder messages;
    testsupport::SoundRecorder sounds;
    QStringList infoBoxes, infoLinks, kitsAsked;
    QString kitMember;
    bool kitConfirms = true;
    int optionsScanMode = 1;
    bool optionsNotes = true;
    // The override questions asked, and the answer to all of them.
    QStringList overrides;
    bool overrideAnswer = true;
    // "WARNING! This item cannot be checked out." (title|borrower) and its answer.
    QStringList checkOutWarnings;
    int checkOutAnswer = 0;
    int checkInWarnings = 0;
    int checkInAnswer = 0;
    // The reservation dialogs opened, and their answer (1: lend the item and leave the
    // reservations).
    QList<TReserveRequest> dialogs;
    int reservationChoice = 1;
    QStringList reservationChecked;

private:
    DeskDialogs previous_;
};

// The desk lending for the sample rules' fourteen days, and the open loans of a copy: the check-in
// and entry tests start from here.
class DeskLoanTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        if (HasFatalFailure())
            return;
        DM->DefaultDueDatePeriod = 14;
    }
    int OpenLoans(const QString &copy)
    {
        return Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = ? AND RETURNDATE IS NULL", {copy}).toInt();
    }
};

} // namespace
