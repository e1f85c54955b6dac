#include "library/library_leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "library/data_field.h"
#include "platform/kept_file.h"
#include "platform/staged_file.h"
#include "platform/wipe.h"

namespace library::PassModule1 {

QStringList KeptKeysOf(const QString& keyPath) {
    if (keyPath.isEmpty()) return {};
    return platform::keptCopiesOf(platform::linkTarget(keyPath));
}

bool PutBackKeptKey(const QString& keptKey, const QString& keyPath) {
    const QString target = platform::linkTarget(keyPath);
    if (std::rename(QFile::encodeName(keptKey).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // The key is back under its name (and the kept name gone) whether or
    // not the folder syncs: should a crash undo the rename, the kept name
    // is there again for the next open.
    platform::syncFolderOf(target);
    return true;
}

namespace {

// A file name of a library or key file (the copies in a backup folder
// carry numbers: "lib3.de5").
bool libraryOrKeyName(const QString& name) {
    return name.endsWith(QStringLiteral(".de5"), Qt::CaseInsensitive) ||
           name.endsWith(QStringLiteral(".ky5"), Qt::CaseInsensitive);
}

// Wipes the staged files in folder whose targets are named in names (and,
// with anyLibraryOrKey, of any library or key file: a backup folder), and
// the kept copies of keyFile (may be empty), unless a save (here or in
// another program) holds the folder: its staged files are not leftovers.
// Staged files of other files (an encryption running in that folder) and
// kept keys of other key files (whose own library's open puts them back)
// stay.
void cleanFolder(const QString& folder, const QStringList& names, const QString& keyFile,
                 bool anyLibraryOrKey = false) {
    if (folder.isEmpty()) return;
    const platform::SaveFolderLock lock(folder, platform::SaveFolderLock::Cleaning);
    if (!lock.locked()) return;
    // Staged key files and kept keys hold a whole key: overwritten first.
    // A kept key that is still a second name of a file in use (a crash
    // before its replacement took the name) only loses that name:
    // overwriting it would destroy the key in use.
    QStringList leftovers;
    if (anyLibraryOrKey)
        for (const QString& staged : platform::stagedLeftoversIn(folder))
            if (libraryOrKeyName(platform::stagedTargetName(staged))) leftovers << staged;
    // By the staged names of each file: a long name is shortened in them.
    for (const QString& name : names)
        if (!name.isEmpty())
            for (const QString& staged : platform::stagedLeftoversOf(folder + QLatin1Char('/') + name))
                if (!leftovers.contains(staged)) leftovers << staged;
    if (!keyFile.isEmpty()) leftovers += platform::keptCopiesOf(keyFile);
    for (const QString& leftover : leftovers) {
        struct stat st;
        const QByteArray name = QFile::encodeName(leftover);
        if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
            ::unlink(name.constData());
        else
            platform::wipeAndRemove(leftover);
    }
}

QString folderOf(const QString& file) { return file.isEmpty() ? QString() : QFileInfo(file).absolutePath(); }

}  // namespace

void CleanSaveLeftovers(const QString& libPath, const QString& keyPath, bool keptKeysSpare) {
    const QString lib = libPath.isEmpty() ? QString() : platform::linkTarget(libPath);
    const QString key = keyPath.isEmpty() ? QString() : platform::linkTarget(keyPath);
    const QString libName = lib.isEmpty() ? QString() : QFileInfo(lib).fileName();
    const QString keyName = key.isEmpty() ? QString() : QFileInfo(key).fileName();
    const QString kept = keptKeysSpare ? key : QString();
    if (folderOf(lib) != folderOf(key)) {
        cleanFolder(folderOf(lib), {libName}, QString());
        cleanFolder(folderOf(key), {keyName}, kept);
    } else {
        cleanFolder(folderOf(lib), {libName, keyName}, kept);
    }
}

void CleanBackupLeftovers(const BackupPair& pair) {
    const QString key = pair.key.isEmpty() ? QString() : platform::linkTarget(pair.key);
    const QString keyFolder = key.isEmpty() ? QDir(pair.keyFolder).absolutePath() : folderOf(key);
    const QString libFolder = QDir(pair.libraryFolder).absolutePath();
    const QString libName = pair.library.isEmpty() ? QString() : QFileInfo(pair.library).fileName();
    const QString keyName = key.isEmpty() ? QString() : QFileInfo(key).fileName();
    if (!pair.libraryFolder.isEmpty() && (pair.keyFolder.isEmpty() || libFolder != keyFolder))
        cleanFolder(libFolder, {libName}, QString(), true);
    if (!pair.keyFolder.isEmpty())
        cleanFolder(keyFolder, libFolder == keyFolder ? QStringList{libName, keyName} : QStringList{keyName}, key, true);
}

BackupPair BackupPairOf(const QString& data, const QString& libPath, const QString& keyPath) {
    auto folderItem = [&data](int kind) {
        QString text = data;
        int pos = 0, len = 0, notFound = 0;
        const QString value = GetDataItem(text, pos, len, kind, notFound);
        // Only a full path names a backup place.
        return notFound == 0 && QDir::isAbsolutePath(value) ? value : QString();
    };
    BackupPair pair;
    pair.libraryFolder = folderItem(3);
    pair.keyFolder = folderItem(2);
    if (!pair.libraryFolder.isEmpty() && !libPath.isEmpty())
        pair.library = pair.libraryFolder + QFileInfo(libPath).fileName();
    if (!pair.keyFolder.isEmpty() && !keyPath.isEmpty())
        pair.key = pair.keyFolder + QFileInfo(keyPath).fileName();
    return pair;
}

}  // namespace library::PassModule1
