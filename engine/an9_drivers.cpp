// N-type jobs: every file of a source tree (or one file) becomes one .an9
// file at the same relative place below the save folder, and back.
#include <algorithm>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <exception>

#include "engine/record_codec.h"
#include "engine/an9_record.h"
#include "engine/folder_walk.h"
#include "engine/driver_support.h"
#include "engine/engine_messages.h"
#include "engine/batch_jobs.h"
#include "engine/checked_folder.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "engine/restore_names.h"
#include "engine/work_file.h"
#include "engine/container_lock.h"
#include "platform/dialogs.h"
#include "platform/file_identity.h"
#include "platform/guarded_step.h"
#include "platform/runtime_values.h"
#include "platform/staged_file.h"
#include "platform/staged_record.h"

namespace engine {

using namespace drivers;

namespace {

void showStopMessage(const QString& text) {
    platform::msgBox(text, platform::vbOKOnly | platform::vbExclamation | platform::vbSystemModal,
                     messages::CaptionStop);
}

bool endsWithAn9(const QString& path) { return path.right(4).toUpper() == QLatin1String(".AN9"); }

bool newer(const QString& a, const QString& b) {
    return QFileInfo(a).lastModified() > QFileInfo(b).lastModified();
}

// The same for a source and a save already looked at (the save a regular
// file): modification times compared to the millisecond, as above. A
// source that is a link is looked at through it.
bool newer(const QString& source, const platform::FileSnapshot& read, const platform::FileSnapshot& save) {
    if (!read.regular) return QFileInfo(source).lastModified().toMSecsSinceEpoch() >
                              save.mtimeSec * 1000 + save.mtimeNsec / 1000000;
    return read.mtimeSec * 1000 + read.mtimeNsec / 1000000 > save.mtimeSec * 1000 + save.mtimeNsec / 1000000;
}

// True when the file's inode changed after the save file was written: its
// contents may differ from the save's although its size and modification
// time match (a program that puts the time back after writing, or a file
// restored from the save since). A job that deletes its sources takes the
// save for such a file only when the save's record deciphers to the file's
// very bytes (a tree restored in place is not encrypted again); a single
// file, which no deletion takes, is encrypted again. (A protected folder's
// check-in, whose every file was restored, has its own test of that.)
bool changedSince(const QString& source, const QString& save) {
    const platform::FileSnapshot f = platform::snapshotOf(source), s = platform::snapshotOf(save);
    return f.ctimeSec > s.mtimeSec || (f.ctimeSec == s.mtimeSec && f.ctimeNsec > s.mtimeNsec);
}

// True when both files hold the same bytes (read and compared now).
bool sameContents(const QString& a, const QString& b) {
    const auto x = An9MainClass::FileContentDigest(a), y = An9MainClass::FileContentDigest(b);
    return x && y && *x == *y;
}

// Proof by contents, made again at the moment a source goes when the
// stamps of its copy prove nothing: the record file deciphers to the
// source's bytes, or the plain copy holds them.
std::function<bool(const QString&)> recordHolds(const QString& record, const QString& password) {
    return [record, password](const QString& source) {
        return An9MainClass().RecordFileMatches(record, password, source);
    };
}
std::function<bool(const QString&)> plainHolds(const QString& copy) {
    return [copy](const QString& source) { return sameContents(source, copy); };
}

// Drops the files of a folder that lies strictly inside the walked tree:
// a job never reads its own output as input.
void dropOutputTree(QStringList& files, const QString& walked, const QString& output) {
    if (!isSameOrBelow(output, walked) || isSameOrBelow(walked, output)) return;
    files.removeIf([&](const QString& f) { return isSameOrBelow(f, output); });
}

}  // namespace

int16_t MainClass::EncodeForAN9(const QString& GFolder, const QString& AFolder,
                                const QString& Passwording, bool DoLHA, int16_t AfterDel,
                                const QString& EncodeType, const QString& GoExtention,
                                const QString& NoExtention, const QString& NoType) {
    ProgressWindow& w = progressWindow();
    w.load();
    w.setVisible(true);
    w.setTimerEnabled(true);
    w.resetListItem();
    w.setJobTitle(QStringLiteral("暗号化処理"));
    w.resetListItem();
    w.addListItem(QStringLiteral("現在準備中"));
    w.addListItem(QStringLiteral("しばらくお待ち下さい"));

    // The files of the job.
    QStringList files;
    QStringList skippedLinks;  // links to folders the walk passed over
    int64_t total = 0;
    const bool single = QFileInfo(GFolder).isFile();
    if (single) {
        files << GFolder;
        total = QFileInfo(GFolder).size();
    } else {
        int64_t largest = 0;
        QStringList unnamed;
        BVClassMain walker;
        files = walker.GetFolderAndFile(GFolder, total, largest, &unnamed);
        skippedLinks = walker.skippedLinks();
        if (files.isEmpty() && unnamed.isEmpty() && !QFileInfo(GFolder).isDir()) {
            closeWindowOutsideBatch();
            return 0;
        }
        // A file the job cannot name is never passed over in silence (nor
        // left behind by a deletion): nothing runs.
        if (!unnamed.isEmpty()) {
            showStopMessage(messages::namesNotDecodable(unnamed));
            closeWindow();
            return 1;
        }
        dropOutputTree(files, GFolder, AFolder);
        dropNonRegularFiles(files);
        files.removeIf([&](const QString& f) { return isCallerFile(f, GFolder); });
        // A plain copy of "x.an9" takes the name of the save file of "x":
        // where plain copies may be made, such pairs are refused before
        // anything is written, or the one would replace the other.
        const bool plainCopies = digitValue(NoType, 6) == 1 || digitValue(NoType, 6) == 3 ||
                                 (digitText(NoType, 8) == QLatin1String("1") &&
                                  digitValue(NoType, 9) != 0);
        if (plainCopies) {
            const QSet<QString> names(files.begin(), files.end());
            QStringList pairs;
            for (const QString& f : std::as_const(files))
                if (f.endsWith(QLatin1String(".an9")) && names.contains(f.chopped(4)))
                    pairs << f.chopped(4) << f;
            if (!pairs.isEmpty()) {
                showStopMessage(messages::saveNamesMeet(pairs));
                closeWindow();
                return 1;
            }
        }
    }
    if (total == 0) total = 1;
    // A save file is written beside its name first (".~1"): names that do
    // not fit with that are refused before anything is written.
    if (!single) {
        QStringList tooLong;
        for (const QString& f : std::as_const(files))
            if (QFile::encodeName(QFileInfo(f).fileName()).size() + 4 + 3 > 255) tooLong << f;
        if (!tooLong.isEmpty()) {
            showStopMessage(messages::saveNamesTooLong(tooLong));
            closeWindow();
            return 1;
        }
    }

    const int64_t free = freeBytes(AFolder);
    if (free >= 0 && free <= total && settingNumber("ERROR-SCAPE") != 0 && !DoLHA &&
        settingNumber("ERROR-NOCOMPRESS") == 0) {
        showSpaceMessage();
        closeWindowOutsideBatch();
        return 20;
    }
    int counter = firstKeyCounter();

    // A single file goes to the save file named; given an existing folder
    // instead, it goes into that folder under its own name.
    const QString singleSave = QFileInfo(AFolder).isDir()
                                   ? joinPath(AFolder, QFileInfo(GFolder).fileName() + ".an9")
                                   : AFolder;
    // Nor is a single file its own save: the record would take its place.
    if (single && platform::isSameFile(singleSave, GFolder)) {
        showStopMessage(messages::containerIsSource(singleSave));
        closeWindow();
        return 1;
    }
    const auto saveName = [&](const QString& f) {
        return single ? singleSave : joinPath(AFolder, f.mid(GFolder.size())) + QStringLiteral(".an9");
    };
    const bool keepGenerations = (digitValue(NoType, 6) & digitValue(NoType, 15)) != 0;
    // Source files of which the save tree holds an encrypted or a plain
    // copy, as they were when read: the only ones the deletion stage may
    // touch, and only while they are still that file.
    SourceSnapshots covered;
    StoredCopies copies;  // and where their copies are, as written or found
    SourceSnapshots unproved;  // stored, but what the save holds is not the file
    // A save or plain copy that cannot be written ends the job, before any
    // mirroring or deletion.
    const auto writeFailed = [&](const QString& path) -> int16_t {
        showStopMessage(messages::writeTargetFailed(path));
        closeWindow();
        return 1;
    };

    // Save files kept under generation names that the job was not asked to
    // keep: the user is told on every way out.
    QStringList keptSaves;
    struct TellKept {
        const QStringList& lines;
        ~TellKept() {
            if (!lines.isEmpty())
                platform::msgBox(messages::earlierSavesKept(lines),
                                 platform::vbOKOnly | platform::vbInformation, QStringLiteral("情報"));
        }
    } tellKept{keptSaves};

    // Whether the sources go after the run.
    const bool deletion = GoExtention.isEmpty() && AfterDel != 0 &&
                          ((EncodeType.size() >= 2 && digitValue(NoType, 6) >= 2) ||
                           (EncodeType.size() < 2 && NoExtention.isEmpty()));

    if (!files.isEmpty()) {
        const bool filter = digitText(NoType, 8) == QLatin1String("1");
        const int64_t bufSize = GetBufSize();
        const bool differential = platform::vb::Val(EncodeType.left(1)) == 0;
        const QString differentialHeading = QStringLiteral("ファイルの差分を調査中");
        int64_t processed = 0;
        An9MainClass checker;
        UnsyncedFileSystems unsynced;
        // The save folder of the files before, held open: the files of one
        // source folder (the walk lists them together) are named through
        // it, each level of the save tree resolved once.
        CheckedFolder folder;
        QStringList folderLevels;
        bool folderOpen = false;
        for (const QString& f : files) {
            const QString s = saveName(f);  // as the user knows it
            // The save and its plain copy are named through the real
            // folders of the save tree (a single file's as named), so a
            // link planted in the tree is never written through.
            QString sp = single ? s : QString();  // "" while its folder is missing
            bool placed = single;
            const auto placeSave = [&](bool make) -> bool {
                if (placed) return true;
                QString name, at;
                const QStringList levels = levelsBelow(AFolder, s, name);
                if (folderOpen && levels == folderLevels) {
                    sp = folder.path(name);
                    placed = true;
                    return true;
                }
                folderOpen = false;
                switch (folder.open(AFolder, levels, at, 0777, make)) {
                case CheckedFolder::Open:
                    folderOpen = true;
                    folderLevels = levels;
                    sp = folder.path(name);
                    placed = true;
                    return true;
                case CheckedFolder::Link: showStopMessage(messages::saveFolderIsLink(at)); break;
                case CheckedFolder::NotMade: showStopMessage(messages::saveFolderNotMade(at)); break;
                case CheckedFolder::Missing: return true;  // nothing there yet
                }
                return false;
            };
            if (!placeSave(false)) {
                closeWindow();
                return 1;
            }
            const auto plainName = [&] { return sp.isEmpty() ? QString() : sp.left(sp.size() - 4); };
            // A save name taken by a link, a pipe, a device or a folder is
            // never read as a save file (a pipe would block) nor replaced:
            // the job is refused as for a container. So is a plain-copy name
            // when a copy is to be written there.
            const auto refuseUnlessFile = [&](const QString& path, const QString& shown) {
                const platform::FileSnapshot there = platform::snapshotOf(path);
                if (!there.identity.valid || there.regular) return false;
                showStopMessage(messages::containerNotAFile(shown));
                closeWindow();
                return true;
            };
            const QString shownPlain = s.left(s.size() - 4);
            // What is at the save name now (nothing while its folder is
            // missing): a regular file, or the job stops here.
            const platform::FileSnapshot atSave = platform::snapshotOf(sp);
            if (atSave.identity.valid && !atSave.regular) {
                showStopMessage(messages::containerNotAFile(s));
                closeWindow();
                return 1;
            }
            // A plain copy that would be the file itself (a save folder that
            // is the source under another spelling) is no copy: the file
            // must not count as stored and go with the deletion. (Looked at
            // only where a plain copy is made.)
            const auto plainIsOther = [&] { return !platform::isSameFile(plainName(), f); };
            SetProgressPanel(f);
            bool process = true;
            if (differential) {
                if (w.firstLogLine() != differentialHeading) {
                    w.clearLog();
                    w.addListItem(differentialHeading);
                }
                if (atSave.identity.valid) {
                    // A save file counts as up to date only when it was
                    // made from this very file (its size and time) and
                    // this password opens it; any other is made again. A
                    // same-named file of another source folder saved there
                    // earlier is no copy of this one.
                    const platform::FileSnapshot read = platform::snapshotOf(f);
                    process = newer(f, read, atSave) || !checker.RecordFileHolds(sp, Passwording, f) ||
                              (deletion && EncodeType.size() < 2 && single && changedSince(f, sp));
                    // Size and time are no proof that the save holds this
                    // file (a same-named file of another folder written in
                    // the same second has them too, and a file changed
                    // behind its time): a job that deletes its sources
                    // skips a file only when its save's record deciphers to
                    // the file's very bytes.
                    if (!process && deletion && !single && !checker.RecordFileMatches(sp, Passwording, f))
                        process = true;
                    // (The save as it was before it was read: one put in its
                    // place meanwhile is no copy, and its source stays.)
                    if (!process) {  // unchanged since its save file
                        covered.insert(f, read);
                        copies.insert(f, {s, atSave, recordHolds(s, Passwording)});
                    }
                } else {
                    process = !IsGenerationName(f);
                }
            }
            if (digitValue(NoType, 14) == 0 && endsWithAn9(f)) process = false;

            // Already encrypted files copied as they are.
            if (!process && (digitValue(NoType, 6) == 1 || digitValue(NoType, 6) == 3) &&
                endsWithAn9(f) && plainIsOther()) {
                const bool copy = digitValue(NoType, 1) == 0 || !QFileInfo::exists(plainName()) ||
                                  newer(f, plainName());
                const platform::FileSnapshot read = platform::snapshotOf(f);
                if (copy) {
                    if (!placeSave(true)) {
                        closeWindow();
                        return 1;
                    }
                    if (refuseUnlessFile(plainName(), shownPlain)) return 1;
                    if (!copyReplacing(f, plainName())) return writeFailed(shownPlain);
                }
                // The copy there is this file's only when it has its size and
                // time (a copy keeps them); anything else, also another
                // file's save of that name, leaves the file in place.
                const platform::FileSnapshot there = platform::snapshotOf(plainName());
                if (there.regular && there.size == read.size && there.mtimeSec == read.mtimeSec &&
                    there.mtimeNsec == read.mtimeNsec) {
                    // Before a deletion, only the same bytes prove it.
                    if (deletion && !single && !sameContents(f, plainName())) {
                        unproved.insert(f, read);
                    } else {
                        covered.insert(f, read);
                        copies.insert(f, {shownPlain, there, plainHolds(shownPlain)});
                    }
                }
            }

            if (filter && process) {
                process = CanYouProcess(f, GoExtention, NoExtention, NoType);
                if (!process && digitValue(NoType, 9) != 0 && plainIsOther()) {
                    if (!placeSave(true)) {
                        closeWindow();
                        return 1;
                    }
                    if (refuseUnlessFile(plainName(), shownPlain)) return 1;
                    const QString plain = plainName();
                    // The earlier copy keeps its generation name or nothing
                    // replaces it.
                    if (keepGenerations && QFileInfo::exists(plain) &&
                        !renameReplacing(plain, MakeSaveFileNaming(plain)))
                        return writeFailed(shownPlain);
                    const platform::FileSnapshot read = platform::snapshotOf(f);
                    if (!copyReplacing(f, plain)) return writeFailed(shownPlain);
                    const platform::FileSnapshot copyRead = platform::snapshotOf(plain);
                    if (deletion && !single && !sameContents(f, plain)) {
                        unproved.insert(f, read);
                    } else {
                        covered.insert(f, read);
                        copies.insert(f, {shownPlain, copyRead, plainHolds(shownPlain)});
                    }
                }
            }

            const int64_t size = QFileInfo(f).size();
            if (process) {
                const int16_t mode = counter == 1 ? 2 : 4;
                const double start = Timer();
                // The record is written beside its save file and takes its
                // place only when whole: an earlier save file survives a
                // failure or a stop.
                WorkFile work;
                int r = 0;
                const platform::FileSnapshot read = platform::snapshotOf(f);
                if (single ? !makeFoldersFor(s) : !placeSave(true)) {
                    if (single) showStopMessage(messages::MakeFolder);
                    r = 3;
                }
                // The work file is this job's alone (another job writing
                // beside the same save takes another name) and is written
                // only through its descriptor.
                // (Named to the user as beside the save file he knows.)
                const auto shown = [&](const QString& path) {
                    return path.startsWith(sp) ? s + path.mid(sp.size()) : path;
                };
                if (r == 0 && !work.create(sp)) {
                    showStopMessage(messages::writeTargetFailed(shown(work.failedName())));
                    r = 2;
                }
                if (r == 0) {
                    An9MainClass codec;
                    codec.setProgressHook([&](int64_t done) { SetRunningSpeed(start, done, processed); });
                    codec.setOutputDescriptor(work.fd());
                    codec.setShownTarget(s);
                    r = codec.FileEncode(f, work.path(), 1, QString(), Passwording, QString(), 1, mode,
                                         DoLHA, true, bufSize, processed, total);
                }
                if (r == 0 && !work.stillAtName()) {
                    showStopMessage(messages::workFileReplaced(shown(work.path())));
                    r = 2;
                }
                if (r == 0) {
                    SetProgressSpeed(start, size, processed);
                    // The record this job wrote goes on only when it
                    // deciphers to the source's bytes: before a deletion
                    // that is the proof that the contents are stored. One
                    // that does not (the file changed while it was read)
                    // leaves its source, and the job says so.
                    if (deletion && !single && !checker.RecordFileMatches(work.path(), Passwording, f))
                        unproved.insert(f, read);
                    QString blocker;
                    bool placedOk = true;
                    bool lockFailed = false;
                    {
                        // What stands at the save name is judged and replaced
                        // under the lock of the save's folder: a save another
                        // job placed there meanwhile is seen, never replaced
                        // unseen.
                        const ContainerLock saveLock =
                            single ? ContainerLock(sp)
                                   : ContainerLock(folder.fd(), folder.folderPath(), QFileInfo(s).fileName(), s);
                        if (saveLock.failed()) {
                            blocker = saveLock.failureMessage();
                            lockFailed = true;
                        }
                        // The save file there goes only when it was made from
                        // this file: one this password does not open, one of a
                        // file changed after this one or no record at all keeps
                        // a generation name (the only copy of another folder's
                        // same-named file, whose source a deletion took). A job
                        // that deletes its sources keeps an earlier one too:
                        // nothing tells this file's earlier state from a newer
                        // same-named file of another folder, whose only copy it
                        // may be. (A protected folder's check-in has one source.)
                        // What stands there is looked at once, under the lock;
                        // a link counts as there as what it leads to, and is
                        // replaced itself.
                        const platform::FileSnapshot there = platform::snapshotOf(sp);
                        const bool replacing = there.identity.valid;
                        const bool saveThere =
                            replacing && (there.regular || there.folder || QFileInfo::exists(sp));
                        auto origin = saveThere
                                          ? checker.RecordFileOrigin(sp, Passwording, f)
                                          : An9MainClass::SaveOrigin::ThisFile;
                        // A save with this file's size and time but other
                        // contents is another file's (or this file's before
                        // a change behind its time): it is kept, never
                        // replaced.
                        if (origin == An9MainClass::SaveOrigin::ThisFile && saveThere &&
                            !checker.RecordFileMatches(sp, Passwording, f))
                            origin = An9MainClass::SaveOrigin::Other;
                        const bool keep =
                            saveThere &&
                            (keepGenerations || origin == An9MainClass::SaveOrigin::Other ||
                             (origin == An9MainClass::SaveOrigin::MaybeEarlier && deletion &&
                              EncodeType.size() < 2));
                        const QString kept = keep ? MakeSaveFileNaming(sp) : QString();
                        // A save that replaces another is durable before it
                        // takes its place; a new one is made durable with the
                        // others of the job, by one sync of their file system
                        // before any source goes (see below).
                        placedOk = !saveLock.failed() && (!replacing || work.sync());
                        bool movedAside = false;
                        if (placedOk && keep) {
                            movedAside = ::rename(QFile::encodeName(sp).constData(),
                                                  QFile::encodeName(kept).constData()) == 0;
                            placedOk = movedAside && platform::syncFolderOf(kept);
                        }
                        placedOk = placedOk && work.placeAs(sp, replacing, &blocker);
                        if (placedOk && !replacing) unsynced.add(work.fd());
                        // The earlier save moved to its generation name goes
                        // back when the new one did not take its place; where
                        // it cannot, the user is told where it is, as when it
                        // was kept on purpose.
                        const bool backAtName = movedAside && !placedOk && !work.placed() &&
                                                platform::renameNoReplace(kept, sp);
                        if (backAtName) platform::syncFolderOf(sp);
                        if (movedAside && !backAtName && (!placedOk || !keepGenerations))
                            keptSaves << s + QStringLiteral(" → ") + QFileInfo(s).fileName() + kept.mid(sp.size());
                    }
                    if (!placedOk) {
                        showStopMessage(lockFailed       ? blocker
                                        : blocker.isEmpty() ? messages::writeTargetFailed(s)
                                                            : messages::workFileReplaced(shown(blocker)));
                        r = 2;
                    }
                }
                if (r != 0) {
                    work.discard();  // only while it is still the file made
                    closeWindow();
                    return r == 25 ? 25 : 1;
                }
                // The save as placed: the work file, seen through its own
                // descriptor.
                if (!unproved.contains(f)) {
                    // The record as it took its place, from the descriptor
                    // that wrote it and was read back.
                    covered.insert(f, read);
                    copies.insert(f, {s, platform::snapshotOfDescriptor(work.fd()),
                                      recordHolds(s, Passwording)});
                }
                QCoreApplication::processEvents();
                ++counter;
            }
            processed += size;
            w.setRecordBar(100);
            w.setRunBar(int(platform::vb::Int(double(processed) / double(total) * 100.0)));
        }
        w.setTimerEnabled(false);
        // The saves written without a sync of their own are made durable
        // now, all at once: no source goes before its record is on disk, and
        // a failure to get there is a failed write.
        if (!unsynced.sync()) {
            showStopMessage(messages::writeTargetFailed(AFolder));
            closeWindow();
            return 1;
        }
        // A stop pressed after the last record stops the job too.
        if (takeStopRequest()) {
            closeWindow();
            return 25;
        }

        if (EncodeType.size() == 2 && EncodeType[1] == QLatin1Char('1') &&
            digitText(NoType, 2) == QLatin1String("1")) {
            w.resetListItem();
            w.setJobTitle(QStringLiteral("ミラーリング処理"));
            w.setRecordBar(0);
            w.setRunBar(0);
            int16_t m = 0;
            try {
                m = LetsMirrorEx(GFolder, int(GFolder.size()), AFolder, int(AFolder.size()));
            } catch (const UndeletableError& e) {
                // A stale file or folder that cannot be deleted.
                showStopMessage(messages::staleNotDeleted(e.path));
                closeWindow();
                return 1;
            }
            if (m == 25 || takeStopRequest()) {
                closeWindow();
                return 25;
            }
            if (!keptForLinks().isEmpty())
                platform::msgBox(messages::foldersKeptForLinks(keptForLinks()),
                                 platform::vbOKOnly | platform::vbInformation, QStringLiteral("操作上の注意"));
        }

        QString undeleted;
        try {
            if (deletion) {
                w.resetListItem();
                w.setJobTitle(QStringLiteral("ファイルの削除"));
                w.addListItem(QStringLiteral("削除中"));
                const int kind = AfterDel + (AfterDel >= 6 ? -5 : 0);
                if (kind == 1) w.addListItem(QStringLiteral("┗ＤＯＳ削除中"));
                if (kind == 2) w.addListItem(QStringLiteral("┗標準削除中"));
                if (kind == 3) w.addListItem(QStringLiteral("┗セキュリティ削除中"));
                // Each file while it is still the one stored; a single file
                // keeps its own. A drive root keeps its files too, and the
                // user is told.
                const bool folderJob = !single && QFileInfo(GFolder).isDir();
                if (folderJob && isDriveRoot(GFolder))
                    undeleted = messages::sourceIsDriveRoot(GFolder);
                else if (folderJob)
                    deleteSources(files, covered, kind, GFolder, AFolder, &undeleted, &copies);
                if (undeleted.isEmpty() && folderJob) undeleted = unprovedMessage(files, unproved);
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
    }

    // Subfolders left empty go (folders that still hold files stay).
    if (EncodeType.size() >= 2 && !single && QFileInfo(GFolder).isDir())
        removeEmptyFolders(GFolder, AFolder);

    closeWindowOutsideBatch();
    tellSkippedLinks(skippedLinks);
    return 0;
}

int16_t MainClass::DecodeForAN9(const QString& AFolder, const QString& GFolder,
                                const QString& Passwording, const QString& EncodeType,
                                const QString& /*NoType*/) {
    ProgressWindow& w = progressWindow();
    w.load();
    w.setVisible(true);
    w.setTimerEnabled(true);
    w.setJobTitle(QStringLiteral("復号化処理"));
    w.addListItem(QStringLiteral("現在準備中"));
    w.addListItem(QStringLiteral("しばらくお待ち下さい"));
    // What earlier restores left staged goes first; this run records its
    // own staged files.
    cleanStagedRestores();
    platform::StagedRecord staging(stagedRestoreRecords());

    QStringList files;
    int64_t total = 0;
    const bool single = QFileInfo(AFolder).isFile();
    if (single) {
        files << AFolder;
        total = QFileInfo(AFolder).size();
    } else {
        int64_t largest = 0;
        QStringList unnamed;
        files = BVClassMain().GetFolderAndFile(AFolder, total, largest, &unnamed);
        if (!unnamed.isEmpty()) {
            showStopMessage(messages::namesNotDecodable(unnamed));
            closeWindow();
            return 1;
        }
        // A destination strictly inside the tree (under any spelling)
        // that already holds records of it: they would be left out as the
        // job's own output and never restored. Refused before anything is
        // written. A new or emptied folder there, or the tree's own
        // folder, is a destination like any other.
        if (platform::isSameOrInside(GFolder, AFolder) && !platform::isSameFile(GFolder, AFolder) &&
            std::any_of(files.cbegin(), files.cend(), [&](const QString& f) {
                return endsWithAn9(f) && platform::isSameOrInside(f, GFolder);
            })) {
            showStopMessage(messages::restoreInsideRecordTree(GFolder));
            closeWindow();
            return 1;
        }
        dropOutputTree(files, AFolder, GFolder);
        dropNonRegularFiles(files);
    }
    if (files.isEmpty()) {
        closeWindowOutsideBatch();
        return 0;
    }
    if (total == 0) total = 1;

    const int64_t free = freeBytes(GFolder);
    if (settingNumber("ERROR-SCAPE") != 0 && free >= 0 && free <= total) {
        showSpaceMessage();
        closeWindowOutsideBatch();
        return 20;
    }
    int counter = firstKeyCounter();
    const int64_t bufSize = GetBufSize();
    int64_t processed = 0;
    QString panel;
    UnsyncedFileSystems unsynced;  // restored files synced once, at the end
    // What each file of the tree restores to under its own name: an earlier
    // version restored beside a file never takes one of these names.
    const auto ownName = [](const QString& r) {
        return generationNumber(r) > 0 ? generationBase(r) : endsWithAn9(r) ? r.left(r.size() - 4) : r;
    };
    QHash<QString, QString> ownTargets;  // restored file -> file of the tree
    if (!single)
        for (const QString& f : std::as_const(files))
            if (!IsGenerationName(f)) ownTargets.insert(joinPath(GFolder, ownName(f.mid(AFolder.size()))), f);
    const An9MainClass::NameTaken takenInTree =
        [&](const QString& path) -> std::optional<An9MainClass::RestoredFrom> {
        const auto it = ownTargets.constFind(path);
        if (it == ownTargets.constEnd()) return std::nullopt;
        return An9MainClass::RestoredFrom{*it, endsWithAn9(*it) ? 1 : 0};
    };
    // Earlier versions (save files kept under generation names) and the
    // names they were restored under: the user is told on every way out.
    QStringList versions;
    struct TellVersions {
        const QStringList& lines;
        ~TellVersions() {
            if (!lines.isEmpty())
                platform::msgBox(messages::earlierVersionsRestored(lines),
                                 platform::vbOKOnly | platform::vbInformation, QStringLiteral("情報"));
        }
    } tellVersions{versions};
    // Kept saves this password does not open: named at the end, after
    // everything else is restored, and the job is no success.
    QStringList notRestored;
    An9MainClass checker;
    const auto below = [](const QString& path, const QString& folder) {
        QString rel = path.startsWith(folder) ? path.mid(folder.size()) : path;
        while (rel.startsWith(QLatin1Char('/'))) rel.remove(0, 1);
        return rel;
    };
    for (const QString& f : files) {
        const int64_t size = QFileInfo(f).size();
        const QString r = single ? QFileInfo(f).fileName() : f.mid(AFolder.size());
        // The caller's own files are never taken from a save, and a record
        // that a job cut short left half written is no file of the user.
        if (isRecordWorkFile(f) || (!single && isCallerName(ownName(r)))) {
            processed += size;
            continue;
        }
        const double start = Timer();
        // A file kept under a generation name in a tree is restored when it
        // is a record this password opens; one that is no record at all is
        // the user's own file, restored as it is, like any other.
        const An9MainClass::RecordKind kept = !single && IsGenerationName(f)
                                                  ? checker.RecordFileKind(f, Passwording)
                                                  : An9MainClass::RecordKind::Opens;
        if (kept == An9MainClass::RecordKind::Closed) {
            notRestored << f;
        } else if ((!endsWithAn9(f) && !IsGenerationName(f)) || kept == An9MainClass::RecordKind::NoRecord) {
            // Files that are no records are restored as they are, under
            // the rules of a restored record (the decode style for a file
            // already there, real folders only); the copier names what
            // stopped it.
            const QString dest = single ? joinPath(QFileInfo(GFolder).path(), r) : joinPath(GFolder, r);
            An9MainClass copier;
            if (!single) copier.setRestoreRoot(GFolder);
            copier.setStagedRecord(&staging);
            if (copier.RestoreCopy(f, dest, EncodeType) != 0) {
                // A staged copy it could not remove is named, and stays
                // recorded for the next restore.
                if (!copier.stagedLeft().isEmpty()) {
                    staging.KeepForCleanUp();
                    showStopMessage(messages::stagedRestoreLeft(copier.stagedLeft()));
                }
                closeWindow();
                return 1;
            }
        } else {
            const int16_t mode = counter == 1 ? 2 : 4;
            // A single record restores to the file named; given an existing
            // folder instead, into that folder under the record's name.
            const bool intoFolder = !single || QFileInfo(GFolder).isDir();
            const QString target = intoFolder ? joinPath(GFolder, ownName(r)) : GFolder;
            int64_t position = 1;
            QString decoded;
            An9MainClass codec;
            codec.setProgressHook([&](int64_t done) { SetRunningSpeed(start, done, processed); });
            if (!single) codec.setRestoreRoot(GFolder);
            codec.setDeferredSync(&unsynced);
            codec.setStagedRecord(&staging);
            // An earlier version kept under a generation name goes beside
            // its file under a free name carrying its number ("x(2)"); to a
            // file name, under that name while it is free, else the next
            // free number of it. Never in place of anything there.
            const bool version = IsGenerationName(f);
            QString versionTarget = target;
            if (version && intoFolder)
                codec.setVersion(generationNumber(r), takenInTree);
            else if (version)
                codec.setVersion(trailingNumber(target, versionTarget));
            const int res = codec.FileDecode(f, versionTarget, position, QString(), Passwording, QString(),
                                             mode, 0, bufSize, processed, total, decoded, EncodeType);
            panel = decoded;
            if (res == 0 && version && (intoFolder || decoded != target))
                versions << (single ? r : below(f, AFolder)) + QStringLiteral(" → ") +
                                (intoFolder ? below(decoded, GFolder) : decoded);
            if (res == 0) {
                ++counter;
            } else {
                // Every record failure ends the job (a damaged record file
                // included; the decoder named it). A wrong password and a
                // stop keep their own status, so the caller can say so.
                // Plaintext it could not remove is named, and stays
                // recorded for the next restore.
                if (!codec.stagedLeft().isEmpty()) {
                    staging.KeepForCleanUp();
                    showStopMessage(messages::stagedRestoreLeft(codec.stagedLeft()));
                }
                closeWindow();
                return res == 6 || res == 25 ? int16_t(res) : int16_t(1);
            }
        }
        if (!panel.isEmpty()) SetProgressPanel(panel);
        SetProgressSpeed(start, size, processed);
        processed += size;
        w.setRecordBar(100);
        w.setRunBar(int(platform::vb::Int(double(processed) / double(total) * 100.0)));
    }
    if (!staging.Sync() || !unsynced.sync()) {
        showStopMessage(messages::writeRestoredFailed(GFolder));
        closeWindow();
        return 1;
    }
    if (!notRestored.isEmpty()) {
        showStopMessage(messages::keptSavesNotRestored(notRestored));
        closeWindow();
        return 1;
    }
    closeWindowOutsideBatch();
    return 0;
}

}  // namespace engine
