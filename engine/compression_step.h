#pragma once
// LHAClass: the compression step: packs a file into the work archive before
// it is enciphered, and unpacks a deciphered archive, through the
// archiver's command interface (its words handed over as a list, never as
// one quoted line, so a path may hold any character).
#include <QString>
#include <QStringList>

namespace engine {

class LHAClass {
public:
    // Extract false: adds FileName to the work archive (workArchive; the
    // memory-backed work folder's "LhaTemp.lzh" when empty). Extract true: unpacks the
    // archive FileName into Folder; with a member name only that member
    // (an archive of one member gives it whatever its name). 0 done, 10
    // failure; archiverCode receives the archiver's own result when given.
    int ProcessLHA(long hWnd, bool Extract, const QString& FileName, const QString& Folder,
                   const QString& workArchive = QString(), const QString& member = QString(),
                   int* archiverCode = nullptr);

    // The archiver's words of a call: command, switches, paths.
    static QStringList arguments(bool Extract, const QString& FileName, const QString& Folder,
                                 const QString& workArchive, const QString& member = QString());
    static QString defaultWorkArchive();
};

}  // namespace engine
