#pragma once
// Files that hold plaintext while the engine works: created with mode 0600,
// overwritten with zeros before they are removed (platform::wipeAndRemove),
// never left behind.
#include <QString>

namespace engine {

// A private folder of its own (mode 0700) for the temporary archives of one
// record; on destruction every file in it is wiped and the folder removed.
// It lies in the memory-backed work folder when the record's data fits
// comfortably in memory (up to InMemoryLimit bytes), so the plaintext never
// reaches a disk; larger records use the work folder on the disk.
class PrivateWorkArea {
public:
    PrivateWorkArea() = default;
    ~PrivateWorkArea();
    PrivateWorkArea(const PrivateWorkArea&) = delete;
    PrivateWorkArea& operator=(const PrivateWorkArea&) = delete;

    static constexpr qint64 InMemoryLimit = qint64(64) << 20;

    // dataBytes: the size of the plaintext the area will hold.
    bool create(qint64 dataBytes);
    QString path() const { return path_; }
    QString file(const QString& name) const { return path_ + QLatin1Char('/') + name; }
    // Wipes every file and removes the folder. False when a file could not
    // be overwritten whole (its bytes may remain on the disk).
    bool clear();

private:
    QString path_;
};

// A new private folder (mode 0700) with a unique name in folder, or "".
QString createUniqueFolder(const QString& folder, const QString& stem);

}  // namespace engine
