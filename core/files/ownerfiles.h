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

// A settings folder that several users share (line 2 of "datadir.txt") is group-writable, with
// the setgid bit so that what is made in it keeps its group. What the programs make there must
// then be writable by that group too, or the next user's save fails; the files they make anywhere
// else keep the rights the user's file creation mask gives (the mask itself is never changed).
// Notes the folder as shared when it is group-writable; true then.
bool ShareFilesWithGroupIn(const QString &folder);
// Gives a file or folder the program has just made group read and write (and search, for a
// folder) when it lies in a shared folder; elsewhere nothing changes. Errors are passed over
// (another user's file keeps its rights).
void ShareWithGroupIfShared(const QString &path);
// Makes a folder with its missing parents, each one made in a shared folder shared with its group;
// true when the folder is there afterwards.
bool MakeFolder(const QString &path);

// Copies a file into a new file that gets the rights any new file gets under the process's mask
// (QFile::copy keeps the source's: a read-only resource or a template of another's would stay so,
// and a shared folder's group could not write it); false when the target exists or the copy fails.
bool CopyAsNewFile(const QString &from, const QString &to);
