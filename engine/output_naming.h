#pragma once
// OtherClass: output naming of encode and decode jobs and small path
// helpers.
#include <QString>
#include <cstdint>

namespace engine {

class OtherClass {
public:
    // True for a numbered copy of an AN9 file ("report.doc.AN9(2)"): at
    // least 11 characters, the last "(" before the last ")", and ".AN9" in
    // any case right in front of that "(".
    bool CheckSabunF(const QString& name);
    // The output of a job: modes 0 (one AN9 file per file) and 1 (one
    // container) encode, modes above 1 decode. A source ending in "/" is a
    // folder.
    QString RegSaveFolder(const QString& source, int16_t mode, const QString& chosen);
    // Drive class of the drive holding path: removable 6, fixed 3, remote
    // 5, CD-ROM 2, RAM disk 4, otherwise 0.
    int16_t GetDriveTyping(const QString& path);
    // Capacity in bytes of the removable medium kinds 1 to 6, else 0.
    int64_t DivideMap(int index);
    // The part up to and including the last "/"; "" when there is none.
    QString GetFnameInFolder(const QString& path);
    // The parent of folder relative to base, with its trailing "/"; "" for
    // a folder directly below base.
    QString GetSecondFolderName(const QString& folder, const QString& base);
};

}  // namespace engine
