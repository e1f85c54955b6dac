#pragma once
// The installation proper: the libraries and the control into the library
// folder with their registration, then the program tree into the chosen
// folder. A step that fails is noted and the next one runs, so one bad
// file does not stop the rest; the caller tells the user what failed.
//
// Nothing is written outside the destination and the registry store. The
// destination is opened once; every folder below it is then opened level
// by level from there, each level a real folder (a link at any level, also
// one put there while the installation runs, is refused and listed), and
// every file is copied to a temporary file in its open folder and renamed
// over its name: a link of that name is replaced, never followed, and an
// earlier installed file is replaced whole or not at all.
#include <QString>
#include <QStringList>

#include "platform/file_identity.h"

namespace install {

class Installation {
public:
    // The walk of the program tree handles at most this many folders and
    // files.
    static constexpr int MaxFolders = 10000;
    static constexpr int MaxFiles = 36000;
    // Folder levels the destination may have.
    static constexpr int MaxLevels = 100;

    // source: the folder of the shipped files; destination: the chosen
    // folder. Both absolute; a missing trailing "/" is added.
    Installation(const QString& source, const QString& destination);
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Runs every step in order.
    void Run();

    const QString& Source() const { return source_; }
    const QString& Destination() const { return destination_; }
    // Destination + "lib/", where the libraries and the control go.
    QString SystemFolder() const;
    // What could not be installed (installed-side paths), in order.
    const QStringList& Failures() const { return failures_; }
    // The main program this installation placed, by its real path (the
    // destination's folders resolved), while that name is still the file
    // that was placed; empty otherwise (not shipped, not placed, or since
    // replaced by something else, such as a link).
    QString InstalledProgram() const;

private:
    void InstallComponents();
    void RemoveOldHelp();
    void CopyTree();
    // Creates every missing folder of path (absolute), from the root down.
    bool CreateFolderPath(const QString& path);
    // Makes and opens the destination (once); false when it cannot be.
    bool OpenDestination();
    // Copies the shipped file from over the name in the folder open as
    // folderFd (path: the installed path, for the failure list).
    void Place(int folderFd, const QString& from, const QString& name, const QString& path);
    void Fail(const QString& path) { failures_.append(path); }

    QString source_;
    QString destination_;
    QStringList failures_;
    int destinationFd_ = -1;
    bool destinationTried_ = false;
    platform::FileIdentity program_;
};

}  // namespace install
