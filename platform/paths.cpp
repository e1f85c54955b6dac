#include "platform/paths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "platform/dialogs.h"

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

// A folder of this user that nobody else can enter: a real folder (not a
// link), owned by the effective user, without rights for group or others.
bool isPrivateFolder(const QByteArray& native) {
    struct stat st;
    return ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// Makes (or takes over) folder as a private folder of this user: created
// with mode 0700; an existing one must be a real folder of ours, and is
// narrowed to 0700 when it was loosened. False when it cannot be used.
bool takePrivateFolder(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) return false;
    return isPrivateFolder(native);
}

// The user's name as a folder name: the login name when it is a plain
// one, else the user number.
QString userFolderName() {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._][A-Za-z0-9._-]*$"));
    const uid_t uid = ::geteuid();
    if (const struct passwd* pw = ::getpwuid(uid)) {
        const QString name = QString::fromLocal8Bit(pw->pw_name);
        if (plain.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String(".."))
            return name;
    }
    return QString::number(uid);
}

// Told once per process when plaintext work files have to go to the disk.
void tellDiskFallback(const QString& folder) {
    static std::atomic<bool> told{false};
    if (told.exchange(true)) return;
    const QString text =
        QStringLiteral("メモリ上の作業フォルダ（$XDG_RUNTIME_DIR または /dev/shm）が使用できません。") +
        QStringLiteral("\r\n") +
        QStringLiteral("作業ファイルはディスク上のフォルダ [") + folder +
        QStringLiteral("] に作成され、使用後に上書き消去されますが、") + QStringLiteral("\r\n") +
        QStringLiteral("ディスクの種類によっては内容が残る可能性があります。");
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        msgBox(text, vbExclamation, QStringLiteral("操作上の注意"));
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// When "<name>" in shmDir is taken by someone else (a folder of another
// user, a link): a private folder "<name>-XXXXXX" with a random ending,
// made the way mkdtemp makes one (nobody else can make a folder that is
// ours). Later processes find it again as the first such folder of ours.
QString privateFolderBeside(const QString& shmDir, const QString& name) {
    const QDir shm(shmDir);
    const QStringList taken = shm.entryList({name + QStringLiteral("-??????")},
                                            QDir::Dirs | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString& entry : taken) {
        const QString folder = shm.filePath(entry);
        if (isPrivateFolder(QFile::encodeName(folder))) return folder;
    }
    QByteArray pattern = QFile::encodeName(shm.filePath(name + QStringLiteral("-XXXXXX")));
    if (!::mkdtemp(pattern.data())) return QString();
    const QString folder = QFile::decodeName(pattern);
    return isPrivateFolder(pattern) ? folder : QString();
}

// runtimeDir + "/tessaline" or shmDir + "/tessaline-<user>" (or a private
// folder of a random name beside it), made private; "" when none can be
// used.
QString memoryBase(const QString& runtimeDir, const QString& shmDir) {
    // The runtime folder is the user's own already; it must be private
    // and held in memory.
    if (!runtimeDir.isEmpty() && QDir::isAbsolutePath(runtimeDir)) {
        const QString base = QDir::cleanPath(runtimeDir);
        const QString folder = base + QStringLiteral("/tessaline");
        if (isPrivateFolder(QFile::encodeName(base)) && isMemoryBacked(base) && takePrivateFolder(folder))
            return folder;
    }
    // /dev/shm is shared by every user: a folder named for this user that
    // someone else made (or a link put there) is never used.
    if (!shmDir.isEmpty() && isMemoryBacked(shmDir)) {
        const QString name = QStringLiteral("tessaline-") + userFolderName();
        const QString folder = QDir::cleanPath(shmDir) + QLatin1Char('/') + name;
        if (takePrivateFolder(folder)) return folder;
        return privateFolderBeside(QDir::cleanPath(shmDir), name);
    }
    return QString();
}

}  // namespace

bool isMemoryBacked(const QString& path) {
    struct statfs fs;
    if (::statfs(QFile::encodeName(path).constData(), &fs) != 0) return false;
    return fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
}

QString memoryWorkFolder() {
    return memoryWorkFolderIn(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm"));
}

QString memoryWorkFolderIn(const QString& runtimeDir, const QString& shmDir) {
    QString folder = memoryBase(runtimeDir, shmDir);
    const QString home = homeOverride();
    if (!folder.isEmpty() && !home.isEmpty()) {
        // One subfolder per home, so that programs run with different
        // homes (tests above all) never share their work files.
        const QByteArray digest = QCryptographicHash::hash(home.toUtf8(), QCryptographicHash::Sha256).toHex();
        const QString sub = folder + QStringLiteral("/home-") + QString::fromLatin1(digest.left(32));
        folder = takePrivateFolder(sub) ? sub : QString();
    }
    if (!folder.isEmpty()) return folder;
    folder = workFolder();
    tellDiskFallback(folder);
    return folder;
}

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
