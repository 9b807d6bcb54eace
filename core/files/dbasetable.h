#pragma once
// A dBase table of the older organiser program, read in place of the BDE: dBase III and IV tables
// (32-byte field descriptors) and dBase level 7 ones (48-byte descriptors, the binary number and
// timestamp types), with their ".dbt" memo files. Records are those of the file in file order
// without the deleted ones, which the BDE hid too; a record is addressed by its number among them
// (0-based). The file is mapped into memory once and a field is decoded only when asked for, so
// that a grid over a large table decodes the rows it shows and nothing else.
//
// Every file is outside input: each length, offset, count and memo pointer is checked against the
// file's size before it is used, and a fault ends in DbaseError naming the file and the fault,
// never in a read past the end or an allocation from an unchecked count.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/files/dbasecodepage.h"

class DbaseMemoFile;
class MappedFile;

// A damaged, unsupported or unreadable dBase table or memo file.
class DbaseError : public std::runtime_error {
public:
    // "The dBase file "name" cannot be read: fault."
    DbaseError(const QString &fileName, const QString &fault);
    QString Message() const { return message_; }

private:
    QString message_;
};

// A memo cut short: its file ends before the memo's end mark. The bytes up to the end of the file
// could be read; the table gives them as text too (Readable), so that a reader may keep them.
class DbaseCutMemo : public DbaseError {
public:
    DbaseCutMemo(const QString &fileName, const QString &fault, const QByteArray &bytes)
        : DbaseError(fileName, fault), Bytes(bytes)
    {}
    QByteArray Bytes;
    QString Readable; // Bytes decoded, once the table has rethrown it
};

struct DbaseField {
    QString Name;     // as stored, usually upper case
    char Type = 'C';  // C N F D L M (dBase III/IV), and B G (binary memos), I + O @ (level 7)
    int Length = 0;
    int Decimals = 0;
    int Offset = 0;   // of its bytes within a record, after the deletion flag

    bool IsNumeric() const { return Type == 'N' || Type == 'F' || Type == 'I' || Type == '+' || Type == 'O'; }
    bool IsMemo() const { return Type == 'M' || Type == 'B' || Type == 'G'; }
};

class DbaseTable {
public:
    // Opens and checks the table and, when it has memo fields, its ".dbt" (found beside it without
    // regard to case). Throws DbaseError.
    explicit DbaseTable(const QString &path);
    ~DbaseTable();
    DbaseTable(const DbaseTable &) = delete;
    DbaseTable &operator=(const DbaseTable &) = delete;

    QString FilePath() const { return path_; }
    QString FileName() const;
    quint8 Version() const { return version_; }
    bool IsLevel7() const { return level7_; }
    quint8 LanguageDriver() const { return languageDriver_; }
    const DbaseTextDecoder &Decoder() const { return *decoder_; }

    int FieldCount() const { return int(fields_.size()); }
    const DbaseField &Field(int index) const { return fields_.at(size_t(index)); }
    // -1 when there is none; names without regard to case ("LoanDate" finds LOANDATE).
    int FieldIndex(const QString &name) const;
    QStringList FieldNames() const;

    // Records that are not deleted, and all records the header counts.
    int RecordCount() const { return int(live_.size()); }
    qint64 PhysicalRecordCount() const { return physicalCount_; }

    // The one text form of a value, shared by the grid, the filter and the import: C right-trimmed;
    // N, F, I, + and O as the shortest number with "." ("12.50" gives "12.5"); D the short date;
    // L "True" or "False"; @ the short date and the time; M its text; blank values "". Memos
    // are read here, so a damaged memo pointer throws DbaseError.
    QString Text(int record, int field) const;
    // The typed value: QString (C, M), qint64 or double (numbers), QDate (D), bool (L), QDateTime
    // (@), QByteArray (B, G); an invalid QVariant for a blank value.
    QVariant Value(int record, int field) const;
    // A number field's value as a number (0 when blank), for comparisons.
    double Number(int record, int field) const;
    // The field's bytes in the record as stored.
    QByteArray RawBytes(int record, int field) const;

    // The first record whose field holds the text form key; -1 when none. The look-up map of a
    // field is built when it is first asked for (the older program's index "IDX0" on F0 is not
    // read).
    int FindRecord(int field, const QString &key) const;

private:
    const unsigned char *RecordBytes(int record) const;
    const unsigned char *FieldBytes(int record, int field) const;
    void CheckIndex(int record, int field) const;
    [[noreturn]] void Fail(const QString &fault) const;
    QString MemoText(int record, int field) const;
    QByteArray MemoBytes(int record, int field) const;

    QString path_;
    std::unique_ptr<MappedFile> file_;
    std::unique_ptr<DbaseMemoFile> memo_;
    quint8 version_ = 0;
    bool level7_ = false;
    quint8 languageDriver_ = 0;
    std::unique_ptr<DbaseTextDecoder> decoder_;
    std::vector<DbaseField> fields_;
    qint64 headerLength_ = 0;
    qint64 recordLength_ = 0;
    qint64 physicalCount_ = 0;
    std::vector<quint32> live_; // physical record numbers of the records not deleted
    mutable QHash<int, QHash<QString, int>> lookups_;
};
