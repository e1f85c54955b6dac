#include "engine/set_aside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <optional>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/container_lock.h"
#include "engine/engine_messages.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/file_identity.h"
#include "platform/paths.h"
#include "platform/staged_file.h"

namespace engine {
namespace {

// A record being written has the first name; it takes the second once it
// holds the move and is synced, before the file is moved.
const QByteArray NewPrefix = "new-";
const QByteArray RecordPrefix = "record-";
const QByteArray Tag = "set-aside 1";
// No record is that long; a longer file is no record of this program.
constexpr qint64 RecordLimit = 64 * 1024;

struct Entry {
    QString path;
    QString aside;
    quint64 device = 0;
    quint64 inode = 0;
    // Length and modification time (ns) of the file moved; -1 in records
    // written without them.
    qint64 size = -1;
    qint64 modified = -1;
};

qint64 modifiedNs(const struct stat& st) { return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

QByteArray encoded(const Entry& e) {
    return Tag + '\n' + QFile::encodeName(e.path).toPercentEncoding() + '\n' +
           QFile::encodeName(e.aside).toPercentEncoding() + '\n' + QByteArray::number(e.device) + '\n' +
           QByteArray::number(e.inode) + '\n' + QByteArray::number(e.size) + '\n' +
           QByteArray::number(e.modified) + '\n';
}

// The file at the hidden name is the one the record moved: the same file
// of the same file system, or (the drive attached again under another
// device number) the same inode with the same length and time.
bool isTheFileMoved(const Entry& e, const struct stat& st) {
    if (quint64(st.st_ino) != e.inode) return false;
    if (quint64(st.st_dev) == e.device) return true;
    return e.size >= 0 && qint64(st.st_size) == e.size && modifiedNs(st) == e.modified;
}

std::optional<Entry> decoded(const QByteArray& text) {
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 5 || lines[0] != Tag) return std::nullopt;
    Entry e;
    e.path = QFile::decodeName(QByteArray::fromPercentEncoding(lines[1]));
    e.aside = QFile::decodeName(QByteArray::fromPercentEncoding(lines[2]));
    bool ok1 = false, ok2 = false;
    e.device = lines[3].toULongLong(&ok1);
    e.inode = lines[4].toULongLong(&ok2);
    if (!ok1 || !ok2 || e.path.isEmpty() || e.aside.isEmpty()) return std::nullopt;
    if (lines.size() >= 7) {
        bool ok3 = false, ok4 = false;
        const qint64 size = lines[5].toLongLong(&ok3), modified = lines[6].toLongLong(&ok4);
        if (ok3 && ok4) {
            e.size = size;
            e.modified = modified;
        }
    }
    return e;
}

bool rewrite(int fd, const QByteArray& bytes) {
    if (::ftruncate(fd, 0) != 0) return false;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

bool lstatOf(const QString& path, struct stat& st) {
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// ".NAME.N.old" beside path, the stem shortened to fit the file system's
// limit on names.
QString hiddenName(const QFileInfo& info, int n) {
    const QString tail = QStringLiteral(".%1.old").arg(n);
    QString stem = info.fileName();
    while (QFile::encodeName(stem).size() + 1 + QFile::encodeName(tail).size() > NAME_MAX && !stem.isEmpty())
        stem.chop(stem.size() > 1 && stem.back().isLowSurrogate() ? 2 : 1);
    return info.absolutePath() + QStringLiteral("/.") + stem + tail;
}

// The records this process has named to the user and could not settle.
QSet<QByteArray>& toldAlready() {
    static QSet<QByteArray> told;
    return told;
}

enum class Settled { Done, Later };

// Settles one file a run that ended set aside: back under its name when
// that is free, else under a visible name beside it, named to the user.
Settled settle(const Entry& e, const QByteArray& record) {
    struct stat st {};
    if (!lstatOf(e.aside, st)) {
        // A folder that is not there now (a drive not attached) may come
        // back with the file: the record waits for it.
        struct stat folder {};
        if (!lstatOf(QFileInfo(e.aside).absolutePath(), folder)) return Settled::Later;
        // Nothing of that move is left (the run settled it, or was killed
        // before it moved the file): the record goes.
        return Settled::Done;
    }
    if (!isTheFileMoved(e, st)) return Settled::Done;
    // A job of another process on that name now: settled by a later run,
    // without waiting on it.
    if (platform::FileLock::isHeld(ContainerLock::lockPathOf(e.path))) return Settled::Later;
    const ContainerLock lock(e.path);
    if (lock.failed() || lock.busy()) return Settled::Later;
    int error = 0;
    struct stat now {};
    if (!lstatOf(e.path, now) && errno == ENOENT) {
        if (platform::renameNoReplace(e.aside, e.path)) {
            platform::syncFolderOf(e.path);
            return Settled::Done;
        }
        error = errno;
    }
    QString kept;
    if (error == 0 || error == EEXIST) kept = giveVisibleName(e.aside, e.path, error);
    if (!kept.isEmpty()) {
        platform::msgBox(
            messages::namingFile(
                QStringLiteral("前回中断された暗号化の前に退避した、保存先の以前のファイルは、次の名前で残してあります。"),
                kept, QStringLiteral("保存先: ") + e.path + QStringLiteral("\r\n内容を確認して下さい。")),
            platform::vbOKOnly | platform::vbExclamation, QStringLiteral("操作上の注意"));
        return Settled::Done;
    }
    if (!toldAlready().contains(record)) {
        toldAlready().insert(record);
        platform::msgBox(
            messages::namingFile(
                QStringLiteral("前回中断された暗号化の前に退避した、保存先の以前のファイルを、元の名前に戻せません。"),
                e.aside, QStringLiteral("保存先: ") + e.path + QStringLiteral("\r\n") + failureReason(error)),
            platform::vbOKOnly | platform::vbExclamation, QStringLiteral("操作上の注意"));
    }
    return Settled::Later;
}

}  // namespace

QString setAsideRecordFolder() { return platform::workFolder() + QStringLiteral("/engine-set-aside"); }

QString failureReason(int error) {
    const QString system = QStringLiteral("(") + QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(")");
    switch (error) {
    case EXDEV:
        return QStringLiteral("別のドライブ(ファイルシステム)へは名前の変更で移せないため、移しませんでした。") + system;
    case EACCES:
    case EPERM:
        return QStringLiteral("ファイルやフォルダが書き込み禁止になっていないか確認して下さい。") + system;
    case EROFS: return QStringLiteral("書き込みできないメディアです。") + system;
    default: return system;
    }
}

QString giveVisibleName(const QString& from, const QString& path, int& error) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    error = EEXIST;
    for (int n = 1; n < 1000; ++n) {
        const QString name = info.absolutePath() + QLatin1Char('/') +
                             QStringLiteral("%1(%2)%3").arg(info.completeBaseName()).arg(n).arg(suffix);
        if (platform::renameNoReplace(from, name)) {
            platform::syncFolderOf(name);
            return name;
        }
        error = errno;
        if (error != EEXIST) break;
    }
    return QString();
}

std::unique_ptr<SetAsideRecord> SetAsideRecord::moveAside(const QString& path, QString& error) {
    struct stat st {};
    if (!lstatOf(path, st)) {
        error = failureReason(errno);
        return nullptr;
    }
    const QByteArray folder = QFile::encodeName(setAsideRecordFolder());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("退避の記録を作成できません。") + failureReason(errno);
        return nullptr;
    }
    QByteArray name = folder + "/" + NewPrefix + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("退避の記録を作成できません。") + failureReason(errno);
        return nullptr;
    }
    std::unique_ptr<SetAsideRecord> rec(new SetAsideRecord);
    rec->fd_ = fd;
    rec->record_ = name;
    rec->path_ = path;
    // Locked before it holds anything: a run that meets the record finds
    // it live.
    const auto recordFailed = [&] {
        error = QStringLiteral("退避の記録を作成できません。") + failureReason(errno);
        return nullptr;
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return recordFailed();
    const QFileInfo info(path);
    Entry e{path, QString(), quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), modifiedNs(st)};
    for (int n = 0; n < 1000; ++n) {
        const QString aside = hiddenName(info, n);
        struct stat other {};
        if (lstatOf(aside, other) || errno != ENOENT) continue;
        e.aside = aside;
        if (!rewrite(fd, encoded(e))) return recordFailed();
        if (rec->record_.contains("/" + NewPrefix)) {
            const QByteArray final = folder + "/" + RecordPrefix + rec->record_.right(6);
            if (!platform::renameNoReplace(QFile::decodeName(rec->record_), QFile::decodeName(final)))
                return recordFailed();
            rec->record_ = final;
            if (!platform::syncFolderOf(QFile::decodeName(final))) return recordFailed();
        }
        // A rename of the file system only: a move that cannot be one (a
        // name on another file system) fails, it never copies.
        if (platform::renameNoReplace(path, aside)) {
            platform::syncFolderOf(path);
            rec->aside_ = aside;
            return rec;
        }
        if (errno == EEXIST) continue;
        error = failureReason(errno);
        return nullptr;
    }
    error = failureReason(EEXIST);
    return nullptr;
}

void SetAsideRecord::leaveToNextRun() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

SetAsideRecord::~SetAsideRecord() {
    if (fd_ < 0) return;
    ::unlink(record_.constData());
    ::close(fd_);
}

int settleLeftAside() {
    const QString folder = setAsideRecordFolder();
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    int settled = 0;
    for (const QString& name : names) {
        const QByteArray native = QFile::encodeName(folder + QLatin1Char('/') + name);
        const bool record = name.startsWith(QString::fromLatin1(RecordPrefix));
        if (!record && !name.startsWith(QString::fromLatin1(NewPrefix))) continue;
        const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Only a record of this user's that no one else may write proves a
        // move of this user's run; one whose run lives stays locked.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            (st.st_mode & 022) != 0 || st.st_size > RecordLimit || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // A record that never took its name was made before anything moved.
        bool done = true;
        if (record) {
            QFile file;
            QByteArray text;
            if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) text = file.readAll();
            if (const std::optional<Entry> e = decoded(text)) {
                done = settle(*e, native) == Settled::Done;
                if (done) ++settled;
            }
        }
        if (done) ::unlink(native.constData());
        ::close(fd);
    }
    return settled;
}

}  // namespace engine
