/*
 * Keeps plaintext in a uniquely named folder for as long as its owner lives: create makes the
 * folder, in memory or on disk by data size, and clear, which the destructor also runs, wipes the
 * files and removes it.
 */
#include "engine/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/wipe.h"

namespace engine {

PrivateWorkArea::~PrivateWorkArea() { clear(); }

bool PrivateWorkArea::create(qint64 dataBytes) {
    // A second create first wipes the earlier folder, whose path would otherwise be lost.
    clear();
    const QString folder =
        dataBytes <= InMemoryLimit ? platform::memoryWorkFolder() : platform::workFolder();
    path_ = createUniqueFolder(folder, QStringLiteral("record"));
    return !path_.isEmpty();
}

bool PrivateWorkArea::clear() {
    if (path_.isEmpty()) return true;
    bool wiped = true;
    QDir dir(path_);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        if (e.isDir() && !e.isSymLink()) QDir(e.filePath()).removeRecursively();
        else if (!platform::wipeAndRemove(e.filePath())) wiped = false;
    }
    QDir().rmdir(path_);
    // Forgotten even after a failed wipe, so only this call reports false; the next returns true.
    path_.clear();
    return wiped;
}

QString createUniqueFolder(const QString& folder, const QString& stem) {
    // mkdtemp overwrites the six X in place, hence the writable buffer.
    QByteArray tmpl = QFile::encodeName(folder + QLatin1Char('/') + stem + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(tmpl.data())) return QString();
    return QFile::decodeName(tmpl);
}

}  // namespace engine
