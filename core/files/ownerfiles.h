#pragma once
// Files that other users of the machine must not read (backups of a database, their logs and the
// copies a restore keeps): created owner-only from the start, never opened up and narrowed later.
// The database tools and the zip writer create such files themselves, so the process's file
// creation mask is narrowed while they run.
#include <QString>
#include <sys/types.h>

class OwnerOnlyFiles {
public:
    OwnerOnlyFiles();
    ~OwnerOnlyFiles();
    OwnerOnlyFiles(const OwnerOnlyFiles &) = delete;
    OwnerOnlyFiles &operator=(const OwnerOnlyFiles &) = delete;

private:
    mode_t saved_;
};

// Copies a file into a new owner-only file (QFile::copy would give it the source's permissions);
// false when the target exists or a step fails, which leaves no partial target.
bool CopyFileOwnerOnly(const QString &from, const QString &to);
