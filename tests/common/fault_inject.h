#pragma once
// Fault injection for the save paths: linked into a test binary (which
// exports its symbols), it stands in front of the C library's write,
// pwrite, fsync, fdatasync, close, rename (renameat, renameat2), link
// (linkat) and unlink (unlinkat). The calls it counts
// are those on files below the folders it is told about (also when named
// through a folder held open, "/proc/self/fd/N/name"); the Nth of them
// fails with a chosen errno, or the process is killed right there.
//
// Chosen by environment variables, read at start and by configure():
//   FAULTINJECT_DIRS   folders (":"-separated) whose files count; none: off
//   FAULTINJECT_CALLS  the kinds that count, ","-separated, of write, fsync,
//                      close, rename, link, unlink (unlink, unlinkat), or
//                      "all" (the default: all of them but unlink)
//   FAULTINJECT_AT     1-based index of the counted call to hit; 0 or
//                      unset: only count
//   FAULTINJECT_ERRNO  the errno of the failure (a number, or EIO, ENOSPC,
//                      EDQUOT, EROFS, EACCES); EIO by default
//   FAULTINJECT_ACTION "fail" (default), "kill" (SIGKILL before the call)
//                      or "stop" (SIGSTOP before the call, which runs once
//                      the process is continued: another process can act
//                      at that step) or "fail-onward" (that call and every
//                      counted call after it fail, as on a drive that went
//                      away: what a failure's own clean-up does is tried)
//   FAULTINJECT_NO_LINKS  "1": every link below the folders fails with
//                      EPERM, as on a file system without hard links (not
//                      counted)
// close is counted only for descriptors open for writing; a failing close
// still closes the descriptor, as the system does.
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace faultinject {

// Re-reads the environment and resets the counter.
void configure();
// Counted calls since the last configure().
int calls();
// True once the chosen call has been hit.
bool hit();
// The kind of the call that was hit ("write", "fsync", ...).
const char* hitKind();
// The file it was made on (for rename and link, the new name).
QString hitPath();

// Sets the environment for one run and configures; the destructor turns
// injection off again.
struct Scope {
    Scope(const QStringList& dirs, int at, int error = 5, const QString& calls = QStringLiteral("all"),
          const QString& action = QStringLiteral("fail"));
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// True when process pid waits for a file lock that another holds (read
// from /proc/locks): the event a test waits for before it lets the holder
// go on.
bool waitsForLock(pid_t pid);

}  // namespace faultinject
