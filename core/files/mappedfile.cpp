/*
 * Maps a whole file for reading.
 */
#include "core/files/mappedfile.h"

bool MappedFile::Open(const QString &path)
{
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly)) {
        error_ = file_.errorString();
        return false;
    }
    size_ = file_.size();
    // Zero bytes cannot be mapped, so an empty file succeeds without a mapping.
    if (size_ == 0)
        return true;
    data_ = file_.map(0, size_);
    if (!data_) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}
