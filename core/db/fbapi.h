#pragma once
// Internal helpers of the dataset layer over the Firebird C++ client API: the master and
// utility interfaces, errors turned into DbError, message layouts, value conversion, blobs,
// transactions and prepared statements. Only the dataset layer includes this header.
#include <firebird/Interface.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "core/db/dberror.h"

namespace fbapi {

Firebird::IMaster *Master();
Firebird::IUtil *Util();
Firebird::IProvider *Provider();

// A status wrapper that throws Firebird::FbException, disposed when it goes out of scope.
class Status : public Firebird::ThrowStatusWrapper {
public:
    Status() : Firebird::ThrowStatusWrapper(Master()->getStatus()) {}
    ~Status() { dispose(); }
};

DbError ToDbError(const Firebird::FbException &e);
// How many connection faults (see DbError::ConnectionFault) the process has met so far: a
// connection whose attachment predates the latest one checks that it still lives before use.
quint64 ConnectionFaultCount();

// Column layout of a message (output row or input parameters).
struct Column {
    QString alias, field, relation;
    unsigned type = 0;
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charset = 0;
    unsigned offset = 0, nullOffset = 0;
    bool nullable = true;
    bool IsBlob() const;
    bool IsText() const;
};
std::vector<Column> Describe(Firebird::IMessageMetadata *meta);

// Value of a non-blob column from a message buffer; null -> invalid QVariant.
QVariant Decode(const Column &c, const unsigned char *buf);
// The same from the column's parts (p points at the value, not the row).
QVariant DecodeValue(unsigned type, int scale, unsigned charset, unsigned length, const unsigned char *p);
// A text value's bytes in the column's character set (OCTETS as Latin-1, the rest as UTF-8).
QString DecodeText(unsigned charset, const char *p, unsigned len);
inline bool IsNull(const Column &c, const unsigned char *buf)
{
    return *reinterpret_cast<const short *>(buf + c.nullOffset) != 0;
}

Firebird::ITransaction *StartTransaction(Firebird::IAttachment *att, bool readOnly);
// A number the engine tells of a transaction (isc_info_tra_id, isc_info_tra_oldest_active).
qint64 TransactionInfo(Firebird::ITransaction *tx, unsigned char item);
// What the engine tells of an attachment's database for one item (isc_info_next_transaction,
// isc_info_writes, isc_info_creation_date): the answer's bytes, empty when it did not answer the
// item. Asks the attachment alone: no monitoring snapshot of every attachment, as MON$ would. DbError.
QByteArray DatabaseInfo(Firebird::IAttachment *att, unsigned char item);
// The same answer as a number (the counters and numbers among the items). DbError.
qint64 DatabaseInfoNumber(Firebird::IAttachment *att, unsigned char item);
void Commit(Firebird::ITransaction *&tx);
// Commits and keeps the transaction's context: tx goes on as a new transaction of the same kind.
void CommitRetaining(Firebird::ITransaction *tx);
void Rollback(Firebird::ITransaction *&tx) noexcept;
// Stops listening for events and lets go of events (null afterwards): a cancel that succeeds lets
// go of the engine's interface; one after the answer came finds nothing left to cancel.
void CancelEvents(Firebird::IEvents *&events) noexcept;

// Blob contents as stored (no character set conversion).
QByteArray ReadBlob(Firebird::IAttachment *att, Firebird::ITransaction *tx, const ISC_QUAD &id);
ISC_QUAD WriteBlob(Firebird::IAttachment *att, Firebird::ITransaction *tx, const QByteArray &bytes);

// A prepared statement with its parameter binding; values are converted to the message types
// that suit them and the engine converts them to the parameters' own types.
class Statement {
public:
    Statement(Firebird::IAttachment *att, Firebird::ITransaction *tx, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    unsigned Type() const { return type_; }
    bool HasOutput() const { return !outCols_.empty(); }
    const std::vector<Column> &OutputColumns() const { return outCols_; }
    Firebird::IMessageMetadata *OutputMetadata() { return outMeta_; }
    unsigned OutputLength() const { return outLength_; }

    // Executes in tx with the given parameters; returns the rows affected, or 0 when outRow is
    // given (the output row, if any, goes there and tells what was changed). A query or delete whose text value is longer than the column it is
    // compared with matches nothing: it is not run and affects no row.
    int Execute(Firebird::ITransaction *tx, const QVariantList &params, QVariantList *outRow = nullptr);
    // The cursor of a query; null when a value is too long to match (no rows).
    Firebird::IResultSet *OpenCursor(Firebird::ITransaction *tx, const QVariantList &params);
    unsigned ParamCount() const { return unsigned(inDescCols_.size()); }
    Firebird::IAttachment *Attachment() const { return att_; }

private:
    void Cleanup() noexcept;
    void Bind(Firebird::ITransaction *tx, const QVariantList &params);

private:
    Firebird::IAttachment *att_;
    QByteArray text_; // as prepared (for dbprobe's list of the statements run)
    Firebird::IStatement *stmt_ = nullptr;
    unsigned type_ = 0;
    Firebird::IMessageMetadata *inDescribed_ = nullptr; // as the engine described the params
    Firebird::IMessageMetadata *inMeta_ = nullptr;      // as bound
    std::vector<unsigned char> inBuf_;
    Firebird::IMessageMetadata *outMeta_ = nullptr;
    std::vector<Column> outCols_;
    unsigned outLength_ = 0;
    std::vector<Column> inDescCols_;
    std::vector<Column> inCols_;
    std::vector<unsigned> boundShape_; // type and length per parameter of inMeta_
    bool cannotMatch_ = false;         // the last bound values cannot match (see Execute)
    bool insertsOneRow_ = false;       // INSERT ... VALUES: one row added whenever it succeeds
};

// Every row of a prepared SELECT run in tx, decoded (blobs as their stored bytes).
QList<QVariantList> ReadAll(Statement &stmt, Firebird::ITransaction *tx, const QVariantList &params);

// A SELECT read row by row in a read-only transaction of its own, or in a transaction it joins
// (the thread's TransactionScope, so that a batch reads its own rows). Finish() closes the cursor
// and commits its own transaction; a query left before Finish() (an error on the way) releases the
// cursor and rolls its own transaction back. A joined transaction is left as it is. Engine errors
// reach the caller as DbError.
class ReadOnlyQuery {
public:
    // Starts the transaction and prepares sql.
    ReadOnlyQuery(Firebird::IAttachment *att, const QString &sql);
    // Prepares sql in the given transaction, which stays the caller's.
    ReadOnlyQuery(Firebird::IAttachment *att, Firebird::ITransaction *joined, const QString &sql);
    // Runs a statement prepared already (and left to its owner) in the given transaction.
    ReadOnlyQuery(Firebird::IAttachment *att, Firebird::ITransaction *joined, Statement &prepared);
    ~ReadOnlyQuery();
    ReadOnlyQuery(const ReadOnlyQuery &) = delete;
    ReadOnlyQuery &operator=(const ReadOnlyQuery &) = delete;

    Statement &Stmt() { return *stmt_; }
    void Open(const QVariantList &params);
    // Runs the query and returns every row decoded, then finishes.
    QList<QVariantList> ReadAll(const QVariantList &params);
    // Fetches the next row into buf (the statement's OutputLength() bytes); false after the last.
    bool Fetch(unsigned char *buf);
    // The stored bytes of a blob column of a fetched row; the column must not be null.
    QByteArray Blob(const unsigned char *buf, unsigned offset);
    void Finish();

private:
    Firebird::IAttachment *att_;
    Firebird::ITransaction *tx_ = nullptr;
    bool ownsTx_ = true;
    std::unique_ptr<Statement> owned_;
    Statement *stmt_ = nullptr;
    Firebird::IResultSet *rs_ = nullptr;
    Status st_; // one status for the fetches: a fresh one per row would cost on large results
};

} // namespace fbapi
