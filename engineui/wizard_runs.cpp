#include "engineui/wizard_runs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include "engine/an9_record.h"
#include "engine/container_lock.h"
#include "engine/folder_walk.h"
#include "engine/driver_support.h"
#include "engine/engine_messages.h"
#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "engine/record_codec.h"
#include "engine/record_name.h"
#include "engine/set_aside.h"
#include "engineui/engine_call.h"
#include "engineui/engine_settings.h"
#include "platform/dialogs.h"
#include "platform/file_identity.h"
#include "platform/guarded_step.h"
#include "platform/codec.h"
#include "support/support_toolbox.h"

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace engineui {
namespace {

// An existing save file moved aside for the run. The record of the move
// lives as long as the run has not settled it.
struct SetAside {
    QString path;
    QString aside;
    std::shared_ptr<engine::SetAsideRecord> record;
    bool container = false;  // an AF9 container, else an AN9 record file
    bool written = false;    // a row has completed this location
    bool unsure = false;     // a row ended in a way that tells nothing of it
    QString source;          // the first row's source (a record file's)
    bool deletes = false;    // that row deletes its sources
};

// What a row's status says about the output it left at its save location.
enum class RowOutput {
    Complete,  // every record is stored: 0, and 50 (stored, but a source
               // could not be removed; the sources removed before it live
               // only in this output now)
    Nothing,   // the job ended before it removed any source: the sources
               // are all still there, the output is no use
    Unknown,   // a status no job returns, a failure thrown from inside, or
               // a file at the save location that is not this row's
};

RowOutput rowOutput(int16_t status, bool threw) {
    if (threw) return RowOutput::Unknown;
    switch (status) {
    case 0:
    case 50:
        return RowOutput::Complete;
    case 1:    // source missing, an N-type record failed or was stopped
    case 2:    // a restored or saved file could not be written
    case 3:    // a folder could not be made
    case 10:   // a container record failed
    case 20:   // no space, no save folder, rows refused
    case 25:   // stopped
    case 125:  // any other failure inside a record
        return RowOutput::Nothing;
    case 6:
        // A container of another password stands at the location the old
        // one was moved away from: another job made it meanwhile. It is
        // not this row's to remove.
    default:
        return RowOutput::Unknown;
    }
}

// One call; a failure thrown inside the engine ends the row as a failure
// inside a record, so the loop still resets the batch. threw tells that
// the job ended that way (how far it got is not known).
int16_t runGuarded(EngineCall& call, engine::InterFace& engine, bool* threw = nullptr) {
    try {
        return call.run(engine);
    } catch (...) {
        if (threw) *threw = true;
        platform::msgBox(engine::messages::Unknown, platform::vbOKOnly | platform::vbExclamation,
                         engine::messages::CaptionStop);
        return 10;
    }
}

void showStop(const QString& text) {
    platform::msgBox(text, platform::vbOKOnly | platform::vbExclamation,
                     engine::messages::CaptionStop);
}

// Gives the file moved aside a name the user sees beside the save file,
// ending as the save file does (box(1).AF9 beside box.AF9, the first number
// free), so that it opens in the decryption wizard; a file of that name is
// never replaced. Returns the name it has now: the hidden one when no
// visible name could be given, and then its record stays for the next run.
QString visibleKept(const SetAside& a) {
    int error = 0;
    const QString name = engine::giveVisibleName(a.aside, a.path, error);
    if (!name.isEmpty()) return name;
    a.record->leaveToNextRun();
    return a.aside;
}

// The file moved aside stays: the user is told where.
void tellKeptAside(const SetAside& a) {
    showStop(engine::messages::namingFile(
        QStringLiteral("保存先の以前のファイルは、次の名前で残してあります。"), visibleKept(a),
        QStringLiteral("保存先: ") + a.path + QStringLiteral("\r\n内容を確認して下さい。")));
}

// The records of a container as (name, digest of the contents), in
// container order; damaged when it cannot be opened or read to its end, or
// a record cannot be deciphered with password (otherPassword then tells a
// record made with another password).
struct HeldRecord {
    QByteArray name;
    QByteArray digest;
};
QList<HeldRecord> containerRecords(const QString& path, const QString& password, bool& damaged,
                                   bool* otherPassword = nullptr) {
    QList<HeldRecord> held;
    QFile in;
    damaged = !platform::openRegularForRead(in, path);
    if (damaged) return held;
    const engine::ContainerWalk walk = engine::WalkContainer(in);
    in.close();
    damaged = walk.damaged;
    engine::An9MainClass codec;
    for (const engine::ContainerEntry& e : walk.records) {
        if (!codec.MadeWithPassword(e.info.checkBlock, password)) {
            if (otherPassword) *otherPassword = true;
            held << HeldRecord{e.nameBytes, QByteArray()};
            continue;
        }
        const std::optional<QByteArray> digest = codec.RecordContentDigest(path, e.position, password);
        if (!digest) damaged = true;
        held << HeldRecord{e.nameBytes, digest.value_or(QByteArray())};
    }
    return held;
}

// Why the earlier file at a completed save location must not go, as lines
// of the message (what it holds that the new file does not, or why that
// cannot be told); "" when the new one holds all of it. Contents decide,
// never names: a container goes only when it reads whole, was made with
// the run's password and every one of its records (older versions of a
// name too) is in the new container under its name with the same
// contents, deciphered and compared. A record file goes when it was made
// with the run's password and holds the same contents as the new one, or,
// for a row that keeps its sources, an earlier state of that very file (a
// job that keeps its sources replaces such a save in place).
QString whyKeepEarlier(const SetAside& a, const QString& password) {
    bool otherPassword = false;
    QStringList lines;
    if (a.container) {
        bool damaged = false, newDamaged = false;
        const QList<HeldRecord> old = containerRecords(a.aside, password, damaged, &otherPassword);
        const QList<HeldRecord> now = containerRecords(a.path, password, newDamaged);
        QSet<QPair<QByteArray, QByteArray>> held;
        for (const HeldRecord& r : now)
            if (!r.digest.isEmpty()) held.insert({r.name, r.digest});
        QStringList missing;
        for (const HeldRecord& r : old) {
            if (!r.digest.isEmpty() && held.contains({r.name, r.digest})) continue;
            const QString shown = engine::shownRecordName(r.name);
            if (!missing.contains(shown)) missing << shown;
        }
        if (damaged) lines << QStringLiteral("以前のファイルは最後まで読み取れません。");
        if (!missing.isEmpty()) {
            lines << QStringLiteral("以前のファイルには、新しいファイルにない内容のファイルが含まれています。");
            constexpr int Shown = 3;
            for (const QString& name : missing.mid(0, Shown)) lines << QStringLiteral("　") + name;
            if (missing.size() > Shown)
                lines << QStringLiteral("　ほか %1 件").arg(missing.size() - Shown);
        }
    } else {
        // A file there that is no record is the user's own, not an earlier
        // save: it stays as well.
        QFile in;
        const engine::An9Record rec = platform::openRegularForRead(in, a.aside)
                                          ? engine::ReadAn9Header(in, 1)
                                          : engine::An9Record{};
        engine::An9MainClass codec;
        if (!rec.readOk || rec.info.kind == engine::RecordNone) {
            lines << QStringLiteral("以前のファイルは暗号化ファイルではありません。");
        } else if (!codec.MadeWithPassword(rec.info.checkBlock, password)) {
            otherPassword = true;
        } else {
            const auto old = codec.RecordContentDigest(a.aside, 1, password);
            const auto now = codec.RecordContentDigest(a.path, 1, password);
            const bool earlierState =
                !a.deletes && !a.source.isEmpty() &&
                codec.RecordFileOrigin(a.aside, password, a.source) ==
                    engine::An9MainClass::SaveOrigin::MaybeEarlier;
            if (!old || !now || (*old != *now && !earlierState))
                lines << QStringLiteral("以前のファイルには、新しいファイルと異なる内容が含まれています。");
        }
    }
    if (otherPassword) lines << QStringLiteral("以前のファイルは別のパスワードで暗号化されています。");
    return lines.join(QStringLiteral("\r\n"));
}

// The earlier file stays beside the new one under a name the user sees
// (visibleKept). One message tells which file it is and why it stays.
void keepEarlier(const SetAside& a, const QString& why) {
    const QString kept = visibleKept(a);
    platform::msgBox(engine::messages::namingFile(
                         QStringLiteral("保存先の以前のファイルは削除せず、次の名前で残してあります。"),
                         kept,
                         QStringLiteral("保存先: ") + a.path + QStringLiteral("\r\n") + why +
                             QStringLiteral("\r\n内容を確認して下さい。")),
                     platform::vbOKOnly | platform::vbExclamation, QStringLiteral("操作上の注意"));
}

// Ends the replacement of one save file after the run: the old file goes
// for good only when a row completed a new one at its place that holds
// everything the old one held; when no row did, the old one comes back;
// when that is not known, both stay.
void settleAside(const SetAside& a, const QString& password) {
    const platform::FileSnapshot now = platform::snapshotOf(a.path);
    if (a.written && !a.unsure && now.regular) {
        // The old file goes only as it was when its contents were compared;
        // one that cannot go (or changed meanwhile) stays, named.
        const platform::FileSnapshot read = platform::snapshotOf(a.aside);
        const QString why = whyKeepEarlier(a, password);
        if (!why.isEmpty())
            keepEarlier(a, why);
        else if (!platform::removeIfUnchanged(a.aside, read))
            tellKeptAside(a);
        return;
    }
    if (a.unsure || (now.identity.valid && !now.regular)) {
        tellKeptAside(a);
        return;
    }
    // Nothing usable was written: what the failed row left goes, the old
    // file takes its name again.
    if (now.identity.valid && !QFile::remove(a.path)) {
        tellKeptAside(a);
        return;
    }
    // A rename of the file system only, never a copy; a failure is named,
    // and the next run tries again.
    if (platform::renameNoReplace(a.aside, a.path)) return;
    const int error = errno;
    a.record->leaveToNextRun();
    showStop(engine::messages::namingFile(
        QStringLiteral("保存先の以前のファイルを元の名前に戻せないため、次の名前で残してあります。"), a.aside,
        QStringLiteral("保存先: ") + a.path + QStringLiteral("\r\n") + engine::failureReason(error) +
            QStringLiteral("\r\n次に処理を実行する時に、元の名前に戻します。")));
}

bool isContainer(const EncryptRow& row) {
    return row.save.toUpper().endsWith(QLatin1String(".AF9"));
}

// The record names a row adds to its container: the paths below a folder
// row's folder, or a file row's file name.
QStringList recordNames(const EncryptRow& row) {
    if (!QFileInfo(row.target).isDir()) return {QFileInfo(row.target).fileName()};
    int64_t total = 0, largest = 0;
    QStringList names = engine::BVClassMain().GetFolderAndFile(row.target, total, largest);
    const QString root = engine::drivers::trimSlash(row.target);
    for (QString& n : names) {
        n = n.mid(root.size());
        while (n.startsWith(QLatin1Char('/'))) n.remove(0, 1);
    }
    return names;
}

// Where a row's output goes, the same for every spelling of it (links,
// "..", a hard-linked name of an existing container): two rows with one key
// write one file.
QString saveKey(const QString& save) {
    const platform::FileIdentity id = platform::identityOf(save);
    if (id.valid && QFileInfo(save).isFile())
        return QStringLiteral("#%1:%2").arg(quint64(id.device)).arg(quint64(id.inode));
    return platform::resolvedPath(save);
}

// Two rows whose outputs would meet: an .an9 tree at or inside another
// row's, or two rows adding a file of the same name to one container. The
// file system decides, so two spellings of one folder or container meet
// too. The later row would take the earlier one's output for its own, and
// with deletion on a source would go unstored. Returns the two rows (from
// 0), or {-1, -1}.
std::pair<int, int> collidingRows(const QList<EncryptRow>& rows) {
    QMap<QString, QMap<QString, int>> containers;  // container -> name -> row
    for (int i = 0; i < rows.size(); ++i) {
        const EncryptRow& row = rows[i];
        if (isContainer(row)) {
            QMap<QString, int>& names = containers[saveKey(row.save)];
            for (const QString& n : recordNames(row)) {
                const auto earlier = names.constFind(n);
                if (earlier != names.constEnd() && *earlier != i) return {*earlier, i};
                names.insert(n, i);
            }
            continue;
        }
        for (int j = 0; j < i; ++j)
            if (!isContainer(rows[j]) && platform::pathsOverlap(row.save, rows[j].save))
                return {j, i};
    }
    return {-1, -1};
}

}  // namespace

int16_t runEncryptRows(const QList<EncryptRow>& rows, const QString& password,
                       bool replaceAn9) {
    // Rows whose outputs would meet are refused before anything runs.
    const auto [first, second] = collidingRows(rows);
    if (first >= 0) {
        platform::msgBox(QStringLiteral("保存先が重なっているため、暗号化できません。\r\n") +
                             rows[first].target + QStringLiteral("\r\n") + rows[second].target +
                             QStringLiteral("\r\nどちらかの保存先を変更して下さい。"),
                         platform::vbOKOnly | platform::vbExclamation, QStringLiteral("処理の中止"));
        return 20;
    }
    // What a run of another process's rows left set aside is settled
    // first (put back, or named beside the new file).
    engine::settleLeftAside();
    // Each save file the run may set aside is locked (the lock of that very
    // file, which every job adding to or reading it takes; jobs on other
    // files of its folder go on) from before it is set aside until it is
    // settled after the last row: two runs on one container take turns,
    // whole. The files whose folders are there already are locked first,
    // in one order, so two runs never wait on each other; one in a folder
    // made meanwhile is locked when its row comes.
    QMap<QString, std::shared_ptr<engine::ContainerLock>> locks;  // by resolved path
    const auto lockFor = [&](const QString& save) {
        const QString resolved = platform::resolvedPath(save);
        if (locks.contains(resolved) && locks[resolved]->held()) return true;
        auto lock = std::make_shared<engine::ContainerLock>(save, &locks);
        if (lock->failed()) {
            platform::msgBox(lock->failureMessage(), platform::vbOKOnly | platform::vbExclamation,
                             QStringLiteral("処理の中止"));
            return false;
        }
        if (lock->busy()) {
            platform::msgBox(engine::messages::namingFile(
                                 QStringLiteral("保存先は別の処理で使用中のため、暗号化できません。"), save,
                                 QStringLiteral("その処理が終わってから、もう一度実行して下さい。")),
                             platform::vbOKOnly | platform::vbExclamation, QStringLiteral("処理の中止"));
            return false;
        }
        locks.insert(resolved, lock);
        return true;
    };
    const auto setsAside = [&](const EncryptRow& row) {
        return isContainer(row) || (replaceAn9 && !QFileInfo(row.save).isDir());
    };
    {
        QMap<QString, QString> first;  // resolved path -> a spelling of it, in order
        for (const EncryptRow& row : rows)
            if (setsAside(row)) first.insert(platform::resolvedPath(row.save), row.save);
        for (const QString& save : std::as_const(first))
            if (!lockFor(save)) return 20;
    }
    engine::InterFace engine;
    support::SupportClass1 sc;
    // Save locations by what the file system makes of them, taken before
    // anything moves: two spellings of one container are one location.
    QStringList keys;
    for (const EncryptRow& row : rows) keys << saveKey(row.save);
    QSet<QString> handled;
    QMap<QString, SetAside> asides;  // by save location
    int16_t status = 0;
    const int n = int(rows.size());
    for (int i = 0; i < n; ++i) {
        const EncryptRow& row = rows[i];
        const QString& key = keys[i];
        const bool known = handled.contains(key);
        const bool container = isContainer(row);
        if (setsAside(row) && !lockFor(row.save)) {
            status = 20;
            break;
        }
        EngineCall call = encryptionCall(row.target, row.save, row.goExt, row.noExt, row.digits,
                                         password);
        if (!(known && container) && (container || replaceAn9)) {
            if (sc.CheckFileExists(row.save) && !asides.contains(key)) {
                // Moved aside by a rename (never a copy), recorded first, so
                // that a run killed before it settles the file leaves it to
                // the next run, not under a hidden name nobody knows.
                QString why;
                std::shared_ptr<engine::SetAsideRecord> record = engine::SetAsideRecord::moveAside(row.save, why);
                if (!record) {
                    // Writing over a file that cannot be replaced would mix
                    // old and new data; the run ends here.
                    platform::msgBox(QStringLiteral("保存先の既存ファイルを置き換えられません。") +
                                         QStringLiteral("\r\n") + row.save + QStringLiteral("\r\n") + why,
                                     platform::vbOKOnly | platform::vbExclamation,
                                     QStringLiteral("処理の中止"));
                    status = 20;
                    break;
                }
                asides.insert(key, SetAside{row.save, record->aside(), record, container, false, false,
                                            row.target, call.AfterDel != 0});
            }
            handled.insert(key);
        }

        bool threw = false;
        status = runGuarded(call, engine, &threw);
        if (asides.contains(key)) {
            switch (rowOutput(status, threw)) {
            case RowOutput::Complete: asides[key].written = true; break;
            case RowOutput::Unknown: asides[key].unsure = true; break;
            case RowOutput::Nothing: break;
            }
        }
        if (status != 0) break;
        QCoreApplication::processEvents();
    }
    for (const SetAside& a : std::as_const(asides)) settleAside(a, password);
    asides.clear();  // the records of the moves go while the files are still locked
    locks.clear();
    resetBatch();
    return status;
}

QString decryptOperation(const QString& target) {
    return target.right(4).toUpper() == QLatin1String(".AF9") ? QStringLiteral("3")
                                                               : QStringLiteral("1");
}

int16_t runDecryptRows(const QList<DecryptRow>& rows, const QString& password,
                       bool viaBatchText) {
    // A row restoring into the folder that holds a later row's source
    // would write over, or beside, what that row is still to read: the
    // run is refused before anything runs. A row's own source in its own
    // destination is the record decoder's to guard.
    for (int i = 0; i < rows.size(); ++i) {
        for (int j = i + 1; j < rows.size(); ++j) {
            if (!platform::identityOf(rows[j].target).valid ||
                !platform::isSameOrInside(rows[j].target, rows[i].save))
                continue;
            platform::msgBox(
                QStringLiteral("復号化先に、後の行で復号化するファイルがあるため、復号化できません。\r\n") +
                    rows[i].save + QStringLiteral("\r\n") + rows[j].target +
                    QStringLiteral("\r\n復号化先か行の順番を変更して下さい。"),
                platform::vbOKOnly | platform::vbExclamation, QStringLiteral("処理の中止"));
            return 20;
        }
    }
    // A container a killed run of rows left set aside is back under its
    // name (or named) before any row asks for it.
    engine::settleLeftAside();
    engine::InterFace engine;
    if (!viaBatchText) engine::MainModule::batchKeyState().flag = 1;
    int16_t status = 0;
    for (const DecryptRow& row : rows) {
        EngineCall call;
        call.TargetName = row.target;
        call.SaveName = row.save;
        call.Password = password;
        call.EncodeType2 = decryptOperation(row.target);
        if (viaBatchText) call.StrEx = BatchText;
        status = runGuarded(call, engine);
        if (status != 0) break;
        QCoreApplication::processEvents();
    }
    resetBatch();
    return status;
}

QString outcomeSound(int16_t status, const QString& endSound) {
    if (status == 0) return endSound;
    return status == 25 ? QStringLiteral("STOP-PROCESS") : QStringLiteral("OTHER-ERRORS");
}

}  // namespace engineui
