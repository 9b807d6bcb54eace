#pragma once
// Stand-ins for a table window's whole-result counter (tablewindow/totalcount.h), for
// tests of any table window: TInstantTotalCount answers at once on its own connection;
// THeldTotalCount keeps its requests until the test answers them. Only tests that link the
// table-window base include this.
#include <QString>
#include <utility>
#include <vector>

#include "tablewindow/totalcount.h"
#include "support/embedded_db.h"
#include "support/kept_attachments.h"

namespace testsupport {

// Counts at once on its own connection, kept from the first count on (each count reads in a
// transaction of its own), and answers before Start returns.
class TInstantTotalCount : public TTotalCount {
public:
    explicit TInstantTotalCount(QString db) : db_(std::move(db)) {}
    void Start(int ticket, const QString &sql) override
    {
        ++Requests;
        const qint64 n = conn_.QueryRows(db_, sql).value(0).value(0).toLongLong();
        emit Counted(ticket, n);
    }
    void Stop() override {}
    int Requests = 0;

private:
    QString db_;
    KeptAttachments conn_;
};

// Keeps every request until the test answers it.
class THeldTotalCount : public TTotalCount {
public:
    struct Request {
        int Ticket;
        QString Sql;
    };
    void Start(int ticket, const QString &sql) override { Held.push_back({ticket, sql}); }
    void Stop() override { Stopped = true; }
    // Answers request i with total.
    void Answer(size_t i, qint64 total) { emit Counted(Held.at(i).Ticket, total); }
    std::vector<Request> Held;
    bool Stopped = false;
};

} // namespace testsupport
