// HairetsuCHAOS: file utilities of the cipher module that other modules
// call too.
#include "library/library_cipher.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codec.h"

namespace library {

// Follows symbolic links, so a link whose target is gone counts as missing; anything else that is
// not a folder, a device too, counts as a file.
bool HairetsuCHAOS::HaveFile(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool HairetsuCHAOS::HaveFolder(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Counts bytes in code page 932, where a kanji takes two, so the result can exceed text.size().
qsizetype HairetsuCHAOS::AnsiByteLength(const QString& text) {
    return platform::cp932Length(text);
}

QString HairetsuCHAOS::PathFolderPart(const QString& path, int skip) {
    // A negative skip counts as 0. "/a/b/c.txt" with skip 3 leaves "b/c.txt" and gives "b/".
    const QString rest = path.mid(std::max(skip, 0));
    const qsizetype last = rest.lastIndexOf(QLatin1Char('/'));
    return last < 0 ? QString() : rest.left(last + 1);
}

QString HairetsuCHAOS::PathNamePart(const QString& path) {
    const qsizetype last = path.lastIndexOf(QLatin1Char('/'));
    return last < 0 ? QString() : path.mid(last + 1);
}

bool HairetsuCHAOS::DeleteIfPresent(const QString& path) {
    if (path.isEmpty()) return false;
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // lstat sees the link itself, so a dangling link, missing to HaveFile, is still removed and a
    // link's target stays.
    if (::lstat(name.constData(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return false;
    // ENOENT means the file vanished after the lstat, which is no failure.
    return ::unlink(name.constData()) != 0 && errno != ENOENT;
}

}  // namespace library
