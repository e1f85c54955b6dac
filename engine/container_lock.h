#pragma once
// The lock of a container (or of any one save file the engine writes): an
// exclusive lock on a lock file beside it (".NAME.~tsl-lock", made when it
// is taken and removed when it is let go), so that every process adding to
// or reading that container meets it, while jobs on other files of the same
// folder go on. The kernel releases it when its holder dies. Each holder
// also takes a shared lock on the folder itself, which a holder that locks
// the whole folder (an operation that could make no lock file there) meets.
//
// A run of wizard rows holds it from the moment it sets the old container
// aside until it has settled it, so that two runs on one container never
// interleave. The engine's own jobs take it too; inside a run of this
// process that holds it already they go on under the run's lock. Where the
// folder does not exist yet, nothing waits. Where no lock file can be made
// (a folder this user may not add to, a read-only medium), the folder
// itself is locked instead. A lock that cannot be taken (another process
// held it past the wait limit, or it cannot be opened) is failed(): the
// caller refuses, never runs unguarded.
#include <QString>

#include "platform/file_identity.h"

namespace engine {

class ContainerLock {
public:
    // What the holder does with the file: the stop message names it so.
    enum Use { Write, Read };

    // For a job of the engine.
    explicit ContainerLock(const QString& container, Use use = Write);
    // For a job of the engine that names its files through a folder it holds
    // open (folderFd, reached as folder): the lock of the file name in that
    // very folder, known by the descriptor's identity, with no path resolved
    // again. A failure names the file as shown.
    ContainerLock(int folderFd, const QString& folder, const QString& name, const QString& shown);
    ~ContainerLock();
    ContainerLock(const ContainerLock&) = delete;
    ContainerLock& operator=(const ContainerLock&) = delete;

    // For a run of rows (owner tells one run from another): waits for
    // other processes; when another run of this process holds the file
    // (a run started while this one waits on the user), busy() is true and
    // nothing is held.
    ContainerLock(const QString& container, const void* owner);
    bool busy() const { return busy_; }
    // True when the lock is held (by this object or under a holder's).
    bool held() const { return counted_; }
    // The folder exists and the lock could not be taken.
    bool failed() const { return !problem_.isEmpty(); }
    // The stop message of a failed lock, naming what could not be locked
    // (the file, or the folder a reader reads from or a writer saves into)
    // and why.
    QString failureMessage() const;

    // The lock file of a container.
    static QString lockPathOf(const QString& container);
    static QString lockPathIn(const QString& folder, QString name);

    // A lock the operation that runs the job already holds on a folder,
    // through a descriptor of its own (a save folder in a folder where no
    // lock file can be made is locked on itself): while this object lives,
    // the engine's jobs on files of that folder go on under it instead of
    // waiting on their own process. A run of rows still finds it busy.
    class HeldByOperation {
    public:
        // fd: the open descriptor of the locked folder.
        explicit HeldByOperation(int fd);
        ~HeldByOperation();
        HeldByOperation(const HeldByOperation&) = delete;
        HeldByOperation& operator=(const HeldByOperation&) = delete;

    private:
        QString key_;
    };

private:
    void take(const QString& container, const void* owner);
    void lockIn(const QString& folder, const platform::FileIdentity& id, const QString& name, const void* owner);
    Use use_ = Write;
    QString folderKey_;  // the folder's entry this object counts on
    QString nameKey_;    // the file's entry, when the lock is the file's
    QString container_;
    QString folder_;
    QString failedOn_;  // the file or folder named in the stop message
    bool failedOnFolder_ = false;
    QString problem_;
    bool counted_ = false;
    bool busy_ = false;
};

}  // namespace engine
