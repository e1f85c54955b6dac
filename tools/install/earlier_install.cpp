/*
 * Works out the folder page's starting values in two steps: DetectEarlierInstall reads the stored
 * version and folder, then PresetFolder checks that folder against the disk, so a stale setting
 * falls back to the default.
 */
#include "tools/install/earlier_install.h"

#include <QFileInfo>

#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "platform/runtime_values.h"
#include "platform/numbered_error.h"

namespace install {
namespace {

// Falls back to the root when no mount is found for the folder.
QString driveOf(const QString& folder) {
    const auto mount = platform::mountFor(folder);
    return mount ? mount->mountPoint : QStringLiteral("/");
}

}  // namespace

EarlierInstall DetectEarlierInstall() {
    const platform::SettingsStore store;
    const QString app = QStringLiteral("TESSALINE");
    const QString section = QStringLiteral("V500");
    double version = 0;
    try {
        version = platform::vb::Val(store.get(app, section, QStringLiteral("VER")));
    } catch (const platform::vb::Error&) {
        version = 0;  // a number beyond any version is no version
    }
    EarlierInstall earlier;
    // Version 3.5, or the 0 from a failed parse, passes neither test and leaves update false; 4.00
    // sets update but no folder, so PresetFolder takes its default.
    if (version >= 4 && version < 4.01) {
        earlier.update = true;
    } else if (version >= 4.01) {
        earlier.update = true;
        earlier.folder = store.get(app, section, QStringLiteral("INSTALL"));
    }
    return earlier;
}

FolderPreset PresetFolder(const EarlierInstall& earlier) {
    FolderPreset preset;
    // A relative path is refused even if it exists, since isDir would resolve it against the
    // working directory.
    if (QFileInfo(earlier.folder).isAbsolute() && QFileInfo(earlier.folder).isDir()) {
        preset.drive = driveOf(earlier.folder);
        preset.folder = earlier.folder;
        preset.destination = earlier.folder;
        return preset;
    }
    const QString home = platform::dataHome();
    preset.drive = driveOf(home);
    preset.folder = home;
    preset.destination = home + QStringLiteral("/tessaline");
    return preset;
}

}  // namespace install
