#pragma once
// Where the system keeps its stores and files.
//
// $TESSALINE_HOME (tests always set it) holds everything when set:
//   $TESSALINE_HOME/config   registry and settings stores
//   $TESSALINE_HOME/work     the private work folder
// Otherwise the XDG folders: $XDG_CONFIG_HOME/tessaline (~/.config/tessaline)
// and $XDG_STATE_HOME/tessaline/work (~/.local/state/tessaline/work).
#include <QString>

namespace platform {

// Folder of the stores; created on demand (mode 0700).
QString configFolder();
// Per-user private work folder shared by the programs of the system;
// created on demand with mode 0700. Ends without "/".
QString workFolder();
// Folder of the running executable (executables and read-only shipped data).
// Ends without "/".
QString programFolder();

}  // namespace platform
