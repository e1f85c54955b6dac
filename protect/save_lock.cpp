#include "protect/save_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "engine/driver_support.h"
#include "platform/atomic_file.h"
#include "platform/file_identity.h"
#include "platform/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace protect {
namespace {

const QByteArray MadeTag = QByteArrayLiteral("made");

bool lstatOf(const QString& path, struct stat& st) {
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

platform::FileIdentity identityOfStat(const struct stat& st) {
    platform::FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.valid = true;
    return id;
}

QString bracket(const QString& path) { return QLatin1Char('[') + path + QLatin1Char(']'); }

// Where the holder of a lock it cannot write a note into (a lock file on a
// read-only medium, or the save itself) says what it does: among this
// user's work files, by the identity of the file locked. The note inside
// such a lock file is an earlier holder's, never the present one's.
QString heldNotePath(const platform::FileIdentity& id) {
    return platform::memoryWorkFolder() + QStringLiteral("/held-") + QString::number(quint64(id.device)) +
           QLatin1Char('-') + QString::number(quint64(id.inode));
}

QString heldNoteOf(const QString& lockedPath) {
    struct stat st {};
    if (!lstatOf(lockedPath, st)) return QString();
    QFile f(heldNotePath(identityOfStat(st)));
    if (!platform::openRegularForRead(f, f.fileName())) return QString();
    return QString::fromUtf8(f.read(512)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// True when the lock file can take a note: one that cannot (a read-only
// medium) holds only what a holder wrote before the medium became so.
bool takesNotes(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0 || errno != EROFS;
}

}  // namespace

QString SaveLock::lockPathOf(const QString& save) {
    // Beside what the file system makes of the name: a link to the save (or
    // another spelling) names the same lock.
    const QFileInfo bare(engine::drivers::trimSlash(platform::resolvedPath(engine::drivers::trimSlash(save))));
    return bare.absolutePath() + QStringLiteral("/.") + bare.fileName() + QStringLiteral(".lock");
}

QString SaveLock::madeRecordPathOf(const QString& save) {
    return lockPathOf(save) + QLatin1Char('.') + QString::number(::geteuid());
}

namespace {

// Opens this user's record of made items: a regular file of this user's
// that no other user may write; -1 for anything else (a record another
// user can write, or put there, proves nothing).
int openMadeRecord(const QString& path, bool create) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (create ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0 ||
        st.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SaveLock::SaveLock(const QString& save, const QString& operation) : operation_(operation) {
    path_ = lockPathOf(save);
    madePath_ = madeRecordPathOf(save);
    // Only a regular file is opened (the lock refuses anything else at the
    // name): a named pipe would hold the open for good, a link would make
    // or lock its target.
    struct stat st {};
    const bool present = lstatOf(path_, st);
    lock_ = std::make_unique<platform::FileLock>(path_, platform::FileLock::TryExclusive, 0666);
    // The folder the save is to be made in is made first (as the engine
    // would), so that the lock is there before anything is written.
    if (!lock_->locked() && lock_->error() == ENOENT && QDir().mkpath(QFileInfo(path_).absolutePath()))
        lock_ = std::make_unique<platform::FileLock>(path_, platform::FileLock::TryExclusive, 0666);
    if (lock_->heldElsewhere()) {
        heldElsewhere_ = true;
        QFile f(path_);
        if (!takesNotes(path_))
            holder_ = heldNoteOf(path_);
        else if (f.open(QIODevice::ReadOnly))
            holder_ = QString::fromUtf8(f.read(512)).section(QLatin1Char('\n'), 0, 0).trimmed();
        lock_.reset();
        return;
    }
    if (lock_->locked()) {
        struct stat now {};
        if (!lstatOf(path_, now) || !S_ISREG(now.st_mode)) {
            lock_.reset();
            error_ = -1;
            return;
        }
        identity_ = identityOfStat(now);
        // What an earlier operation of this user's made and did not finish
        // with; lines another user wrote into the lock file are no record.
        const int recordFd = openMadeRecord(madePath_, false);
        QFile f;
        if (recordFd >= 0 && f.open(recordFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            while (!f.atEnd()) {
                const QList<QByteArray> parts = f.readLine(8192).trimmed().split('\t');
                if (parts.size() != 4 || parts[0] != MadeTag) continue;
                MadeItem item;
                item.identity.device = dev_t(parts[1].toULongLong());
                item.identity.inode = ino_t(parts[2].toULongLong());
                item.identity.valid = true;
                item.path = QString::fromUtf8(QByteArray::fromPercentEncoding(parts[3]));
                earlier_ << item;
            }
        } else if (recordFd >= 0) {
            ::close(recordFd);
        }
        if (!writeNote()) writeHeldNote();
        return;
    }
    error_ = lock_->error();
    problem_ = lock_->problemText();
    lock_.reset();
    // A save on a read-only drive, or in a folder this user may not add a
    // file to: nobody can change it through this name. The lock is then
    // the existing lock file, opened for reading only, or, without one,
    // the save itself; every copy makes the same choice, so two still
    // never run at once. A lock file that exists and cannot be opened
    // (another user's, or mode 000) stops the operation.
    const bool readOnly = error_ == EROFS;
    if (!(present ? S_ISREG(st.st_mode) && readOnly : readOnly || error_ == EACCES || error_ == EPERM)) return;
    const QString target = present ? path_ : engine::drivers::trimSlash(save);
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat held {};
    if (fd < 0 || ::fstat(fd, &held) != 0 || !(S_ISREG(held.st_mode) || S_ISDIR(held.st_mode))) {
        if (fd >= 0) ::close(fd);
        return;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        heldElsewhere_ = errno == EWOULDBLOCK;
        if (!heldElsewhere_) error_ = errno;
        ::close(fd);
        if (heldElsewhere_) holder_ = heldNoteOf(target);
        return;
    }
    ownFd_ = fd;
    if (S_ISDIR(held.st_mode)) engineUnder_ = std::make_unique<engine::ContainerLock::HeldByOperation>(fd);
    path_ = target;
    identity_ = identityOfStat(held);
    error_ = 0;
    writeHeldNote();
}

SaveLock::~SaveLock() {
    // The note goes while the lock is still held.
    if (!heldNote_.isEmpty()) QFile::remove(heldNote_);
    engineUnder_.reset();
    if (ownFd_ >= 0) ::close(ownFd_);
}

void SaveLock::writeHeldNote() {
    if (!identity_.valid) return;
    const QString note = heldNotePath(identity_);
    if (platform::writeFileAtomic(note, operation_.toUtf8() + '\n')) heldNote_ = note;
}

bool SaveLock::locked() const { return (lock_ && lock_->locked()) || ownFd_ >= 0; }

bool SaveLock::stillHeld() const {
    if (!locked()) return false;
    struct stat st {};
    return lstatOf(path_, st) && (S_ISREG(st.st_mode) || (ownFd_ >= 0 && S_ISDIR(st.st_mode))) &&
           identityOfStat(st) == identity_;
}

bool SaveLock::writeNote() {
    if (!lock_ || !lock_->locked()) return false;
    return lock_->setNote(operation_.toUtf8() + '\n');
}

bool SaveLock::writeMade() {
    if (!lock_ || !lock_->locked()) return false;
    // An item an earlier operation left stays recorded until a recovery
    // has dealt with it.
    QByteArray text;
    for (const QList<MadeItem>* list : {&earlier_, &made_})
        for (const MadeItem& m : *list)
            text += MadeTag + '\t' + QByteArray::number(quint64(m.identity.device)) + '\t' +
                    QByteArray::number(quint64(m.identity.inode)) + '\t' + m.path.toUtf8().toPercentEncoding("/") +
                    '\n';
    if (text.isEmpty()) {
        // Nothing recorded: the record goes (only when it is this user's).
        struct stat st {};
        if (::lstat(QFile::encodeName(madePath_).constData(), &st) != 0) return errno == ENOENT;
        return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
               ::unlink(QFile::encodeName(madePath_).constData()) == 0;
    }
    const int fd = openMadeRecord(madePath_, true);
    if (fd < 0) return false;
    bool ok = ::ftruncate(fd, 0) == 0;
    for (qsizetype at = 0; ok && at < text.size();) {
        const ssize_t n = ::pwrite(fd, text.constData() + at, size_t(text.size() - at), off_t(at));
        if (n <= 0 && errno != EINTR) ok = false;
        if (n > 0) at += n;
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool SaveLock::recordMade(const QString& path, const platform::FileIdentity& identity) {
    if (!identity.valid || !stillHeld()) return false;
    made_ << MadeItem{path, identity};
    return writeMade();
}

void SaveLock::forgetMade(const QString& path) {
    const auto other = [&](const MadeItem& m) { return m.path == path; };
    const qsizetype before = made_.size() + earlier_.size();
    made_.removeIf(other);
    earlier_.removeIf(other);
    if (made_.size() + earlier_.size() != before) writeMade();
}

QString SaveHeldMessage(const QString& save, const SaveLock& lock) {
    const QString what = lock.holder().isEmpty() ? QStringLiteral("別の処理") : lock.holder();
    return QLatin1Char('[') + save + QStringLiteral("]は、別のプログラムで") + what +
           QStringLiteral("を行っている最中です。") + QStringLiteral("\r\n") +
           QStringLiteral("その処理が終わってから、もう一度行って下さい。") + QStringLiteral("\r\n") +
           QStringLiteral("何も変更していません。");
}

QString LockRefusedMessage(const SaveLock& lock) {
    QString why = lock.problem();
    if (!why.isEmpty())
        ;
    else if (lock.error() == -1)
        why = QStringLiteral("通常のファイルではありません（名前付きパイプ、ソケット、リンクなど）。");
    else if (lock.error() == EACCES || lock.error() == EPERM)
        why = QStringLiteral("アクセスが許可されていません（別のユーザーが作成したファイルの可能性があります）。");
    else
        why = QStringLiteral("開くことができません（エラー番号 ") + QString::number(lock.error()) + QStringLiteral("）。");
    return QStringLiteral("保存先のロックファイル") + bracket(lock.path()) + QStringLiteral("を使えません。") + why +
           QStringLiteral("\r\n") +
           QStringLiteral("ロックファイルを使えないと、別のプログラムと同時に処理して内容が失われる可能性があるため、処理を中止します。") +
           QStringLiteral("\r\n") +
           QStringLiteral("このファイルを削除するか、作成したユーザーに確認してから、もう一度行って下さい。") +
           QStringLiteral("\r\n") + QStringLiteral("何も変更していません。");
}

QString LockLostMessage(const SaveLock& lock) {
    return QStringLiteral("保存先のロックファイル") + bracket(lock.path()) +
           QStringLiteral("が処理中に削除されたか置き換えられたため、処理を中止します。") + QStringLiteral("\r\n") +
           QStringLiteral("別のプログラムが同じ保存先を使っている可能性があります。その処理が終わってから、もう一度行って下さい。");
}

}  // namespace protect
