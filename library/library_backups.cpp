#include "library/library_backups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "library/data_field.h"
#include "library/file_copy.h"
#include "library/library_cipher.h"
#include "library/library_file.h"
#include "library/library_lock.h"
#include "library/file_names.h"
#include "library/work_files.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "library/settings_titles.h"
#include "library/title_model.h"
#include "platform/file_identity.h"
#include "platform/message_box.h"
#include "platform/kept_file.h"
#include "platform/staged_file.h"
#include "platform/numbered_error.h"
#include "support/support_toolbox.h"

namespace library::PassModule1 {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

int flag(int position) { return library::OptionFlags::Read(library::programState().OptionFlags, position); }

QString dataItem(const QString& data, int kind) {
    return SettingsTitles::ItemValue(data, kind).value_or(QString());
}

// The file name without its last four characters (".de5", ".ky5").
QString baseName(const QString& path) {
    const QString name = library::GetFileNamePart(path);
    return name.left(qMax(0, name.size() - 4));
}

// Two existing names of one folder. Compared by the file system's own
// identity: folders whose real names are not UTF-8 have look-alike texts.
bool sameFolder(const QString& a, const QString& b) {
    struct stat sa, sb;
    return !a.isEmpty() && !b.isEmpty() && ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int16_t folderNotMade() {
    platform::msgBox(QStringLiteral("バックアップフォルダが作成できませんでした。") + kCrLf +
                         QStringLiteral("指定したバックアップフォルダのあるドライブが存在しない可能性があります。"),
                     platform::vbExclamation, QStringLiteral("処理の中止"));
    return -1;
}

void targetMissing(const QString& caption) {
    platform::msgBox(QStringLiteral("バックアップ先のフォルダが見つかりません。") + kCrLf +
                         QStringLiteral("バックアップ先に他のドライブを指定した場合は、") +
                         QStringLiteral("メディアが差し込まれているかなど確認してください。"),
                     platform::vbExclamation, caption);
}

int16_t copyFailed(const QString& text) {
    platform::msgBox(text, platform::vbCritical, QStringLiteral("バックアップ失敗"));
    return -1;
}

}  // namespace

int16_t BackupLibraryFiles(const library::TitleModel& titles, const QString& libPath, const QString& keyPath) {
    const int index = titles.master.find(QStringLiteral("ROOT\\$System"), QStringLiteral("バックアップ情報"));
    if (index == 0) return 0;
    const QString data = titles.master.at(index).SubItems(library::DataField);
    // Only a full path names a backup place: the settings window's
    // "未使用" (not in use), or anything else that is not one, names none
    // rather than a folder relative to wherever the program runs.
    auto backupFolder = [](const QString& folder) {
        return QDir::isAbsolutePath(folder) ? folder : QString();
    };
    const QString libFolder = backupFolder(dataItem(data, 3));
    const QString keyFolder = backupFolder(dataItem(data, 2));

    support::SupportClass1 support;

    // An empty folder names no backup place: its targets stay empty rather
    // than becoming paths relative to wherever the program runs.
    QString libTarget, keyTarget, dataTarget;
    try {
        if (flag(library::OptionFlags::LibraryGenerations) == 0) {
            if (!libFolder.isEmpty()) {
                libTarget = libFolder + library::GetFileNamePart(libPath);
                // In the library's own folder the copy of its "data" folder
                // is that folder itself, not a second one spelled "Data".
                dataTarget = sameFolder(libFolder, library::GetFolderPart(libPath))
                                 ? library::GetFolderPart(libPath) + QStringLiteral("data")
                                 : libFolder + QStringLiteral("Data");
            }
            if (!keyFolder.isEmpty()) keyTarget = keyFolder + library::GetFileNamePart(keyPath);
        } else {
            if (!libFolder.isEmpty()) {
                libTarget = library::MakeNewFileName(libFolder, baseName(libPath), QStringLiteral("de5"));
                dataTarget = flag(library::OptionFlags::DataFolderGenerations) != 0
                                 ? library::MakeNewFolder(libFolder, QStringLiteral("Data"))
                                 : libFolder + QStringLiteral("Data");
            }
            if (!keyFolder.isEmpty())
                keyTarget = library::MakeNewFileName(keyFolder, baseName(keyPath), QStringLiteral("ky5"));
            // A key backup folder was named but no name could be made in it.
            if (!keyPath.isEmpty() && !keyFolder.isEmpty() && keyTarget.isEmpty()) return folderNotMade();
        }

        if (!libTarget.isEmpty() && !support.CheckFolderExists(dataTarget)) {
            QString folder = dataTarget;
            if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
            support.CreateFolder(folder);
        }
    } catch (const platform::vb::Error&) {
        return folderNotMade();
    }

    // A one-copy backup in the library's (or key file's) own folder is the
    // file itself: there is nothing to copy, and a copy over itself would
    // give the library another inode, so that every later save would take
    // it for a library changed by another program.
    const bool libraryIsItsCopy = !libTarget.isEmpty() && platform::isSameFile(libTarget, libPath);
    const bool keyIsItsCopy = !keyTarget.isEmpty() && platform::isSameFile(keyTarget, keyPath);

    const QString libraryFailed = QStringLiteral("ライブラリファイルのバックアップ先が書き込めませんでした。");
    const QString keyFailed = QStringLiteral("キーファイルのバックアップ先がが書き込めませんでした。");
    bool backUpLibrary = false;
    if (flag(library::OptionFlags::BackUpLibrary) != 0 && !libPath.isEmpty() && !libraryIsItsCopy) {
        backUpLibrary = support.CheckFolderExists(dataTarget);
        if (!backUpLibrary) targetMissing(QStringLiteral("ライブラリファイルのバックアップ失敗"));
    }
    const bool backUpKey = flag(library::OptionFlags::BackUpKeyFile) != 0 && !keyPath.isEmpty() &&
                           !libPath.isEmpty() && !keyIsItsCopy;
    if (backUpKey && !support.CheckFolderExists(keyFolder)) {
        targetMissing(QStringLiteral("キーファイルのバックアップ失敗"));
        return -1;
    }

    // The library copy and the key copy only work as a pair: both are
    // written beside their places first and take them only once both are
    // complete, so a failure at any step leaves the old pair or the new
    // one. A copy saved through a symbolic link replaces the linked file.
    // The backup pair is a library of its own: no open of it puts a kept
    // key back meanwhile, and no open elsewhere cleans the copies staged
    // in its folders.
    const LibraryWriteLock backupLock(backUpLibrary ? libTarget : QString());
    const platform::SaveFolderLock libraryFolderLock(
        backUpLibrary ? QFileInfo(platform::linkTarget(libTarget)).absolutePath() : QString(),
        platform::SaveFolderLock::Saving);
    const platform::SaveFolderLock keyFolderLock(
        backUpKey ? QFileInfo(platform::linkTarget(keyTarget)).absolutePath() : QString(),
        platform::SaveFolderLock::Saving);
    // Without its locks the backup is not written: a lock that cannot be
    // taken (something else at its name, another user's lock file, a
    // holder past the wait limit) is named, and the backup fails.
    auto lockFailed = [&](const QString& caption, const QString& problem, const QString& name) {
        platform::msgBox(QStringLiteral("バックアップ先のロックを取得できないため、バックアップを中止しました。") + kCrLf +
                             problem + kCrLf + kCrLf + name,
                         platform::vbCritical, caption);
        return int16_t(-1);
    };
    if (backUpLibrary && !backupLock.locked() && backupLock.problem() != platform::FileLock::FolderMissing) {
        // A folder that takes no file takes no copy either.
        if (LibraryWriteLock::SaveCodeFor(backupLock.problem()) != LockProblem) return copyFailed(libraryFailed);
        const LockProblemNote note = LastLockProblem();
        return lockFailed(QStringLiteral("ライブラリファイルのバックアップ失敗"), note.text,
                          QStringLiteral("ファイル:") + note.path);
    }
    for (const platform::SaveFolderLock* folderLock : {&libraryFolderLock, &keyFolderLock}) {
        const platform::FileLock& lock = folderLock->lock();
        if (!lock.locked() && lock.problem() != platform::FileLock::FolderMissing)
            return lockFailed(folderLock == &libraryFolderLock ? QStringLiteral("ライブラリファイルのバックアップ失敗")
                                                               : QStringLiteral("キーファイルのバックアップ失敗"),
                              lock.problemText(), QStringLiteral("フォルダ:") + lock.path());
    }
    platform::StagedFile libraryCopy(backUpLibrary ? platform::linkTarget(libTarget) : QString());
    platform::StagedFile keyCopy(backUpKey ? platform::linkTarget(keyTarget) : QString());
    libraryCopy.setWipeOnDiscard(true);
    keyCopy.setWipeOnDiscard(true);
    // A link that cannot be followed would be replaced by the copy, and the
    // copy it names kept old.
    if (backUpLibrary && platform::isSymLink(libraryCopy.target())) return copyFailed(libraryFailed);
    if (backUpKey && platform::isSymLink(keyCopy.target())) return copyFailed(keyFailed);
    if (backUpLibrary &&
        !platform::stageCopy(libPath, libraryCopy, 0600, platform::StagedFile::KeepTargetMode))
        return copyFailed(libraryFailed);
    if (backUpKey && !platform::stageCopy(keyPath, keyCopy, 0600, platform::StagedFile::KeepTargetMode))
        return copyFailed(keyFailed);

    // The key copy first; the old one keeps a second name until the
    // library copy has its place, and goes back should that fail.
    platform::KeptOldFile oldKey;
    // The library copy stays the old one: so does its key copy. One that
    // cannot go back (the drive went away) stays under its kept name,
    // which the user is told; the next open of the library puts it back.
    auto putBackOldKey = [&] {
        if (!oldKey.restore() && !oldKey.keptName().isEmpty()) TellOldKeyKept(oldKey.keptName(), keyCopy.target());
    };
    // Only the previous key copy's bytes could not be overwritten (another
    // name still holds it, or the write failed): the user is told so.
    auto dropOldKey = [&] {
        if (!oldKey.drop())
            platform::msgBox(QStringLiteral("キーファイルのバックアップは保存しましたが、以前のキーファイルのバックアップの内容を消去できませんでした。") +
                                 kCrLf + QStringLiteral("以前のキーファイルが別の名前(ハードリンクなど)で残っている可能性があります。") +
                                 kCrLf + kCrLf + QStringLiteral("キーファイル:") + keyCopy.target(),
                             platform::vbExclamation, QStringLiteral("確認の要求"));
    };
    if (backUpKey) {
        if (!oldKey.keep(keyCopy.target())) return copyFailed(keyFailed);
        if (!keyCopy.commit()) {
            if (keyCopy.placed()) putBackOldKey();
            else oldKey.release();
            return copyFailed(keyFailed);
        }
    }
    if (backUpLibrary && !libraryCopy.commit()) {
        if (libraryCopy.placed()) dropOldKey();
        else putBackOldKey();
        return copyFailed(libraryFailed);
    }
    // The new pair is in place: the backup stands.
    dropOldKey();

    if (backUpLibrary) {
        const QString dataFolder = library::GetFolderPart(libPath) + QStringLiteral("data");
        if (support.CheckFolderExists(dataFolder) && !sameFolder(dataFolder, dataTarget) &&
            !library::FileCopy::copyFolder(dataFolder, dataTarget))
            return copyFailed(libraryFailed);
    }
    return 0;
}

int16_t BackupLibraryFiles(const library::TitleModel& titles) {
    const library::ProgramState& ps = library::programState();
    return BackupLibraryFiles(titles, ps.LibraryPath, ps.KeyFilePath);
}

}  // namespace library::PassModule1
