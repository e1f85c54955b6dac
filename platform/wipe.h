#pragma once
// Overwriting a file's bytes in place before it is deleted, so that what it
// held does not stay readable on the disk after the name is gone.
#include <QString>

namespace platform {

// Overwrites the whole length of the regular file open for writing at fd
// with zeros, from its first byte (holes of a sparse file are left as
// holes: they hold no data), and syncs it (also after a failed
// write) unless sync is false. False when fd is not a regular file or any
// step failed.
bool overwriteWithZeros(int fd, bool sync = true);

// Opens path for writing without following a symbolic link and overwrites
// it as above. False when it cannot be opened or overwritten, and when the
// file has other names (hard links), which keep it untouched.
bool overwriteWithZeros(const QString& path, bool sync = true);

// Overwrites path (when it is a regular file) and deletes the name; a
// symbolic link is deleted, its target left alone; a file that has other
// names is not overwritten, only this name goes. True when the name is
// gone afterwards and a regular file was overwritten whole: a file that
// could not be overwritten is still removed, but false tells that its
// bytes may remain on the disk. sync false skips the fsync, for
// files that live only milliseconds and are wiped thousands of times in a
// row (their blocks are normally never written out at all).
bool wipeAndRemove(const QString& path, bool sync = true);

}  // namespace platform
