#pragma once
// File services for secrets on disk: wiping, and whole-file text in CP932.
#include <QString>
#include <cstdint>

namespace library::PassModule1 {

// Overwrites the file's bytes with zeros in place, syncs them to disk and
// deletes the file. A symbolic link is removed without touching its target;
// a read-only file of ours is made writable first. A file that cannot be
// overwritten is still deleted; one that other names (hard links) still
// hold is not overwritten, only this name is deleted, and false says so. True when the wipe was done whole (or there
// was nothing to wipe); callers that have no message for it pass over false.
bool WipeFile(const QString& path);

// The whole file as text, converted from CP932; "" for an empty, missing or
// unreadable file.
QString ReadFileText(const QString& path);

// Writes text converted to CP932 from the first byte of the file (created
// with mode 0600 when missing). It does not shorten a longer existing file:
// callers pass a fresh or wiped path. 0 written, -1 failed.
int16_t WriteFileText(const QString& path, const QString& text);

}  // namespace library::PassModule1
