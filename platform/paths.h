#pragma once
// Where the system keeps its stores and files.
//
// $TESSALINE_HOME (tests always set it) holds everything when set:
//   $TESSALINE_HOME/config   registry and settings stores
//   $TESSALINE_HOME/work     the private work folder
//   $TESSALINE_HOME/data     the data home (programs installed for the user)
// Otherwise the XDG folders: $XDG_CONFIG_HOME/tessaline (~/.config/tessaline)
// and $XDG_STATE_HOME/tessaline/work (~/.local/state/tessaline/work); the
// data home is $XDG_DATA_HOME (~/.local/share).
#include <QString>

namespace platform {

// Folder of the stores; created on demand (mode 0700).
QString configFolder();
// Per-user private work folder shared by the programs of the system;
// created on demand with mode 0700. Ends without "/".
QString workFolder();
// The user's data home, where programs installed for this user go:
// $TESSALINE_HOME/data when set, else $XDG_DATA_HOME (~/.local/share). Not
// created here. Ends without "/".
QString dataHome();
// Folder of the running executable (executables and read-only shipped data).
// Ends without "/".
QString programFolder();

}  // namespace platform
