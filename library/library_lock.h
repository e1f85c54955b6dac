#pragma once
// Locks that keep two copies of the program from writing one library at
// the same time. Each library has two lock files of its own in the private
// memory work folder, named by a digest of the library's full path (symbolic links
// followed), so that every program of this user agrees on them:
//
// - the write lock, held while a save writes the library, its key file and
//   backups, and while an open reads it and puts a kept key back: no save
//   runs beside another save or beside that recovery;
// - the claim, held by the copy of the program that has the library open
//   for writing, from its open (or save) until it opens another one or ends:
//   another copy is told that the library is open elsewhere and does not
//   write it.
//
// Changes made by a writer that takes none of these locks (another user,
// a file copied over the library) are caught by the file's stamp: a save
// asks before it overwrites a library that changed since this copy opened
// or saved it.
#include <QString>
#include <sys/types.h>

namespace library::PassModule1 {

// The write lock of one library, taken (waiting for a save that holds it)
// by the constructor; none for an empty path.
class LibraryWriteLock {
public:
    explicit LibraryWriteLock(const QString& libPath);
    ~LibraryWriteLock();
    LibraryWriteLock(const LibraryWriteLock&) = delete;
    LibraryWriteLock& operator=(const LibraryWriteLock&) = delete;
    // False when the lock file could not be made or locked.
    bool locked() const { return locked_; }

private:
    QString identity_;
    bool locked_ = false;
};

// The claim on the library this process has open for writing.
namespace LibraryClaim {
// Makes libPath this process's open library (the claim on the one it had
// goes). False, changing nothing, when another process has it open.
bool take(const QString& libPath);
// True when another process holds the claim on libPath.
bool heldElsewhere(const QString& libPath);
// True when this process holds the claim on libPath.
bool heldHere(const QString& libPath);
// Gives up this process's claim (the library was closed).
void release();

// The claim on a library this process is about to open: taken before the
// open, so that two copies opening one library at once cannot both go on;
// it becomes this process's claim (the one before goes) once the library
// opened, and is given up otherwise.
class Pending {
public:
    explicit Pending(const QString& libPath);
    ~Pending();
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    // False when another process has the library open.
    bool taken() const { return taken_; }
    void adopt();

private:
    QString identity_;
    int fd_ = -1;
    bool taken_ = false;
};
}  // namespace LibraryClaim

// What a library file on disk was when this process last read or wrote it.
struct LibraryStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool exists = false;
    bool operator==(const LibraryStamp&) const = default;
};
LibraryStamp StampOf(const QString& libPath);
// Records the stamp of libPath as this process now knows it.
void RememberStamp(const QString& libPath);
// True when this process knows libPath and the file changed since.
bool ChangedSinceKnown(const QString& libPath);

}  // namespace library::PassModule1
