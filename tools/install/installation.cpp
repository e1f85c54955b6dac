#include "tools/install/installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQueue>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
// the folder open as base, making the levels that are missing when make
// is set (each one made is appended to made, as its path from base). Each
// level must be a real folder: a link at any level could lead out of the
// destination, and is refused however late it was put there, since each
// level is opened without following a link. -1 when a level cannot be made
// or opened.
int openRealFolderAt(int base, const QString& relative, bool make, QStringList* made) {
    int current = ::fcntl(base, F_DUPFD_CLOEXEC, 0);
    QString path;
    for (const QString& level : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (current < 0) break;
        const QByteArray name = native(level);
        path += level + QLatin1Char('/');
        if (make) {
            if (::mkdirat(current, name.constData(), 0755) == 0) {
                if (made) made->append(path);
            } else if (errno != EEXIST) {
                ::close(current);
                return -1;
            }
        }
        const int next = ::openat(current, name.constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(current);
        current = next;
    }
    return current;
}

// The marks of a second name: an old file of an earlier installation, which
// goes once the new one is in place, and a file of the user's own, which is
// kept.
const QByteArray OldMark = ".~tsl-old-";
const QByteArray OwnMark = ".~tsl-own-";

// The start of every second name of name: ".name" and the mark.
QByteArray keptPrefix(const QByteArray& name, const QByteArray& mark) {
    return "." + name.left(NAME_MAX - 20) + mark;
}

// A free hidden name beside name for its old file while the new one takes
// its place: ".name.~tsl-old-XXXXXX" (or the mark given).
QByteArray keptNameFor(int folderFd, const QByteArray& name, const QByteArray& mark = OldMark) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray kept = keptPrefix(name, mark);
        for (int i = 0; i < 6; ++i)
            kept += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
        struct stat st;
        if (::fstatat(folderFd, kept.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return kept;
    }
    return QByteArray();
}

// True when entry is prefix followed by six letters and digits.
bool randomlyEnded(const char* entry, const QByteArray& prefix) {
    const size_t length = std::strlen(entry);
    if (length != size_t(prefix.size()) + 6 || std::strncmp(entry, prefix.constData(), size_t(prefix.size())) != 0)
        return false;
    for (size_t i = size_t(prefix.size()); i < length; ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
    return true;
}

// True when name is a staged copy of some file: ".<name>.~tsl-staged-"
// followed by six letters and digits.
bool stagedName(const char* name) {
    static const QByteArray marker = platform::stagedNamePrefix(QStringLiteral("x")).mid(2);
    const QByteArray entry(name);
    const qsizetype at = entry.lastIndexOf(marker);
    return entry.startsWith('.') && at > 1 && randomlyEnded(name, entry.left(at + marker.size()));
}

// A name of an entry of a folder: no "/", not "." or "..".
bool entryName(const QByteArray& name) {
    return !name.isEmpty() && !name.contains('/') && !name.contains('\0') && name != "." && name != "..";
}

// A decimal number, as the record writes device and inode numbers.
bool decimal(const QByteArray& field) {
    if (field.isEmpty() || field.size() > 20) return false;
    for (const char c : field)
        if (c < '0' || c > '9') return false;
    return true;
}

// A folder below the destination as "a/b/" or "a/b" ("" for the
// destination itself): relative, without "." or ".." steps.
bool folderBelow(const QByteArray& folder) {
    if (folder.isEmpty()) return true;
    for (const QByteArray& step : folder.chopped(folder.endsWith('/') ? 1 : 0).split('/'))
        if (!entryName(step)) return false;
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isIdentity(const struct stat& st, const platform::FileIdentity& identity) {
    return identity.valid && st.st_dev == identity.device && st.st_ino == identity.inode;
}

// Writes all of data to fd; false on any failure.
bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

QByteArray field(const QByteArray& bytes) { return bytes.toPercentEncoding(); }
QByteArray field(const QString& text) { return field(QFile::encodeName(text)); }

// Syncs the folder open as fd, so that its renames are on the disk; file
// systems that cannot sync a folder pass.
bool syncFolder(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == EBADF;
}

// Removes name in the folder open as parent, and all below it when it is
// a folder: each folder is opened from the one above without following a
// link, so a link found anywhere (or put there meanwhile) loses only its
// own name and nothing outside is touched.
// Calls each(folderFd, entryName) for every entry of the folder name in
// the folder open as parent, opened without following a link; false when
// it could not be opened.
template <typename Each>
bool forEachEntryAt(int parent, const char* name, Each each) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        each(::dirfd(folder), entry->d_name);
    }
    ::closedir(folder);
    return true;
}

bool removeTreeAt(int parent, const char* name, int depth) {
    if (::unlinkat(parent, name, 0) == 0) return true;  // a file or a link
    if (errno != EISDIR || depth > Installation::MaxLevels) return false;
    bool removed = true;
    if (!forEachEntryAt(parent, name, [&](int folder, const char* entry) {
            removed = removeTreeAt(folder, entry, depth + 1) && removed;
        }))
        return false;
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && removed;
}

// Removes the folder name in the folder open as parent when it holds
// nothing but staged copies (regular files of this user) and folders that
// hold no more: what a killed installation made of a fresh help folder.
// True when the folder is gone.
bool removeStagedTreeAt(int parent, const char* name, int depth) {
    if (depth > Installation::MaxLevels) return false;
    if (!forEachEntryAt(parent, name, [&](int folder, const char* entry) {
            struct stat st;
            if (::fstatat(folder, entry, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
            if (S_ISDIR(st.st_mode))
                removeStagedTreeAt(folder, entry, depth + 1);
            else if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && stagedName(entry))
                ::unlinkat(folder, entry, 0);
        }))
        return false;
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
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
    if (recordFd_ >= 0) ::close(recordFd_);
    if (destinationFd_ >= 0) ::close(destinationFd_);
}

QString Installation::InstalledProgram() const {
    if (!program_.identity.valid) return QString();
    QString folder = platform::resolvedPath(destination_);
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const QString program = folder + QLatin1String(MainProgram);
    // A link or another file made in its place may take the freed inode
    // number: only the very file placed, unchanged since, is the program.
    const platform::FileSnapshot now = platform::snapshotOf(program);
    return now.regular && now.unchangedSince(program_) ? program : QString();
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

int Installation::OpenFolder(const QString& relative, bool make) {
    return openRealFolderAt(destinationFd_, relative, make, &madeFolders_);
}

QString Installation::SystemFolder() const {
    return destination_ + QLatin1String(LibraryFolder) + QLatin1Char('/');
}

void Installation::Run() {
    outcome_ = Outcome::NotChanged;
    // One installation at a time in a destination: another one's staged
    // files are no leftovers.
    if (!OpenDestination() || ::flock(destinationFd_, LOCK_EX | LOCK_NB) != 0) {
        Fail(destination_);
        RemoveMadeLevels();
        return;
    }
    const auto unlock = qScopeGuard([this] { ::flock(destinationFd_, LOCK_UN); });
    // What an earlier installation left half done is put back first: this
    // one's rollback could only return to a mix.
    if (!RecoverEarlierRun()) {
        // A record that cannot be read changed nothing: the run stops
        // without taking it for a mix.
        earlierRunMixed_ = !recordUnreadable_;
        outcome_ = recordUnreadable_ ? Outcome::NotChanged : Outcome::Mixed;
        return;
    }
    // Files at installed names are an earlier installation's only where its
    // main program stands; anywhere else they are the user's own, and kept.
    struct stat program;
    earlierInstall_ = ::fstatat(destinationFd_, MainProgram, &program, 0) == 0 && S_ISREG(program.st_mode);
    // A help folder shipped under the old help folder's own name is
    // staged into a fresh folder: the old one is put aside first.
    const bool oldHelp = OldHelpToRemove();
    const bool shipsHelpFolder = QFileInfo(source_ + QStringLiteral("html")).isDir();
    if (oldHelp && shipsHelpFolder && !PutOldHelpAside()) {
        Discard();
        return;
    }
    StageComponents();
    StageTree();
    if (!failures_.isEmpty()) {
        Discard();
        return;
    }
    if (oldHelp && !shipsHelpFolder && !PutOldHelpAside()) {
        Discard();
        return;
    }
    if (!RecordFiles()) {
        Fail(RecordPath());
        Discard();
        return;
    }
    if (!Commit()) return;
    // Every new file is in place. Once the record says so on the disk, the
    // way back is closed and the old files may go.
    if (!MarkRecordDone()) {
        Fail(RecordPath());
        Rollback();
        return;
    }
    RemoveRecord();
    outcome_ = Outcome::Installed;
    DropOldFiles();
    Register();
}

bool Installation::Recover() {
    if (!destinationTried_) {
        destinationTried_ = true;
        destinationFd_ = ::open(native(destination_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (destinationFd_ < 0) return true;  // no destination, no record
    if (::flock(destinationFd_, LOCK_EX | LOCK_NB) != 0) {
        Fail(destination_);
        return false;
    }
    const bool recovered = RecoverEarlierRun();
    ::flock(destinationFd_, LOCK_UN);
    return recovered;
}

bool Installation::Record(const QByteArray& lines) {
    if (!recordMade_) {
        // The first name, unless an entry that is no record of this
        // installer holds it (it is left alone).
        struct stat st;
        recordName_ = ::fstatat(destinationFd_, RecordName, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT
                          ? RecordName
                          : SecondRecordName;
        recordFd_ = ::openat(destinationFd_, recordName_,
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600);
        if (recordFd_ < 0) return false;
        recordMade_ = true;
        if (!syncFolder(destinationFd_)) return false;
    }
    return recordFd_ >= 0 && writeAll(recordFd_, lines) && ::fsync(recordFd_) == 0;
}

bool Installation::MarkRecordDone() {
    const off_t before = ::lseek(recordFd_, 0, SEEK_END);
    bool done = before >= 0 && writeAll(recordFd_, "done\n") && ::fsync(recordFd_) == 0;
    if (!done && before >= 0) ::ftruncate(recordFd_, before);
    done = ::close(recordFd_) == 0 && done;
    recordFd_ = -1;
    if (!done && before >= 0) {
        // The mark may have reached the disk all the same: it goes again,
        // so that the rollback that follows is not taken for done.
        const int fd = ::openat(destinationFd_, recordName_, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            ::ftruncate(fd, before);
            ::fsync(fd);
            ::close(fd);
        }
    }
    return done;
}

bool Installation::RecordFiles() {
    QByteArray lines;
    for (const QString& folder : madeFolders_) lines += "dir\t" + field(folder) + "\n";
    QString open;
    int folderFd = -1;
    for (StagedFile& file : staged_) {
        if (folderFd < 0 || file.folder != open) {
            if (folderFd >= 0) ::close(folderFd);
            open = file.folder;
            folderFd = OpenFolder(open, false);
        }
        struct stat st;
        if (folderFd >= 0 &&
            ::fstatat(folderFd, file.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(st.st_mode))
            file.kept = keptNameFor(folderFd, file.name, earlierInstall_ ? OldMark : OwnMark);
        lines += "file\t" + field(file.folder) + '\t' + field(file.name) + '\t' +
                 field(file.staged) + '\t' + field(file.kept) + '\t' +
                 QByteArray::number(quint64(file.identity.device)) + '\t' +
                 QByteArray::number(quint64(file.identity.inode)) + "\n";
    }
    if (folderFd >= 0) ::close(folderFd);
    return Record(lines);
}

bool Installation::RemoveRecord() {
    if (recordFd_ >= 0) ::close(recordFd_);
    recordFd_ = -1;
    if (!recordMade_) return true;
    recordMade_ = false;
    return ::unlinkat(destinationFd_, recordName_, 0) == 0 || errno == ENOENT;
}

bool Installation::RecoverEarlierRun() {
    for (const char* name : {RecordName, SecondRecordName})
        if (!RecoverRecord(name)) return false;
    return true;
}

bool Installation::OwnRecordLine(const QByteArray& kind, const QList<QByteArray>& fields) const {
    const auto shippedFolder = [&](const QByteArray& folder) {
        const QString relative = QFile::decodeName(folder);
        return folder.isEmpty() || relative == QLatin1String(LibraryFolder) + QLatin1Char('/') ||
               QFileInfo(source_ + relative).isDir();
    };
    if (kind == "dir") return folderBelow(fields[0]) && !fields[0].isEmpty() && shippedFolder(fields[0]);
    if (kind == "help") return randomlyEnded(fields[0].constData(), keptPrefix("html", OldMark));
    const QByteArray& folder = fields[0];
    const QByteArray& name = fields[1];
    const QByteArray& staged = fields[2];
    const QByteArray& kept = fields[3];
    if (!folderBelow(folder) || !entryName(name) || !decimal(fields[4]) || !decimal(fields[5])) return false;
    // A file this installer installs: a component in the library folder,
    // or a file of the shipped tree.
    const QString relative = QFile::decodeName(folder);
    const QString installed = QFile::decodeName(name);
    bool ships = false;
    if (relative == QLatin1String(LibraryFolder) + QLatin1Char('/'))
        for (const Component& component : Components) ships = ships || name == component.installed;
    const QString shipped = installed + QLatin1Char('@');
    ships = ships || (shippedFolder(folder) && CopiedWithTree(shipped) && QFileInfo(source_ + relative + shipped).isFile());
    if (!ships) return false;
    if (!staged.isEmpty() && !randomlyEnded(staged.constData(), platform::stagedNamePrefix(installed)))
        return false;
    return kept.isEmpty() || randomlyEnded(kept.constData(), keptPrefix(name, OldMark)) ||
           randomlyEnded(kept.constData(), keptPrefix(name, OwnMark));
}

bool Installation::RecoverRecord(const char* recordName) {
    const QString recordPath = destination_ + QLatin1String(recordName);
    const auto unreadable = [&](int error) {
        recordUnreadable_ = true;
        failures_.append(recordPath + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) +
                         QLatin1Char(')'));
        return false;
    };
    // Only this user's regular file with no other name is a record of this
    // installer; anything else at the name (another user's file, a link, a
    // named pipe, a second name of some file) is left alone and named.
    struct stat st;
    if (::fstatat(destinationFd_, recordName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || unreadable(errno);
    const auto foreign = [&] {
        foreignRecords_.append(recordPath);
        return true;
    };
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) return foreign();
    const int fd = ::openat(destinationFd_, recordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || unreadable(errno);
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !sameFile(st, opened) || !S_ISREG(opened.st_mode) ||
        opened.st_uid != ::geteuid() || opened.st_nlink != 1) {
        ::close(fd);
        return foreign();
    }
    QByteArray bytes;
    {
        QFile file;
        bool read = file.open(fd, QIODevice::ReadOnly, QFile::DontCloseHandle);
        errno = 0;
        bytes = file.readAll();
        read = read && file.error() == QFile::NoError;
        const int error = errno ? errno : EIO;
        ::close(fd);
        if (!read) return unreadable(error);
    }
    bool readable = true;
    struct Entry {
        QByteArray kind;
        QList<QByteArray> fields;
        // The file a "file" line says the run placed under its name.
        platform::FileIdentity placed() const {
            platform::FileIdentity id;
            id.device = dev_t(fields[4].toULongLong());
            id.inode = ino_t(fields[5].toULongLong());
            id.valid = true;
            return id;
        }
    };
    QList<Entry> entries;
    // A line cut short was being written when the run ended: what it
    // names was not done yet.
    const QList<QByteArray> lines = bytes.left(bytes.lastIndexOf('\n') + 1).split('\n');
    bool done = false;
    for (const QByteArray& line : lines) {
        if (line.isEmpty() || !readable) continue;
        // Every new file was in place: nothing is to be put back; what is
        // left is to remove the old files the run kept.
        if (line == "done") {
            done = true;
            break;
        }
        QList<QByteArray> fields = line.split('\t');
        const QByteArray kind = fields.takeFirst();
        for (QByteArray& f : fields) f = QByteArray::fromPercentEncoding(f);
        if ((kind == "dir" || kind == "help") ? fields.size() != 1
                                              : (kind != "file" || fields.size() != 6)) {
            readable = false;
            break;
        }
        // Names of what this installer makes only, inside their folder, and
        // folders below the destination: a record never leads the put-back
        // elsewhere, nor to a file of the user's.
        if (!OwnRecordLine(kind, fields)) {
            readable = false;
            break;
        }
        entries.append({kind, fields});
    }
    if (!readable) return foreign();
    if (done) {
        // The run was killed after its done mark: its old files go as it
        // would have removed them, each only while its own name holds the
        // new file placed (a user's own file kept aside takes a name of its
        // own instead). What cannot be removed is named.
        for (const Entry& entry : entries) {
            if (entry.kind == "help") {
                const QByteArray& kept = entry.fields[0];
                if (::fstatat(destinationFd_, kept.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                // The old help folder the run put aside, to go whether or not
                // a new one took its name.
                if (!removeTreeAt(destinationFd_, kept.constData(), 0))
                    leftovers_.append(destination_ + QFile::decodeName(kept));
                continue;
            }
            if (entry.kind != "file" || entry.fields[3].isEmpty()) continue;
            const QString folder = QFile::decodeName(entry.fields[0]);
            const QByteArray& name = entry.fields[1];
            const QByteArray& kept = entry.fields[3];
            const platform::FileIdentity placed = entry.placed();
            const int folderFd = OpenFolder(folder, false);
            struct stat keptSt, nameSt;
            if (folderFd < 0 || ::fstatat(folderFd, kept.constData(), &keptSt, AT_SYMLINK_NOFOLLOW) != 0) {
                if (folderFd >= 0) ::close(folderFd);
                continue;
            }
            const bool newInPlace = ::fstatat(folderFd, name.constData(), &nameSt, AT_SYMLINK_NOFOLLOW) == 0 &&
                                    isIdentity(nameSt, placed) && !sameFile(keptSt, nameSt);
            const bool own = randomlyEnded(kept.constData(), keptPrefix(name, OwnMark));
            if (own)
                KeepUserFile(folderFd, folder, name, kept);
            else if (!newInPlace || keptSt.st_uid != ::geteuid() || S_ISDIR(keptSt.st_mode) ||
                     ::unlinkat(folderFd, kept.constData(), 0) != 0)
                leftovers_.append(destination_ + folder + QFile::decodeName(kept));
            syncFolder(folderFd);
            ::close(folderFd);
        }
        if (::unlinkat(destinationFd_, recordName, 0) != 0 && errno != ENOENT) {
            leftovers_.append(recordPath);
            return true;
        }
        syncFolder(destinationFd_);
        return true;
    }
    // In reverse order: the files, then the folders made for them, then
    // the old help folder, which was put aside first.
    bool synced = true;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const Entry& entry = *it;
        if (entry.kind == "dir") {
            const QString relative = QFile::decodeName(entry.fields[0]);
            const QString inside = relative.chopped(relative.endsWith(QLatin1Char('/')) ? 1 : 0);
            const qsizetype cut = inside.lastIndexOf(QLatin1Char('/'));
            const int parent = OpenFolder(cut < 0 ? QString() : inside.left(cut + 1), false);
            if (parent < 0) continue;
            ::unlinkat(parent, native(inside.mid(cut + 1)).constData(), AT_REMOVEDIR);
            ::close(parent);
            continue;
        }
        if (entry.kind == "help") {
            const QByteArray& kept = entry.fields[0];
            if (::fstatat(destinationFd_, kept.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // A fresh help folder the run had begun to fill stands in the
            // way: it goes when it holds nothing but staged copies.
            if (::fstatat(destinationFd_, "html", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                removeStagedTreeAt(destinationFd_, "html", 0);
            if (::renameat2(destinationFd_, kept.constData(), destinationFd_, "html", RENAME_NOREPLACE) != 0)
                notRestored_.append(destination_ + QStringLiteral("html (") + destination_ +
                                    QFile::decodeName(kept) + QLatin1Char(')'));
            else
                synced = syncFolder(destinationFd_) && synced;
            continue;
        }
        const QString folder = QFile::decodeName(entry.fields[0]);
        const QByteArray& name = entry.fields[1];
        const QByteArray& staged = entry.fields[2];
        const QByteArray& kept = entry.fields[3];
        const platform::FileIdentity placed = entry.placed();
        const QString path = destination_ + folder + QFile::decodeName(name);
        const QString keptPath = destination_ + folder + QFile::decodeName(kept);
        const int folderFd = OpenFolder(folder, false);
        if (folderFd < 0) {
            if (!kept.isEmpty()) notRestored_.append(path + QStringLiteral(" (") + keptPath + QLatin1Char(')'));
            continue;
        }
        if (!staged.isEmpty() && ::fstatat(folderFd, staged.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            isIdentity(st, placed))
            ::unlinkat(folderFd, staged.constData(), 0);
        struct stat keptSt, nameSt;
        const bool keptThere = !kept.isEmpty() &&
                               ::fstatat(folderFd, kept.constData(), &keptSt, AT_SYMLINK_NOFOLLOW) == 0;
        const bool nameThere = ::fstatat(folderFd, name.constData(), &nameSt, AT_SYMLINK_NOFOLLOW) == 0;
        bool restored = true;
        if (keptThere) {
            if (!nameThere)
                restored = ::renameat2(folderFd, kept.constData(), folderFd, name.constData(),
                                       RENAME_NOREPLACE) == 0;
            else if (sameFile(keptSt, nameSt))  // a second name only
                restored = ::unlinkat(folderFd, kept.constData(), 0) == 0 || errno == ENOENT;
            else if (isIdentity(nameSt, placed))  // the new file this run placed
                restored = ::renameat(folderFd, kept.constData(), folderFd, name.constData()) == 0;
            else  // someone else's file took the name: both stay
                restored = false;
        } else if (nameThere && isIdentity(nameSt, placed) && kept.isEmpty()) {
            // The new file took a name that was free: it goes. (Where an old
            // file was to be kept and is gone, there is nothing to put back,
            // and the new file stays for the installation that follows.)
            restored = ::unlinkat(folderFd, name.constData(), 0) == 0;
        }
        if (!restored)
            notRestored_.append(keptThere ? path + QStringLiteral(" (") + keptPath + QLatin1Char(')') : path);
        else
            synced = syncFolder(folderFd) && synced;
        ::close(folderFd);
    }
    if (!synced) notRestored_.append(recordPath);
    if (!notRestored_.isEmpty()) return false;
    if (::unlinkat(destinationFd_, recordName, 0) != 0 && errno != ENOENT) {
        notRestored_.append(recordPath);
        return false;
    }
    syncFolder(destinationFd_);
    return true;
}

void Installation::StageComponents() {
    const QString system = SystemFolder();
    const QString relative = QLatin1String(LibraryFolder) + QLatin1Char('/');
    int folderFd = -1;
    bool tried = false;
    for (const Component& component : Components) {
        const QString from = findWithoutCase(source_, QString::fromLatin1(component.shipped));
        if (from.isEmpty()) continue;  // not shipped: nothing to install
        if (!tried) {
            tried = true;
            folderFd = OpenFolder(relative, true);
            if (folderFd < 0) Fail(system);
        }
        if (folderFd < 0) continue;
        const QString name = QString::fromLatin1(component.installed);
        Stage(folderFd, relative, from, name, system + name, true);
    }
    if (folderFd >= 0) ::close(folderFd);
}

void Installation::Stage(int folderFd, const QString& relative, const QString& from,
                         const QString& name, const QString& path, bool component) {
    if (++stagedFiles_ > MaxFiles) {
        Fail(path);
        return;
    }
    StagedFile file;
    file.folder = relative;
    file.name = native(name);
    file.path = path;
    file.component = component;
    // A folder in the file's place is not replaced.
    struct stat st;
    if (::fstatat(folderFd, file.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
        Fail(path);
        return;
    }
    RemoveKilledRunLeftovers(folderFd, relative, file.name);
    if (!platform::stageCopyAt(folderFd, name, from, shippedMode(from), &file.staged,
                               &file.identity)) {
        Fail(path);
        return;
    }
    staged_.push_back(file);
}

// Staged copies (regular files of this user) go. A second name of an old
// file goes only while it names the file its own name holds; one whose
// name holds another file may keep the only copy of the old one, and is
// named as a leftover instead.
void Installation::RemoveKilledRunLeftovers(int folderFd, const QString& relative,
                                            const QByteArray& name) {
    const QByteArray staged = platform::stagedNamePrefix(QFile::decodeName(name));
    const QByteArray kept = "." + name.left(NAME_MAX - 20) + ".~tsl-old-";
    struct stat st, named;
    const bool isNamed = ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0;
    QList<QByteArray> remove;
    forEachEntryAt(folderFd, ".", [&](int, const char* entry) {
        const bool isStaged = randomlyEnded(entry, staged);
        const bool isKept = randomlyEnded(entry, kept);
        if (!isStaged && !isKept) return;
        if (::fstatat(folderFd, entry, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) return;
        if (isStaged && S_ISREG(st.st_mode))
            remove.append(entry);
        else if (isKept && isNamed && sameFile(st, named))
            remove.append(entry);
        else if (isKept && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            leftovers_.append(destination_ + relative + QFile::decodeName(entry));
    });
    for (const QByteArray& leftover : remove) ::unlinkat(folderFd, leftover.constData(), 0);
}

// The help pages of an earlier installation go when the new files are in
// place. Only a folder that holds an installed main program is an earlier
// installation: anywhere else a folder of that name is someone else's.
bool Installation::OldHelpToRemove() {
    struct stat st;
    // The main program may be a link in an earlier installation.
    if (::fstatat(destinationFd_, MainProgram, &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::fstatat(destinationFd_, "html", &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode);
}

bool Installation::PutOldHelpAside() {
    const QByteArray kept = keptNameFor(destinationFd_, "html");
    if (kept.isEmpty() || !Record("help\t" + field(kept) + "\n") ||
        ::renameat2(destinationFd_, "html", destinationFd_, kept.constData(), RENAME_NOREPLACE) != 0) {
        Fail(destination_ + QStringLiteral("html"));
        return false;
    }
    oldHelp_ = kept;
    return true;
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
        if (::mkdir(native(current).constData(), 0755) == 0) madeLevels_.append(current);
        else if (errno != EEXIST) return false;
    }
    // The chosen path itself may pass through links: that is the user's
    // choice.
    return QFileInfo(clean).isDir();
}

// Breadth first through the shipped tree; each folder is listed when its
// turn comes, and the message loop runs after each.
void Installation::StageTree() {
    const QString destinationItself = canonical(destination_);
    QQueue<QString> queue;  // folders relative to source, "" or ending in "/"
    queue.enqueue(QString());
    int folders = 0;
    while (!queue.isEmpty()) {
        const QString relative = queue.dequeue();
        if (++folders > MaxFolders) {
            Fail(destination_ + relative);
            break;
        }
        // The folder that receives this folder's files, opened from the
        // destination once more: a level that became a link since it was
        // made is refused now.
        const int folderFd = OpenFolder(relative, true);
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
                const int subFd = OpenFolder(relative + name, true);
                if (subFd < 0) {
                    Fail(destination_ + relative + name);
                    continue;
                }
                ::close(subFd);
                queue.enqueue(relative + name + QLatin1Char('/'));
            } else if (entry.isFile() && CopiedWithTree(name)) {
                Stage(folderFd, relative, entry.absoluteFilePath(), InstalledName(name),
                      destination_ + relative + InstalledName(name), false);
                if (stagedFiles_ > MaxFiles) {
                    queue.clear();
                    break;
                }
            }
        }
        ::close(folderFd);
        QCoreApplication::processEvents();
    }
}

bool Installation::Commit() {
    QString open;
    int folderFd = -1;
    bool ok = true;
    auto sync = [&] {
        if (folderFd >= 0 && !syncFolder(folderFd)) {
            Fail(destination_ + open);
            ok = false;
        }
    };
    for (StagedFile& file : staged_) {
        if (folderFd < 0 || file.folder != open) {
            sync();
            if (folderFd >= 0) ::close(folderFd);
            if (!ok) break;
            open = file.folder;
            // Opened again without making anything: a folder swapped
            // meanwhile for a link, or taken away, is refused.
            folderFd = OpenFolder(open, false);
            if (folderFd < 0) {
                Fail(destination_ + open);
                ok = false;
                break;
            }
        }
        const char* name = file.name.constData();
        struct stat st;
        if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // The old file keeps a second name until everything is in
            // place: a hard link, so that its own name never goes missing,
            // or, on a file system without them, the name itself.
            // Only the second name in the record is taken: a file that
            // took a free name since has none.
            if (S_ISDIR(st.st_mode) || file.kept.isEmpty()) {
                Fail(file.path);
                ok = false;
                break;
            }
            file.keptByLink = ::linkat(folderFd, name, folderFd, file.kept.constData(), 0) == 0;
            file.keptByRename = !file.keptByLink &&
                ::renameat2(folderFd, name, folderFd, file.kept.constData(), RENAME_NOREPLACE) == 0;
            if (!file.KeptMade()) {
                Fail(file.path);
                ok = false;
                break;
            }
        } else if (errno != ENOENT) {
            Fail(file.path);
            ok = false;
            break;
        } else {
            file.kept.clear();  // the name is free: nothing to keep
        }
        if (::renameat(folderFd, file.staged.constData(), folderFd, name) != 0) {
            Fail(file.path);
            ok = false;
            break;
        }
        file.placed = true;
        if (file.folder.isEmpty() && file.name == MainProgram &&
            ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            program_ = platform::snapshotFromStat(st);
            // Only the file that was staged is the program.
            if (program_.identity != file.identity) program_ = platform::FileSnapshot();
        }
    }
    if (ok) sync();
    if (folderFd >= 0) ::close(folderFd);
    if (ok) return true;
    program_ = platform::FileSnapshot();
    Rollback();
    return false;
}

void Installation::Rollback() {
    QString open;
    int folderFd = -1;
    bool opened = false;
    for (auto it = staged_.rbegin(); it != staged_.rend(); ++it) {
        StagedFile& file = *it;
        if (!opened || file.folder != open) {
            if (folderFd >= 0) {
                syncFolder(folderFd);
                ::close(folderFd);
            }
            open = file.folder;
            opened = true;
            folderFd = OpenFolder(open, false);
        }
        const char* name = file.name.constData();
        const QString keptPath = destination_ + file.folder + QFile::decodeName(file.kept);
        const QString told = file.KeptMade() ? file.path + QStringLiteral(" (") + keptPath + QLatin1Char(')')
                                             : file.path;
        if (folderFd < 0) {
            if (file.placed || file.keptByRename) notRestored_.append(told);
            continue;
        }
        bool restored = true;
        if (file.placed) {
            if (file.KeptMade()) {
                restored = ::renameat(folderFd, file.kept.constData(), folderFd, name) == 0;
            } else {
                // The name was free before: the new file goes, if it is
                // still the one placed.
                struct stat st;
                restored = ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                           st.st_dev != file.identity.device || st.st_ino != file.identity.inode ||
                           ::unlinkat(folderFd, name, 0) == 0;
            }
        } else {
            if (file.keptByRename)
                restored = ::renameat(folderFd, file.kept.constData(), folderFd, name) == 0;
            else if (file.keptByLink)
                ::unlinkat(folderFd, file.kept.constData(), 0);  // a second name only
            ::unlinkat(folderFd, file.staged.constData(), 0);
        }
        if (!restored) {
            notRestored_.append(told);
        } else {
            file.kept.clear();
            file.keptByLink = file.keptByRename = false;
        }
        file.placed = false;
    }
    if (folderFd >= 0) {
        syncFolder(folderFd);
        ::close(folderFd);
    }
    EndUndo(Outcome::RolledBack);
}

void Installation::Discard() {
    QString open;
    int folderFd = -1;
    for (const StagedFile& file : staged_) {
        if (folderFd < 0 || file.folder != open) {
            if (folderFd >= 0) ::close(folderFd);
            open = file.folder;
            folderFd = OpenFolder(open, false);
        }
        if (folderFd >= 0) ::unlinkat(folderFd, file.staged.constData(), 0);
    }
    if (folderFd >= 0) ::close(folderFd);
    staged_.clear();
    EndUndo(Outcome::NotChanged);
}

void Installation::EndUndo(Outcome whole) {
    // A fresh help folder made by this run stands in the old one's way
    // until it goes with the other folders made.
    RemoveMadeFolders();
    if (!oldHelp_.isEmpty()) {
        if (::renameat2(destinationFd_, oldHelp_.constData(), destinationFd_, "html",
                        RENAME_NOREPLACE) == 0)
            oldHelp_.clear();
        else
            notRestored_.append(destination_ + QStringLiteral("html (") + destination_ +
                                QFile::decodeName(oldHelp_) + QLatin1Char(')'));
    }
    // What could not be put back (an old help folder left aside included)
    // stays recorded for the next run.
    if (notRestored_.isEmpty()) RemoveRecord();
    RemoveMadeLevels();
    outcome_ = notRestored_.isEmpty() ? whole : Outcome::Mixed;
}

// The folders this run made, deepest first; one that holds anything (put
// there by someone else meanwhile) stays.
void Installation::RemoveMadeFolders() {
    for (qsizetype i = madeFolders_.size() - 1; i >= 0 && destinationFd_ >= 0; --i) {
        const QString relative = madeFolders_[i].chopped(1);
        const qsizetype cut = relative.lastIndexOf(QLatin1Char('/'));
        const int parent = OpenFolder(cut < 0 ? QString() : relative.left(cut + 1), false);
        if (parent < 0) continue;
        ::unlinkat(parent, native(relative.mid(cut + 1)).constData(), AT_REMOVEDIR);
        ::close(parent);
    }
    madeFolders_.clear();
}

void Installation::RemoveMadeLevels() {
    for (qsizetype i = madeLevels_.size() - 1; i >= 0; --i) ::rmdir(native(madeLevels_[i]).constData());
    madeLevels_.clear();
}

void Installation::DropOldFiles() {
    QString open;
    int folderFd = -1;
    for (StagedFile& file : staged_) {
        if (!file.KeptMade()) continue;
        if (folderFd < 0 || file.folder != open) {
            if (folderFd >= 0) ::close(folderFd);
            open = file.folder;
            folderFd = OpenFolder(open, false);
        }
        if (folderFd >= 0 && !earlierInstall_)
            KeepUserFile(folderFd, file.folder, file.name, file.kept);
        else if (folderFd < 0 || ::unlinkat(folderFd, file.kept.constData(), 0) != 0)
            leftovers_.append(destination_ + file.folder + QFile::decodeName(file.kept));
        file.kept.clear();
    }
    if (folderFd >= 0) ::close(folderFd);
    if (!oldHelp_.isEmpty()) {
        if (!removeTreeAt(destinationFd_, oldHelp_.constData(), 0))
            leftovers_.append(destination_ + QFile::decodeName(oldHelp_));
        oldHelp_.clear();
    }
}

void Installation::KeepUserFile(int folderFd, const QString& relative, const QByteArray& name,
                                const QByteArray& kept) {
    const QString path = destination_ + relative + QFile::decodeName(name);
    for (int n = 1; n <= 100; ++n) {
        const QByteArray free = name + ".before-install" + (n > 1 ? "-" + QByteArray::number(n) : QByteArray());
        if (::renameat2(folderFd, kept.constData(), folderFd, free.constData(), RENAME_NOREPLACE) == 0) {
            syncFolder(folderFd);
            keptUserFiles_.append(path + QStringLiteral(" -> ") + destination_ + relative + QFile::decodeName(free));
            return;
        }
        if (errno != EEXIST) break;
    }
    keptUserFiles_.append(path + QStringLiteral(" -> ") + destination_ + relative + QFile::decodeName(kept));
}

void Installation::Register() {
    for (const StagedFile& file : staged_)
        if (file.component && !platform::DLLSelfRegister(file.path)) Fail(file.path);
}

}  // namespace install
