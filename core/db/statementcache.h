#pragma once
// The main thread's statements kept prepared after use. A desk's scan asks the same few dozen
// questions again and again (the look-ups of a scan, its refresh, the next copy a second later,
// the next borrower after a pause), and preparing a statement costs about as much as running it.
//
// A statement prepared on an attachment holds the tables it names against another attachment's
// DROP TABLE (a column rename or add goes through), so how long one is kept depends on whether
// this program hears of another's DDL (ddlnotice.h): until DDL is heard of where it does, else for
// two seconds unused, a query of "*" not at all (it must follow columns another program adds).
// Either way all go at once before anything in this process changes metadata or needs the
// database to itself (DDL through the dataset layer, gbak, LetGoOfAttachments), and when its
// connection closes. Other threads, and a process without an application object, prepare every
// statement afresh as before.
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <memory>
#include <unordered_map>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird
namespace fbapi {
class Statement;
} // namespace fbapi

// The kept statements of one connection's attachment.
class StatementCache {
public:
    StatementCache();
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // Frees every kept statement (the attachment is going); one in use goes when its use ends.
    void Clear() noexcept;
    // Frees the statements unused for the keeping time; the milliseconds until the next one
    // falls due, -1 when none is kept.
    qint64 Sweep() noexcept;

    // How long a statement unused is kept where DDL is not heard of, and how long nothing is kept
    // after DDL is heard of: kKeepMs unless the program chose another (SetKeepMs, main thread,
    // from then on).
    static constexpr int kKeepMs = 2000;
    static qint64 KeepMs();
    static void SetKeepMs(qint64 ms);
    static constexpr std::size_t kMaxKept = 64;

private:
    friend class StatementLease;
    struct Entry {
        std::unique_ptr<fbapi::Statement> stmt;
        Firebird::IAttachment *att = nullptr;
        bool inUse = false, doomed = false;
        QElapsedTimer unused;
    };
    void DropOldestFree() noexcept;
    std::unordered_map<QString, Entry> kept_;
};

// Frees the kept statements of every connection of the process (called before DDL, gbak and
// letting go of the attachments). From another thread it does nothing: only the main thread keeps
// statements.
void ReleaseCachedStatements();

// One use of a statement: the kept one for the same text on the same attachment when it is free,
// else one prepared for this use (kept afterwards on the main thread). A use that failed does not
// keep its statement.
class StatementLease {
public:
    // cache: the connection's (null: no keeping). Prepares in tx when needed; DbError.
    StatementLease(StatementCache *cache, Firebird::IAttachment *att, Firebird::ITransaction *tx, const QString &sql);
    ~StatementLease();
    StatementLease(const StatementLease &) = delete;
    StatementLease &operator=(const StatementLease &) = delete;

    fbapi::Statement &Stmt() { return *stmt_; }
    // The use succeeded: the statement may be kept.
    void Succeeded() { succeeded_ = true; }

private:
    StatementCache *cache_ = nullptr;
    StatementCache::Entry *entry_ = nullptr; // the kept entry in use, if any
    std::unique_ptr<fbapi::Statement> own_;  // prepared for this use, not yet kept
    fbapi::Statement *stmt_ = nullptr;
    QString sql_;
    Firebird::IAttachment *att_ = nullptr;
    bool succeeded_ = false;
};
