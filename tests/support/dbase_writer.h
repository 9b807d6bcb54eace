#pragma once
// Writes dBase tables for tests and benchmarks, in the published layouts: dBase III (memos in
// 512-byte blocks up to 0x1A), dBase IV (memos with the FF FF 08 00 block mark, block size in
// the ".dbt" header) and level 7 (48-byte field descriptors). Values are given as the bytes of
// the file, already in the table's code page: the writer pads them, it converts nothing.
#include <QByteArray>
#include <QList>
#include <QString>

namespace testsupport {

struct DbfFieldSpec {
    QByteArray Name;
    char Type = 'C';
    int Length = 10;
    int Decimals = 0;
};

class DbaseWriter {
public:
    // version: 0x03/0x83 dBase III, 0x8B dBase IV with memos, 0x04/0x8C level 7.
    DbaseWriter(QList<DbfFieldSpec> fields, quint8 version = 0x03, quint8 languageDriver = 0x57);

    // The block size of a dBase IV or level 7 memo file (dBase III always uses 512).
    void SetMemoBlockSize(int size) { memoBlockSize_ = size; }

    // One record: a value per field. C is left-aligned, N and F right-aligned, both padded with
    // blanks and cut to the field's length; a memo field's value is the memo's bytes (empty: no
    // memo); any other type's value is used as it stands, padded with blanks.
    void AddRecord(const QList<QByteArray> &values, bool deleted = false);
    int RecordCount() const { return records_; }

    QByteArray TableBytes() const;
    QByteArray MemoBytes() const { return memo_; }
    bool HasMemoFields() const;
    // Writes the table and, when it has memo fields, the ".dbt" beside it (same base name,
    // extension in the case of dbtSuffix).
    void Write(const QString &dbfPath, const QString &dbtSuffix = QStringLiteral(".dbt")) const;

    // The level 7 binary encodings, for hand-made records.
    static QByteArray Level7Long(qint32 value);
    static QByteArray Level7Double(double value);
    static QByteArray Level7Timestamp(qint64 msSinceUnixEpoch);

private:
    bool IsLevel7() const { return (version_ & 0x07) == 4; }
    bool IsDbase3Memo() const { return (version_ & 0x08) == 0 && !IsLevel7(); }
    QByteArray AppendMemo(const QByteArray &text);

    QList<DbfFieldSpec> fields_;
    quint8 version_;
    quint8 languageDriver_;
    int memoBlockSize_ = 512;
    int recordLength_ = 1;
    QByteArray recordBytes_;
    int records_ = 0;
    QByteArray memo_;
};

} // namespace testsupport
