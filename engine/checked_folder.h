#pragma once
// A folder inside a job's own folder, held open while a file is written in
// it. It is reached from the job's folder (its caller's choice, links and
// all) through real folders only: each level below it is opened without
// following a link, and a missing one is made. The file is then named
// through the open folder, so a level swapped for a link meanwhile is never
// followed either.
#include <QString>
#include <QStringList>

namespace engine {

class CheckedFolder {
public:
    enum Result { Open, Link, NotMade, Missing };
    CheckedFolder() = default;
    ~CheckedFolder();
    CheckedFolder(const CheckedFolder&) = delete;
    CheckedFolder& operator=(const CheckedFolder&) = delete;

    // Opens root (made when missing), then each of levels below it; missing
    // folders get mode (less the umask). at names the folder that is a link
    // or could not be made. Without make nothing is made: a missing folder,
    // or a file in a folder's place, is Missing. A second open starts over.
    Result open(const QString& root, const QStringList& levels, QString& at, unsigned mode,
                bool make = true);
    // name in the folder, as a path that leads through the open folder.
    QString path(const QString& name) const { return through_ + QLatin1Char('/') + name; }
    // The open folder itself, as a path that leads through it, and its
    // descriptor (-1 when not open).
    const QString& folderPath() const { return through_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    QString through_;
};

// The levels of path below root ("" or a path outside root gives none), and
// the last one, the file's own name, taken out into name.
QStringList levelsBelow(const QString& root, const QString& path, QString& name);

}  // namespace engine
