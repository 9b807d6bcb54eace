#pragma once
// Opens one client dataset on a worker thread, so that a window can keep its event loop (an
// elapsed-time display, a Cancel button) running through a long query. The caller does not touch
// the dataset or its connection until the thread has finished.
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

class ClientDataSet;

class TMyThread1 : public QThread {
    Q_OBJECT
public:
    TMyThread1(const QString &aQuery, ClientDataSet *aDataset, QObject *parent = nullptr);

    // The dataset gets the query's columns and no row (OpenColumnsOnly): for a caller that only
    // needs to know the columns, whatever the rows would cost. Set before the thread starts.
    bool ColumnsOnly = false;

    // Starts at the caller's priority and runs the caller's event loop until the thread has
    // finished; true when the dataset is open afterwards. The dataset is marked held by the worker
    // for that time, so that the windows the loop keeps alive leave it alone.
    // A query that ends within quietMs is waited for without the event loop: the caller's windows
    // see no event and nothing flickers. Otherwise beforeLoop runs (to show a status window) and
    // then the event loop, until the thread has finished.
    bool StartAndWait(int quietMs = 0, const std::function<void()> &beforeLoop = {});
    // Why the query failed ("" when it did not), read once the thread has finished: the caller
    // says so in its own words instead of printing an empty result.
    QString ErrorText() const { return FError; }

    // Stops the query from the caller's thread: the engine cancels the statement (again and again
    // until the query has ended, since a cancel that meets no check of the statement's may be
    // missed) and the dataset is left closed. No cancel reaches the connection once the query has
    // ended, and one it still holds then is dropped: the next query on it runs. Cancelled() tells
    // the caller afterwards.
    void Cancel();
    bool Cancelled() const { return FCancelled; }

protected:
    // Closes the dataset, connects its connection and opens the query. Any error ends the thread
    // with the dataset closed and the error kept for the caller; the thread itself shows nothing.
    void run() override;

private:
    void CancelStatement();

    QString FQuery;
    ClientDataSet *FClientDataSet;
    QString FError;
    std::atomic_bool FCancelled = false;
    // Held while a cancel is sent; FEnded is set under it once the query is over.
    std::mutex FCancelMutex;
    bool FEnded = false;
};
