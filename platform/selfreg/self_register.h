#pragma once
// Stand-in for the outside self-registration service that the installer
// calls for every library and control it installs. The programs of the
// system link their libraries directly and the loader finds them beside
// the programs, so there are no classes to announce: registering a file
// records where it now lives in the machine registry, under
// HKEY_CLASSES_ROOT "Libraries", a string value named after the file (its
// name as installed) holding its full path. Registering the same name again
// records the newer place.
#include <QString>

namespace platform {

// The registry key that holds the records.
inline constexpr const char* SelfRegisterKey = "Libraries";

// False when path names no regular file or the record cannot be written.
bool DLLSelfRegister(const QString& path);

}  // namespace platform
