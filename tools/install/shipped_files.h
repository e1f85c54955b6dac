#pragma once
// The files the installer ships and installs. Every shipped file carries an
// "@" after its name (so it is inert where it lies); the installed copy
// drops it.
#include <QString>
#include <array>

namespace install {

// The main program, started once the installation is complete.
inline constexpr const char* MainProgram = "orlamo";
// The folder beside the programs that takes the shared libraries and the
// control: the loader of the installed programs looks there.
inline constexpr const char* LibraryFolder = "lib";

struct Component {
    const char* shipped;    // looked up without regard to case
    const char* installed;  // name in the library folder and in the registration
};

// The libraries and the control installed into the library folder and
// registered, in the order they are installed: the outside encryption
// control, the support library, the encryption engine library and the
// control's companion library.
inline constexpr std::array<Component, 4> Components{{
    {"Corvane.ocx@", "corvane.ocx"},
    {"libvhsupp32.so@", "libvhsupp32.so"},
    {"libvhbrev32.so@", "libvhbrev32.so"},
    {"corvane.dll@", "corvane.dll"},
}};

// Whether the tree copy installs a file of this name: only shipped files
// (a name before the "@"), and not the libraries (".so@", ".dll@", without
// regard to case), which went into the library folder. The installer
// itself and plain texts carry no "@" and stay behind.
bool CopiedWithTree(const QString& name);

// Whether folder holds any shipped file (a file named with a last "@")
// beside the installer.
bool HoldsShippedFiles(const QString& folder);

// The installed name of a shipped file: the name without its last
// character, the "@".
QString InstalledName(const QString& shippedName);

}  // namespace install
