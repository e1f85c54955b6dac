#pragma once
// Copies for backups: a file replaces its copy atomically, so a backup that
// fails half-way leaves the previous backup whole.
#include <QString>

namespace library::FileCopy {

// Copies the regular file source over target (created or replaced
// atomically; a new file gets mode 0600, a replaced one keeps its mode).
// False when source is not a readable regular file or target cannot be
// written; the old target then stays as it was.
bool copyFile(const QString& source, const QString& target);

// Copies the folder source with all its contents onto the folder target,
// creating missing folders and replacing files of the same name. Symbolic
// links and special files inside source are skipped, and a target that
// lies inside source is never copied into itself. False when any folder or
// file could not be copied (the others still are).
bool copyFolder(const QString& source, const QString& target);

}  // namespace library::FileCopy
