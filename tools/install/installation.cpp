#include "tools/install/installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQueue>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/drives.h"
#include "platform/selfreg/self_register.h"
#include "platform/staged_file.h"
#include "tools/install/shipped_files.h"

namespace install {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString folderPath(const QString& path) {
    const QString clean = platform::normalizeAbsolutePath(path);
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

// Opens the folder relative ("a/b/", names below base) level by level from
// the folder open as base, making the levels that are missing. Each level
// must be a real folder: a link at any level could lead out of the
// destination, and is refused however late it was put there, since each
// level is opened without following a link. -1 when a level cannot be made
// or opened.
int openRealFolderAt(int base, const QString& relative) {
    int current = ::fcntl(base, F_DUPFD_CLOEXEC, 0);
    for (const QString& level : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (current < 0) break;
        const QByteArray name = native(level);
        if (::mkdirat(current, name.constData(), 0755) != 0 && errno != EEXIST) {
            ::close(current);
            return -1;
        }
        const int next = ::openat(current, name.constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(current);
        current = next;
    }
    return current;
}

// Removes name in the folder open as parent, and all below it when it is
// a folder: each folder is opened from the one above without following a
// link, so a link found anywhere (or put there meanwhile) loses only its
// own name and nothing outside is touched.
bool removeTreeAt(int parent, const char* name, int depth) {
    if (::unlinkat(parent, name, 0) == 0) return true;  // a file or a link
    if (errno != EISDIR || depth > Installation::MaxLevels) return false;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    bool removed = true;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        removed = removeTreeAt(::dirfd(folder), entry->d_name, depth + 1) && removed;
    }
    ::closedir(folder);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && removed;
}

// The file of that name in folder, its letters in any case (the exact name
// first).
QString findWithoutCase(const QString& folder, const QString& name) {
    if (QFileInfo(folder + name).isFile()) return folder + name;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return folder + entry;
    return QString();
}

// The permission bits of a copy: the shipped file's, so that the programs
// stay executable.
mode_t shippedMode(const QString& from) {
    struct stat st;
    return ::stat(native(from).constData(), &st) == 0 ? (st.st_mode & 0777) : 0644;
}

QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? platform::normalizeAbsolutePath(path) : c;
}

}  // namespace

Installation::Installation(const QString& source, const QString& destination)
    : source_(folderPath(source)), destination_(folderPath(destination)) {}

Installation::~Installation() {
    if (destinationFd_ >= 0) ::close(destinationFd_);
}

QString Installation::InstalledProgram() const {
    if (!program_.valid) return QString();
    QString folder = platform::resolvedPath(destination_);
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const QString program = folder + QLatin1String(MainProgram);
    // A link made in its place may take the freed inode number: only a
    // regular file is the program.
    const platform::FileSnapshot now = platform::snapshotOf(program);
    return now.regular && now.identity == program_ ? program : QString();
}

bool Installation::OpenDestination() {
    if (!destinationTried_) {
        destinationTried_ = true;
        // The chosen path itself may pass through links: that is the
        // user's choice. What lies below it is checked level by level.
        if (CreateFolderPath(destination_))
            destinationFd_ = ::open(native(destination_).constData(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return destinationFd_ >= 0;
}

void Installation::Place(int folderFd, const QString& from, const QString& name,
                         const QString& path) {
    platform::FileIdentity placed;
    if (!platform::copyFileOverNameAt(folderFd, name, from, shippedMode(from), &placed)) {
        Fail(path);
        return;
    }
    if (path == destination_ + QLatin1String(MainProgram)) program_ = placed;
}

QString Installation::SystemFolder() const {
    return destination_ + QLatin1String(LibraryFolder) + QLatin1Char('/');
}

void Installation::Run() {
    InstallComponents();
    RemoveOldHelp();
    if (!OpenDestination()) {
        Fail(destination_);
        return;
    }
    CopyTree();
}

void Installation::InstallComponents() {
    const QString system = SystemFolder();
    bool tried = false;
    int folderFd = -1;
    for (const Component& component : Components) {
        const QString from = findWithoutCase(source_, QString::fromLatin1(component.shipped));
        if (from.isEmpty()) continue;  // not shipped: nothing to install
        if (!tried) {
            tried = true;
            if (OpenDestination())
                folderFd = openRealFolderAt(destinationFd_, QLatin1String(LibraryFolder));
            if (folderFd < 0) Fail(system);
        }
        if (folderFd < 0) continue;
        const QString name = QString::fromLatin1(component.installed);
        const int before = int(failures_.size());
        Place(folderFd, from, name, system + name);
        if (failures_.size() == before && !platform::DLLSelfRegister(system + name))
            Fail(system + name);
    }
    if (folderFd >= 0) ::close(folderFd);
}

// The help pages of an earlier installation go before the new ones arrive.
// Only a folder that holds an installed main program is an earlier
// installation: anywhere else a folder of that name is someone else's.
void Installation::RemoveOldHelp() {
    const QString html = destination_ + QStringLiteral("html");
    struct stat st;
    if (::lstat(native(html).constData(), &st) != 0) return;
    if (!OpenDestination()) return;  // Run reports the destination
    // The main program may be a link in an earlier installation.
    if (::fstatat(destinationFd_, MainProgram, &st, 0) != 0 || !S_ISREG(st.st_mode)) return;
    if (::fstatat(destinationFd_, "html", &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode)) return;
    if (!removeTreeAt(destinationFd_, "html", 0)) Fail(html);
}

bool Installation::CreateFolderPath(const QString& path) {
    const QString clean = platform::normalizeAbsolutePath(path);
    if (!clean.startsWith(QLatin1Char('/'))) return false;
    const QStringList levels = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (levels.size() > MaxLevels) return false;
    QString current;
    for (const QString& level : levels) {
        current += QLatin1Char('/') + level;
        struct stat st;
        if (::stat(native(current).constData(), &st) == 0) continue;
        if (::mkdir(native(current).constData(), 0755) != 0 && errno != EEXIST) return false;
    }
    // The chosen path itself may pass through links: that is the user's
    // choice.
    return QFileInfo(clean).isDir();
}

// Breadth first through the shipped tree; each folder is listed when its
// turn comes, and the message loop runs after each.
void Installation::CopyTree() {
    const QString destinationItself = canonical(destination_);
    QQueue<QString> queue;  // folders relative to source, "" or ending in "/"
    queue.enqueue(QString());
    int folders = 0;
    int files = 0;
    while (!queue.isEmpty()) {
        const QString relative = queue.dequeue();
        if (++folders > MaxFolders) {
            Fail(destination_ + relative);
            break;
        }
        // The folder that receives this folder's files, opened from the
        // destination once more: a level that became a link since it was
        // made is refused now.
        const int folderFd = openRealFolderAt(destinationFd_, relative);
        if (folderFd < 0) {
            Fail(destination_ + relative);
            continue;
        }
        const QFileInfoList entries = QDir(source_ + relative)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            if (entry.isDir()) {
                // A linked folder could lead anywhere, even round in a
                // circle; a destination inside the source is not copied
                // into itself.
                if (entry.isSymLink() || canonical(entry.absoluteFilePath()) == destinationItself)
                    continue;
                const int subFd = openRealFolderAt(folderFd, name);
                if (subFd < 0) {
                    Fail(destination_ + relative + name);
                    continue;
                }
                ::close(subFd);
                queue.enqueue(relative + name + QLatin1Char('/'));
            } else if (entry.isFile() && CopiedWithTree(name)) {
                const QString to = destination_ + relative + InstalledName(name);
                if (++files > MaxFiles) {
                    Fail(to);
                    queue.clear();
                    break;
                }
                Place(folderFd, entry.absoluteFilePath(), InstalledName(name), to);
            }
        }
        ::close(folderFd);
        QCoreApplication::processEvents();
    }
}

}  // namespace install
