#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString homeOverride() {
    const QString home = qEnvironmentVariable("TESSALINE_HOME");
    return home.isEmpty() ? QString() : QDir::cleanPath(QDir(home).absolutePath());
}

// $XDG_..._HOME when it is an absolute path, else the fallback under $HOME.
QString xdgFolder(const char* var, const QString& fallback) {
    const QString v = qEnvironmentVariable(var);
    if (!v.isEmpty() && QDir::isAbsolutePath(v)) return QDir::cleanPath(v);
    return QDir::cleanPath(QDir::homePath() + "/" + fallback);
}

// Creates every missing level; the levels created here get mode 0700.
// Returns false when the path is not a folder afterwards.
bool makePrivatePath(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !makePrivatePath(parent)) return false;
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

QString configFolder() {
    const QString home = homeOverride();
    const QString folder = home.isEmpty()
        ? xdgFolder("XDG_CONFIG_HOME", ".config") + "/tessaline"
        : home + "/config";
    makePrivatePath(folder);
    return folder;
}

QString workFolder() {
    const QString home = homeOverride();
    const QString folder = home.isEmpty()
        ? xdgFolder("XDG_STATE_HOME", ".local/state") + "/tessaline/work"
        : home + "/work";
    makePrivatePath(folder);
    // The folder holds plaintext work files: nobody else may look in, also
    // when it was loosened after it was made (or a umask narrowed it).
    const QByteArray native = QFile::encodeName(folder);
    struct stat st;
    if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & 0777) != 0700)
        ::chmod(native.constData(), 0700);
    return folder;
}

QString dataHome() {
    const QString home = homeOverride();
    return home.isEmpty() ? xdgFolder("XDG_DATA_HOME", ".local/share") : home + "/data";
}

QString programFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
}

}  // namespace platform
