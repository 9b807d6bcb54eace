#include "core/db/querythread.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <stdexcept>

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/db/querycolumns.h"

TMyThread1::TMyThread1(const QString &aQuery, ClientDataSet *aDataset, QObject *parent)
    : QThread(parent), FQuery(aQuery), FClientDataSet(aDataset)
{
}

void TMyThread1::run()
{
    FError.clear();
    try {
        FClientDataSet->Close();
        FClientDataSet->CommandText = FQuery;
        if (DbConnection *c = FClientDataSet->Connection())
            c->Open();
        if (FCancelled)
            throw std::runtime_error("cancelled");
        if (ColumnsOnly)
            OpenColumnsOnly(*FClientDataSet, FQuery);
        else
            FClientDataSet->Open();
    } catch (const std::exception &e) {
        FError = QString::fromUtf8(e.what());
    } catch (...) {
        FError = QStringLiteral("unknown error");
    }
    // A cancel that came as the last row arrived still leaves nothing behind.
    if (!FError.isEmpty() || FCancelled) {
        try {
            FClientDataSet->Close();
        } catch (...) {
        }
    }
    // From here no cancel is sent; one that came after the statement's last check would stop the
    // next query on the connection, whoever asks it.
    {
        std::lock_guard<std::mutex> lock(FCancelMutex);
        FEnded = true;
    }
    if (FCancelled) {
        if (DbConnection *c = FClientDataSet->Connection())
            c->DropPendingCancel();
    }
}

void TMyThread1::CancelStatement()
{
    std::lock_guard<std::mutex> lock(FCancelMutex);
    if (FEnded)
        return;
    if (DbConnection *c = FClientDataSet->Connection())
        c->CancelOperation();
}

void TMyThread1::Cancel()
{
    if (isFinished() || FCancelled.exchange(true))
        return;
    CancelStatement();
}

bool TMyThread1::StartAndWait(int quietMs, const std::function<void()> &beforeLoop)
{
    QEventLoop loop;
    connect(this, &QThread::finished, &loop, &QEventLoop::quit);
    FClientDataSet->SetHeldByWorker(true);
    const auto release = qScopeGuard([this] { FClientDataSet->SetHeldByWorker(false); });
    // Not the idle class: on Linux that runs the thread only while a core has nothing else to do,
    // so on a busy machine the query the user is waiting for would wait for every other program.
    // An attachment the connection has is checked here, on the thread that owns it, where its
    // other calls are made: the worker attaches when there is none, and finds it checked else.
    FError.clear();
    try {
        if (DbConnection *c = FClientDataSet->Connection())
            c->CheckAttachment();
    } catch (const std::exception &e) {
        FError = QString::fromUtf8(e.what());
        return false;
    }
    start(QThread::InheritPriority);
    if (quietMs > 0)
        wait(QDeadlineTimer(quietMs));
    if (!isFinished()) {
        if (beforeLoop)
            beforeLoop();
        QTimer canceller;
        canceller.setInterval(50);
        connect(&canceller, &QTimer::timeout, this, [this] {
            if (FCancelled && !isFinished())
                CancelStatement();
        });
        canceller.start();
        if (!isFinished())
            loop.exec();
    }
    wait();
    return FClientDataSet->Active();
}
