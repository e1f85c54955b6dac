#pragma once
// The installation proper: the libraries and the control into the library
// folder with their registration, then the program tree into the chosen
// folder. A step that fails is noted and the next one runs, so one bad
// file does not stop the rest; the caller tells the user what failed.
//
// Nothing is written outside the destination and the registry store: the
// folders below the destination that receive files must be real folders
// (a link found there is not followed), and every file is copied beside
// its place first and renamed over it when complete, so an earlier
// installed file is replaced whole or not at all.
#include <QString>
#include <QStringList>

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

    // Runs every step in order.
    void Run();

    const QString& Source() const { return source_; }
    const QString& Destination() const { return destination_; }
    // Destination + "lib/", where the libraries and the control go.
    QString SystemFolder() const;
    // What could not be installed (installed-side paths), in order.
    const QStringList& Failures() const { return failures_; }

private:
    void InstallComponents();
    void RemoveOldHelp();
    void CopyTree();
    // Creates every missing folder of path (absolute), from the root down.
    bool CreateFolderPath(const QString& path);
    void Fail(const QString& path) { failures_.append(path); }

    QString source_;
    QString destination_;
    QStringList failures_;
};

}  // namespace install
