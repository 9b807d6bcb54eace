#pragma once
// Opens one client dataset on a worker thread, so that a window can keep its event loop (an
// elapsed-time display, a Cancel button) running through a long query. The caller does not touch
// the dataset or its connection until the thread has finished.
#include <QString>
#include <QThread>

class ClientDataSet;

class TMyThread1 : public QThread {
    Q_OBJECT
public:
    TMyThread1(const QString &aQuery, ClientDataSet *aDataset, QObject *parent = nullptr);

    // Starts at idle priority and runs the caller's event loop until the thread has finished;
    // true when the dataset is open afterwards. The dataset is marked held by the worker for that
    // time, so that the windows the loop keeps alive leave it alone.
    bool StartAndWait();
    // Why the query failed ("" when it did not), read once the thread has finished: the caller
    // says so in its own words instead of printing an empty result.
    QString ErrorText() const { return FError; }

protected:
    // Closes the dataset, connects its connection and opens the query. Any error ends the thread
    // with the dataset closed and the error kept for the caller; the thread itself shows nothing.
    void run() override;

private:
    QString FQuery;
    ClientDataSet *FClientDataSet;
    QString FError;
};
