#include "protect/folder_checks.h"
#include "protect/save_lock.h"

#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <QFileInfo>

#include "engineui/engine_settings.h"
#include "library/library_format.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/file_identity.h"
#include "platform/settings_store.h"
#include "protect/checkin_state.h"
#include "protect/drive_name.h"
#include "protect/folder_record.h"
#include "protect/protect_services.h"

namespace protect {
namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString CaptionStop = QStringLiteral("処理の中止");

QString setting(const char* section, const char* key) {
    return platform::SettingsStore().get(QStringLiteral("BREVANE"), QString::fromLatin1(section),
                                         QString::fromLatin1(key));
}

}  // namespace

QString CheckDriveVolume(const QString& value) {
    QString label;
    const QString path = SplitVolumeName(value, label);
    if (label.isEmpty()) return path;
    const QString drive = GetDriveName(path);
    if (drive.isEmpty() || !platform::driveReady(drive)) {
        platform::msgBox(QStringLiteral("ドライブが用意されていません。") + CRLF +
                             QStringLiteral("処理を中止します。"),
                         platform::vbOKOnly | platform::vbExclamation, CaptionStop);
        return QString();
    }
    // The record keeps the label as the library file holds it.
    if (library::PassModule1::StorableText(platform::volumeLabel(drive)) != label) {
        const int answer = platform::msgBox(
            QStringLiteral("ボリュームネームが異なります。") + CRLF +
                QStringLiteral("違うドライブが指定されているか、差し込まれている可能性があります。") +
                CRLF + QStringLiteral("このまま処理を継続しますか？"),
            platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2,
            QStringLiteral("操作の確認"));
        if (answer == platform::vbNo) return QString();
    }
    return path;
}

void PlayResultSound(int16_t index) {
    static const char* const keys[] = {"END-ENCODE", "END-DECODE", "NOT-PASSWORD", "STOP-PROCESS",
                                       "OTHER-ERRORS"};
    if (index < 0 || index > 4) return;
    const QString path = setting("V800\\SOUND", keys[index]);
    if (services().playSound) services().playSound(path);
}

int16_t EncodeSoundFor(int16_t status) { return status == 0 ? 0 : status == 25 ? 3 : 4; }

int16_t DecodeSoundFor(int16_t status) {
    return status == 0 ? 1 : status == 25 ? 3 : status == 6 ? 2 : 4;
}

void OpenDecodedFolder(const QString& path) {
    // Read as whole numbers: a broken value counts as 0 and never turns a
    // finished restore into an error.
    if (engineui::settingNumber(QStringLiteral("DECODE-OPEN")) == 0) return;
    if (!services().openPath) return;
    if (engineui::settingNumber(QStringLiteral("DECODE-OPEN2")) != 0)
        services().openPath(QStringLiteral("explorer.exe"),
                            QStringLiteral("/n,/e,\"") + path + QLatin1Char('"'));
    else
        services().openPath(path, QString());
}

ContainerGuard::~ContainerGuard() { restore(); }

int16_t ContainerGuard::CheckSaveFile(const QString& path, SaveLock* lock) {
    if (!path.endsWith(QLatin1String(".AF9"), Qt::CaseInsensitive)) return 0;
    const QFileInfo info(path);
    if (!info.isFile()) return 0;
    const int answer = platform::msgBox(
        QStringLiteral("すでに暗号化済みの") + CRLF + QLatin1Char('[') + path +
            QStringLiteral("]が存在します。") + CRLF + CRLF +
            QStringLiteral("このまま処理を継続するとこのファイルを削除します。") + CRLF +
            QStringLiteral("よろしいですか？"),
        platform::vbYesNo | platform::vbExclamation, QStringLiteral("処理の確認"));
    if (answer == platform::vbNo) return -1;

    // Moved aside in the same folder, so the rename cannot cross drives.
    QString aside;
    for (int n = 1; n < 1000; ++n) {
        aside = path + QStringLiteral(".old") + (n > 1 ? QString::number(n) : QString());
        if (!QFileInfo::exists(aside)) break;
    }
    QFile file(path);
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    lock_ = lock;
    if (lock_) lock_->recordMade(aside, platform::identityOfName(path));
    if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink() || !platform::renameNoReplace(path, aside)) {
        if (lock_) lock_->forgetMade(aside);
        platform::msgBox(QStringLiteral("すでに存在する") + CRLF + QLatin1Char('[') + path +
                             QStringLiteral("]が削除出来ませんでした。") + CRLF + CRLF +
                             QStringLiteral("ドライブが書き込み禁止かアクセスが許可されていません。"),
                         platform::vbOKOnly | platform::vbExclamation, CaptionStop);
        return -1;
    }
    path_ = path;
    aside_ = aside;
    moved_ = platform::snapshotOf(aside);
    return 0;
}

void ContainerGuard::finish(int16_t status) {
    if (aside_.isEmpty()) return;
    if (status == 0) {
        // Only the container this guard moved: never one put there since.
        if (platform::snapshotOf(aside_) == moved_ && QFile::remove(aside_) && lock_) lock_->forgetMade(aside_);
        aside_.clear();
    } else {
        restore();
    }
}

QString ContainerGuard::leave() {
    QString left = aside_;
    aside_.clear();
    // Back under its name only when nothing has come there meanwhile.
    if (!left.isEmpty() && platform::snapshotOf(left) == moved_ &&
        ::renameat2(AT_FDCWD, QFile::encodeName(left).constData(), AT_FDCWD, QFile::encodeName(path_).constData(),
                    RENAME_NOREPLACE) == 0) {
        if (lock_) lock_->forgetMade(left);
        left.clear();
    }
    return left;
}

void ContainerGuard::restore() {
    if (aside_.isEmpty()) return;
    // Only the container moved aside is put back, and only over nothing: a
    // whole container found at its place (the run built it, only a later
    // step failed) is kept under a name of its own, never removed, and
    // named; what is left of a container that was never completed goes.
    if (platform::snapshotOf(aside_) != moved_) return;
    QString kept;
    // Where the old container cannot go back, it stays aside (recorded in
    // the save's lock for the next run) and the user is told where it is,
    // and where the new one is when it was moved.
    const auto stayAside = [&] {
        QString text = QLatin1Char('[') + path_ + QStringLiteral("]を処理前の状態に戻せませんでした。") + CRLF +
                       QStringLiteral("以前の内容は[") + aside_ + QStringLiteral("]に残しています。");
        if (!kept.isEmpty())
            text += CRLF + QStringLiteral("処理中に作成されたファイルは[") + kept + QStringLiteral("]として残しています。");
        else if (QFileInfo(path_).isFile() && !QFileInfo(path_).isSymLink())
            text += CRLF + QLatin1Char('[') + path_ +
                    QStringLiteral("]は処理中に作成されたファイルです（完全に書き込まれているかは確認できていません）。");
        platform::msgBox(text, platform::vbOKOnly | platform::vbExclamation, CaptionStop);
        aside_.clear();
    };
    // What is left of a container never completed is the job's own, at the
    // container's name: it goes (a file of the user's named ".failed" is
    // never touched).
    if (QFileInfo(path_).isFile() && !QFileInfo(path_).isSymLink() && !ContainerIsWhole(path_) &&
        !QFile::remove(path_))
        return stayAside();
    if (QFileInfo::exists(path_) || QFileInfo(path_).isSymLink()) {
        for (int n = 1; n < 1000 && kept.isEmpty(); ++n) {
            const QString name = path_ + QStringLiteral(".failed") + (n > 1 ? QString::number(n) : QString());
            if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) kept = name;
        }
        if (kept.isEmpty() || !platform::renameNoReplace(path_, kept)) {
            kept.clear();
            return stayAside();
        }
    }
    if (!platform::renameNoReplace(aside_, path_)) return stayAside();
    if (lock_) lock_->forgetMade(aside_);
    aside_.clear();
    if (!kept.isEmpty())
        platform::msgBox(QLatin1Char('[') + path_ + QStringLiteral("]を処理前の状態に戻しました。") + CRLF +
                             QStringLiteral("処理中に作成されたファイルは[") + kept +
                             QStringLiteral("]として残しています。"),
                         platform::vbOKOnly | platform::vbExclamation, CaptionStop);
}

}  // namespace protect
