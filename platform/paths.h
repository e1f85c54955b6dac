#pragma once
// Where the system keeps its stores and files.
//
// $TESSALINE_HOME (tests always set it) holds everything when set:
//   $TESSALINE_HOME/config   registry and settings stores
//   $TESSALINE_HOME/work     the private work folder on the disk
//   $TESSALINE_HOME/data     the data home (programs installed for the user)
// Otherwise the XDG folders: $XDG_CONFIG_HOME/tessaline (~/.config/tessaline)
// and $XDG_STATE_HOME/tessaline/work (~/.local/state/tessaline/work); the
// data home is $XDG_DATA_HOME (~/.local/share). Plaintext work files go to
// memoryWorkFolder() instead, which lies outside both.
#include <QString>

namespace platform {

// Folder of the stores; created on demand (mode 0700).
QString configFolder();
// Per-user private work folder shared by the programs of the system, on
// the disk (kept across restarts); created on demand with mode 0700. Ends
// without "/".
QString workFolder();
// Per-user private folder for plaintext work files, on a memory-backed
// file system, so that plaintext never reaches a disk (overwriting a file
// before deleting it does not reach the old blocks of a solid-state disk or
// a copy-on-write file system). It is $XDG_RUNTIME_DIR/tessaline when
// $XDG_RUNTIME_DIR is a private folder of this user on such a file system,
// else /dev/shm/tessaline-<user> (mode 0700), or, when someone else took
// that name, a private folder of a random name beside it
// (tessaline-<user>-XXXXXX); with $TESSALINE_HOME set, a
// subfolder of it for that home. When neither can be used, the user is told
// once per process and workFolder() serves instead. Ends without "/".
QString memoryWorkFolder();
// memoryWorkFolder() with other candidates than $XDG_RUNTIME_DIR (may be
// empty) and /dev/shm.
QString memoryWorkFolderIn(const QString& runtimeDir, const QString& shmDir);
// True when path lies on a memory-backed file system (tmpfs or ramfs).
bool isMemoryBacked(const QString& path);
// The user's data home, where programs installed for this user go:
// $TESSALINE_HOME/data when set, else $XDG_DATA_HOME (~/.local/share). Not
// created here. Ends without "/".
QString dataHome();
// Folder of the running executable (executables and read-only shipped data).
// Ends without "/".
QString programFolder();

}  // namespace platform
