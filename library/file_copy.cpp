#include "library/file_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "platform/staged_file.h"

namespace library::FileCopy {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}

bool copyInto(const QString& source, const QString& target, const QString& guard) {
    struct stat st;
    if (::lstat(native(target).constData(), &st) != 0) {
        if (::mkdir(native(target).constData(), 0700) != 0) return false;
    } else if (!S_ISDIR(st.st_mode)) {
        return false;
    }
    bool ok = true;
    // The entries are listed before anything is copied, so files written
    // into a target inside source are not seen here.
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue;
        const QString from = entry.absoluteFilePath();
        const QString to = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (canonical(from) == guard) continue;
            ok = copyInto(from, to, guard) && ok;
        } else if (entry.isFile()) {
            ok = copyFile(from, to) && ok;
        }
    }
    return ok;
}

}  // namespace

bool copyFile(const QString& source, const QString& target) {
    // The copies are of enciphered files, but a discarded half copy is
    // still overwritten before it goes.
    return platform::copyFileStaged(source, target, 0600, platform::StagedFile::KeepTargetMode,
                                    true);
}

bool copyFolder(const QString& source, const QString& target) {
    if (source.isEmpty() || target.isEmpty() || !QFileInfo(source).isDir()) return false;
    QString to = target;
    while (to.size() > 1 && to.endsWith(QLatin1Char('/'))) to.chop(1);
    if (!QDir().mkpath(to)) return false;
    const QString guard = canonical(to);
    if (guard == canonical(source)) return true;  // a folder onto itself
    return copyInto(source, to, guard);
}

}  // namespace library::FileCopy
