#pragma once
// The compression step: packs a file into the work archive before it is
// enciphered, and unpacks a deciphered archive, through the archiver's
// command interface.
#include <QString>

namespace engine {

class LHAClass {
public:
    // Extract false: adds FileName to the work archive (workArchive; the
    // work folder's "LhaTemp.lzh" when empty). Extract true: unpacks the
    // archive FileName into Folder. 0 done, 10 failure.
    int ProcessLHA(long hWnd, bool Extract, const QString& FileName, const QString& Folder,
                   const QString& workArchive = QString());

    // The archiver command line of a call.
    static QString commandLine(bool Extract, const QString& FileName, const QString& Folder,
                               const QString& workArchive);
    static QString defaultWorkArchive();
};

}  // namespace engine
