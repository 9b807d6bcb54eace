#pragma once
// The ".dbt" memo file beside a dBase table. dBase III keeps a memo in 512-byte blocks up to an
// end mark 0x1A; dBase IV and level 7 take the block size from the file's header and start each
// memo with the block mark FF FF 08 00 and its length (the 8 bytes of the mark included).
#include <QByteArray>
#include <QString>
#include <memory>

class MappedFile;

class DbaseMemoFile {
public:
    enum class Kind { Dbase3, Dbase4 };
    // Opens and checks the file; throws DbaseError.
    DbaseMemoFile(const QString &path, Kind kind);
    ~DbaseMemoFile();

    QString FileName() const;
    qint64 BlockSize() const { return blockSize_; }
    // The bytes of the memo starting at the block (0 or less: no memo); throws DbaseError when the
    // block or its length lies past the end of the file.
    QByteArray Read(qint64 block) const;

private:
    QString path_;
    std::unique_ptr<MappedFile> file_;
    Kind kind_;
    qint64 blockSize_ = 512;
};
