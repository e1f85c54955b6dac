// F-type jobs: every file of a source tree (or one file) becomes one record
// of an .AF9 container, named by its path below the source; decoding
// restores every record below a destination folder.
//
// A job's records are written to a build file first (beside the container,
// or in the reserve folder for a container bound for a removable drive),
// synced, and only then added to the container: a new container takes its
// name by a rename, an existing one gets the records appended and is cut
// back to its old length when that fails. A stopped or failed job adds its
// whole records only, never a partial one.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <exception>
#include <functional>
#include <optional>
#include <unistd.h>

#include "engine/record_codec.h"
#include "engine/an9_record.h"
#include "engine/folder_walk.h"
#include "engine/driver_support.h"
#include "engine/engine_messages.h"
#include "engine/file_stamp.h"
#include "engine/batch_jobs.h"
#include "engine/engine_state.h"
#include "engine/output_naming.h"
#include "engine/record_name.h"
#include "engine/progress_window.h"
#include "engine/container_lock.h"
#include "engine/work_file.h"
#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/file_identity.h"
#include "platform/guarded_step.h"
#include "platform/staged_file.h"
#include "platform/staged_record.h"
#include "platform/runtime_values.h"
#include "support/support_toolbox.h"

namespace engine {

using namespace drivers;

namespace {

void showStopMessage(const QString& text) {
    platform::msgBox(text, platform::vbOKOnly | platform::vbExclamation | platform::vbSystemModal,
                     messages::CaptionStop);
}


int32_t machineValue(const char* name) {
    bool err = false;
    return support::SupportClass1().GetRegistDataValue(
        support::HKEY_LOCAL_MACHINE, MainModule::SystemKey, QString::fromLatin1(name), err);
}

// The folder of a reserve build: base & "Res/".
QString reserveFolder() {
    QString base;
    if (machineValue("reservestyle") == 0) {
        base = MainModule::GetInstallFolder();
    } else {
        bool err = false;
        base = support::SupportClass1().GetRegistDataString(
            support::HKEY_LOCAL_MACHINE, MainModule::SystemKey, QStringLiteral("reserve"), err);
    }
    if (base.isEmpty() || base == QLatin1String("/")) base = MainModule::GetWorkFolder();
    return joinPath(base, QStringLiteral("Res"));
}

bool copyBytes(QFile& from, QFile& to, int64_t length) {
    QByteArray buf(1 << 20, Qt::Uninitialized);
    int64_t left = length;
    while (left > 0) {
        const int64_t n = from.read(buf.data(), std::min<int64_t>(left, buf.size()));
        if (n <= 0 || to.write(buf.constData(), n) != n) return false;
        left -= n;
    }
    return true;
}

// Whether records made with password may go behind the container's own,
// decided while its lock is held (a job adding to it meanwhile has added
// its records whole, and none can add between this answer and the
// append): 0 when it is absent or empty, or holds whole records only, the
// first made with password; 6 when that record was made with another
// password; 10 when it holds a damaged or cut record. Records behind
// another password's could never be restored with them, and a reader stops
// at the first damaged place.
int containerRefusal(const QString& container, const QString& password) {
    if (QFileInfo(container).size() <= 0) return 0;
    QFile existing(container);
    if (!existing.open(QIODevice::ReadOnly) || WalkContainer(existing).damaged) return 10;
    return An9MainClass().FirstRecordTakesPassword(container, password) ? 0 : 6;
}

// Adds the first length bytes of the build file to the container, once the
// container (which may have been made by another job meanwhile) takes
// records of password. 0 when done; otherwise the container is as it was:
// containerRefusal's 6 or 10, 2 when writing failed, or 4 when the build
// file's name no longer holds the file the job made (blocker names it), or
// 5 when the container's folder could not be locked (blocker is the
// message). at
// receives the container's length before the records (they begin at
// at + 1).
int commitRecords(WorkFile& build, int64_t length, const QString& container,
                  const QString& password, QString& blocker, int64_t& at) {
    at = 0;
    if (length <= 0) return 0;
    const ContainerLock lock(container);
    if (lock.failed()) {
        blocker = lock.failureMessage();
        return 5;
    }
    if (const int refusal = containerRefusal(container, password)) return refusal;
    if (!build.stillAtName()) {
        blocker = build.path();
        return 4;
    }
    QFile in;
    if (!in.open(build.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !in.seek(0)) return 2;
    if (!QFileInfo::exists(container) && !QFileInfo(container).isSymLink()) {
        // A new container: a whole copy takes the name (a build file in the
        // container's own folder simply is renamed, once it is proved to be
        // the file the job made).
        if (platform::isSameFile(QFileInfo(build.path()).absolutePath(), QFileInfo(container).absolutePath()) &&
            in.size() == length) {
            in.close();
            if (build.placeAs(container, true, &blocker)) return 0;
            return blocker.isEmpty() ? 2 : 4;
        }
        platform::StagedFile staged(container);
        if (!staged.create(0644)) return 2;
        QFile out;
        if (!out.open(staged.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return 2;
        const bool ok = copyBytes(in, out, length) && out.flush();
        out.close();
        return ok && staged.finish() && staged.commit() ? 0 : 2;
    }
    QFile out(container);
    if (!out.open(QIODevice::ReadWrite)) return 2;
    const int64_t oldLength = out.size();
    at = oldLength;
    const bool ok = out.seek(oldLength) && copyBytes(in, out, length) && out.flush() &&
                    ::fsync(out.handle()) == 0;
    if (!ok) {
        out.resize(oldLength);
        ::fsync(out.handle());
    }
    return ok ? 0 : 2;
}

// The earlier records of a name that a container holds more than once
// (records whose names lead to one path count as one name), by record
// index: true for one restored beside the newest under a numbered name
// (the record decoder takes the first one free in the destination, as the
// numbered copies of saves are named), false for one whose contents
// (digestOf, deciphered) a later record of the name holds: it is not
// restored again. The last record of a name has no entry: it keeps its
// name. One that cannot be deciphered is restored, so that the decoder
// says what is wrong with it.
QHash<qsizetype, bool> olderRecords(const QVector<ContainerEntry>& records,
                                    const std::function<std::optional<QByteArray>(qsizetype)>& digestOf) {
    const auto key = [&](qsizetype i) {
        const auto rel = recordNameToRelativePath(records[i].nameBytes);
        return rel ? rel->toUtf8() : records[i].nameBytes;
    };
    QHash<QByteArray, QList<qsizetype>> byName;
    for (qsizetype i = 0; i < records.size(); ++i) byName[key(i)] << i;
    QHash<qsizetype, bool> older;
    QHash<qsizetype, std::optional<QByteArray>> digests;
    const auto digest = [&](qsizetype i) -> const std::optional<QByteArray>& {
        if (!digests.contains(i)) digests.insert(i, digestOf(i));
        return digests[i];
    };
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QList<qsizetype>& all = byName[key(i)];
        if (all.last() == i) continue;
        const std::optional<QByteArray> own = digest(i);
        bool later = false;
        for (qsizetype j : all)
            if (j > i && own && digest(j) == own) later = true;
        older.insert(i, !later);
    }
    return older;
}

// Tells which earlier versions were restored under numbered names.
void tellOlderRestored(const QStringList& lines) {
    if (lines.isEmpty()) return;
    platform::msgBox(messages::olderVersionsRestored(lines), platform::vbOKOnly | platform::vbInformation,
                     QStringLiteral("情報"));
}

}  // namespace

int16_t MainClass::EncodeForAF9(const QString& GFolder, const QString& AFileName,
                                const QString& Passwording, bool DoLHA, int16_t AfterDel,
                                const QString& GoExtention, const QString& NoExtention,
                                const QString& NoType) {
    resetSpeed();
    const bool filter = digitText(NoType, 8) == QLatin1String("1");
    ProgressWindow& w = progressWindow();
    w.load();
    w.setVisible(true);
    w.setTimerEnabled(true);
    w.setJobTitle(QStringLiteral("暗号化処理"));
    w.addListItem(QStringLiteral("現在準備中"));
    w.addListItem(QStringLiteral("しばらくお待ち下さい"));

    const QFileInfo containerInfo(AFileName);
    if (containerInfo.exists() && !containerInfo.isFile() && !containerInfo.isDir()) {
        showStopMessage(messages::containerNotAFile(AFileName));
        closeWindow();
        return 10;
    }

    QStringList files;
    QStringList skippedLinks;  // links to folders the walk passed over
    int64_t total = 0;
    const bool folderJob = QFileInfo(GFolder).isDir();
    if (folderJob) {
        int64_t largest = 0;
        QStringList unnamed;
        BVClassMain walker;
        files = walker.GetFolderAndFile(GFolder, total, largest, &unnamed);
        skippedLinks = walker.skippedLinks();
        // A file the container cannot name is never passed over in silence
        // (nor deleted unstored): nothing runs.
        if (!unnamed.isEmpty()) {
            showStopMessage(messages::namesNotDecodable(unnamed));
            closeWindow();
            return 10;
        }
        // The container itself is never one of its sources.
        files.removeIf([&](const QString& f) {
            return isSameOrBelow(f, AFileName) || isCallerFile(f, GFolder);
        });
        dropNonRegularFiles(files);
        if (files.isEmpty()) {
            closeWindowOutsideBatch();
            return 0;
        }
    } else {
        // Nor is a single source file the container: its records would be
        // appended to the user's file. Nothing is stored, which is no
        // success: the job is refused like any container it cannot write.
        if (isSameOrBelow(GFolder, AFileName)) {
            showStopMessage(platform::isSameFile(GFolder, AFileName)
                                ? messages::containerIsSource(AFileName)
                                : messages::containerNotAFile(AFileName));
            closeWindow();
            return 10;
        }
        files << GFolder;
        total = QFileInfo(GFolder).size();
    }
    if (total == 0) total = 1;

    // Records go only behind whole records made with this very password.
    // Asked under the container's lock, and asked again under it when the
    // records are added: another job may make the container meanwhile. The
    // lock goes before any message is shown, so that nothing waits on the
    // user.
    int refusal = 0;
    QString lockFailure;
    {
        const ContainerLock lock(AFileName);
        if (lock.failed())
            lockFailure = lock.failureMessage();
        else
            refusal = containerRefusal(AFileName, Passwording);
    }
    if (!lockFailure.isEmpty()) {
        showStopMessage(lockFailure);
        closeWindow();
        return 10;
    }
    const auto refuse = [&](int why) -> int16_t {
        showStopMessage(why == 6 ? messages::containerOtherPassword(AFileName)
                                 : messages::containerNotAppendable(AFileName));
        closeWindow();
        return int16_t(why);
    };
    if (refusal != 0) return refuse(refusal);

    const int64_t free = freeBytes(AFileName);
    if (free >= 0 && free <= total && settingNumber("ERROR-SCAPE") != 0 &&
        settingNumber("ERROR-NOCOMPRESS") == 0 && !DoLHA) {
        showSpaceMessage();
        closeWindowOutsideBatch();
        return 20;
    }
    int counter = firstKeyCounter();
    const int64_t bufSize = GetBufSize();

    // Where the records are built.
    const bool reserve =
        machineValue("ondealy") == 1 && OtherClass().GetDriveTyping(AFileName) == 6;
    QString buildFolder = QFileInfo(AFileName).absolutePath();
    if (reserve) {
        buildFolder = reserveFolder();
        if (BVClassMain().CreateFolderEx(buildFolder + QLatin1Char('/')) != 0) {
            platform::msgBox(messages::MakeFolder,
                             platform::vbOKOnly | platform::vbExclamation | platform::vbSystemModal,
                             messages::CaptionStop);
            closeWindow();
            return 10;
        }
    }
    // The build file is this job's alone: another job adding to the same
    // container builds under another name. It is written only through its
    // descriptor and removed (by its destructor) only while it is still the
    // file made.
    WorkFile build;
    if (!build.create(joinPath(buildFolder, QFileInfo(AFileName).fileName()))) {
        showStopMessage(messages::writeTargetFailed(build.failedName()));
        closeWindow();
        return 10;
    }

    int64_t written = 0;  // whole records in the build file
    int64_t processed = 0;
    double start = 0;
    SourceSnapshots stored;  // each stored file as it was read
    QHash<QString, int64_t> recordAt;  // and where its record is in the build file
    int16_t status = 0;
    for (const QString& f : files) {
        SetProgressPanel(f);
        const int64_t size = QFileInfo(f).size();
        bool store = true;
        if (filter) {
            if (!GoExtention.isEmpty()) {
                QString list = GoExtention;
                store = CheckExtention(f, list);
            }
            if (!NoExtention.isEmpty()) {
                QString list = NoExtention;
                store = !CheckExtention(f, list);
            }
            if (!NoType.isEmpty()) {
                const uint8_t attributes = fileAttributes(f);
                static constexpr struct { int digit; uint8_t bit; } digits[] = {
                    {10, 32}, {11, 64}, {12, 4}, {13, 1}};
                for (const auto& d : digits)
                    if (digitText(NoType, d.digit) == QLatin1String("1") && (attributes & d.bit))
                        store = false;
            }
        }
        if (store) {
            const int16_t mode = counter == 1 ? 3 : 5;
            start = Timer();
            const QString name = folderJob ? f.mid(GFolder.size()).replace(QLatin1Char('/'), QLatin1Char('\\'))
                                           : QFileInfo(f).fileName();
            const platform::FileSnapshot read = platform::snapshotOf(f);
            An9MainClass codec;
            codec.setProgressHook([&](int64_t done) { SetRunningSpeed(start, done, processed); });
            codec.setOutputDescriptor(build.fd());
            codec.setShownTarget(AFileName);
            const int r = codec.FileEncode(f, build.path(), written + 1, name, Passwording, QString(), 0,
                                           mode, DoLHA, false, bufSize, processed, total);
            if (r != 0) {
                status = r == 25 ? 25 : 10;
                break;
            }
            recordAt.insert(f, written + 1);
            written = int64_t(::lseek(build.fd(), 0, SEEK_END));
            stored.insert(f, read);
            ++counter;
        }
        SetProgressSpeed(start, size, processed);
        processed += size;
        w.setRecordBar(100);
        w.setRunBar(int(platform::vb::Int(double(processed) / double(total) * 100.0)));
    }

    // The whole records go into the container; a partial one never does.
    int64_t base = 0;  // the container's length before them
    if (written > 0) {
        QString blocker;
        const int committed = ::ftruncate(build.fd(), off_t(written)) == 0 && build.sync()
                                  ? commitRecords(build, written, AFileName, Passwording, blocker, base)
                                  : 2;
        if (committed == 5) {
            showStopMessage(blocker);
            closeWindow();
            return 10;
        }
        if (committed == 4) {
            showStopMessage(messages::workFileReplaced(blocker));
            closeWindow();
            return 10;
        }
        if (committed == 6 || committed == 10) {
            // Another job made the container meanwhile, under another
            // password (or left it damaged): nothing of this job is added
            // and no source goes.
            return refuse(committed);
        }
        // A record that failed has said so already (one message).
        if (committed != 0 && status == 0) {
            showStopMessage(messages::writeTargetFailed(AFileName));
            status = 10;
        }
    }
    // A stop pressed after the last record stops the job too: the records
    // stay, nothing is deleted.
    if (status == 0 && takeStopRequest()) status = 25;
    if (status != 0) {
        closeWindow();
        return status;
    }
    w.setTimerEnabled(false);

    QString undeleted;
    try {
        if (GoExtention.isEmpty() && NoExtention.isEmpty() && AfterDel != 0) {
            w.resetListItem();
            w.setJobTitle(QStringLiteral("ファイルの削除"));
            w.addListItem(QStringLiteral("削除"));
            const int kind = AfterDel >= 6 ? AfterDel - 5 : AfterDel;
            if (kind == 1) w.addListItem(QStringLiteral("┗ＤＯＳ削除中"));
            if (kind == 2) w.addListItem(QStringLiteral("┗標準削除中"));
            if (kind == 3) w.addListItem(QStringLiteral("┗セキュリティ削除中"));
            // Only the files the container now holds, each while it is
            // still the file that was stored; a single file keeps its own.
            // A drive root keeps its files too, and the user is told.
            // Each source goes only when its record in the container,
            // read back, deciphers to the source's bytes.
            // The container as it was read back (from a descriptor of it,
            // before the first record was read): each source goes only while
            // it is still that file, or while its record, read again right
            // before, still deciphers to the source's bytes.
            SourceSnapshots unproved;
            StoredCopies copies;
            if (folderJob) {
                platform::FileSnapshot readBack;
                if (const int fd = platform::openRegularForRead(AFileName); fd >= 0) {
                    readBack = platform::snapshotOfDescriptor(fd);
                    ::close(fd);
                }
                An9MainClass checker;
                for (const QString& f : files) {
                    const auto it = recordAt.constFind(f);
                    if (it == recordAt.constEnd()) continue;
                    const int64_t position = base + *it;
                    const auto held = checker.RecordContentDigest(AFileName, position, Passwording);
                    const auto source = An9MainClass::FileContentDigest(f);
                    if (held && source && *held == *source) {
                        const QString container = AFileName, password = Passwording;
                        copies.insert(f, {AFileName, readBack,
                                          [container, position, password](const QString& source) {
                                              const auto now = An9MainClass().RecordContentDigest(
                                                  container, position, password);
                                              const auto bytes = An9MainClass::FileContentDigest(source);
                                              return now && bytes && *now == *bytes;
                                          }});
                        continue;
                    }
                    unproved.insert(f, stored.take(f));
                }
            }
            if (folderJob && isDriveRoot(GFolder)) undeleted = messages::sourceIsDriveRoot(GFolder);
            else if (folderJob)
                deleteSources(files, stored, kind, GFolder, AFileName, &undeleted, &copies);
            if (undeleted.isEmpty()) undeleted = unprovedMessage(files, unproved);
            if (!undeleted.isEmpty()) {
                showStopMessage(undeleted);
                closeWindowOutsideBatch();
                tellSkippedLinks(skippedLinks);  // left out of the job as well
                return 50;
            }
        }
    } catch (const std::exception&) {
        showStopMessage(messages::Unknown);
        closeWindowOutsideBatch();
        return 50;
    }
    closeWindowOutsideBatch();
    tellSkippedLinks(skippedLinks);
    return 0;
}

int16_t MainClass::DecodeForAF9(const QString& AFileName, const QString& GFolder,
                                const QString& Passwording, const QString& EncodeType) {
    const int64_t length = QFileInfo(AFileName).size();
    const int64_t free = freeBytes(GFolder);
    if (settingNumber("ERROR-SCAPE") != 0 && free >= 0 && free <= length) {
        showSpaceMessage();
        return 20;
    }
    resetSpeed();
    ProgressWindow& w = progressWindow();
    w.load();
    w.setVisible(true);
    w.setTimerEnabled(true);
    w.setJobTitle(QStringLiteral("復号化処理"));
    // What earlier restores left staged goes first; this run records its
    // own staged files.
    cleanStagedRestores();
    platform::StagedRecord staging(stagedRestoreRecords());

    // Only whole records are read; damage behind them is reported once
    // they are restored.
    ContainerWalk walk;
    bool opened = false;
    QString lockFailure;
    {
        // A job adding to the container meanwhile adds its records whole
        // first: a record half written is no damage. The lock goes before
        // any message is shown, so that nothing waits on the user.
        const ContainerLock lock(AFileName, ContainerLock::Read);
        if (lock.failed()) {
            lockFailure = lock.failureMessage();
        } else {
            QFile in(AFileName);
            opened = in.open(QIODevice::ReadOnly);
            if (opened) walk = WalkContainer(in);
        }
    }
    if (!lockFailure.isEmpty()) {
        showStopMessage(lockFailure);
        closeWindow();
        return 1;
    }
    if (!opened) {
        showStopMessage(messages::recordUnreadable(AFileName));
        closeWindow();
        return 1;
    }
    const auto damaged = [&](int restored) -> int16_t {
        showStopMessage(messages::containerDamaged(AFileName, restored));
        closeWindow();
        return 3;
    };
    if (walk.records.isEmpty()) return damaged(0);

    const int64_t bufSize = GetBufSize();
    int counter = firstKeyCounter();
    int64_t processed = 0;
    qsizetype restored = 0;
    // A container that later jobs added to may hold a name more than once,
    // each later record the newer file: the last one of a name is restored
    // under the name, each earlier one beside it under a numbered name.
    An9MainClass checker;
    const QHash<qsizetype, bool> olderOnes =
        olderRecords(walk.records, [&](qsizetype i) {
            return checker.RecordContentDigest(AFileName, walk.records[i].position, Passwording);
        });
    // Where the records restore under their own names: no earlier version
    // takes one of these.
    QHash<QString, int64_t> ownTargets;  // restored file -> its last record's position
    for (const ContainerEntry& entry : std::as_const(walk.records))
        if (const auto joined = joinRecordName(GFolder, entry.nameBytes)) ownTargets.insert(*joined, entry.position);
    const An9MainClass::NameTaken takenInContainer =
        [&](const QString& path) -> std::optional<An9MainClass::RestoredFrom> {
        const auto it = ownTargets.constFind(path);
        if (it == ownTargets.constEnd()) return std::nullopt;
        return An9MainClass::RestoredFrom{AFileName, *it};
    };
    QStringList olderShown;  // "name -> numbered name", for the message
    const auto shownBelow = [&](const QString& path) {
        QString rel = path.startsWith(GFolder) ? path.mid(GFolder.size()) : path;
        while (rel.startsWith(QLatin1Char('/'))) rel.remove(0, 1);
        return rel;
    };
    for (qsizetype i = 0; i < walk.records.size(); ++i) {
        const ContainerEntry& entry = walk.records[i];
        // The caller's own files are never taken from a container, nor an
        // earlier record whose contents a later one of its name holds.
        const auto older = olderOnes.constFind(i);
        if (isCallerName(platform::fromCp932(entry.nameBytes)) ||
            (older != olderOnes.constEnd() && !*older)) {
            ++restored;
            continue;
        }
        int64_t position = entry.position;
        const int16_t mode = counter == 1 ? 3 : 5;
        const double start = Timer();
        int64_t handed = position;
        QString decoded;
        An9MainClass codec;
        codec.setProgressHook([&](int64_t done) { SetRunningSpeed(start, done, processed); });
        codec.setStagedRecord(&staging);
        if (older != olderOnes.constEnd())
            codec.setVersion(1, takenInContainer);
        const int r = codec.FileDecode(AFileName, GFolder, handed, GFolder, Passwording, QString(),
                                       mode, 1, bufSize, processed, length, decoded, EncodeType);
        if (r != 0) {
            // Plaintext it could not remove is named, and stays recorded
            // for the next restore.
            if (!codec.stagedLeft().isEmpty()) {
                staging.KeepForCleanUp();
                showStopMessage(messages::stagedRestoreLeft(codec.stagedLeft()));
            }
            tellOlderRestored(olderShown);
            closeWindow();
            return int16_t(r);
        }
        if (older != olderOnes.constEnd())
            olderShown << shownRecordName(entry.nameBytes) + QStringLiteral(" → ") + shownBelow(decoded);
        ++counter;
        ++restored;
        QCoreApplication::processEvents();
        const int64_t size = QFileInfo(decoded).size();
        SetProgressSpeed(start, size, processed);
        SetProgressPanel(decoded);
        processed += size;
        w.setRecordBar(100);
        const double ratio = double(processed) / double(length);
        w.setRunBar(ratio < 1.0 ? int(platform::vb::Int(ratio * 100.0)) : 0);
    }
    tellOlderRestored(olderShown);
    if (walk.damaged) return damaged(int(restored));
    closeWindowOutsideBatch();
    return 0;
}

}  // namespace engine
