#pragma once
// Locks that keep two copies of the program from writing one library at
// the same time. They live beside the library's real file (symbolic links
// followed), in its folder, as hidden lock files named for it, so that
// every process that can write the library meets them: another user's
// copy, a copy started with another environment. The kernel lets go of
// them when the holder ends, however it ends:
//
// - the write lock (".<name>.lock"), held while a save writes the library,
//   its key file and backups, and while an open reads it and puts a kept
//   key back: no save runs beside another save or beside that recovery;
// - the claim (".<name>.open"), held by the copy of the program that has the
//   library open for writing, from its open (or save) until it opens
//   another one or ends: another copy is told that the library is open
//   elsewhere and does not write it.
//
// A lock file goes when its holder lets go of it. A lock is only ever taken
// on the file at its name, so one removed (by its holder, or by hand) while
// held never lets a second copy in.
//
// Changes made by a writer that takes none of these locks (a file copied
// over the library) are caught by the file's stamp: a save asks, under the
// write lock, before it overwrites a library that changed since this copy
// opened or saved it.
#include <QString>
#include <cstdint>
#include <memory>
#include <sys/types.h>

#include "library/lock_problem.h"
#include "platform/atomic_file.h"
#include "platform/file_identity.h"

namespace library::PassModule1 {

// The write lock of one library, taken (waiting, up to the lock's limit,
// for a save that holds it) by the constructor; none for an empty path.
class LibraryWriteLock {
public:
    explicit LibraryWriteLock(const QString& libPath);
    ~LibraryWriteLock();
    LibraryWriteLock(const LibraryWriteLock&) = delete;
    LibraryWriteLock& operator=(const LibraryWriteLock&) = delete;
    // False when the lock file could not be made or locked.
    bool locked() const { return locked_; }
    // Why it is not locked; NoProblem when it is.
    platform::FileLock::Problem problem() const { return problem_; }
    // An open may read the library without the lock: this process cannot
    // write its folder (no lock file can be made there, or the one there is
    // another user's that this one may not open), so no copy here writes the
    // library; or the folder is not there (the open reports the missing
    // file).
    bool readableWithoutLock() const;
    // The code an open gives when the lock could not be taken and the
    // library may not be read without it: LockNotMade for a full drive,
    // else LockProblem (its message names the file and the situation).
    int16_t openCode() const;
    // The code a save gives when the lock could not be taken: a drive that
    // is full or cannot be written is told as for the library file itself
    // (128); 0 for a folder that is not there (the save refuses that place
    // with its own message); else LockProblem.
    int16_t saveCode() const;

    static bool ReadableWithoutLock(platform::FileLock::Problem problem, const QString& lockPath);
    static int16_t SaveCodeFor(platform::FileLock::Problem problem);

private:
    QString identity_;
    QString lockPath_;
    bool locked_ = false;
    platform::FileLock::Problem problem_ = platform::FileLock::NoProblem;
};

// The lock file of a library: kind "lock" (the write lock) or "open" (the
// claim), in the folder of its real file.
QString LockFileOf(const QString& libPath, const char* kind);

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
// After this process saved libPath (a new file took its name): the claim
// holds the new file too.
void renew(const QString& libPath);

// A lock on the library file itself, beside the lock file: a claim whose
// lock file was deleted while it was held (by hand, by a cleaner) still
// keeps other copies out. Every save replaces the file, so the holder
// takes it again on the new file after each of its saves (renew).
class FileAnchor {
public:
    FileAnchor() = default;
    ~FileAnchor() { reset(); }
    FileAnchor(const FileAnchor&) = delete;
    FileAnchor& operator=(const FileAnchor&) = delete;
    FileAnchor(FileAnchor&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    FileAnchor& operator=(FileAnchor&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    // Locks the library file now at libPath; false when another process
    // holds it (a library that is not there yet holds nothing).
    bool take(const QString& libPath);
    void reset();
    // True when this anchor holds the file libPath names now.
    bool holds(const QString& libPath) const;

private:
    int fd_ = -1;
};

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
    // False when another process has the library open, or its lock file
    // could not be made.
    bool taken() const { return taken_; }
    // Why the library may not be opened (opening) or saved here: 0 when it
    // may; OpenElsewhere; LockNotMade; LockProblem. A library in a folder
    // this process cannot write is opened without a claim (no copy here
    // could write it) but not saved.
    int16_t refusal(bool opening) const;
    void adopt();

private:
    QString identity_;
    std::unique_ptr<platform::FileLock> lock_;
    QString path_;
    FileAnchor anchor_;
    bool taken_ = false;
    bool heldElsewhere_ = false;
    platform::FileLock::Problem problem_ = platform::FileLock::NoProblem;
};
}  // namespace LibraryClaim

// What this process knows of a library's files: the library and the key
// file it last read or wrote, each stamped from the descriptor it read or
// wrote (not from the name afterwards), kept for the path the user opened.
// libraryDigest: SHA-256 of the library's bytes as read or written, the
// proof where whole-second times prove nothing (empty: none). An invalid
// key snapshot: the key file is not judged.
void RememberFiles(const QString& libPath, const platform::FileSnapshot& library, const QByteArray& libraryDigest,
                   const QString& keyPath, const platform::FileSnapshot& key);
// Takes the files now at libPath's name as known: for a caller that put
// them there itself.
void RememberStamp(const QString& libPath);
// The key file of libPath is no longer judged (this process left another
// key at its name).
void ForgetKeyStamp(const QString& libPath);
// This process knows no library any more (it closed the one it had).
void ForgetStamps();
// The file at libPath's name now (links followed).
platform::FileSnapshot LibraryFileNow(const QString& libPath);
// True when libPath is a library this process read or wrote since it last
// closed one, and the file at its name is not that file any more, or
// changed since (another file renamed over it, a write in place, even one
// that put the times back), or its key file was replaced: whether or not
// this copy's claim still holds it. Where the stamp does not prove the
// file unchanged although it is the same file of the same size and time
// (its change time moved, or whole-second times taken within their
// second), the file's bytes are compared with those read or written.
bool ChangedSinceKnown(const QString& libPath);

// The user that owns the claim file of libPath (the copy that has it open
// made it), where the program can tell; empty else.
QString ClaimHolderName(const QString& libPath);

}  // namespace library::PassModule1
