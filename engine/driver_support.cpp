#include "engine/driver_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/record_codec.h"
#include "engine/folder_walk.h"
#include "engine/file_stamp.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "engine/engine_messages.h"
#include "engine/work_file.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/settings_store.h"
#include "platform/staged_file.h"
#include "platform/staged_record.h"
#include "platform/runtime_values.h"
#include "platform/numbered_error.h"
#include "platform/file_identity.h"

namespace engine::drivers {

QString digitText(const QString& digits, int pos) {
    return pos >= 1 && pos <= digits.size() ? digits.mid(pos - 1, 1) : QString();
}

int digitValue(const QString& digits, int pos) { return int(platform::vb::Val(digitText(digits, pos))); }

int settingNumber(const char* key) {
    const QString v = platform::SettingsStore().get(MainModule::AppName, MainModule::SectionSetting,
                                                    QString::fromLatin1(key));
    // The settings file is outside input: a number beyond the 32-bit range
    // (or no number at all) must not become an undefined conversion, and one
    // too large for Val reads as 0, as the settings dialog shows it.
    double n = 0;
    try {
        n = platform::vb::Val(v);
    } catch (const platform::vb::Error&) {
        return 0;
    }
    if (!std::isfinite(n)) return 0;
    return int(platform::vb::RoundHalfEven(std::clamp(n, double(INT32_MIN), double(INT32_MAX))));
}

int settingChoice(const char* key, int count) {
    const int n = settingNumber(key);
    return n >= 0 && n < count ? n : 0;
}

int settingWithin(const char* key, int low, int high) {
    return std::clamp(settingNumber(key), low, high);
}

void showSpaceMessage() {
    platform::msgBox(QStringLiteral("書き込み先のドライブの容量が足りません。\r\n"
                                    "設定により、処理を中止します。"),
                     platform::vbOKOnly | platform::vbExclamation | platform::vbSystemModal,
                     QStringLiteral("処理の中止"));
}

void openWindow(const QString& title) {
    ProgressWindow& w = progressWindow();
    w.load();
    w.setVisible(true);
    w.setTimerEnabled(true);
    w.setJobTitle(title);
}

void closeWindow() {
    ProgressWindow& w = progressWindow();
    w.setTimerEnabled(false);
    w.setVisible(false);
    w.unload();
}

void closeWindowOutsideBatch() {
    if (MainModule::batchKeyState().flag == 0) closeWindow();
}

int firstKeyCounter() {
    BatchKeyState& state = MainModule::batchKeyState();
    if (state.flag == 2) return 2;
    if (state.flag == 1) state.flag = 2;
    return 1;
}

bool takeStopRequest() {
    if (MainModule::StopRequested == 0) return false;
    MainModule::StopRequested = 0;
    return true;
}

QString trimSlash(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p;
}

QString joinPath(const QString& folder, const QString& relative) {
    QString rel = relative;
    while (rel.startsWith(QLatin1Char('/'))) rel.remove(0, 1);
    if (rel.isEmpty()) return trimSlash(folder);
    const QString base = trimSlash(folder);
    if (base == QLatin1String("/")) return base + rel;
    return base + QLatin1Char('/') + rel;
}

bool isSameOrBelow(const QString& path, const QString& folder) {
    return platform::isSameOrInside(path, folder);
}

bool isDriveRoot(const QString& path) {
    const QString p = platform::normalizeAbsolutePath(QFileInfo(path).absoluteFilePath());
    if (p == QLatin1String("/") || p.isEmpty()) return true;
    if (platform::isMountRoot(p)) return true;
    // The mount table names a mount point by its real path.
    const auto mount = platform::mountFor(p);
    if (!mount) return false;
    const QString point = trimSlash(mount->mountPoint);
    return point == trimSlash(p) || point == trimSlash(platform::resolvedPath(p));
}

void tellSkippedLinks(const QStringList& links) {
    if (links.isEmpty()) return;
    constexpr qsizetype Shown = 20;
    QStringList lines = links.mid(0, Shown);
    if (links.size() > Shown)
        lines << QStringLiteral("ほか %1 件").arg(links.size() - Shown);
    platform::msgBox(QStringLiteral("次のフォルダへのリンクは処理しませんでした。") +
                         QStringLiteral("\r\n") + lines.join(QStringLiteral("\r\n")),
                     platform::vbOKOnly | platform::vbInformation, QStringLiteral("操作上の注意"));
}

void dropNonRegularFiles(QStringList& files) {
    files.removeIf([](const QString& f) { return !QFileInfo(f).isFile(); });
}

bool isCallerFile(const QString& path, const QString& root) {
    if (MainModule::CallerFiles.isEmpty()) return false;
    const QFileInfo info(path);
    return MainModule::CallerFiles.contains(info.fileName()) &&
           platform::isSameFile(info.absolutePath(), trimSlash(root));
}

bool isCallerName(const QString& relative) {
    if (MainModule::CallerFiles.isEmpty()) return false;
    QString r = relative;
    while (r.startsWith(QLatin1Char('/')) || r.startsWith(QLatin1Char('\\'))) r.remove(0, 1);
    return MainModule::CallerFiles.contains(r);
}

bool isRecordWorkFile(const QString& path) {
    static const QRegularExpression pattern(QStringLiteral("\\.an9\\.~[0-9]+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(path).hasMatch();
}

QString freeSibling(const QString& path) {
    for (int n = 1;; ++n) {
        const QString candidate = path + QStringLiteral(".~") + QString::number(n);
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

QString wipeWorkName(const QString& path, const QString& token) {
    if (token.isEmpty()) return freeSibling(path);
    const QString base = path + QStringLiteral(".~") + token;
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QLatin1Char('.') + QString::number(n);
    return candidate;
}

bool isWipeWorkName(const QString& name, const QString& token) {
    if (token.isEmpty()) return false;
    const QRegularExpression pattern(QStringLiteral("\\.~") + QRegularExpression::escape(token) +
                                     QStringLiteral("(\\.[0-9]+)?$"));
    return pattern.match(name).hasMatch();
}

bool syncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool renameReplacing(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    // The new name may not survive a crash until its folder is synced: a
    // sync that fails is a failed write like any other.
    return platform::syncFolderOf(to);
}

bool copyReplacing(const QString& src, const QString& dst) {
    if (!makeFoldersFor(dst)) return false;
    // The copy keeps the source's permission bits; a half copy holds the
    // user's plain data and is overwritten before it goes.
    struct stat st;
    if (::stat(QFile::encodeName(src).constData(), &st) != 0) return false;
    if (!platform::copyFileStaged(src, dst, st.st_mode & 07777, platform::StagedFile::AlwaysNewMode,
                                  true))
        return false;
    // The source's modification time to the nanosecond: the copy is then
    // known as this file's.
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(dst).constData(), times, AT_SYMLINK_NOFOLLOW);
    return true;
}

bool makeFoldersFor(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) return true;
    if (QFileInfo(path.left(slash)).isDir()) return true;
    return BVClassMain().CreateFolderEx(path) == 0;
}

QString stagedRestoreRecords() { return platform::StagedRecord::folderFor(QStringLiteral("engine-restore")); }

void cleanStagedRestores() {
    QStringList left;
    platform::StagedRecord::CleanLeftovers(stagedRestoreRecords(), &left);
    if (!left.isEmpty())
        platform::msgBox(messages::earlierStagedRestoreLeft(left),
                         platform::vbOKOnly | platform::vbExclamation | platform::vbSystemModal,
                         QStringLiteral("操作上の注意"));
}

void removeEmptyFolders(const QString& root, const QString& keep) {
    if (!QFileInfo(root).isDir()) return;
    const QStringList folders = BVClassMain().GetFolderOnly(root);
    // Breadth-first order reversed: every folder comes before its parent.
    for (qsizetype i = folders.size() - 1; i >= 1; --i) {
        const QString f = trimSlash(folders[i]);
        if (!keep.isEmpty() && isSameOrBelow(keep, f)) continue;
        QDir().rmdir(f);
    }
}

namespace {

QString identityKey(const platform::FileIdentity& id) {
    return QString::number(quint64(id.device)) + QLatin1Char(':') + QString::number(quint64(id.inode));
}

// True while copy still holds its source: unchanged since it was read back
// (identity, size, modification and change time, which no writer can put
// back), or, where that proves nothing, shown again by its contents.
bool copyStillHolds(const StoredCopy& copy, const QString& source) {
    if (platform::snapshotOf(copy.path).unchangedSince(copy.was)) return true;
    return copy.reprove && copy.reprove(source);
}

}  // namespace

bool deleteSources(const QStringList& files, const SourceSnapshots& done, int kind,
                   const QString& root, const QString& keep, QString* message,
                   const StoredCopies* copies) {
    ProgressWindow& w = progressWindow();
    const qsizetype count = std::max<qsizetype>(1, files.size());
    QString failure;
    const auto fail = [&](const QString& text) {
        failure = text;
        return false;
    };
    // Names of one file that the stage still has to remove: a file wiped
    // through its last such name has no other name left by then.
    QHash<QString, int> namesToCome;
    for (const QString& f : files)
        if (const auto it = done.constFind(f); it != done.constEnd() && it->identity.valid)
            ++namesToCome[identityKey(it->identity)];
    // A name the stage removes moves the change time of the file's other
    // names: what it is right after, for the names still to come.
    QHash<QString, platform::FileSnapshot> afterOwnRemoval;
    // Files overwritten and set aside, removed a batch at a time once one
    // sync of their file system has made the overwriting durable (rather
    // than a sync per file).
    struct Wiped {
        QString source, aside;
        dev_t device;
        platform::FileSnapshot was;  // the file as it was moved aside
    };
    QList<Wiped> wiped;
    qsizetype reached = 0;  // the files before it were dealt with
    // The message when the copy of source is gone or no longer proved to
    // hold it (looked at now, at the moment source goes); "" while it is.
    // now: the name the source's file has by then.
    const auto copyChanged = [&](const QString& source, const QString& now) -> QString {
        if (!copies) return QString();
        const auto copy = copies->constFind(source);
        if (copy == copies->constEnd()) return messages::saveChanged(source, QString());
        return copyStillHolds(*copy, now) ? QString() : messages::saveChanged(source, copy->path);
    };
    const auto keepFirst = [&](const QString& text) {
        if (failure.isEmpty()) failure = text;
        return false;
    };
    // Files left under a work name are named whatever else went wrong.
    QStringList leftAs;
    const auto leftUnder = [&](const QString& source, const QString& aside) {
        leftAs << messages::sourceLeftAs(source, aside);
        return false;
    };
    // Runs work(k) for k below n on a few threads at once: on a file system
    // that hands each freed block to the device (mounted with "discard"),
    // cutting or removing a file waits on the device, and the waits overlap.
    const auto inParallel = [](size_t n, const std::function<void(size_t)>& work) {
        const size_t workers = std::min<size_t>(4, n);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < workers; ++t)
            threads.emplace_back([&, t] {
                for (size_t k = t; k < n; k += workers) work(k);
            });
        for (std::thread& t : threads) t.join();
    };
    const auto removeWiped = [&]() -> bool {
        if (wiped.isEmpty()) return true;
        // A file set aside goes when it is overwritten: its copy is looked
        // at again right before. One whose copy changed meanwhile goes back
        // under its name whole (or is named where it is), with the files
        // after it.
        for (qsizetype k = 0; k < wiped.size(); ++k) {
            const QString changed = copyChanged(wiped[k].source, wiped[k].aside);
            if (changed.isEmpty()) continue;
            for (qsizetype j = k; j < wiped.size(); ++j) {
                const Wiped& x = wiped[j];
                if (platform::snapshotOf(x.aside) != x.was || !platform::renameNoReplace(x.aside, x.source))
                    leftUnder(x.source, x.aside);
            }
            reached = std::min(reached, files.indexOf(wiped[k].source));
            wiped.resize(k);
            keepFirst(changed);
            break;
        }
        // Each file overwritten (not synced yet); one that cannot be is put
        // back under its name, or named where it is.
        {
            std::vector<char> bad(size_t(wiped.size()), 0);
            inParallel(bad.size(), [&](size_t k) {
                if (An9MainClass().DataFileKill(wiped[qsizetype(k)].aside, int16_t(kind), false, false) != 0)
                    bad[k] = 1;
            });
            QList<Wiped> kept;
            for (size_t k = 0; k < bad.size(); ++k) {
                const Wiped& x = wiped[qsizetype(k)];
                if (!bad[k]) {
                    kept.push_back(x);
                    continue;
                }
                // Untouched, it goes back whole under its name. Partly
                // overwritten it never does (a check-in would take the
                // damage for an edit): its contents are proved stored, so
                // it goes; where neither works, the user is told its name.
                if (platform::snapshotOf(x.aside) != x.was) {
                    if (::unlink(QFile::encodeName(x.aside).constData()) == 0 || errno == ENOENT)
                        keepFirst(messages::sourceNotWiped(x.source));
                    else
                        leftUnder(x.source, x.aside);
                } else if (platform::renameNoReplace(x.aside, x.source)) {
                    keepFirst(messages::sourceNotDeleted(x.source));
                } else {
                    leftUnder(x.source, x.aside);
                }
            }
            wiped = kept;
        }
        QHash<dev_t, bool> synced;  // one sync of each file system
        for (const Wiped& x : std::as_const(wiped))
            if (!synced.contains(x.device)) synced.insert(x.device, syncFileSystemOf(x.aside));
        const QList<Wiped> batch = std::exchange(wiped, {});
        const bool allSynced = std::all_of(synced.cbegin(), synced.cend(), [](bool ok) { return ok; });
        if (allSynced) {
            // Removed a few at once.
            std::vector<QByteArray> names;
            names.reserve(size_t(batch.size()));
            for (const Wiped& x : batch) names.push_back(QFile::encodeName(x.aside));
            std::vector<char> failed(names.size(), 0);
            inParallel(names.size(), [&](size_t k) {
                if (::unlink(names[k].constData()) != 0 && errno != ENOENT) failed[k] = 1;
            });
            const auto first = std::find(failed.begin(), failed.end(), 1);
            if (first == failed.end()) return failure.isEmpty() && leftAs.isEmpty();
            // A file overwritten already holds zeros, never again the user's
            // file: one that cannot be removed stays under its work name,
            // and the user is told it.
            for (size_t k = 0; k < names.size(); ++k)
                if (failed[k]) leftUnder(batch[qsizetype(k)].source, batch[qsizetype(k)].aside);
            return false;
        }
        for (qsizetype k = 0; k < batch.size(); ++k) {
            const Wiped& x = batch[k];
            if (!QFileInfo::exists(x.aside)) continue;  // (an empty file is gone already)
            // Where the file system could not be synced as a whole, the file
            // is synced on its own. Overwritten, it never goes back under its
            // name (a check-in would take the zeros for an edit): it goes,
            // its contents being stored, and the job says the wipe may not
            // have reached the disk.
            const bool wipedForSure = synced.value(x.device) || syncFile(x.aside);
            if (!QFile::remove(x.aside) && QFileInfo::exists(x.aside))
                leftUnder(x.source, x.aside);
            else if (!wipedForSure)
                keepFirst(messages::sourceNotWiped(x.source));
        }
        return failure.isEmpty() && leftAs.isEmpty();
    };
    constexpr qsizetype WipedBatch = 1000;
    const auto pass = [&]() -> bool {
    for (qsizetype i = 0; i < files.size(); ++i) {
        reached = i;
        const QString& f = files[i];
        const auto was = done.constFind(f);
        if (was == done.constEnd()) continue;
        const QString key = identityKey(was->identity);
        const int laterNames = --namesToCome[key];
        const platform::FileSnapshot now = platform::snapshotOf(f);
        // Gone meanwhile: there is nothing left to remove.
        if (!now.identity.valid) continue;
        // Its copy must still hold it: checked again right before it goes.
        if (const QString changed = copyChanged(f, f); !changed.isEmpty()) return fail(changed);
        // Only the file that was stored goes: one changed or replaced since
        // it was read stays, and the job says which.
        const auto own = afterOwnRemoval.constFind(key);
        if (!now.unchangedSince(own != afterOwnRemoval.constEnd() && *own == *was ? *own : *was))
            return fail(messages::sourceChanged(f));
        const QFileInfo info(f);
        QString gone = f;
        if (!info.isSymLink()) {
            const bool wipe = (kind == 2 || kind == 3) && now.links <= 1;
            // A file with names outside the job keeps its contents: it is
            // never overwritten while another name holds them. Names of it
            // that the job removes later leave this one to a plain unlink.
            if ((kind == 2 || kind == 3) && now.links > 1 &&
                now.links > uint64_t(laterNames) + 1)
                return fail(messages::sourceHasOtherNames(f));
            if (wipe) {
                // Moved aside first: a rename needs the rights a deletion
                // needs, so a file that would stay is left whole.
                // Under a name nothing holds (never over another file), one
                // that carries the caller's token: a later run knows it as
                // this job's copy, never as a file of the user's.
                gone = wipeWorkName(f, MainModule::WorkNameToken);
                if (!platform::renameNoReplace(f, gone)) return fail(messages::sourceNotDeleted(f));
                const platform::FileSnapshot aside = platform::snapshotOf(gone);
                if (aside != *was || aside.links > 1) {
                    // Back under its name, over nothing that came there
                    // meanwhile; else it is named where it is.
                    if (!platform::renameNoReplace(gone, f)) leftUnder(f, gone);
                    return fail(aside.links > 1 ? messages::sourceHasOtherNames(f)
                                                : messages::sourceChanged(f));
                }
                // Overwritten with its batch, and removed once the
                // overwriting is durable.
                wiped.push_back({f, gone, aside.identity.device, aside});
                if (wiped.size() >= WipedBatch && !removeWiped()) return false;
                w.setRunBar(int(platform::vb::Int(double(i + 1) * 100.0 / double(count))));
                QCoreApplication::processEvents();
                continue;
            }
            // Attributes are the file's own: another name of it keeps its
            // rights.
            if (now.links <= 1) setFileAttributes(gone, 0);
        }
        // (Overwriting with zeros removes an empty file already.)
        if (!QFile::remove(gone) && (QFileInfo::exists(gone) || QFileInfo(gone).isSymLink()))
            return fail(messages::sourceNotDeleted(f));
        if (laterNames > 0) {
            for (qsizetype j = i + 1; j < files.size(); ++j) {
                const auto other = done.constFind(files[j]);
                if (other == done.constEnd() || identityKey(other->identity) != key) continue;
                afterOwnRemoval.insert(key, platform::snapshotOf(files[j]));
                break;
            }
        }
        w.setRunBar(int(platform::vb::Int(double(i + 1) * 100.0 / double(count))));
        QCoreApplication::processEvents();
    }
    return true;
    };
    const bool passed = pass();
    if (passed) reached = files.size();
    const bool removed = removeWiped();
    if (!passed || !removed) {
        if (failure.isEmpty() && !leftAs.isEmpty()) failure = leftAs.takeFirst();
        // The stage ends at the first file that had to stay: the stored
        // files after it stay too, and are named.
        QStringList later;
        for (qsizetype j = reached + 1; j < files.size(); ++j)
            if (done.contains(files[j]) && QFileInfo::exists(files[j])) later << files[j];
        if (!later.isEmpty()) leftAs << messages::laterSourcesKept(later);
        if (message) *message = QStringList(QStringList{failure} + leftAs).join(QStringLiteral("\r\n\r\n"));
        return false;
    }
    removeEmptyFolders(root, keep);
    if (!isDriveRoot(root) && (keep.isEmpty() || !isSameOrBelow(keep, root)))
        QDir().rmdir(trimSlash(root));
    return true;
}

QString unprovedMessage(const QStringList& files, const SourceSnapshots& unproved) {
    for (const QString& f : files) {
        const auto was = unproved.constFind(f);
        if (was == unproved.constEnd()) continue;
        return platform::snapshotOf(f).unchangedSince(*was) ? messages::sourceNotProved(f)
                                                            : messages::sourceChanged(f);
    }
    return QString();
}

}  // namespace engine::drivers
