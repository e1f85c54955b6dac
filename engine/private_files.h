#pragma once
// Files that hold plaintext while the engine works: created with mode 0600,
// overwritten with zeros before they are removed, never left behind.
#include <QString>

namespace engine {

// Overwrites the file's whole length with zeros, syncs and deletes it.
// False when it could not be removed.
bool wipeFile(const QString& path);

// A private folder of its own inside the work folder (mode 0700) for the
// temporary archives of one record; on destruction every file in it is
// wiped and the folder removed.
class PrivateWorkArea {
public:
    PrivateWorkArea() = default;
    ~PrivateWorkArea();
    PrivateWorkArea(const PrivateWorkArea&) = delete;
    PrivateWorkArea& operator=(const PrivateWorkArea&) = delete;

    bool create();
    QString path() const { return path_; }
    QString file(const QString& name) const { return path_ + QLatin1Char('/') + name; }
    void clear();

private:
    QString path_;
};

// A new file (mode 0600) with a unique name in folder; its path, or ""
// when it cannot be made. The file is open for nothing: callers open it.
QString createUniqueFile(const QString& folder, const QString& stem);
// A new private folder (mode 0700) with a unique name in folder, or "".
QString createUniqueFolder(const QString& folder, const QString& stem);

}  // namespace engine
