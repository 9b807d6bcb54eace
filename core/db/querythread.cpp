#include "core/db/querythread.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <stdexcept>

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"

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
        FClientDataSet->Open();
    } catch (const std::exception &e) {
        FError = QString::fromUtf8(e.what());
    } catch (...) {
        FError = QStringLiteral("unknown error");
    }
    if (!FError.isEmpty()) {
        try {
            FClientDataSet->Close();
        } catch (...) {
        }
    }
}

bool TMyThread1::StartAndWait()
{
    QEventLoop loop;
    connect(this, &QThread::finished, &loop, &QEventLoop::quit);
    FClientDataSet->SetHeldByWorker(true);
    const auto release = qScopeGuard([this] { FClientDataSet->SetHeldByWorker(false); });
    start(QThread::IdlePriority);
    if (!isFinished())
        loop.exec();
    wait();
    return FClientDataSet->Active();
}
