#pragma once
// The rows of a query kept compactly in memory. Each row is one packed record: a bitmap of its
// nulls, the fixed-width values as the engine sends them, then each text, memo and blob that is
// not null as its length and its bytes. A row therefore takes about the bytes of its values,
// whatever the declared widths of its columns (the engine's message reserves four bytes for each
// character of every UTF-8 column: some 16 KB for a row of the inventory tables).
// Records sit in chunks that never move, so a row is held as a plain pointer until Clear().
// Only the dataset layer includes this header.
#include <QVariant>
#include <vector>

#include "core/db/fbapi.h"

class RowStore {
public:
    RowStore() = default;
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    // Lays records out for the columns of a query's output message; drops every row.
    void SetColumns(const std::vector<fbapi::Column> &cols);
    // Drops every row. With keepMemory one chunk stays for the rows that follow (a
    // unidirectional read packs each row into the same memory).
    void Clear(bool keepMemory = false);

    // Packs the row that query has just fetched into msg; memo and blob contents are read
    // through the query. Returns the record.
    const unsigned char *Add(const unsigned char *msg, fbapi::ReadOnlyQuery &query);

    bool IsNull(const unsigned char *row, int col) const { return row[col >> 3] & (1u << (col & 7)); }
    // The value as fbapi::Decode gives it from the message (invalid for null); memos and blobs
    // as their stored bytes.
    QVariant Value(const unsigned char *row, int col) const;

    // Bytes the records take, and bytes of the chunks that hold them.
    size_t UsedBytes() const { return used_; }
    size_t ReservedBytes() const;

private:
    enum class Kind : unsigned char { Fixed, Varying, Char, Blob };
    struct Col {
        Kind kind = Kind::Fixed;
        unsigned type = 0, charset = 0, length = 0;
        int scale = 0;
        unsigned msgOffset = 0, nullOffset = 0;
        unsigned pos = 0; // Fixed: offset in the record; otherwise: index among the variable columns
    };
    struct Chunk {
        unsigned char *data = nullptr;
        size_t size = 0;
        bool mapped = false;
    };

    unsigned char *Reserve(size_t bytes);
    void Release(Chunk &c);
    const unsigned char *VarAt(const unsigned char *row, const Col &c, unsigned *len) const;

    std::vector<Col> cols_;
    std::vector<int> varCols_;    // columns of the variable part, in record order
    std::vector<int> blobCols_;   // memo and blob columns
    std::vector<QByteArray> blobs_; // contents of the row being packed, by blob column
    unsigned nullBytes_ = 0, varStart_ = 0;
    size_t bound_ = 0;            // largest record without memo and blob contents
    std::vector<Chunk> chunks_;
    unsigned char *free_ = nullptr; // next free byte of the last chunk
    size_t left_ = 0;               // bytes free there
    size_t used_ = 0;
};
