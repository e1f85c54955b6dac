#pragma once
// The lock every operation on a save location holds from its first look at
// the save to its last change of it: encryption, backup, check-out,
// check-in, password change and decryption. Every copy of the program takes
// it, whoever runs it; it is the kernel's lock on a file beside the save, so
// it goes with its holder when that process dies. A second operation does
// not wait: it is told which operation holds the save and changes nothing.
// A lock that cannot be opened or taken (a named pipe, a socket or a link
// at its name, a file another user made that this one may not open) stops
// the operation too, naming the file: no operation ever runs without it.
// What an operation cut short left is mended only under this lock, so that
// no mending ever touches the files of a job that still runs.
#include <QList>
#include <QString>
#include <memory>

#include "platform/file_identity.h"

#include "engine/container_lock.h"

namespace platform {
class FileLock;
}

namespace protect {

// An item an operation made beside its save under a work name (a container
// moved aside, a password change's new or old data), by its identity.
struct MadeItem {
    QString path;
    platform::FileIdentity identity;
};

class SaveLock {
public:
    // operation: what the holder does, in the words the refusal shows
    // ("チェックイン", ...).
    SaveLock(const QString& save, const QString& operation);
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    // Another operation (in this or another process) holds the save.
    bool heldElsewhere() const { return heldElsewhere_; }
    // This object holds the lock.
    bool locked() const;
    // The lock could be neither taken nor found held: the operation stops
    // (see LockRefusedMessage).
    bool refused() const { return !locked() && !heldElsewhere_; }
    // What the holder said it does; "" when it said nothing.
    QString holder() const { return holder_; }
    // The file the lock is held on (or was to be).
    QString path() const { return path_; }
    // errno of the failure to open or take it; -1: not a regular file.
    int error() const { return error_; }
    // Why it could not be taken, in words for the user ("" unknown).
    QString problem() const { return problem_; }

    // True while the file at the lock's name is still the one locked: a
    // lock file removed or replaced while held would let a second copy in,
    // so every destructive step asks first.
    bool stillHeld() const;

    // Records an item the operation makes beside the save, before it is
    // made (or moved) there; false when it cannot be recorded. The record
    // is not the lock file, which every user may write: it is a file of
    // this user's beside it that no other user may write (madeRecordPath),
    // so that a record proves the item is this user's operation's work.
    // The recovery after the operation was cut short removes or puts back
    // only recorded items that are still the ones recorded and this
    // user's.
    bool recordMade(const QString& path, const platform::FileIdentity& identity);
    // Forgets a recorded item the operation has finished with.
    void forgetMade(const QString& path);
    // The items an earlier holder recorded and did not forget.
    const QList<MadeItem>& leftByEarlier() const { return earlier_; }

    // The lock file of a save location: the container's or the folder's
    // name between "." and ".lock" (".data.AF9.lock"), beside it (never inside an N-type save
    // folder, whose files the engine encrypts, mirrors and restores).
    static QString lockPathOf(const QString& save);
    // Where this user's operations record the items they make beside the
    // save: the lock file's name followed by "." and the user's id.
    static QString madeRecordPathOf(const QString& save);

private:
    bool writeNote();
    // Says what this holder does where the lock itself cannot take a note.
    void writeHeldNote();
    bool writeMade();

    std::unique_ptr<platform::FileLock> lock_;
    int ownFd_ = -1;  // a lock taken here on the save itself or a read-only lock file
    // A save folder locked on itself: the engine's jobs of this operation
    // go on under that lock.
    std::unique_ptr<engine::ContainerLock::HeldByOperation> engineUnder_;
    QString path_;
    QString madePath_;  // this user's record of the items made
    platform::FileIdentity identity_;
    bool heldElsewhere_ = false;
    int error_ = 0;
    QString problem_;
    QString holder_;
    QString operation_;
    QList<MadeItem> made_, earlier_;
    QString heldNote_;  // the note written by writeHeldNote, removed on release
};

// The words of the refusal a held save gives, naming it and its holder's
// operation.
QString SaveHeldMessage(const QString& save, const SaveLock& lock);
// The words of the refusal a lock that cannot be taken gives, naming it.
QString LockRefusedMessage(const SaveLock& lock);
// The words of the stop when the lock file was removed or replaced.
QString LockLostMessage(const SaveLock& lock);

}  // namespace protect
