#pragma once
// The lock of a container: an exclusive lock on the folder the file system
// puts the container in, so that every process adding to or reading a
// container of that folder meets it (a link to the folder from elsewhere
// locks the same folder), and the kernel releases it when its holder dies.
//
// A run of wizard rows holds it from the moment it sets the old container
// aside until it has settled it, so that two runs on one container never
// interleave. The engine's own jobs take it too; inside a run of this
// process that holds it already they go on under the run's lock. Where the
// folder does not exist yet, nothing waits. A folder that exists but
// cannot be locked (another process held it past the wait limit, or it
// cannot be opened) is failed(): the caller refuses, never runs unguarded.
#include <QString>

namespace engine {

class ContainerLock {
public:
    // For a job of the engine.
    explicit ContainerLock(const QString& container);
    // For a job of the engine that names its containers through a folder it
    // holds open (folderFd, reached as folder): that very folder is locked,
    // known by the descriptor's identity, with no path resolved again. A
    // failure names it as shown.
    ContainerLock(int folderFd, const QString& folder, const QString& shown);
    ~ContainerLock();
    ContainerLock(const ContainerLock&) = delete;
    ContainerLock& operator=(const ContainerLock&) = delete;

    // For a run of rows (owner tells one run from another): waits for
    // other processes; when another run of this process holds the folder
    // (a run started while this one waits on the user), busy() is true and
    // nothing is held.
    ContainerLock(const QString& container, const void* owner);
    bool busy() const { return busy_; }
    // True when the lock is held (by this object or under a holder's).
    bool held() const { return counted_; }
    // The folder exists and its lock could not be taken.
    bool failed() const { return !problem_.isEmpty(); }
    // The stop message of a failed lock, naming the folder and why.
    QString failureMessage() const;

    // A lock the operation that runs the job already holds on a folder,
    // through a descriptor of its own (a save folder in a folder where no
    // lock file can be made is locked on itself): while this object lives,
    // the engine's jobs on containers of that folder go on under it instead
    // of waiting on their own process. A run of rows still finds it busy.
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
    void lockFolder(const QString& folder, const QString& shown, const void* owner);
    QString key_;
    QString folder_;
    QString problem_;
    bool counted_ = false;
    bool busy_ = false;
};

}  // namespace engine
