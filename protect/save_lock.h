#pragma once
// The lock every operation on a save location holds from its first look at
// the save to its last change of it: encryption, backup, check-out,
// check-in, password change and decryption. Every copy of the program takes
// it, whoever runs it; it is the kernel's lock on a file beside the save, so
// it goes with its holder when that process dies. A second operation does
// not wait: it is told which operation holds the save and changes nothing.
// What an operation cut short left is mended only under this lock, so that
// no mending ever touches the files of a job that still runs.
#include <QString>
#include <memory>

namespace platform {
class FileLock;
}

namespace protect {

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
    // This object holds the lock. False also when the lock file could not
    // be made (a save on a read-only drive): the operation then goes on
    // without it, and mends nothing.
    bool locked() const;
    // What the holder said it does; "" when it said nothing.
    QString holder() const { return holder_; }

    // The lock file of a save location: the container's or the folder's
    // name between "." and ".lock" (".data.AF9.lock"), beside it (never inside an N-type save
    // folder, whose files the engine encrypts, mirrors and restores).
    static QString lockPathOf(const QString& save);

private:
    std::unique_ptr<platform::FileLock> lock_;
    bool heldElsewhere_ = false;
    QString holder_;
};

// The words of the refusal a held save gives, naming it and its holder's
// operation.
QString SaveHeldMessage(const QString& save, const SaveLock& lock);

}  // namespace protect
