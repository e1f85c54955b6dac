#pragma once
// The last lock that a library operation could not take, kept so that the
// message of its result code can name the file (or folder) and why.
#include <QString>

#include "platform/atomic_file.h"

namespace library::PassModule1 {

struct LockProblemNote {
    QString path;
    QString text;
    bool folder = false;
};
// Records lock as the last one not taken (nothing when it was taken).
void NoteLockProblem(const platform::FileLock& lock);
LockProblemNote LastLockProblem();

}  // namespace library::PassModule1
