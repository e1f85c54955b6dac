#include "protect/checkin_state.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "engine/record_codec.h"
#include "engine/an9_record.h"
#include "engine/driver_support.h"
#include "platform/staged_file.h"
#include "platform/wipe.h"

#include <sys/stat.h>

namespace protect {
namespace {

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool isContainerPath(const QString& save) {
    return save.endsWith(QLatin1String(".AF9"), Qt::CaseInsensitive);
}

// The first whole record of a folder of .an9 files; "" when none.
QString firstRecordIn(const QString& folder) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!f.endsWith(QLatin1String(".an9"), Qt::CaseInsensitive)) continue;
        QFile in(f);
        if (!in.open(QIODevice::ReadOnly)) continue;
        const engine::An9Record rec = engine::ReadAn9Header(in, 1);
        if (rec.readOk && rec.info.kind != engine::RecordNone) return f;
    }
    return QString();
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
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (build.match(name).hasMatch() && QFile::remove(dir.filePath(name))) removed = true;
        return removed;
    }
    QDirIterator it(save, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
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

const QStringList& CheckoutFolderOwnFiles() {
    static const QStringList names = {AllCheckoutMarker, SelectCheckoutMarker, CheckinRunningNote};
    return names;
}

bool HasMarker(const QString& folder, const QString& name) {
    return !folder.isEmpty() && QFileInfo(joinPath(folder, name)).isFile();
}

bool WriteMarker(const QString& folder, const QString& name, const QString& save) {
    QFile f(joinPath(folder, name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray text = save.toLatin1();
    return f.write(text) == text.size() && f.flush();
}

QString SaveState(const QString& save) {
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
            lines << line(f, QFileInfo(f).absoluteFilePath().mid(root.size()));
        }
        std::sort(lines.begin(), lines.end());
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayLiteral("save state 1\n"));
    for (const QByteArray& l : lines) hash.addData(l);
    return QString::fromLatin1(hash.result().toHex().left(32));
}

bool SaveChangedSinceCheckOut(const QString& checkout, const QString& save) {
    QString now;
    for (const QString& name : {AllCheckoutMarker, SelectCheckoutMarker}) {
        QFile f(joinPath(checkout, name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString kept = QString::fromLatin1(f.read(256)).trimmed();
        if (kept.isEmpty()) continue;
        if (now.isEmpty()) now = SaveState(save);
        if (kept != now) return true;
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
    QString now;
    for (const QString& name : {AllCheckoutMarker, SelectCheckoutMarker}) {
        QFile f(joinPath(checkout, name));
        if (!f.open(QIODevice::ReadOnly) || f.read(256).trimmed().isEmpty()) continue;
        f.close();
        if (now.isEmpty()) now = SaveState(save);
        WriteMarker(checkout, name, now);
    }
}

QString ContainerAside(const QString& container) { return container + QStringLiteral(".old"); }

CutShortCheckIn RecoverCutShortCheckIn(const QString& checkout, const QString& save) {
    CutShortCheckIn r;
    r.found = HasMarker(checkout, CheckinRunningNote);
    bool put = false;
    if (isContainerPath(save)) {
        const QString aside = ContainerAside(save);
        if (QFileInfo(aside).isFile() && !QFileInfo::exists(save)) {
            // The container was moved aside and no successor took its place.
            put = QFile::rename(aside, save);
            r.lines << QLatin1Char('[') + save + QStringLiteral("]を処理前の状態に戻しました。");
            if (!put)
                r.lines.last() = QLatin1Char('[') + aside + QStringLiteral("]を[") + save +
                                 QStringLiteral("]に戻せませんでした。");
        } else if (r.found && QFileInfo(aside).isFile()) {
            if (ContainerIsWhole(save)) {
                // The new container was in place; only the clean-up was left.
                QFile::remove(aside);
                r.checkInDone = true;
                r.lines << QLatin1Char('[') + save + QStringLiteral("]への保存は完了していました。");
            } else {
                const QString failed = save + QStringLiteral(".failed");
                QFile::remove(failed);
                if (QFile::rename(save, failed) && QFile::rename(aside, save)) {
                    QFile::remove(failed);
                    r.lines << QLatin1Char('[') + save + QStringLiteral("]を処理前の状態に戻しました。");
                }
            }
        }
    }
    if ((r.found || put) && removeHalfBuilt(save))
        r.lines << QStringLiteral("書き込み途中のファイルを削除しました。");
    if (removeStagedLeftovers(checkout))
        r.lines << QStringLiteral("チェックアウトフォルダ") + QLatin1Char('[') + checkout +
                       QStringLiteral("]から、書き込み途中で残ったファイルを削除しました。");
    if (r.found && !r.checkInDone && !put && !HoldsUserFiles(checkout)) {
        // Cut short after it had taken every file back.
        r.checkInDone = true;
        r.lines << QStringLiteral("チェックアウトフォルダ") + QLatin1Char('[') + checkout +
                       QStringLiteral("]のファイルはすべて保存済みでした。");
    }
    if (r.checkInDone) {
        RemoveMarker(checkout, CheckinRunningNote);
        RemoveMarker(checkout, SelectCheckoutMarker);
        RemoveMarker(checkout, AllCheckoutMarker);
    }
    if (r.found || !r.lines.isEmpty())
        r.lines.prepend(r.found ? QStringLiteral("前回のチェックインは途中で中断されていました。")
                                : QStringLiteral("前回の処理は途中で中断されていました。"));
    return r;
}

}  // namespace protect
