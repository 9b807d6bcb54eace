#pragma once
// Where the main window's counters, start messages and statistic are read: a large library takes
// seconds to count, so the window never waits for them. The program's source reads on worker
// threads with connections of their own; tests put a stand-in in its place that answers when
// told to. Each request carries a ticket; the window keeps only the answer to its latest one.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "admin/model/mainstatistics.h"
#include "core/datamodule/dbworker.h"

class ClientDataSet;
class DbConnection;

// What one refresh reads: the counters, and the selected statistic when it has SQL.
struct TFiguresRequest {
    TCounterQueries Counters;
    QString StatisticSql; // "" for none
};
struct TFigures {
    TCounts Counts;
    std::shared_ptr<ClientDataSet> Statistic; // null when none was asked for or it failed
    bool StatisticFailed = false;             // the counts arrived, the statistic did not
    TDbFailure StatisticFailure;
};
// Reads what the request asks on conn: a failure of the counters propagates, one of the
// statistic is kept in the figures beside the counts.
TFigures ReadFigures(DbConnection &conn, const TFiguresRequest &request);

class TMainFigures : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Reads the counters and the statistic; an older refresh still running is given up.
    virtual void StartRefresh(int ticket, const TFiguresRequest &request) = 0;
    // Reads the start messages; a refresh does not give them up, a newer reading does.
    virtual void StartMessages(int ticket, const TStartMessageQueries &queries) = 0;
    // Gives up everything and returns at once; nothing answers afterwards.
    virtual void Stop() = 0;

signals:
    void Refreshed(int ticket, const TFigures &figures);
    void RefreshFailed(int ticket, const TDbFailure &failure);
    void MessagesRead(int ticket, const QString &text);
    void MessagesFailed(int ticket, const TDbFailure &failure);
};

// The program's source: one worker for the refreshes and one for the start messages, each with
// the parameters the data module's grid connection would use at the request. Destroying it
// waits for the cancelled statements to end.
class TWorkerMainFigures : public TMainFigures {
    Q_OBJECT
public:
    explicit TWorkerMainFigures(QObject *parent = nullptr);
    ~TWorkerMainFigures() override;
    void StartRefresh(int ticket, const TFiguresRequest &request) override;
    void StartMessages(int ticket, const TStartMessageQueries &queries) override;
    void Stop() override;
    // A reading runs or waits to run (tests).
    bool Busy() const { return refresh_.Busy() || messages_.Busy(); }

private:
    TDbWorker refresh_, messages_;
};

// Makes the source of each main window; tests replace it.
using TMainFiguresFactory = std::function<std::unique_ptr<TMainFigures>()>;
TMainFiguresFactory &MainFiguresFactory();
