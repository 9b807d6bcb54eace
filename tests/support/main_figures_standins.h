#pragma once
// Stand-ins for the main window's figures (admin/model/mainfigures.h): TInstantMainFigures reads at
// once on the data module's connection and answers before Start returns, so that a test of
// something else sees the counters as a user would once they have arrived; THeldMainFigures
// keeps its requests until the test answers them. Only tests that link the main window include
// this.
#include <memory>
#include <utility>
#include <vector>

#include "admin/model/mainfigures.h"
#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"

namespace testsupport {

class TInstantMainFigures : public TMainFigures {
public:
    void StartRefresh(int ticket, const TFiguresRequest &request) override
    {
        try {
            emit Refreshed(ticket, ReadFigures(DM->SQLConnection1, request));
        } catch (const DbError &e) {
            emit RefreshFailed(ticket, Failure(e));
        }
    }
    void StartMessages(int ticket, const TStartMessageQueries &queries) override
    {
        try {
            emit MessagesRead(ticket, ReadStartMessages(DM->SQLConnection1, queries));
        } catch (const DbError &e) {
            emit MessagesFailed(ticket, Failure(e));
        }
    }
    void Stop() override {}

private:
    static TDbFailure Failure(const DbError &e) { return FailureOf(e, DM->SQLConnection1.Param(QStringLiteral("Database"))); }
};

class THeldMainFigures : public TMainFigures {
public:
    struct Request {
        int Ticket;
        TFiguresRequest What;
    };
    void StartRefresh(int ticket, const TFiguresRequest &request) override { Held.push_back({ticket, request}); }
    void StartMessages(int ticket, const TStartMessageQueries &) override { HeldMessages.push_back(ticket); }
    void Stop() override { Stopped = true; }

    // Answers refresh i with these counts and, when it asked for one, its statistic read now
    // on the data module's connection.
    void Answer(size_t i, const TCounts &counts)
    {
        TFigures figures;
        figures.Counts = counts;
        if (!Held.at(i).What.StatisticSql.isEmpty())
            figures.Statistic = ReadStatistic(DM->SQLConnection1, Held.at(i).What.StatisticSql);
        emit Refreshed(Held.at(i).Ticket, figures);
    }
    void Fail(size_t i, const TDbFailure &failure) { emit RefreshFailed(Held.at(i).Ticket, failure); }
    std::vector<Request> Held;
    std::vector<int> HeldMessages;
    bool Stopped = false;
};

// Puts a factory in place for the life of the object.
class MainFiguresScope {
public:
    explicit MainFiguresScope(TMainFiguresFactory factory) : saved_(std::exchange(MainFiguresFactory(), std::move(factory))) {}
    ~MainFiguresScope() { MainFiguresFactory() = std::move(saved_); }
    MainFiguresScope(const MainFiguresScope &) = delete;
    MainFiguresScope &operator=(const MainFiguresScope &) = delete;

private:
    TMainFiguresFactory saved_;
};

} // namespace testsupport
