#include "engine/output_naming.h"

#include <QFileInfo>

#include "engine/folder_walk.h"
#include "engine/driver_support.h"
#include "engine/engine_state.h"
#include "engine/restore_names.h"
#include "platform/drives.h"
#include "platform/settings_store.h"
#include "platform/runtime_values.h"

namespace engine {
namespace {

constexpr QChar Sep = QLatin1Char('/');

// Where results go: 0 beside the source, 1 the install folder, 2 the
// named folder. A value the settings dialog cannot have written reads as 0,
// never as a name without a folder.
int saveChoice(const char* key) { return drivers::settingChoice(key, 3); }

QString settingText(const char* key) {
    return platform::SettingsStore().get(MainModule::AppName, MainModule::SectionSetting,
                                         QString::fromLatin1(key));
}

// The choice together with its named folder: the named folder chosen
// without a folder (empty, or "/" as an empty box was once stored) is no
// choice, and results go beside the source, never into the root.
int saveChoiceWithFolder(const char* choiceKey, const char* folderKey, QString& folder) {
    const int where = saveChoice(choiceKey);
    if (where != 2) return where;
    folder = settingText(folderKey);
    return folder.trimmed().isEmpty() || folder == QString(Sep) ? 0 : 2;
}

QString withSlash(QString folder) {
    if (!folder.endsWith(Sep)) folder += Sep;
    return folder;
}

QString fileNamePart(const QString& path) { return path.mid(path.lastIndexOf(Sep) + 1); }

}  // namespace

bool OtherClass::CheckSabunF(const QString& name) {
    if (name.size() < 11) return false;
    const qsizetype open = name.lastIndexOf(QLatin1Char('('));
    const qsizetype close = name.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < 0 || open > close) return false;
    if (open < 4) return false;
    return name.mid(open - 4, 4).compare(QLatin1String(".AN9"), Qt::CaseInsensitive) == 0;
}

QString OtherClass::RegSaveFolder(const QString& source, int16_t mode, const QString& chosen) {
    BVClassMain bv;
    const bool isFolder = source.endsWith(Sep);
    if (mode <= 1) {
        QString named;
        const int where = saveChoiceWithFolder("FSTSAVE-ENCODE-1", "FSTSAVE-NAME", named);
        QString base;
        if (where == 1) base = MainModule::GetInstallFolder() + QStringLiteral("Encode/");
        else if (where == 2) base = withSlash(named);
        if (mode == 1) {
            if (where == 0 && !chosen.isEmpty()) return chosen;
            // A container is named after its source.
            if (source == QString(Sep)) return (where == 0 ? source : base) + QStringLiteral("Drive.AF9");
            const QString stem = isFolder ? source.left(source.size() - 1) : source;
            if (where == 0) return stem + QStringLiteral(".AF9");
            return base + fileNamePart(stem) + QStringLiteral(".AF9");
        }
        // One AN9 file per file: a file is named after itself, a folder job
        // saves into a folder.
        if (where == 0) return isFolder ? source : source + QStringLiteral(".AN9");
        if (isFolder)
            return base + (source == QString(Sep) ? QStringLiteral("Drive/")
                                                  : bv.GetLastFolderName(source) + Sep);
        return base + fileNamePart(source) + QStringLiteral(".AN9");
    }

    // Decoding: a numbered copy stands for the AN9 file it was made from,
    // and is restored beside that file's own name under its number
    // ("a.txt(2)"; the engine takes the next free number when that name is
    // taken), never under the name of the newest.
    QString src = source;
    QString number;  // "(n)" of a numbered copy
    if (CheckSabunF(src)) {
        const qsizetype at = src.lastIndexOf(QLatin1String(".an9"), -1, Qt::CaseInsensitive);
        const qsizetype close = src.lastIndexOf(QLatin1Char(')'));
        if (at >= 0) {
            number = src.mid(at + 4, close - at - 3);
            src = src.left(at + 4);
        }
    }
    const auto numbered = [&](const QString& path) { return number.isEmpty() ? path : pathWithSuffix(path, number); };
    const bool srcFolder = src.endsWith(Sep);
    // A container is unpacked into a folder of its name.
    const bool intoFolder = src.endsWith(QLatin1String(".AF9"), Qt::CaseInsensitive) ||
                            QFileInfo(src).isDir();
    QString named;
    const int where = saveChoiceWithFolder("DECODE-SAVE", "DECODE-SAVE-NAME", named);
    if (where == 0) {
        if (srcFolder) return src;
        return intoFolder ? src.left(src.size() - 4) + Sep : numbered(src.left(src.size() - 4));
    }
    const QString base = where == 1 ? MainModule::GetInstallFolder() + QStringLiteral("Decode/")
                                    : withSlash(named);
    if (srcFolder) return base + bv.GetLastFolderName(src) + Sep;
    const QString name = fileNamePart(src);
    return intoFolder ? base + name.left(name.size() - 4) + Sep : numbered(base + name.left(name.size() - 4));
}

int16_t OtherClass::GetDriveTyping(const QString& path) {
    switch (platform::driveKind(path)) {
    case platform::DriveRemovable: return 6;
    case platform::DriveFixed: return 3;
    case platform::DriveRemote: return 5;
    case platform::DriveCdRom: return 2;
    case platform::DriveRamDisk: return 4;
    default: return 0;
    }
}

int64_t OtherClass::DivideMap(int index) {
    switch (index) {
    case 1: return 1457664;
    case 2: return 104857600;
    case 3: return 241172480;
    case 4: return 566231040;
    case 5: return 671088640;
    case 6: return 1363148800;
    default: return 0;
    }
}

QString OtherClass::GetFnameInFolder(const QString& path) {
    const qsizetype last = path.lastIndexOf(Sep);
    return last < 0 ? QString() : path.left(last + 1);
}

QString OtherClass::GetSecondFolderName(const QString& folder, const QString& base) {
    QString rel = folder.startsWith(base) ? folder.mid(base.size()) : folder;
    if (rel.endsWith(Sep)) rel.chop(1);
    const qsizetype last = rel.lastIndexOf(Sep);
    return last < 0 ? QString() : rel.left(last + 1);
}

}  // namespace engine
