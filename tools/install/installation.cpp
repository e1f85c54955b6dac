#include "tools/install/installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQueue>

#include <cerrno>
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

// A folder below the destination that receives files: made when missing.
// It must be a real folder; a link there could lead out of the destination.
bool realFolder(const QString& path) {
    // Without a trailing "/": with one, lstat would follow a link.
    QString bare = path;
    while (bare.size() > 1 && bare.endsWith(QLatin1Char('/'))) bare.chop(1);
    const QByteArray name = native(bare);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT || ::mkdir(name.constData(), 0755) != 0) return false;
        if (::lstat(name.constData(), &st) != 0) return false;
    }
    return S_ISDIR(st.st_mode);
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

// The copy gets the shipped file's permission bits, so that the programs
// stay executable.
bool copyShipped(const QString& from, const QString& to) {
    struct stat st;
    const mode_t mode = ::stat(native(from).constData(), &st) == 0 ? (st.st_mode & 0777) : 0644;
    return platform::copyFileStaged(from, to, mode, platform::StagedFile::AlwaysNewMode, false);
}

QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? platform::normalizeAbsolutePath(path) : c;
}

}  // namespace

Installation::Installation(const QString& source, const QString& destination)
    : source_(folderPath(source)), destination_(folderPath(destination)) {}

QString Installation::SystemFolder() const {
    return destination_ + QLatin1String(LibraryFolder) + QLatin1Char('/');
}

void Installation::Run() {
    InstallComponents();
    RemoveOldHelp();
    if (!CreateFolderPath(destination_)) {
        Fail(destination_);
        return;
    }
    CopyTree();
}

void Installation::InstallComponents() {
    const QString system = SystemFolder();
    bool tried = false;
    bool ready = false;
    for (const Component& component : Components) {
        const QString from = findWithoutCase(source_, QString::fromLatin1(component.shipped));
        if (from.isEmpty()) continue;  // not shipped: nothing to install
        if (!tried) {
            tried = true;
            ready = CreateFolderPath(destination_) && realFolder(system);
            if (!ready) Fail(system);
        }
        if (!ready) continue;
        const QString to = system + QString::fromLatin1(component.installed);
        if (!copyShipped(from, to) || !platform::DLLSelfRegister(to)) Fail(to);
    }
}

// The help pages of an earlier installation go before the new ones arrive.
// Only a folder that holds an installed main program is an earlier
// installation: anywhere else a folder of that name is someone else's.
void Installation::RemoveOldHelp() {
    const QString html = destination_ + QStringLiteral("html");
    struct stat st;
    if (::lstat(native(html).constData(), &st) != 0) return;
    if (!QFileInfo(destination_ + QLatin1String(MainProgram)).isFile()) return;
    bool removed = true;
    if (S_ISLNK(st.st_mode))
        removed = ::unlink(native(html).constData()) == 0;  // the link, not what it points to
    else if (S_ISDIR(st.st_mode))
        removed = QDir(html).removeRecursively();
    if (!removed) Fail(html);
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
                const QString to = destination_ + relative + name;
                if (!realFolder(to)) {
                    Fail(to);
                    continue;
                }
                queue.enqueue(relative + name + QLatin1Char('/'));
            } else if (entry.isFile() && CopiedWithTree(name)) {
                const QString to = destination_ + relative + InstalledName(name);
                if (++files > MaxFiles) {
                    Fail(to);
                    queue.clear();
                    break;
                }
                if (!copyShipped(entry.absoluteFilePath(), to)) Fail(to);
            }
        }
        QCoreApplication::processEvents();
    }
}

}  // namespace install
