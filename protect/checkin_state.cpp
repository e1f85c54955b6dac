#include "protect/checkin_state.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

#include "engine/record_codec.h"
#include "engine/an9_record.h"
#include "engine/driver_support.h"
#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "platform/file_identity.h"
#include "platform/guarded_step.h"
#include "platform/paths.h"
#include "platform/staged_file.h"
#include "platform/wipe.h"
#include "protect/save_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace protect {
namespace {

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool isContainerPath(const QString& save) {
    return save.endsWith(QLatin1String(".AF9"), Qt::CaseInsensitive);
}

// Calls each with every file named "*.an9" below folder and whether it is
// a record (with its header), until each returns false.
void eachAn9File(const QString& folder,
                 const std::function<bool(const QString& path, const engine::An9HeaderInfo* record)>& each) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!f.endsWith(QLatin1String(".an9"), Qt::CaseInsensitive)) continue;
        QFile in(f);
        engine::An9Record rec;
        rec.readOk = false;
        if (in.open(QIODevice::ReadOnly)) rec = engine::ReadAn9Header(in, 1);
        const bool isRecord = rec.readOk && rec.info.kind != engine::RecordNone;
        if (!each(f, isRecord ? &rec.info : nullptr)) return;
    }
}

// The first whole record of a folder of .an9 files; "" when none.
QString firstRecordIn(const QString& folder) {
    QString first;
    eachAn9File(folder, [&](const QString& path, const engine::An9HeaderInfo* record) {
        if (record) first = path;
        return first.isEmpty();
    });
    return first;
}

// Removes the files a job cut short was building: the container's build
// files beside it, or the record work files of a save folder.
bool removeHalfBuilt(const QString& save) {
    bool removed = false;
    if (isContainerPath(save)) {
        const QFileInfo info(save);
        const QRegularExpression build(QLatin1Char('^') + QRegularExpression::escape(info.fileName()) +
                                       QStringLiteral("\\.~[0-9]+$"));
        const QDir dir(info.absolutePath());
        // Files only, never a link of that name.
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks))
            if (build.match(name).hasMatch() && QFile::remove(dir.filePath(name))) removed = true;
        return removed;
    }
    QDirIterator it(save, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (engine::drivers::isRecordWorkFile(f) && QFile::remove(f)) removed = true;
    }
    return removed;
}

// Wipes the parts of files that a job killed while restoring them left in
// the check-out folder, beside the places of the files (deciphered data,
// never a file of the user's); true when there were any.
bool removeStagedLeftovers(const QString& checkout) {
    if (checkout.isEmpty() || !QFileInfo(checkout).isDir()) return false;
    bool removed = false;
    QStringList folders{checkout};
    QDirIterator it(checkout, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString folder = it.next();
        if (!QFileInfo(folder).isSymLink()) folders << folder;
    }
    for (const QString& folder : folders)
        for (const QString& part : platform::stagedLeftoversIn(folder))
            if (platform::wipeAndRemove(part)) removed = true;
    return removed;
}

}  // namespace

int WipeCheckinWorkCopies(const QString& checkout, const QString& token, QStringList& left) {
    if (token.isEmpty() || checkout.isEmpty() || !QFileInfo(checkout).isDir()) return 0;
    int wiped = 0;
    QDirIterator it(checkout, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!engine::drivers::isWipeWorkName(QFileInfo(f).fileName(), token)) continue;
        struct stat st {};
        if (::lstat(QFile::encodeName(f).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const platform::FileSnapshot seen = platform::snapshotOf(f);
        const platform::StepResult gone = platform::removeIfUnchanged(f, seen, true);
        if (gone) ++wiped;
        else left << (gone.leftAt.isEmpty() ? f : gone.leftAt);
    }
    return wiped;
}

QString NewWorkToken() {
    QByteArray bytes(6, Qt::Uninitialized);
    QFile random(QStringLiteral("/dev/urandom"));
    if (!random.open(QIODevice::ReadOnly) || random.read(bytes.data(), bytes.size()) != bytes.size())
        bytes = QCryptographicHash::hash(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) +
                                             QByteArray::number(qint64(::getpid())),
                                         QCryptographicHash::Sha256)
                    .left(6);
    return QString::fromLatin1(bytes.toHex());
}

bool WriteCheckinNote(const QString& checkout, const QString& token, const platform::FileIdentity& replaced) {
    QFile f(joinPath(checkout, CheckinRunningNote));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray text = QByteArrayLiteral("work ") + token.toLatin1() + '\n';
    if (replaced.valid)
        text += QByteArrayLiteral("old ") + QByteArray::number(quint64(replaced.device)) + ' ' +
                QByteArray::number(quint64(replaced.inode)) + '\n';
    return f.write(text) == text.size() && f.flush() && ::fsync(f.handle()) == 0;
}

namespace {

// The container a check-in noted it had moved aside (see WriteCheckinNote);
// invalid when the note names none or is no file of this user's.
platform::FileIdentity checkinNoteReplaced(const QString& checkout) {
    platform::FileIdentity id;
    const QString path = joinPath(checkout, CheckinRunningNote);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return id;
    struct stat st {};
    QByteArray text(256, '\0');
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) n = ::read(fd, text.data(), 255);
    ::close(fd);
    if (n <= 0) return id;
    text.truncate(n);
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 3 || parts[0] != "old") continue;
        bool a = false, b = false;
        id.device = dev_t(parts[1].toULongLong(&a));
        id.inode = ino_t(parts[2].toULongLong(&b));
        id.valid = a && b;
    }
    return id;
}

}  // namespace

QString CheckinNoteToken(const QString& checkout) {
    const QString path = joinPath(checkout, CheckinRunningNote);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return QString();
    struct stat st {};
    QByteArray line(64, '\0');
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) n = ::read(fd, line.data(), 63);
    ::close(fd);
    if (n <= 0) return QString();
    line.truncate(n);
    line = line.split('\n').value(0).trimmed();
    static const QRegularExpression form(QStringLiteral("^work ([0-9a-f]{12})$"));
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(line));
    return m.hasMatch() ? m.captured(1) : QString();
}

const QStringList& CheckoutFolderOwnFiles() {
    static const QStringList names = {AllCheckoutMarker, SelectCheckoutMarker, CheckinRunningNote};
    return names;
}

bool HasMarker(const QString& folder, const QString& name) {
    return !folder.isEmpty() && QFileInfo(joinPath(folder, name)).isFile();
}

namespace {

// The first line of a marker: the save's state at the check-out.
QString markerState(const QString& folder, const QString& name) {
    QFile f(joinPath(folder, name));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLatin1(f.readLine(256)).trimmed();
}

FileStamp stampOf(const platform::FileSnapshot& s) {
    FileStamp st;
    st.size = s.size;
    st.mtimeSec = s.mtimeSec;
    st.mtimeNsec = s.mtimeNsec;
    st.inode = quint64(s.identity.inode);
    st.device = quint64(s.identity.device);
    st.ctimeSec = s.ctimeSec;
    st.ctimeNsec = s.ctimeNsec;
    st.withinItsSecond = s.withinItsSecond;
    return st;
}

}  // namespace

FileStamp StampOf(const QString& path) {
    const platform::FileSnapshot snap = platform::snapshotOf(path);
    return snap.regular ? stampOf(snap) : FileStamp{};
}

CheckOutFiles FilesOf(const QString& folder) {
    CheckOutFiles files;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return files;
    const QString root = QDir(folder).absolutePath();
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QFileInfo(path).absoluteFilePath().mid(root.size() + 1);
        if (CheckoutFolderOwnFiles().contains(relative)) continue;
        const platform::FileSnapshot snap = platform::snapshotOf(path);
        if (snap.regular) files.insert(relative, stampOf(snap));
    }
    return files;
}

CheckOutFiles WrittenFiles(const CheckOutFiles& before, const CheckOutFiles& after) {
    CheckOutFiles written;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const auto was = before.find(it.key());
        // A restore puts a new file in place even when size and time are
        // those of the file it replaces: its change time is new.
        if (was == before.end() || *was != *it || was->inode != it->inode) written.insert(it.key(), *it);
    }
    return written;
}

int64_t CheckOutEnded(const QString& checkout) {
    // The check-out ended when its marker was written.
    int64_t ended = -1;
    for (const QString& marker : {AllCheckoutMarker, SelectCheckoutMarker}) {
        const platform::FileSnapshot m = platform::snapshotOf(joinPath(checkout, marker));
        if (m.regular) ended = std::max(ended, m.mtimeSec * 1000000000 + m.mtimeNsec);
    }
    return ended;
}

QStringList TouchFilesWrittenBehindTheirTime(const QString& checkout) {
    const int64_t ended = CheckOutEnded(checkout);
    QStringList untouched;
    if (ended < 0) return untouched;
    const QString root = QDir(checkout).absolutePath();
    const CheckOutFiles files = FilesOf(checkout);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = joinPath(root, it.key());
        const platform::FileSnapshot f = platform::snapshotOf(path);
        const int64_t changed = f.ctimeSec * 1000000000 + f.ctimeNsec;
        const int64_t modified = f.mtimeSec * 1000000000 + f.mtimeNsec;
        if (!f.regular || changed <= ended || modified > ended) continue;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
            untouched << path;
    }
    return untouched;
}

bool WriteMarker(const QString& folder, const QString& name, const QString& save, const CheckOutFiles& files,
                 const QStringList& kept) {
    QByteArray text = save.toLatin1();
    if (!files.isEmpty() || !kept.isEmpty()) {
        text += '\n';
        // size, modification time, name, change time, device:inode, and "w"
        // for times taken within their own second.
        for (auto it = files.begin(); it != files.end(); ++it)
            text += QByteArray::number(it->size) + '\t' + QByteArray::number(it->mtimeSec) + '.' +
                    QByteArray::number(it->mtimeNsec) + '\t' + it.key().toUtf8().toPercentEncoding("/") +
                    (it->ctimeSec >= 0 ? '\t' + QByteArray::number(it->ctimeSec) + '.' +
                                             QByteArray::number(it->ctimeNsec) + '\t' +
                                             QByteArray::number(it->device) + ':' +
                                             QByteArray::number(it->inode) + '\t' +
                                             (it->withinItsSecond ? "w" : "-")
                                       : QByteArray()) +
                    '\n';
        // A line of one field each, which older versions pass over.
        for (const QString& k : kept) text += "kept:" + k.toUtf8().toPercentEncoding("/") + '\n';
    }
    QFile f(joinPath(folder, name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(text) == text.size() && f.flush();
}

CheckOutFiles MarkerFiles(const QString& folder, const QString& name) {
    CheckOutFiles files;
    QFile f(joinPath(folder, name));
    if (!f.open(QIODevice::ReadOnly)) return files;
    f.readLine();  // the save's state
    while (!f.atEnd()) {
        const QList<QByteArray> parts = f.readLine().trimmed().split('\t');
        // size, modification time, name and (since later versions) change
        // time, identity and whether the times were taken in their second.
        if (parts.size() < 3 || parts.size() > 6) continue;
        const QList<QByteArray> time = parts[1].split('.');
        FileStamp st;
        st.size = parts[0].toLongLong();
        st.mtimeSec = time.value(0).toLongLong();
        st.mtimeNsec = time.value(1).toLongLong();
        if (parts.size() >= 4) {
            const QList<QByteArray> changed = parts[3].split('.');
            st.ctimeSec = changed.value(0).toLongLong();
            st.ctimeNsec = changed.value(1).toLongLong();
        }
        if (parts.size() >= 5) {
            const QList<QByteArray> id = parts[4].split(':');
            st.device = id.value(0).toULongLong();
            st.inode = id.value(1).toULongLong();
        }
        st.withinItsSecond = parts.size() >= 6 && parts[5] == "w";
        files.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(parts[2])), st);
    }
    return files;
}

QStringList MarkerKeptFiles(const QString& folder, const QString& name) {
    QStringList kept;
    QFile f(joinPath(folder, name));
    if (!f.open(QIODevice::ReadOnly)) return kept;
    f.readLine();
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.startsWith("kept:")) kept << QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)));
    }
    return kept;
}

QString SaveState(const QString& save, const CheckOutFiles& restored) {
    // Sizes and modification times to the nanosecond: a job that appends to
    // a container or puts a new one in its place changes one or both.
    const auto line = [](const QString& path, const QString& name) {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QByteArray();
        return QFile::encodeName(name) + '\t' + QByteArray::number(qint64(st.st_size)) + '\t' +
               QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
               QByteArray::number(qint64(st.st_mtim.tv_nsec)) + '\n';
    };
    QByteArrayList lines;
    if (isContainerPath(save)) {
        if (QFileInfo(save).isFile()) lines << line(save, QString());
    } else if (QFileInfo(save).isDir()) {
        const QString root = QDir(save).absolutePath();
        QDirIterator it(save, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString relative = QFileInfo(f).absoluteFilePath().mid(root.size());
            if (f.endsWith(QLatin1String(".an9"), Qt::CaseInsensitive) || restored.contains(relative.mid(1)))
                lines << line(f, relative);
        }
        std::sort(lines.begin(), lines.end());
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayLiteral("save state 1\n"));
    for (const QByteArray& l : lines) hash.addData(l);
    return QString::fromLatin1(hash.result().toHex().left(32));
}

bool SaveChangedSinceCheckOut(const QString& checkout, const QString& save) {
    for (const QString& name : {AllCheckoutMarker, SelectCheckoutMarker}) {
        const QString kept = markerState(checkout, name);
        if (kept.isEmpty()) continue;
        if (SaveState(save, MarkerFiles(checkout, name)) != kept) return true;
    }
    return false;
}

bool RemoveMarker(const QString& folder, const QString& name) {
    QFile f(joinPath(folder, name));
    if (!f.exists()) return true;
    f.setPermissions(f.permissions() | QFileDevice::WriteOwner);
    return f.remove();
}

bool HoldsUserFiles(const QString& folder) {
    const QString root = QDir(folder).absolutePath();
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (!(f.absolutePath() == root && CheckoutFolderOwnFiles().contains(f.fileName()))) return true;
    }
    return false;
}

QStringList OwnNamedItems(const QString& folder) {
    QStringList out;
    for (const QString& name : CheckoutFolderOwnFiles()) {
        const QString path = joinPath(folder, name);
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) out << path;
    }
    return out;
}

QStringList OwnNamedRecords(const QString& save) {
    QStringList out;
    if (isContainerPath(save)) {
        QFile in(save);
        if (!in.open(QIODevice::ReadOnly)) return out;
        for (const engine::ContainerEntry& e : engine::WalkContainer(in).records) {
            QString name = platform::fromCp932(e.nameBytes);
            while (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) name.remove(0, 1);
            if (CheckoutFolderOwnFiles().contains(name)) out << save + QStringLiteral(" : ") + name;
        }
        return out;
    }
    for (const QString& name : CheckoutFolderOwnFiles())
        if (QFileInfo(joinPath(save, name + QStringLiteral(".an9"))).isFile())
            out << joinPath(save, name + QStringLiteral(".an9"));
    return out;
}

QStringList An9FilesThatAreNoRecords(const QString& folder) {
    QStringList out;
    eachAn9File(folder, [&](const QString& path, const engine::An9HeaderInfo* record) {
        if (!record) out << path;
        return true;
    });
    out.sort();
    return out;
}

bool SaveIsCompressed(const QString& save) {
    if (isContainerPath(save)) {
        QFile in(save);
        if (!in.open(QIODevice::ReadOnly)) return false;
        for (const engine::ContainerEntry& e : engine::WalkContainer(in).records)
            if (e.info.compressed) return true;
        return false;
    }
    bool compressed = false;
    eachAn9File(save, [&](const QString&, const engine::An9HeaderInfo* record) {
        compressed = record && record->compressed;
        return !compressed;
    });
    return compressed;
}

bool ContainerIsWhole(const QString& container) {
    QFile in(container);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const engine::ContainerWalk walk = engine::WalkContainer(in);
    return !walk.damaged && !walk.records.isEmpty();
}

bool SaveTakesPassword(const QString& save, const QString& password) {
    QString record;
    if (isContainerPath(save)) {
        if (!QFileInfo(save).isFile()) return true;
        QFile in(save);
        if (!in.open(QIODevice::ReadOnly) || engine::WalkContainer(in).records.isEmpty()) return true;
        record = save;
    } else {
        if (!QFileInfo(save).isDir()) return true;
        record = firstRecordIn(save);
        if (record.isEmpty()) return true;
    }
    return engine::An9MainClass().FirstRecordTakesPassword(record, password);
}

void RenewCheckOutState(const QString& checkout, const QString& save) {
    for (const QString& name : {AllCheckoutMarker, SelectCheckoutMarker}) {
        if (markerState(checkout, name).isEmpty()) continue;
        const CheckOutFiles files = MarkerFiles(checkout, name);
        WriteMarker(checkout, name, SaveState(save, files), files, MarkerKeptFiles(checkout, name));
    }
}

QString ContainerAside(const QString& container) { return container + QStringLiteral(".old"); }

QString ReencryptLockPath() { return platform::memoryWorkFolder() + QStringLiteral("/reencrypt.lock"); }

bool RemoveAny(const QString& path) {
    // The name itself: a link goes, never what it points to.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) return QDir(path).removeRecursively();
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

QStringList WipeReencryptLeftovers(const QStringList& folders) {
    QStringList lines;
    // Only while no password change runs in any copy of the program: the
    // work folders are theirs.
    const platform::FileLock lock(ReencryptLockPath(), platform::FileLock::TryExclusive);
    if (!lock.locked()) return lines;
    for (const QString& folder : folders) {
        // A link at a work folder's name is removed, never followed.
        if (QFileInfo(folder).isSymLink()) {
            RemoveAny(folder);
            continue;
        }
        if (!QFileInfo(folder).isDir()) continue;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) platform::wipeAndRemove(it.next());
        QDir(folder).removeRecursively();
        lines << QStringLiteral("作業フォルダ[") + folder +
                     QStringLiteral("]に残っていた、中断されたパスワード変更のファイルを上書き消去しました。");
    }
    return lines;
}

namespace {

QString bracket(const QString& path) { return QLatin1Char('[') + path + QLatin1Char(']'); }

// When the inode of a path last changed (a rename changes it): the
// container moved aside last is the one a job cut short moved.
int64_t changedAt(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// Every container of a save that a job moved aside (".old", ".old2", ...),
// the one moved last first.
QStringList containersAside(const QString& container) {
    const QFileInfo info(container);
    const QRegularExpression aside(QLatin1Char('^') + QRegularExpression::escape(info.fileName()) +
                                   QStringLiteral("\\.old[0-9]*$"));
    const QDir dir(info.absolutePath());
    QStringList out;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (aside.match(name).hasMatch()) out << dir.filePath(name);
    std::sort(out.begin(), out.end(),
              [](const QString& a, const QString& b) { return changedAt(a) > changedAt(b); });
    return out;
}

bool takes(const QString& save, const QString& password) {
    return password.isEmpty() || SaveTakesPassword(save, password);
}

// The files of a check-out folder, split by whether the container holds
// them: a record of the file's name (the last one) that deciphers to the
// file's very bytes. Each proved file comes with the snapshot taken before
// it was read, so that it is removed only while it is still that file.
struct StoredByContents {
    QList<QPair<QString, platform::FileSnapshot>> proved;
    QStringList unproved;
};
StoredByContents storedByContents(const QString& checkout, const QString& container, const QString& password) {
    StoredByContents out;
    QHash<QString, int64_t> positions;
    {
        QFile in(container);
        if (in.open(QIODevice::ReadOnly))
            for (const engine::ContainerEntry& e : engine::WalkContainer(in).records) {
                QString name = platform::fromCp932(e.nameBytes).replace(QLatin1Char('\\'), QLatin1Char('/'));
                while (name.startsWith(QLatin1Char('/'))) name.remove(0, 1);
                positions.insert(name, e.position);
            }
    }
    engine::An9MainClass checker;
    const CheckOutFiles files = FilesOf(checkout);
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = joinPath(checkout, it.key());
        const platform::FileSnapshot seen = platform::snapshotOf(path);
        const auto at = positions.constFind(it.key());
        std::optional<QByteArray> held;
        if (at != positions.constEnd() && !password.isEmpty())
            held = checker.RecordContentDigest(container, *at, password);
        const auto mine = engine::An9MainClass::FileContentDigest(path);
        if (held && mine && *held == *mine)
            out.proved << qMakePair(path, seen);
        else
            out.unproved << path;
    }
    return out;
}

}  // namespace

CutShortCheckIn RecoverCutShortCheckIn(const QString& checkout, const QString& save,
                                       const QString& password, SaveLock* lock) {
    CutShortCheckIn r;
    r.found = HasMarker(checkout, CheckinRunningNote);
    // A check-in holds its note locked while it runs: a note that is held
    // is no check-in cut short, and its work files are not leftovers.
    if (r.found && platform::FileLock::isHeld(joinPath(checkout, CheckinRunningNote))) {
        r.running = true;
        r.lines << QStringLiteral("チェックアウトフォルダ") + bracket(checkout) +
                       QStringLiteral("には、別のプログラムで実行中のチェックインがあります。") +
                       QStringLiteral("そのチェックインが終わってから、もう一度行って下さい。");
        return r;
    }
    bool put = false;
    // Copies its deletion stage had moved aside to wipe: proved stored
    // before they were moved, never a file of the user's, and plaintext.
    const int wipedCopies = r.found ? WipeCheckinWorkCopies(checkout, CheckinNoteToken(checkout), r.workCopiesLeft) : 0;
    if (wipedCopies > 0)
        r.lines << QStringLiteral("チェックアウトフォルダ") + bracket(checkout) +
                       QStringLiteral("に残っていた、チェックイン済みのファイルの作業用のコピー ") +
                       QString::number(wipedCopies) + QStringLiteral(" 件を上書き消去しました。");
    if (!r.workCopiesLeft.isEmpty())
        r.lines << QStringLiteral("次のファイルは、中断されたチェックインがチェックイン済みのファイルを消去するために作成したコピーですが、") +
                       QStringLiteral("削除できませんでした。ファイルとしてチェックインされないよう、手動で削除して下さい。") +
                       QStringLiteral("\r\n") + r.workCopiesLeft.join(QStringLiteral("\r\n"));
    const QString bare = engine::drivers::trimSlash(save);
    // Only what an operation of this user's recorded making (in a record
    // no other user may write), still the very item it made and this
    // user's (no link, no item put at the name since), is removed or put
    // back. recordedAs: the name it was recorded under, when it has moved
    // since (the new data of a password change that took the save's name).
    const auto ours = [&](const QString& path, const QString& recordedAs = QString()) {
        if (!lock || QFileInfo(path).isSymLink()) return false;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid != ::geteuid()) return false;
        const platform::FileIdentity now = platform::identityOfName(path);
        const QString name = recordedAs.isEmpty() ? path : recordedAs;
        for (const MadeItem& m : lock->leftByEarlier())
            if (m.path == name && m.identity == now) return true;
        return false;
    };
    const auto done = [&](const QString& path) {
        if (lock) lock->forgetMade(path);
    };
    // A password change builds the new save data as ".new" beside the save
    // and moves the old one to ".old" before the new one takes its name. The
    // title keeps the old password until the change has ended: the save
    // data that takes it is the one to keep.
    const QString incoming = bare + QStringLiteral(".new");
    const QString removing = bare + QStringLiteral(".old.del");
    const QString back = bracket(save) + QStringLiteral("を処理前の状態に戻しました。");
    QStringList stale, foreign;
    // Swaps the save with the recorded data aside, through a free name.
    const auto swapBack = [&](const QString& aside) {
        QString failed = bare + QStringLiteral(".failed");
        for (int n = 2; n < 1000 && (QFileInfo::exists(failed) || QFileInfo(failed).isSymLink()); ++n)
            failed = bare + QStringLiteral(".failed") + QString::number(n);
        if (!QDir().rename(bare, failed)) return;
        if (QDir().rename(aside, bare)) {
            RemoveAny(failed);
            done(aside);
            put = true;
            r.lines << back;
        } else if (!QDir().rename(failed, bare)) {
            // Neither is at the save's name now: both are named.
            r.lines << bracket(save) + QStringLiteral("を処理前の状態に戻せませんでした。") +
                           QStringLiteral("以前の内容は") + bracket(aside) + QStringLiteral("、処理中に作成されたデータは") +
                           bracket(failed) + QStringLiteral("に残しています。");
        }
    };
    if (isContainerPath(save)) {
        const QStringList asides = containersAside(save);
        const QString latest = asides.value(0);
        if (!latest.isEmpty() && !QFileInfo::exists(save) && !QFileInfo(save).isSymLink()) {
            // The container was moved aside and no successor took its place.
            if (ours(latest)) {
                put = platform::renameNoReplace(latest, save);
                if (put) done(latest);
                r.lines << (put ? back
                                : bracket(latest) + QStringLiteral("を") + bracket(save) +
                                      QStringLiteral("に戻せませんでした。"));
            } else {
                foreign << latest;
            }
        } else if (!latest.isEmpty() && QFileInfo(save).isFile() && ours(latest) &&
                   !(ContainerIsWhole(save) && takes(save, password)) && ContainerIsWhole(latest) &&
                   takes(latest, password)) {
            // A container left half written, or one a password change
            // made under a password the title never took.
            swapBack(latest);
        }
        // A check-in cut short after its container took the save's place
        // (it may have removed checked-in files since): never run again
        // from the check-out folder, which may lack them. What the folder
        // still holds is decided by contents: each file the container
        // holds as it is goes, as the check-in would have removed it; a
        // file it does not hold stays, and is named, and the container it
        // replaced stays aside, named too.
        // (The container the check-in replaced, put back, is no such one.)
        const platform::FileIdentity replaced = r.found ? checkinNoteReplaced(checkout) : platform::FileIdentity();
        if (r.found && !put && QFileInfo(save).isFile() && !QFileInfo(save).isSymLink() &&
            !(replaced.valid && platform::identityOfName(save) == replaced) && ContainerIsWhole(save) &&
            takes(save, password)) {
            const StoredByContents stored = storedByContents(checkout, save, password);
            QStringList failed;
            if (stored.unproved.isEmpty())
                for (const auto& [path, seen] : stored.proved)
                    if (!platform::removeIfUnchanged(path, seen, true)) failed << path;
            r.lines << bracket(save) + QStringLiteral("への保存は完了していました。");
            if (stored.unproved.isEmpty() && failed.isEmpty()) {
                if (!latest.isEmpty() && ours(latest) && QFile::remove(latest)) done(latest);
                r.checkInDone = true;
                if (!stored.proved.isEmpty())
                    r.lines << QStringLiteral("チェックアウトフォルダ") + bracket(checkout) +
                                   QStringLiteral("に残っていた、保存済みのファイル ") +
                                   QString::number(stored.proved.size()) + QStringLiteral(" 件を上書き消去しました。");
            } else {
                const QStringList left = stored.unproved + failed;
                r.endedWithEdits = true;
                r.lines << QStringLiteral("チェックアウトフォルダの次のファイルは、保存先の内容と同じであることを確認できなかったため、そのまま残しています。") +
                               QStringLiteral("\r\n") + left.mid(0, 20).join(QStringLiteral("\r\n"))
                        << QStringLiteral("チェックアウトをもう一度行い、[はい]を選んで保存先の内容を取り込んでから、チェックインして下さい。");
            }
        }
        for (const QString& a : containersAside(save))
            if (QFileInfo::exists(save)) stale << a;
    } else {
        const QString outgoing = bare + QStringLiteral(".old");
        const bool outgoingOurs = QFileInfo(outgoing).isDir() && ours(outgoing);
        if (outgoingOurs && !QFileInfo::exists(bare) && !QFileInfo(bare).isSymLink()) {
            put = QDir().rename(outgoing, bare);
            if (put) done(outgoing);
            r.lines << (put ? back
                            : bracket(outgoing) + QStringLiteral("を") + bracket(save) +
                                  QStringLiteral("に戻せませんでした。"));
        } else if (outgoingOurs && QFileInfo(bare).isDir() && ours(bare, incoming) && !takes(bare, password) &&
                   takes(outgoing, password)) {
            // The new data took the save's name and the title never took
            // its password: the old data comes back.
            swapBack(outgoing);
        }
        if (QFileInfo::exists(outgoing) || QFileInfo(outgoing).isSymLink()) {
            if (!QFileInfo::exists(bare))
                foreign << outgoing;
            else if (QFileInfo(bare).isDir())
                stale << outgoing;
        }
    }
    // The new data of a password change that did not end: the title never
    // took its password. The old data a change had finished with.
    for (const QString& leftover : {incoming, removing}) {
        if (!QFileInfo::exists(leftover) && !QFileInfo(leftover).isSymLink()) {
            done(leftover);
            continue;
        }
        if (!ours(leftover)) {
            foreign << leftover;
            continue;
        }
        if (!QFileInfo::exists(bare)) continue;
        if (RemoveAny(leftover)) {
            done(leftover);
            r.lines << bracket(leftover) + QStringLiteral("は、中断されたパスワード変更の途中のデータでした。削除しました。");
        }
    }
    if ((r.found || put) && removeHalfBuilt(save))
        r.lines << QStringLiteral("書き込み途中のファイルを削除しました。");
    if (removeStagedLeftovers(checkout))
        r.lines << QStringLiteral("チェックアウトフォルダ") + bracket(checkout) +
                       QStringLiteral("から、書き込み途中で残ったファイルを削除しました。");
    if (r.found && !r.checkInDone && !put && !HoldsUserFiles(checkout)) {
        // Cut short after it had taken every file back.
        r.checkInDone = true;
        r.lines << QStringLiteral("チェックアウトフォルダ") + bracket(checkout) +
                       QStringLiteral("のファイルはすべて保存済みでした。");
    }
    if (r.endedWithEdits && r.workCopiesLeft.isEmpty()) RemoveMarker(checkout, CheckinRunningNote);
    if (r.checkInDone) {
        // The note keeps the token while copies of it are left.
        if (r.workCopiesLeft.isEmpty()) RemoveMarker(checkout, CheckinRunningNote);
        RemoveMarker(checkout, SelectCheckoutMarker);
        RemoveMarker(checkout, AllCheckoutMarker);
    }
    if (!r.lines.isEmpty() && !stale.isEmpty())
        for (const QString& s : stale)
            r.lines << bracket(s) + QStringLiteral("は、以前の処理で退避されたまま残っているデータです。") +
                           QStringLiteral("必要なければ削除して下さい。");
    if (r.found || !r.lines.isEmpty())
        r.lines.prepend(r.found ? QStringLiteral("前回のチェックインは途中で中断されていました。")
                                : QStringLiteral("前回の処理は途中で中断されていました。"));
    // Items at the work names that no operation recorded making: the
    // user's own, or another's. They are named and left as they are.
    for (const QString& f : foreign)
        r.lines << bracket(f) + QStringLiteral("は、このプログラムの作業用の名前ですが、このプログラムが作成したものではないため、") +
                       QStringLiteral("そのまま残しています。必要なければ、名前を変更するか移動して下さい。");
    return r;
}

}  // namespace protect
