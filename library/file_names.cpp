/*
 * Finds free numbered names by trying 1, 2, 3 and so on until no entry has the name, and passes
 * path splitting and value formatting to a support object made for each call. The file variant
 * only returns a name and creates nothing, while the folder variant creates the folder before
 * returning it.
 */
#include "library/file_names.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support_toolbox.h"

namespace library {
namespace {

// Numbered names stop here instead of searching forever.
constexpr int kMaxNumber = 1000000;

// An empty folder becomes "/", so the names then lie in the root.
QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// lstat does not follow links, so a dangling link still counts as taken. Any failure of lstat
// reads as "free".
bool entryExists(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

}  // namespace

QString MakeNewFileName(const QString& folder, const QString& name, const QString& extension) {
    const QString base = withSlash(folder);
    const QByteArray native = QFile::encodeName(base);
    struct stat st;
    // Without search permission every lstat below would fail and number 1 would look free. A
    // folder that does not exist yet passes this check.
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode) || ::access(native.constData(), X_OK) != 0) return QString();
    } else if (errno == ENOTDIR || errno == EACCES) {
        return QString();
    }
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString candidate =
            base + name + QString::number(n) + QLatin1Char('.') + extension;
        // With a1.txt and a2.txt present, name "a" and extension "txt" give a3.txt.
        if (!entryExists(candidate)) return candidate;
    }
    return QString();
}

QString MakeNewFolder(const QString& parent, const QString& name) {
    support::SupportClass1 support;
    const QString base = withSlash(parent);
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString candidate = base + name + QString::number(n);
        // A file of that name takes the number too.
        if (support.CheckFolderExists(candidate) || entryExists(candidate)) continue;
        support.CreateFolder(candidate + QLatin1Char('/'));
        return candidate + QLatin1Char('/');
    }
    return QString();
}

QString GetFileExtension(const QString& path) {
    return support::SupportClass1().GetFnameInKakucho(path);
}

QString GetFolderPart(const QString& path) {
    return support::SupportClass1().GetFnameInFolder(path);
}

QString GetFileNamePart(const QString& path) {
    return support::SupportClass1().GetFnameInFname(path);
}

QString NumberToText(const QVariant& number) {
    return support::SupportClass1().ValueToString(number);
}

QString BoolToFlag(bool value) { return support::SupportClass1().ChangeBooToString(value); }

}  // namespace library
