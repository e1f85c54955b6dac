#include "library/library_leftovers.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "platform/kept_file.h"
#include "platform/staged_file.h"
#include "platform/wipe.h"

namespace PassModule1 {

QStringList KeptKeysOf(const QString& keyPath) {
    if (keyPath.isEmpty()) return {};
    return platform::keptCopiesOf(platform::linkTarget(keyPath));
}

bool PutBackKeptKey(const QString& keptKey, const QString& keyPath) {
    const QString target = platform::linkTarget(keyPath);
    if (std::rename(QFile::encodeName(keptKey).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    return platform::syncFolderOf(target);
}

void CleanSaveLeftovers(const QString& libPath, const QString& keyPath) {
    for (const QString& path : {libPath, keyPath}) {
        if (path.isEmpty()) continue;
        const QString file = platform::linkTarget(path);
        // A save that runs in this folder (here or in another program)
        // holds it: its staged files are not leftovers.
        const platform::SaveFolderLock lock(QFileInfo(file).absolutePath(),
                                            platform::SaveFolderLock::Cleaning);
        if (!lock.locked()) continue;
        // Staged key files and kept keys hold a whole key: overwritten first.
        for (const QString& leftover : platform::stagedLeftoversOf(file) + platform::keptCopiesOf(file))
            platform::wipeAndRemove(leftover);
    }
}

}  // namespace PassModule1
