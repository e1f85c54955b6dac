#pragma once
// Steps that act on a file only while it is still the file the program
// looked at.
//
// A decision made about a file (it is stored elsewhere, it is the copy this
// run wrote, nobody changed it since it was read) holds only for the file
// that was examined and only until someone can change it. Whoever removes,
// renames or replaces a file on the strength of such a decision passes the
// snapshot taken when it decided; the step looks again through the folder
// it acts in, right before it acts, and once more at what it moved, and
// puts back whatever turns out not to be that file. What changed meanwhile
// is never removed and never overwritten: the step reports Changed and the
// caller keeps it, names it or asks again.
#include <QString>

#include "platform/file_identity.h"

namespace platform {

// What an open descriptor reads, whatever name the file has now: the stamp
// of the file that was actually read.
FileSnapshot snapshotOfDescriptor(int fd);

struct StepResult {
    enum Outcome {
        Done,     // the step was performed on the file that was seen
        Changed,  // the name holds another file, or the file changed: nothing was done to it
        Failed,   // the file system refused; error says why
    };
    Outcome outcome = Failed;
    int error = 0;
    // Changed: where a file that is not the one seen was left when it could
    // not go back under its name (someone took the name meanwhile). Done:
    // where the replaced old file stayed when it could be neither removed
    // nor kept under the name asked. Empty otherwise; the caller names it
    // to the user.
    QString leftAt;
    explicit operator bool() const { return outcome == Done; }
};

// Removes the file (or empty folder) at path only while it is still what
// seen describes and unchanged since. overwrite: its bytes are overwritten
// with zeros first (plaintext copies).
StepResult removeIfUnchanged(const QString& path, const FileSnapshot& seen, bool overwrite = false);

// Gives the file at from the name to, which must be free, only while from
// is still what seen describes. A file that took the name to meanwhile is
// never replaced.
StepResult renameIfUnchanged(const QString& from, const FileSnapshot& seen, const QString& to);

// Puts the file at replacement under the name target only while target is
// still what seen describes (seen without identity: only while target does
// not exist). The name never stands empty where the file system can swap
// two names at once. The file that stood there is removed, or, when keepAs
// is given, kept under that name (which must be free).
StepResult replaceIfUnchanged(const QString& target, const FileSnapshot& seen,
                              const QString& replacement, const QString& keepAs = QString());

}  // namespace platform
