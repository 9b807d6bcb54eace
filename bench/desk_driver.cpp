/*
 * Drives the check-out and check-in desk window through its own widgets, so a benchmark exercises
 * the same code as a person's input. Typing and ENTER both go to the box Edit() picks from the
 * current tab, so the page must be chosen before anything is scanned. A check-out is a borrower
 * scan, a copy scan and Process(); a check-in needs only the copy. Lent() and Returned() then read
 * the outcome back from the window.
 */
#include "bench/desk_driver.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "circulation/checkioform.h"
#include "circulation/deskdialogs.h"
#include "core/datamodule/datamod.h"
#include "core/db/sharedreads.h"
#include "core/db/statementcache.h"
#include "core/values/messages.h"
#include "core/widgets/sounds.h"

namespace deskdriver {

void UseLibraryDesk(TDM &dm)
{
    dm.UseFines = true;
    dm.ScanMode = 1;
    dm.DefaultDueDatePeriod = 14;
    dm.PatronBarcodePrefix = "B";
    dm.ItemBarcodePrefix = "I";
    dm.UseMaintenance = dm.UseCalibration = false;
    SetMessageHandler([](MsgKind, const QString &, int) { return int(MbOK); });
    SetSoundHandler([](const QString &) {});
    DeskDialogs answers;
    answers.Override = [](const QString &) { return true; };
    answers.InfoBox = [](const QString &, const QString &) { return 1; };
    answers.CheckOutWarning = [](const QString &, const QString &) { return 0; };
    answers.Reservations = [](TReserveRequest &r) { r.Choice = 1; }; // lend and leave them
    SetDeskDialogs(answers);
}

void EndOfTurn() { EndSharedReadsTurn(); }

void DeskDriver::ToPage(int page)
{
    desk_.TopPg->setCurrentIndex(page);
    // Events queued by the page change are handled here, so they don't fall into the scan that
    // follows.
    QCoreApplication::processEvents();
}

QLineEdit *DeskDriver::Edit() const
{
    return desk_.TopPg->currentIndex() == kCheckInPage ? desk_.BarcodeInEd : desk_.BarcodeOutEd;
}

void DeskDriver::Scan(const QString &code)
{
    Type(code);
    Enter();
}

void DeskDriver::Type(const QString &code) { Edit()->setText(code); }

void DeskDriver::Enter()
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event can live on the stack.
    QApplication::sendEvent(Edit(), &press);
    EndOfTurn(); // the desk processes the scan from its timer, in a later turn
}

void DeskDriver::Process()
{
    desk_.BitBtn1->click();
    EndOfTurn();
    desk_.Timer3->stop();
}

bool DeskDriver::Lent() const { return desk_.Session.I_IsLoaned == QLatin1String("Y"); }

bool DeskDriver::Returned() const { return desk_.ItemStatusL->text() == QLatin1String("Checked In"); }

void DeskDriver::WarmUp(const QString &borrowerCode, const QString &copyCode)
{
    // Kept so that each round leaves the desk on the page the caller had open.
    const int page = desk_.TopPg->currentIndex();
    const auto lendAndTakeBack = [&] {
        ToPage(kCheckOutPage);
        Scan(borrowerCode);
        Scan(copyCode);
        Process();
        ToPage(kCheckInPage);
        Scan(copyCode);
        Process();
        ToPage(page);
    };
    lendAndTakeBack();
    // The desk keeps nothing for a while after DDL is heard of; that while passes.
    QEventLoop quiet;
    // The extra 500 ms puts the second round clearly past the keeping time, not on its edge.
    QTimer::singleShot(int(StatementCache::KeepMs()) + 500, &quiet, &QEventLoop::quit);
    quiet.exec();
    lendAndTakeBack();
}

// Pads with zeros to seven digits: 42 gives "B0000042". A longer number is not cut.
QString BorrowerCode(int n) { return QStringLiteral("B%1").arg(n, 7, 10, QChar('0')); }

QString CopyCode(int n) { return QStringLiteral("I%1").arg(n, 8, 10, QChar('0')); }

} // namespace deskdriver
