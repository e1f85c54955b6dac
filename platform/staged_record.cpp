#include "platform/staged_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/staged_file.h"
#include "platform/wipe.h"

namespace platform {
namespace {

// A record being written; it takes its record name once the first path is
// in it and synced.
const QByteArray NewPrefix = "new-";
const QByteArray RecordPrefix = "record-";
// A line that gives the device and inode of a recorded staged file:
// "= device inode path". A recorded path is absolute: it starts with "/".
const QByteArray IdentityMark = "= ";
// A line that names a private folder of staged files: "+ device inode path".
const QByteArray FolderMark = "+ ";

// The path a line names, whatever kind of line it is.
QByteArray namedPath(const QByteArray& line) {
    const QByteArray text = line.endsWith('\n') ? line.chopped(1) : line;
    if (!text.startsWith(IdentityMark) && !text.startsWith(FolderMark)) return text;
    const qsizetype slash = text.indexOf('/');
    return slash < 0 ? QByteArray() : text.mid(slash);
}

// The device and inode a marked line gives.
FileIdentity markedIdentity(const QByteArray& line) {
    const QList<QByteArray> parts = line.mid(2).split(' ');
    FileIdentity id;
    if (parts.size() < 3) return id;
    bool okDevice = false, okInode = false;
    id.device = dev_t(parts[0].toULongLong(&okDevice));
    id.inode = ino_t(parts[1].toULongLong(&okInode));
    id.valid = okDevice && okInode;
    return id;
}

// Wipes the files of the private folder path and removes it, only while it
// is the recorded folder, this user's and not a link: each entry must be a
// regular file of this user with no other name. True when the folder is
// gone (or another one has its name, which is left alone).
bool wipeLeftoverFolder(const QString& path, const FileIdentity& recorded) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) return errno == ENOENT;
    if (!recorded.valid || st.st_dev != recorded.device || st.st_ino != recorded.inode) return true;
    const int dir = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return false;
    bool clean = ::fstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                 st.st_dev == recorded.device && st.st_ino == recorded.inode;
    if (clean) {
        for (const QString& name : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                        QDir::NoDotAndDotDot)) {
            const QByteArray entry = QFile::encodeName(name);
            const int fd = ::openat(dir, entry.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            struct stat est;
            const bool own = fd >= 0 && ::fstat(fd, &est) == 0 && S_ISREG(est.st_mode) &&
                             est.st_uid == ::geteuid() && est.st_nlink == 1;
            if (own) overwriteWithZeros(fd);
            if (fd >= 0) ::close(fd);
            if (!own || ::unlinkat(dir, entry.constData(), 0) != 0) clean = false;
        }
    }
    ::close(dir);
    return clean && ::rmdir(native.constData()) == 0;
}

// No record is that long; a longer file is no record of this program.
constexpr qint64 RecordLimit = 64 * 1024;

bool writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Wipes and removes path when it is provably a staged file this program
// left: a staged name of the system, a regular file (opened without
// following a link or blocking), owned by this user, with no other name,
// and still at that name when it goes (and, with its identity recorded,
// that very file). True when it is gone, was never made, or the name holds
// another file than the one recorded (which is left as it is); false when
// something is left there.
bool wipeLeftover(const QString& path, const FileIdentity& recorded) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) return errno == ENOENT;
    // Another file at the name: the one recorded is gone, and this one is
    // not taken.
    if (recorded.valid && (st.st_dev != recorded.device || st.st_ino != recorded.inode)) return true;
    const QString folder = QFileInfo(path).absolutePath();
    const QString target = stagedTargetName(path);
    if (target.isEmpty() ||
        !stagedLeftoversOf(folder + QLatin1Char('/') + target).contains(path))
        return false;
    const int fd = ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool gone = false;
    // With its identity recorded, only that very file is taken.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
        (!recorded.valid || (st.st_dev == recorded.device && st.st_ino == recorded.inode))) {
        overwriteWithZeros(fd);
        struct stat now;
        gone = ::lstat(native.constData(), &now) == 0 && now.st_dev == st.st_dev &&
               now.st_ino == st.st_ino && ::unlink(native.constData()) == 0;
        if (gone) syncFolderOf(path);
    }
    ::close(fd);
    return gone;
}

}  // namespace

QString StagedRecord::folderFor(const QString& program) {
    return workFolder() + QLatin1Char('/') + program + QStringLiteral("-staged");
}

StagedRecord::~StagedRecord() {
    if (fd_ < 0) return;
    if (!keep_) ::unlink(path_.constData());
    ::close(fd_);
}

bool StagedRecord::Sync() { return fd_ < 0 || ::fsync(fd_) == 0; }

bool StagedRecord::rewrite() {
    // Cut first, then written whole: a run killed in between leaves a
    // record shorter than it was, never a line cut in two.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
    return writeAll(fd_, lines_.join());
}

bool StagedRecord::recordMarked(const QByteArray& mark, const QString& path, const FileIdentity& identity) {
    if (fd_ < 0 || !identity.valid) return false;
    const QByteArray line = mark + QByteArray::number(quint64(identity.device)) + ' ' +
                            QByteArray::number(quint64(identity.inode)) + ' ' + QFile::encodeName(path) + '\n';
    lines_ << line;
    return writeAll(fd_, line);
}

bool StagedRecord::RecordIdentity(const QString& stagedPath, const FileIdentity& identity) {
    return recordMarked(IdentityMark, stagedPath, identity);
}

bool StagedRecord::RecordFolder(const QString& folderPath, const FileIdentity& identity) {
    return recordMarked(FolderMark, folderPath, identity);
}

bool StagedRecord::Forget(const QString& stagedPath) {
    if (fd_ < 0) return true;
    const QByteArray path = QFile::encodeName(stagedPath);
    const qsizetype before = lines_.size();
    lines_.removeIf([&](const QByteArray& line) { return namedPath(line) == path; });
    return lines_.size() == before || rewrite();
}

bool StagedRecord::Record(const QString& stagedPath, bool sync) {
    const QByteArray line = QFile::encodeName(stagedPath) + '\n';
    if (fd_ >= 0) {
        lines_ << line;
        return writeAll(fd_, line) && (!sync || ::fsync(fd_) == 0);
    }
    const QByteArray folder = QFile::encodeName(folder_);
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return false;
    QByteArray name = folder + "/" + NewPrefix + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // Locked before the record has its name: a start that meets the
    // record finds it live.
    QByteArray final = folder + "/" + RecordPrefix + name.right(6);
    const bool renamed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && writeAll(fd, line) && ::fsync(fd) == 0 &&
                         renameNoReplace(QFile::decodeName(name), QFile::decodeName(final));
    if (!renamed || !syncFolderOf(QFile::decodeName(final))) {
        // Only this record's own name goes: a record of another run that
        // holds the final name (which refused the rename) stays.
        ::unlink((renamed ? final : name).constData());
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = final;
    lines_ = {line};
    return true;
}

int StagedRecord::CleanLeftovers(const QString& folder, QStringList* left) {
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    int wiped = 0;
    for (const QString& name : names) {
        const QByteArray native = QFile::encodeName(folder + QLatin1Char('/') + name);
        const bool record = native.contains("/" + RecordPrefix);
        if (!record && !native.contains("/" + NewPrefix)) continue;
        const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        // A record of a run that still lives stays locked.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            st.st_size > RecordLimit || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // A record not yet named had no staged file made for it.
        bool clean = true;
        if (record) {
            QFile file;
            QByteArray text;
            if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) text = file.readAll();
            // Paths in the order recorded, with the identity recorded for
            // each (the last one given).
            QList<QByteArray> paths, folders;
            QHash<QByteArray, FileIdentity> identities;
            for (const QByteArray& line : text.split('\n')) {
                const QByteArray path = namedPath(line);
                if (path.isEmpty()) continue;
                if (line.startsWith(IdentityMark) || line.startsWith(FolderMark))
                    identities.insert(path, markedIdentity(line));
                if (line.startsWith(FolderMark)) {
                    if (!folders.contains(path)) folders << path;
                } else if (!line.startsWith(IdentityMark) && !paths.contains(path)) {
                    paths << path;
                }
            }
            // Whether the file or folder recorded is there (with its
            // identity recorded: that very one), so that one gone counts.
            const auto there = [&](const QByteArray& path) {
                const FileIdentity recorded = identities.value(path);
                const FileIdentity now = identityOfName(QFile::decodeName(path));
                return now.valid && (!recorded.valid || now == recorded);
            };
            for (const QByteArray& path : std::as_const(paths)) {
                const QString name = QFile::decodeName(path);
                const bool existed = there(path);
                const bool gone = wipeLeftover(name, identities.value(path));
                if (gone && existed) ++wiped;
                if (!gone && left) *left << name;
                clean = clean && gone;
            }
            for (const QByteArray& path : std::as_const(folders)) {
                const QString name = QFile::decodeName(path);
                const bool existed = there(path);
                const bool gone = wipeLeftoverFolder(name, identities.value(path));
                if (gone && existed) ++wiped;
                if (!gone && left) *left << name;
                clean = clean && gone;
            }
        }
        // A record whose files could not all be taken stays, so that what
        // was left can still be found.
        if (clean) ::unlink(native.constData());
        ::close(fd);
    }
    return wiped;
}

}  // namespace platform
