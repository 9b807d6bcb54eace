#pragma once
// A read-only file mapped into memory whole, for readers that pick values out of files too big to
// copy (the dBase tables of the transfer tool and their memo files).
#include <QFile>
#include <QString>

class MappedFile {
public:
    // Opens and maps the file; an empty file opens with no data. On failure errorString says why.
    bool Open(const QString &path);
    QString ErrorString() const { return error_; }
    const unsigned char *Data() const { return data_; }
    qint64 Size() const { return size_; }
    // Whether [offset, offset + length) lies inside the file (no overflow for large values).
    bool Holds(qint64 offset, qint64 length) const
    {
        return offset >= 0 && length >= 0 && offset <= size_ && length <= size_ - offset;
    }

private:
    QFile file_;
    const unsigned char *data_ = nullptr;
    qint64 size_ = 0;
    QString error_;
};
