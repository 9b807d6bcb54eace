/*
 * Rebuilds the loaned flag of the items from the loan records that have no return date.
 * SynchronizeLoans makes the checks, asks the user, opens the status window and calls
 * SynchronizeLoanFlags, which does the database work in one transaction and reports its progress
 * through a callback. That callback fills the labels of TSynStatForm and lets events run, so the
 * window can disappear during the work and is held by a QPointer. The cursor, the grid's dataset
 * and the main form are put back on success and on failure alike.
 */
#include "admin/synchronizeloans.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

#include "admin/adminform.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/db/transaction.h"
#include "core/widgets/formsettings.h"
#include "core/widgets/loginform.h"
#include "core/widgets/ownedwindows.h"
#include "tablewindow/movestatusform.h"

namespace {

QLabel *AddLine(QGridLayout *grid, QWidget *owner, const QString &caption, const char *name)
{
    // rowCount() gives a row that no widget uses yet, so repeated calls stack their lines
    // downwards, below the message in the case of the server panel.
    const int line = grid->rowCount();
    grid->addWidget(new QLabel(caption, owner), line, 0, Qt::AlignRight);
    auto *value = new QLabel(owner);
    value->setObjectName(QLatin1String(name));
    value->setMinimumWidth(90);
    grid->addWidget(value, line, 1);
    return value;
}

} // namespace

// The window flags ask for a title bar without a close button, and CloseBtn stays disabled until
// the run ends.
TSynStatForm::TSynStatForm(QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("SynStatForm"));
    setWindowTitle(QStringLiteral("Synchronize LOAN Field - Status"));
    // Closing destroys the window, so code that keeps a pointer to it across event processing
    // needs a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    SetFormFont(this, DM && DM->FontLarge);

    LocalPanel = new QWidget(this);
    auto *grid = new QGridLayout(LocalPanel);
    TotalLabel = AddLine(grid, LocalPanel, QStringLiteral("Total Number of Loaned Items :"), "TotalLabel");
    ProcessedLabel = AddLine(grid, LocalPanel, QStringLiteral("Number of Items Processed :"), "ProcessedLabel");
    PercentLabel = AddLine(grid, LocalPanel, QStringLiteral("Percent of Items Processed :"), "PercentLabel");
    ElapsedLabel = AddLine(grid, LocalPanel, QStringLiteral("Time Elapsed :"), "ElapsedLabel");
    RemainingLabel = AddLine(grid, LocalPanel, QStringLiteral("Estimated Time Remaining :"), "RemainingLabel");

    ServerPanel = new QWidget(this);
    auto *server = new QGridLayout(ServerPanel);
    server->addWidget(new QLabel(QStringLiteral("Synchronizing Loans on the server... Please, wait."), ServerPanel), 0, 0, 1, 2);
    ServerElapsedLabel = AddLine(server, ServerPanel, QStringLiteral("Time Elapsed :"), "ServerElapsedLabel");
    ServerProcessedLabel = AddLine(server, ServerPanel, QStringLiteral("Number of Items Processed :"), "ServerProcessedLabel");
    ServerPanel->hide();

    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setEnabled(false);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LocalPanel);
    layout->addWidget(ServerPanel);
    layout->addWidget(CloseBtn, 0, Qt::AlignHCenter);
}

void TSynStatForm::showEvent(QShowEvent *event)
{
    // The labels start blank at each show. SynchronizeLoans therefore shows the window before the
    // run begins to write progress into them.
    for (QLabel *l : {TotalLabel, ProcessedLabel, PercentLabel, ElapsedLabel, RemainingLabel, ServerElapsedLabel,
                      ServerProcessedLabel})
        l->clear();
    if (IsClientServer) {
        LocalPanel->hide();
        ServerPanel->show();
        Time0 = Clock::Now();
    }
    // The size is settled after the panels are swapped, since the centring below depends on it. On
    // a free area of 1920 by 1040 at the origin, a window of 400 by 200 goes to 959-199, 519-99,
    // that is 760, 420.
    adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

// No loans counts as finished, which also avoids dividing by zero. Otherwise the share is rounded:
// 1 of 8 is 12.5 and gives "12%", 3 of 8 is 37.5 and gives "38%".
QString SyncPercentText(qint64 processed, qint64 total)
{
    if (total == 0)
        return QStringLiteral("100%");
    // nearbyint rounds halves to even under the default rounding mode.
    return QString::number(qint64(std::nearbyint(double(processed) / double(total) * 100.0))) + QLatin1Char('%');
}

QString HmsText(qint64 ms) { return TwoDigits(ms); }

// Assumes the remaining loans go at the average pace so far: 50 of 200 in 3000 ms makes 12000 ms
// in all, so 9000 remain. With nothing processed the estimate equals the elapsed time and the
// result is 0.
qint64 SyncRemainingMs(qint64 processed, qint64 total, qint64 elapsedMs)
{
    const double estimated = processed != 0 ? double(total) / double(processed) * double(elapsedMs) : double(elapsedMs);
    return qint64(estimated) - elapsedMs;
}

// Clears the flags first and then sets them again for each open loan, so an item whose loan was
// returned ends as 'N'. Both steps belong to one transaction; committing between them would show
// loaned items as free.
void SynchronizeLoanFlags(TDM &dm, const std::function<void(qint64, qint64)> &progress)
{
    const QString items = QLatin1String(names::Items);
    const QString loaned = QLatin1String(names::Loaned);
    TransactionScope scope(dm.SQLQueryConnection1);
    dm.DeleteOrUpdateQuery(QStringLiteral("UPDATE ") + items + QStringLiteral(" SET ") + loaned + QStringLiteral("='N'")
                           + QStringLiteral(" WHERE ") + loaned + QStringLiteral("='Y'"));
    ClientDataSet &loans = dm.TmpClientDataSet2;
    // The temporary connection reaches the same database, so this read joins the transaction.
    dm.ExecQueryTmp2(QStringLiteral("SELECT ") + QLatin1String(names::ItemId) + QStringLiteral(" FROM ")
                     + QLatin1String(names::Loan) + QStringLiteral(" WHERE RETURNDATE IS NULL"));
    // This counts open loans, not distinct items: an item with two open loans is set twice, with
    // the same result, and counts as two.
    const qint64 total = loans.RecordCount();
    if (progress)
        progress(0, total);
    // Prepared once and executed for each loan with a new item key, which spares the server
    // parsing the same statement again.
    auto setLoaned = dm.SQLQueryConnection1.Prepare(QStringLiteral("UPDATE ") + items + QStringLiteral(" SET ") + loaned
                                                    + QStringLiteral("='Y' WHERE ") + QLatin1String(names::Id)
                                                    + QStringLiteral("=?"));
    qint64 processed = 0;
    for (loans.First(); !loans.Eof(); loans.Next()) {
        setLoaned->Execute({loans.Fields(0).AsInteger()});
        ++processed;
        if (progress)
            progress(processed, total);
    }
    dm.AddToLog(QStringLiteral("Synchronize LOAN Field"), QLatin1String(names::Inventory), QString());
    scope.Commit();
}

void SynchronizeLoans(TAdminForm &form)
{
    // The grid's rows decide; while a statistic is still being read they are not known yet.
    if (form.StatisticPending()) {
        ShowMessage(MsgKind::Information, QStringLiteral("The statistics are still being counted. Please try again when they are shown."));
        return;
    }
    const QAbstractItemModel *grid = form.StatGrid->model();
    if (!grid || grid->rowCount() == 0)
        return;
    // The login and the question come after the checks that need no answer, so nobody is asked
    // when there is nothing to do.
    if (!CheckAdminLogin())
        return;
    if (ShowMessage(MsgKind::Confirmation,
                    QStringLiteral("Are you sure you want to Synchronize LOANED field?\rIt can take several minutes."),
                    MbYes | MbNo) != MbYes)
        return;

    // From here on cleanUp must run exactly once, because override cursors stack and each one set
    // needs its own restore. The early returns all lie above this line.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Held here: a refresh arriving during the run may give the grid another dataset.
    const std::shared_ptr<ClientDataSet> statistic = form.StatDataSet();
    if (statistic)
        statistic->DisableControls();
    // Escape could close the window during the run; the run then goes on without it.
    QPointer<TSynStatForm> status = new TSynStatForm(&form);
    // The progress callback processes events, so without this the user could start other work in
    // the main form while the transaction is open. cleanUp enables the form again.
    DisableOwnerKeepWindow(form, *status);
    status->show();
    QApplication::processEvents();

    const QDateTime start = Clock::Now();
    QElapsedTimer sincePaint;
    sincePaint.start();
    // The first report, with 0 processed, passes the time limit too, so the total appears at once.
    auto show = [&](qint64 processed, qint64 total) {
        // Painting every row of a large run would cost more than the run; the last row always shows.
        if (processed != 0 && processed != total && sincePaint.elapsed() < 50)
            return;
        sincePaint.restart();
        if (!status)
            return;
        const qint64 elapsed = start.msecsTo(Clock::Now());
        status->TotalLabel->setText(QString::number(total));
        status->ProcessedLabel->setText(QString::number(processed));
        status->PercentLabel->setText(SyncPercentText(processed, total));
        status->ElapsedLabel->setText(HmsText(elapsed));
        status->RemainingLabel->setText(HmsText(SyncRemainingMs(processed, total, elapsed)));
        QApplication::processEvents();
    };
    // The status window is left open with its Close button enabled, so the final figures can be
    // read; it deletes itself when closed.
    auto cleanUp = [&] {
        if (status)
            status->CloseBtn->setEnabled(true);
        DM->TmpClientDataSet2.Close();
        if (statistic)
            statistic->EnableControls();
        QApplication::restoreOverrideCursor();
        form.setEnabled(true);
    };
    try {
        SynchronizeLoanFlags(*DM, show);
    } catch (...) {
        // The cleaning up comes before the rethrow, so whoever handles the error finds the form
        // enabled and the normal cursor back.
        cleanUp();
        throw;
    }
    cleanUp();
}
