#include "protect/recheckout_plan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/driver_support.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/guarded_step.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/staged_file.h"
#include "platform/wipe.h"
#include "protect/protect_services.h"
#include "protect/save_lock.h"

namespace protect {
namespace {

const QString CRLF = QStringLiteral("\r\n");

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString bracketed(const QString& path) { return QLatin1Char('[') + path + QLatin1Char(']'); }

void stopMessage(const QString& text) {
    platform::msgBox(text, platform::vbOKOnly | platform::vbExclamation, QStringLiteral("処理の中止"));
}

// At most 20 names, then how many more.
QString listed(const QStringList& names) {
    QStringList shown = names.mid(0, 20);
    if (names.size() > 20) shown << QStringLiteral("ほか ") + QString::number(names.size() - 20) + QStringLiteral(" 件");
    return shown.join(CRLF);
}

bool sameBytes(const QString& a, const QString& b) {
    QFile fa, fb;
    if (!platform::openRegularForRead(fa, a) || !platform::openRegularForRead(fb, b) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1 << 20), y = fb.read(1 << 20);
        if (x != y || x.isEmpty()) return x == y && fa.atEnd();
    }
    return true;
}

// True when nothing but real folders lie between the check-out folder and
// the place of one of its files, and nothing stands at the place: a restore
// there can neither meet a file that took a folder's name nor write through
// a link out of the folder.
bool placeIsFree(const QString& checkout, const QString& relative) {
    const QStringList parts = relative.split(QLatin1Char('/'));
    QString path = engine::drivers::trimSlash(checkout);
    for (int i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts[i];
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT;
        if (!S_ISDIR(st.st_mode)) return false;
    }
    struct stat st {};
    return ::lstat(QFile::encodeName(path + QLatin1Char('/') + parts.last()).constData(), &st) != 0 &&
           errno == ENOENT;
}

// The record a check-out kept of a file, as a snapshot to compare with.
// A record without identity (an older marker) takes the file's own; one of
// whole-second times taken within the second of the file's last change, or
// (older markers, which kept no such flag) no earlier than the second the
// check-out ended in, proves nothing.
platform::FileSnapshot recordAsSnapshot(const FileStamp& kept, const platform::FileSnapshot& now,
                                        int64_t ended) {
    platform::FileSnapshot r;
    if (kept.inode != 0) {
        r.identity.device = dev_t(kept.device);
        r.identity.inode = ino_t(kept.inode);
        r.identity.valid = true;
    } else {
        r.identity = now.identity;
    }
    r.size = kept.size;
    r.mtimeSec = kept.mtimeSec;
    r.mtimeNsec = kept.mtimeNsec;
    r.ctimeSec = kept.ctimeSec;
    r.ctimeNsec = kept.ctimeNsec;
    r.regular = true;
    const bool wholeSeconds = kept.mtimeNsec == 0 && kept.ctimeNsec == 0;
    r.withinItsSecond = kept.withinItsSecond ||
                        (wholeSeconds && ended >= 0 && kept.ctimeSec >= ended / 1000000000);
    return r;
}

}  // namespace

// The rules of "Yes". Nothing of the check-out folder is deleted, and
// nothing is replaced but a file that provably nobody touched since the
// check-out and whose save holds a later version (another copy's
// check-in):
// - "provably untouched" is the file's snapshot unchanged since the record
//   the check-out kept: same file, size, modification and change time (a
//   writer that puts the time back still moves the change time). A record
//   of whole-second times taken within its own second proves nothing; a
//   file without a record (restored by no check-out, or kept by a check-in
//   that could not take it back) is the user's.
// - a file the folder lacks is restored, where its place is free;
// - a file whose contents equal the save's stays as it is;
// - a file untouched whose save holds an older version (an older save put
//   back) is kept and named;
// - a file edited since the check-out is kept; when the save's version
//   changed too, the user is asked which to keep;
// - a file the save no longer holds is kept and named;
// - a folder, link or other item where a file of the save would go is
//   left and named.
MergePlan PlanRecheckout(const MergeInputs& in) {
    MergePlan plan;
    const int64_t ended = in.ended;
    for (auto it = in.theirs.cbegin(); it != in.theirs.cend(); ++it) {
        const QString& r = it.key();
        MergeStep step;
        step.relative = r;
        const auto mine = in.mine.constFind(r);
        const auto kept = in.baseline.constFind(r);
        if (mine == in.mine.constEnd() || !mine->identity.valid) {
            step.action = in.placeFree(r) ? MergeAction::Restore : MergeAction::Blocked;
        } else {
            step.mine = *mine;
            if (!mine->regular) {
                step.action = MergeAction::Blocked;
            } else if (in.sameContents(r)) {
                step.action = MergeAction::Same;
            } else {
                const bool keptByCheckIn = in.keptByCheckIn.contains(r);
                const bool untouched = !keptByCheckIn && kept != in.baseline.constEnd() &&
                                       mine->unchangedSince(recordAsSnapshot(*kept, *mine, ended));
                if (untouched) {
                    const FileStamp& t = *it;
                    const bool newer = t.mtimeSec > kept->mtimeSec ||
                                       (t.mtimeSec == kept->mtimeSec && t.mtimeNsec > kept->mtimeNsec);
                    step.action = newer ? MergeAction::Replace : MergeAction::KeepOlderInSave;
                } else {
                    // The save's version is the one the check-out left (or,
                    // for a file a check-in kept, one it took earlier): the
                    // user's edit is the later one.
                    const bool saveChanged = !keptByCheckIn && (kept == in.baseline.constEnd() || *kept != *it);
                    step.action = saveChanged ? MergeAction::Conflict : MergeAction::KeepEdited;
                }
            }
        }
        plan.steps << step;
    }
    for (auto it = in.mine.cbegin(); it != in.mine.cend(); ++it)
        if (!in.theirs.contains(it.key()) && (in.baseline.contains(it.key()) || in.keptByCheckIn.contains(it.key())))
            plan.notInSave << it.key();
    return plan;
}

QStringList MergePlan::conflicts() const {
    QStringList out;
    for (const MergeStep& s : steps)
        if (s.action == MergeAction::Conflict) out << s.relative;
    return out;
}

void MergePlan::takeTheSavesVersions() {
    for (MergeStep& s : steps)
        if (s.action == MergeAction::Conflict) s.action = MergeAction::Replace;
}

namespace {

// The save's file from, put beside to under a staged name (which the next
// run's recovery wipes should this one be killed): moved when both lie on
// one drive, else copied and synced. "" when it could not be.
QString stageBeside(const QString& from, const QString& to) {
    const QString folder = QFileInfo(to).absolutePath();
    if (!QDir().mkpath(folder)) return QString();
    QString staged;
    int fd = -1;
    for (int i = 0; i < 16 && fd < 0; ++i) {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        const QByteArray bytes = platform::randomBytes(6);
        QByteArray suffix;
        for (const char b : bytes) suffix += letters[uchar(b) % 36];
        staged = joinPath(folder, QFile::decodeName(platform::stagedNamePrefix(QFileInfo(to).fileName()) + suffix));
        fd = ::open(QFile::encodeName(staged).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return QString();
    }
    if (fd < 0) return QString();
    // The name is ours now: the save's file takes it when it can move.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(staged).constData()) == 0) {
        ::close(fd);
        return staged;
    }
    QFile in;
    bool ok = platform::openRegularForRead(in, from);
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        ok = !chunk.isEmpty();
        for (qsizetype done = 0; ok && done < chunk.size();) {
            const ssize_t n = ::write(fd, chunk.constData() + done, size_t(chunk.size() - done));
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
    }
    struct stat st {};
    if (ok && ::stat(QFile::encodeName(from).constData(), &st) == 0) {
        // With the save's time, as a check-out restores it.
        const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        ::futimens(fd, times);
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        platform::wipeAndRemove(staged);
        return QString();
    }
    return staged;
}

}  // namespace

MergeOutcome ApplyRecheckout(const MergePlan& plan, const QString& checkout, const QString& fresh,
                             const CheckOutFiles& theirs) {
    MergeOutcome out;
    for (const MergeStep& step : plan.steps) {
        const QString& r = step.relative;
        const QString to = joinPath(checkout, r);
        switch (step.action) {
        case MergeAction::Restore:
        case MergeAction::Replace: {
            // A restore goes only where nothing stands yet; a replacement
            // only while the folder's file is the one the plan found
            // untouched.
            if (step.action == MergeAction::Restore && !placeIsFree(checkout, r)) {
                out.changedMeanwhile << to;
                break;
            }
            const QString staged = stageBeside(joinPath(fresh, r), to);
            if (staged.isEmpty()) {
                out.failed << to;
                break;
            }
            const platform::FileSnapshot seen =
                step.action == MergeAction::Restore ? platform::FileSnapshot() : step.mine;
            const platform::StepResult done = platform::replaceIfUnchanged(to, seen, staged);
            if (done) {
                out.marker.insert(r, StampOf(to));
                if (!done.leftAt.isEmpty()) out.leftAt << done.leftAt;
                break;
            }
            platform::wipeAndRemove(staged);
            if (done.outcome == platform::StepResult::Changed) {
                out.changedMeanwhile << to;
                if (!done.leftAt.isEmpty()) out.leftAt << done.leftAt;
            } else {
                out.failed << to;
            }
            break;
        }
        case MergeAction::Same:
            // The record is the file as it was found equal to the save: an
            // edit made since then is seen as an edit by the next merge.
            {
                FileStamp st;
                st.size = step.mine.size;
                st.mtimeSec = step.mine.mtimeSec;
                st.mtimeNsec = step.mine.mtimeNsec;
                st.ctimeSec = step.mine.ctimeSec;
                st.ctimeNsec = step.mine.ctimeNsec;
                st.inode = quint64(step.mine.identity.inode);
                st.device = quint64(step.mine.identity.device);
                st.withinItsSecond = step.mine.withinItsSecond;
                out.marker.insert(r, st);
            }
            break;
        case MergeAction::KeepOlderInSave:
        case MergeAction::KeepEdited:
        case MergeAction::Conflict: {
            // A file kept over what the save holds: a check-in that takes
            // only files newer than their records must take it, however
            // long ago (or behind whatever time) it was written.
            ::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
            // Its record is the save's version: the file differs from it,
            // so the next merge sees the user's file as edited.
            out.marker.insert(r, theirs.value(r));
            if (step.action == MergeAction::KeepOlderInSave) out.olderInSave << to;
            break;
        }
        case MergeAction::Blocked:
            out.blocked << to;
            break;
        }
    }
    for (const QString& r : plan.notInSave) out.notInSave << joinPath(checkout, r);
    return out;
}

namespace {

QString mergeFolderStem(const QString& checkout) {
    return QLatin1Char('.') + QFileInfo(engine::drivers::trimSlash(checkout)).fileName() +
           QStringLiteral(".~tsl-merge-");
}

// Removes a work tree that holds deciphered files: every file is
// overwritten before it goes; a link is removed, never followed.
void wipeTree(const QString& folder) {
    if (QFileInfo(folder).isSymLink()) {
        QFile::remove(folder);
        return;
    }
    if (!QFileInfo(folder).isDir()) return;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) platform::wipeAndRemove(it.next());
    QDir(folder).removeRecursively();
}

}  // namespace

bool WipeMergeLeftovers(const QString& checkout) {
    if (checkout.isEmpty()) return false;
    const QString bare = engine::drivers::trimSlash(checkout);
    const QDir parent(QFileInfo(bare).absolutePath());
    const QString stem = mergeFolderStem(checkout);
    bool wiped = false;
    for (const QString& name : parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!name.startsWith(stem) || name.size() != stem.size() + 6) continue;
        const QString folder = parent.filePath(name);
        struct stat st {};
        // Only this user's own work folders, and only those whose merge no
        // longer runs (a running one holds the lock on its folder).
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const platform::FileLock running(folder, platform::FileLock::TryExclusive, platform::FileLock::OnFolder{});
        if (!running.locked()) continue;
        wipeTree(folder);
        wiped = true;
    }
    return wiped;
}

int16_t CheckOutMerging(engineui::EngineCall c, const QString& checkout, const QString& save, const SaveLock& lock,
                        const std::function<int16_t(engineui::EngineCall&)>& run) {
    const CheckOutFiles baseline = MarkerFiles(checkout, AllCheckoutMarker);
    const QStringList keptByCheckIn = MarkerKeptFiles(checkout, AllCheckoutMarker);
    // What the save holds now, restored apart: beside the check-out folder,
    // on its drive (as much room as a first check-out needs, and each file
    // then takes its place by a rename); in the memory work folder only
    // where no folder can be made there.
    const QString bare = engine::drivers::trimSlash(checkout);
    std::optional<QTemporaryDir> temp;
    temp.emplace(QFileInfo(bare).absolutePath() + QLatin1Char('/') + mergeFolderStem(checkout) +
                 QStringLiteral("XXXXXX"));
    if (!temp->isValid()) {
        const QString memory = platform::memoryWorkFolder();
        QDir().mkpath(memory);
        temp.emplace(memory + QStringLiteral("/merge-XXXXXX"));
    }
    if (!temp->isValid()) {
        stopMessage(QStringLiteral("作業フォルダ[") + QFileInfo(bare).absolutePath() +
                    QStringLiteral("]に書き込めません。") + CRLF + QStringLiteral("処理を中止します。"));
        return -2;
    }
    temp->setAutoRemove(false);
    const QString fresh = temp->path() + QLatin1Char('/');
    struct Wiped {
        QString folder;
        ~Wiped() { wipeTree(folder); }
    } wiped{temp->path()};
    // Held while the merge runs: a recovery leaves the folder of a merge
    // that still runs.
    const platform::FileLock running(temp->path(), platform::FileLock::TryExclusive, platform::FileLock::OnFolder{});
    c.SaveName = fresh;
    c.EncodeType = QString();
    const int16_t status = run(c);
    if (status != 0) return status;

    const CheckOutFiles theirs = FilesOf(fresh);
    MergeInputs in;
    in.baseline = baseline;
    in.keptByCheckIn = keptByCheckIn;
    in.theirs = theirs;
    in.ended = CheckOutEnded(checkout);
    const QString root = QDir(checkout).absolutePath();
    {
        QDirIterator it(checkout, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QFileInfo(path).absoluteFilePath().mid(root.size() + 1);
            if (CheckoutFolderOwnFiles().contains(relative)) continue;
            in.mine.insert(relative, platform::snapshotOf(path));
        }
        // Items of other kinds at the places of the save's files.
        for (auto t = theirs.cbegin(); t != theirs.cend(); ++t)
            if (!in.mine.contains(t.key())) {
                const platform::FileSnapshot s = platform::snapshotOf(joinPath(checkout, t.key()));
                if (s.identity.valid) in.mine.insert(t.key(), s);
            }
    }
    in.sameContents = [&](const QString& r) { return sameBytes(fresh + r, joinPath(checkout, r)); };
    in.placeFree = [&](const QString& r) { return placeIsFree(checkout, r); };
    MergePlan plan = PlanRecheckout(in);

    const QStringList conflicts = plan.conflicts();
    if (!conflicts.isEmpty()) {
        const int answer = platform::msgBox(
            QStringLiteral("次のファイルは、チェックアウトの後にチェックアウトフォルダ") + bracketed(checkout) +
                QStringLiteral("でも保存先") + bracketed(save) + QStringLiteral("でも変更されています。") + CRLF +
                conflicts.join(CRLF) + CRLF +
                QStringLiteral("[はい]をクリックするとチェックアウトフォルダで編集した内容を残します。") + CRLF +
                QStringLiteral("[いいえ]をクリックすると保存先の内容（別のプログラムなどで保存された内容）に置き換えます。") +
                CRLF + QStringLiteral("[キャンセル]をクリックすると、処理を中止します。"),
            platform::vbYesNoCancel | platform::vbQuestion, QStringLiteral("操作の確認"));
        if (answer != platform::vbYes && answer != platform::vbNo) return 25;
        if (answer == platform::vbNo) plan.takeTheSavesVersions();
    }
    // The user may have taken a while to answer.
    if (!lock.stillHeld()) {
        stopMessage(LockLostMessage(lock));
        return 25;
    }
    const MergeOutcome out = ApplyRecheckout(plan, checkout, fresh, theirs);
    QStringList kept;
    if (!out.changedMeanwhile.isEmpty())
        kept << QStringLiteral("次のファイルは、処理の途中で変更されたか作成されたため、保存先の内容に置き換えずにそのまま残しました。") +
                    CRLF + listed(out.changedMeanwhile) + CRLF +
                    QStringLiteral("次のチェックインで保存先に保存されます。保存先の内容が必要な場合は、もう一度チェックアウトを行って下さい。");
    if (!out.leftAt.isEmpty())
        kept << QStringLiteral("次のファイルは、別の名前で残っています。内容を確認して下さい。") + CRLF + listed(out.leftAt);
    if (!out.notInSave.isEmpty())
        kept << QStringLiteral("次のファイルは保存先にありませんが、チェックアウトフォルダに残しました") +
                    QStringLiteral("（保存先から削除されたか、以前の保存先に戻された可能性があります）。") + CRLF +
                    listed(out.notInSave) + CRLF +
                    QStringLiteral("次のチェックインで保存先に保存されます。不要なファイルは、チェックインの前に削除して下さい。");
    if (!out.olderInSave.isEmpty())
        kept << QStringLiteral("次のファイルは、保存先にある内容の方が古いため、上書きせずに残しました。") + CRLF +
                    listed(out.olderInSave) + CRLF + QStringLiteral("次のチェックインで保存先に保存されます。");
    if (!out.blocked.isEmpty())
        kept << QStringLiteral("次のファイルは、チェックアウトフォルダの同じ場所にフォルダ、ファイルまたはリンクがあるため、復元していません。") +
                    CRLF + listed(out.blocked) + CRLF +
                    QStringLiteral("チェックアウトフォルダの項目はそのまま残しています。保存先の内容が必要な場合は、別のフォルダに復号化して下さい。");
    if (!out.failed.isEmpty()) {
        stopMessage(QStringLiteral("次のファイルを保存先の内容に置き換えられませんでした。") + CRLF + listed(out.failed) +
                    CRLF + QStringLiteral("ドライブが書き込み禁止かアクセスが許可されていません。") +
                    (kept.isEmpty() ? QString() : CRLF + CRLF + kept.join(CRLF + CRLF)));
        return 10;
    }
    if (!kept.isEmpty())
        platform::msgBox(kept.join(CRLF + CRLF), platform::vbOKOnly | platform::vbInformation,
                         QStringLiteral("操作上の注意"));
    return WriteMarker(checkout, AllCheckoutMarker, SaveState(save, out.marker), out.marker) ? int16_t(0)
                                                                                                : int16_t(-1);
}

}  // namespace protect
