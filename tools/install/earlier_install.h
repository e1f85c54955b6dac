#pragma once
// An earlier installation, as the main program's settings tell it, and the
// folder the folder page proposes from it.
#include <QString>

namespace install {

struct EarlierInstall {
    // An installed version that can be updated (version 4 and later).
    bool update = false;
    // Its program folder, from the settings of version 4.01 and later.
    QString folder;
};

// Reads "VER" and "INSTALL" of the main program's settings (application
// "TESSALINE", section "V500"); writes nothing.
EarlierInstall DetectEarlierInstall();

// What the folder page starts with: the drive (the mount point that holds
// the folder), the folder shown in the folder list, and the destination.
struct FolderPreset {
    QString drive;
    QString folder;
    QString destination;
};

// The earlier installation's folder when it names one that exists; else
// "tessaline" in the user's data home, the data home in the folder list.
FolderPreset PresetFolder(const EarlierInstall& earlier);

}  // namespace install
