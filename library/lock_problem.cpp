/*
 * Keeps one process-wide note that each failed lock overwrites; a taken lock leaves the older note
 * standing.
 */
#include "library/lock_problem.h"

#include <QFileInfo>

namespace library::PassModule1 {
namespace {

LockProblemNote& lastProblem() {
    static LockProblemNote note;
    return note;
}

}  // namespace

void NoteLockProblem(const platform::FileLock& lock) {
    if (lock.locked()) return;
    lastProblem() = {lock.path(), lock.problemText(), false};
    // Set last, since the assignment above resets it: only a Busy lock on a directory counts.
    lastProblem().folder = QFileInfo(lock.path()).isDir() && lock.problem() == platform::FileLock::Busy;
}

LockProblemNote LastLockProblem() { return lastProblem(); }

}  // namespace library::PassModule1
