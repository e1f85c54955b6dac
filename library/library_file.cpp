#include "library/library_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "library/chunk_pipeline.h"
#include "library/data_field.h"
#include "library/file_copy.h"
#include "library/file_wipe.h"
#include "library/library_cipher.h"
#include "library/library_backups.h"
#include "library/library_leftovers.h"
#include "library/library_lock.h"
#include "library/file_names.h"
#include "library/work_files.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "library/settings_titles.h"
#include "library/title_model.h"
#include "platform/file_identity.h"
#include "platform/message_box.h"
#include "platform/staged_file.h"

namespace library::PassModule1 {
namespace {

using library::TitleModel;
using library::TitleRecord;

const QString kCrLf = QStringLiteral("\r\n");
const QString kSystemFolder = QStringLiteral("ROOT\\$System");
const QString kRecoveryTitle = QStringLiteral("Kelda System");

// A write failed because the drive is full or refuses writing (read-only,
// no permission): what the disk-full message of a save tells the user.
bool noSpaceOrWriteProtected(int error) {
    return error == ENOSPC || error == EDQUOT || error == EROFS || error == EACCES || error == EPERM;
}

// Set while a recovery copy is being written, so that it makes no copy of
// its own and leaves backups and the changed mark alone.
bool g_savingRecoveryCopy = false;
// Set while a load runs; the message loop runs meanwhile.
bool g_loading = false;

class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

// A plaintext work file: wiped (also under the name the cipher falls back
// to) however the call that made it ends.
class WorkFile {
public:
    WorkFile() : path_(library::NewTempFileName()) {}
    ~WorkFile() { wipe(); }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    const QString& path() const { return path_; }
    // Where a decipher into path() writes: the cipher falls back to a
    // second name when a file of the first exists.
    QString output() const {
        return library::HairetsuCHAOS::HaveFile(path_) ? path_ + QStringLiteral(".FUK") : path_;
    }
    // False when a plaintext could not be overwritten whole.
    bool wipe() {
        if (path_.isEmpty()) return true;
        const bool first = WipeFile(path_);
        return WipeFile(path_ + QStringLiteral(".FUK")) && first;
    }

private:
    QString path_;
};

void yieldToEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

std::function<void()>& afterLoadReadHook() {
    static std::function<void()> hook;
    return hook;
}

// True when this process can give names in the folder of path (a kept key
// can go back under its name there).
bool canRenameIn(const QString& path) {
    return ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK | X_OK) == 0;
}

// What the user does about a kept key that this process cannot put back.
QString keptKeyAdvice(const QString& keptKey, const QString& keyPath) {
    if (canRenameIn(keptKey))
        return QStringLiteral("次にライブラリを開くときに、もう一度元に戻します。このファイルは削除しないでください。");
    return QStringLiteral("このユーザーはそのフォルダでファイルの名前を変更できないため、開くときにも元に戻せません。") + kCrLf +
           QStringLiteral("フォルダへの書き込みが許可されたユーザーに、以前のキーファイルの名前を「") +
           QFileInfo(keyPath).fileName() + QStringLiteral("」に戻すよう依頼してください。このファイルは削除しないでください。");
}

int flag(int position) { return library::OptionFlags::Read(library::programState().OptionFlags, position); }

// Writes bytes to a new file of mode 0600; it must not exist yet.
bool writeNewSecretFile(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) return false;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = library::pwriteAll(fd, bytes.constData(), size_t(bytes.size()), 0);
    if (::close(fd) != 0) ok = false;
    return ok;
}

QByteArray readAllBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

void wipeBytes(QByteArray& bytes) {
    if (!bytes.isEmpty()) ::explicit_bzero(bytes.data(), size_t(bytes.size()));
}

// The recovery copy of a saved library: a second library enciphered with
// the access code of the "Kelda System" title. Returns the code of that
// save, or 0 when the title asks for none.
int16_t saveRecoveryCopy(TitleModel& titles, const QString& libPath, const QString& keyPath) {
    const int index = titles.master.find(kSystemFolder, kRecoveryTitle);
    if (index == 0) return 0;
    const QString data = titles.master.at(index).SubItems(library::DataField);
    const std::optional<QString> code1 = SettingsTitles::ItemValue(data, 1);
    const std::optional<QString> path2 = SettingsTitles::ItemValue(data, 2);
    if (!code1 || !path2) return 0;
    const QString recoveryCode = *code1;
    QString target = *path2;

    const QString name = library::GetFileNamePart(libPath);
    if (flag(library::OptionFlags::RecoveryGenerations) != 0) {
        target = library::MakeNewFileName(target, name.left(qMax(0, name.size() - 4)),
                                             QStringLiteral("de5"));
    } else if (target.endsWith(QLatin1Char('/')) || library::HairetsuCHAOS::HaveFolder(target)) {
        // The settings name a folder: one copy under the library's own name,
        // replaced at every save.
        if (!target.endsWith(QLatin1Char('/'))) target += QLatin1Char('/');
        target += name;
    }
    // A recovery copy over the library itself would lock the user out of
    // it with the recovery code; over its key file it would destroy the key.
    if (SameFile(target, libPath) || SameFile(target, keyPath)) return 0;

    int16_t code = 0;
    {
        FlagScope nesting(g_savingRecoveryCopy);
        code = SaveLibraryFile(titles, target, QString(), false, recoveryCode);
    }

    const QString dataFolder = library::GetFolderPart(libPath) + QStringLiteral("data");
    if (library::HairetsuCHAOS::HaveFolder(dataFolder)) {
        bool copied = false;
        try {
            const QString folder = library::GetFolderPart(target);
            const QString copy = flag(library::OptionFlags::RecoveryDataGenerations) != 0
                                     ? library::MakeNewFolder(folder, QStringLiteral("Data"))
                                     : folder + QStringLiteral("data");
            copied = !folder.isEmpty() && library::FileCopy::copyFolder(dataFolder, copy);
        } catch (const platform::vb::Error&) {
        }
        if (!copied && code == 0) code = library::HairetsuCHAOS::OutputNotWritable;
    }
    return code;
}

bool isFolder(const QString& path) { return QFileInfo(path).isDir(); }

void refuse(const QString& text, const QString& path) {
    platform::msgBox(text + kCrLf + kCrLf + QStringLiteral("フォルダ:") + path, platform::vbExclamation,
                     QStringLiteral("処理の中止"));
}

// False, with a message that names the folder, when the library (or a new
// key file) cannot be written where it is to go: its folder is missing
// (the save makes the library's folder, one level, but no more), or a
// folder has the file's name.
bool placeCanTakeFiles(const QString& libPath, const QString& keyPath, bool renewKey) {
    const QString library = platform::linkTarget(libPath);
    const QString libraryFolder = QFileInfo(library).absolutePath();
    QStringList files{library};
    if (renewKey && !keyPath.isEmpty()) files << platform::linkTarget(keyPath);
    for (const QString& file : files) {
        // A link that cannot be followed to a file of a name this program
        // can write: the link would be replaced and the file it names kept
        // old.
        if (platform::isSymLink(file)) {
            platform::msgBox(QStringLiteral("保存先のリンクをたどれません。") + kCrLf +
                                 QStringLiteral("リンク先のファイル名に使用できない文字が含まれているか、リンクが循環しています。") +
                                 kCrLf + kCrLf + QStringLiteral("ファイル:") + file,
                             platform::vbExclamation, QStringLiteral("処理の中止"));
            return false;
        }
        if (isFolder(file)) {
            refuse(QStringLiteral("保存先に同じ名前のフォルダがあります。") + kCrLf +
                       QStringLiteral("ファイルの名前を変えて、もう一度保存してください。"),
                   file);
            return false;
        }
        // A file made read-only is not replaced, as no other write of the
        // program replaces one (the rename would not ask for its write
        // permission).
        struct stat st;
        if (::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            (st.st_mode & S_IWUSR) == 0) {
            platform::msgBox((file == library ? QStringLiteral("ライブラリファイルは読み取り専用のため、上書き保存できません。")
                                              : QStringLiteral("キーファイルは読み取り専用のため、書き換えることができません。")) +
                                 kCrLf + QStringLiteral("[ファイル]-[名前を付けて保存]から、別のファイルに保存してください。") +
                                 kCrLf + kCrLf + QStringLiteral("ファイル:") + file,
                             platform::vbExclamation, QStringLiteral("処理の中止"));
            return false;
        }
        const QString folder = QFileInfo(file).absolutePath();
        const bool made = folder == libraryFolder && isFolder(QFileInfo(folder).absolutePath());
        if (!isFolder(folder) && !made) {
            refuse(QStringLiteral("保存先のフォルダが見つかりません。") + kCrLf +
                       QStringLiteral("もう一度、フォルダの存在を確認してください。"),
                   folder);
            return false;
        }
    }
    return true;
}

// What deciphering a library with its key file gave.
struct Deciphered {
    int16_t code = 0;
    // The library opened only with a previous key kept beside the key file
    // (a save cut short between the key file's rename and the library's).
    QString keptKey;
    // That key is back as the key file.
    bool putBack = false;
    // Putting it back was tried and failed.
    bool putBackFailed = false;
    // The kept keys of the key file may go: the library opens with the key
    // file now at its name, so none of them is its only key.
    bool keptKeysSpare() const { return code == 0 && (keptKey.isEmpty() || putBack); }
};

// Deciphers libPath into work. A save cut short between the key file's
// rename and the library's leaves a library that opens only with the
// previous key, kept beside the key file: that key goes back. The caller
// holds the library's write lock, so no save is under way.
// Without putBack (a library this process cannot write), the kept key
// only reads it. A kept key that could not be put back (a folder where
// this user may not rename another user's files) stays where it is.
Deciphered decipherPuttingBackKeptKey(const QString& libPath, const QString& keyPath, const QString& accessCode,
                                      WorkFile& work, bool putBack = true) {
    library::HairetsuCHAOS& cipher = library::HairetsuCHAOS::module();
    const QString output = work.output();
    Deciphered result;
    result.code = cipher.DecipherFile(libPath, work.path(), keyPath, accessCode);
    cipher.ClearArrays();
    if (result.code == library::HairetsuCHAOS::WrongAccessCode) {
        for (const QString& kept : KeptKeysOf(keyPath)) {
            WipeFile(output);
            const int16_t retry = cipher.DecipherFile(libPath, work.path(), kept, accessCode);
            cipher.ClearArrays();
            if (retry == library::HairetsuCHAOS::Done) {
                result.keptKey = kept;
                result.putBack = putBack && PutBackKeptKey(kept, keyPath);
                result.putBackFailed = putBack && !result.putBack;
                result.code = retry;
                break;
            }
        }
    }
    return result;
}

// Told when a library opened with a previous key that stays beside its key
// file: the key file does not open the library, and the kept key is its
// only key until an open that can rename it puts it back (its owner's,
// when this user may not; the next one, when the rename failed).
void reportKeptKeyLeft(const Deciphered& opened, const QString& keyPath) {
    const QString why =
        opened.putBackFailed
            ? QStringLiteral("以前のキーファイルを元の名前に戻せなかったため、そのまま残しています。") + kCrLf +
                  keptKeyAdvice(opened.keptKey, keyPath)
            : QStringLiteral("このユーザーでは以前のキーファイルを元の名前に戻せないため、そのまま残しています。") + kCrLf +
                  QStringLiteral("ライブラリを保存したユーザーが開くと元に戻ります。このファイルは削除しないでください。");
    platform::msgBox(QStringLiteral("前回の保存が途中で中断されたため、ライブラリファイルは以前のキーファイルで開きました。") + kCrLf +
                         why + kCrLf + kCrLf + QStringLiteral("以前のキーファイル:") + opened.keptKey + kCrLf +
                         QStringLiteral("キーファイル:") + keyPath,
                     platform::vbExclamation, QStringLiteral("確認の要求"));
}

// A crash during the backup step of a save leaves the same as one during
// the save itself, in the backup folders: the backup pair gets its kept key
// back (it is a copy of the library, under the same access code), and
// staged copies there go.
void recoverBackups(const LibraryContent& content, const QString& libPath, const QString& keyPath,
                    const QString& accessCode) {
    const auto title = std::find_if(content.Titles.cbegin(), content.Titles.cend(), [](const TitleRecord& t) {
        return t.Text == QStringLiteral("バックアップ情報") && t.fields[library::FolderKey - 1] == kSystemFolder;
    });
    if (title == content.Titles.cend()) return;
    BackupPair pair = BackupPairOf(title->fields[library::DataField - 1], libPath, keyPath);
    if (!pair.key.isEmpty() && !KeptKeysOf(pair.key).isEmpty()) {
        // A kept key goes only once the pair opens: it may be the one key
        // of a copy made under an earlier access code.
        bool spare = false;
        const LibraryWriteLock lock(pair.library);
        if (lock.locked() && !pair.library.isEmpty()) {
            WorkFile work;
            if (!work.path().isEmpty()) {
                const Deciphered backup = decipherPuttingBackKeptKey(pair.library, pair.key, accessCode, work);
                spare = backup.keptKeysSpare();
                if (backup.code == 0 && !spare) reportKeptKeyLeft(backup, pair.key);
            }
        }
        if (!spare) pair.key.clear();
    }
    CleanBackupLeftovers(pair);
}

}  // namespace

void SetAfterLoadReadHook(std::function<void()> hook) { afterLoadReadHook() = std::move(hook); }

void TellOldKeyNotWiped(const QString& leftAt, const QString& keyPath) {
    platform::msgBox(OldKeyNotWipedText + kCrLf + kCrLf +
                         (leftAt.isEmpty() ? QString() : QStringLiteral("古いキーファイル:") + leftAt + kCrLf) +
                         QStringLiteral("キーファイル:") + keyPath,
                     platform::vbExclamation, QStringLiteral("確認の要求"));
}

void TellOldKeyKept(const QString& keptKey, const QString& keyPath) {
    platform::msgBox(QStringLiteral("保存を完了できなかったため、以前のキーファイルを元の名前に戻そうとしましたが、戻せませんでした。") + kCrLf +
                         QStringLiteral("今のキーファイルでは、対になるライブラリファイルを開けません。") + kCrLf +
                         QStringLiteral("以前のキーファイルは下の名前で残しています。") + keptKeyAdvice(keptKey, keyPath) +
                         kCrLf + kCrLf +
                         QStringLiteral("以前のキーファイル:") + keptKey + kCrLf + QStringLiteral("キーファイル:") + keyPath,
                     platform::vbExclamation, QStringLiteral("確認の要求"));
}

bool SameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    // Links are followed also to a file that does not exist yet: a save
    // writes through them to that file.
    const QString ra = platform::linkTarget(a), rb = platform::linkTarget(b);
    struct stat sa, sb;
    // Two existing names of one file (also hard links) are one file.
    if (::stat(QFile::encodeName(ra).constData(), &sa) == 0 &&
        ::stat(QFile::encodeName(rb).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // A file not there yet: one name in one folder (told by the file
    // system, as a folder whose real name is not UTF-8 keeps the path of
    // its link).
    const QFileInfo fa(ra), fb(rb);
    if (::stat(QFile::encodeName(fa.absolutePath()).constData(), &sa) == 0 &&
        ::stat(QFile::encodeName(fb.absolutePath()).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && fa.fileName() == fb.fileName();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// ------------------------------------------------------------- open library

LibraryContent CaptureLibrary(const TitleModel& titles, const QString& optionFlags) {
    LibraryContent c;
    c.OptionFlags = optionFlags;
    const auto& nodes = titles.tree.nodes();
    c.RootText = nodes.isEmpty() ? library::RootNodeText : nodes.first().Text;
    for (qsizetype i = 1; i < nodes.size(); ++i) c.Folders << nodes[i].Text;
    c.Titles = titles.master.rows();
    return c;
}

void ReplaceTitles(TitleModel& t, LibraryContent content) {
    library::programState().OptionFlags = content.OptionFlags;
    t.clearAll();
    library::FolderNode root;
    root.Key = library::RootKey;
    root.Text = content.RootText;
    root.Image = 1;
    root.SelectedImage = 2;
    t.tree.add(root);
    for (const QString& folder : content.Folders) t.addFolder(folder);

    // All rows at once, sorted once if the list sorts at all.
    t.master.assign(std::move(content.Titles));
    t.master.setSorting(t.master.sorting());

    t.tree.select(1);
    t.refill(t.tree.selectedKey());
    t.RootDirVString = library::RootKey;
    if (t.visible.count() > 0) t.visible.select(1);
}

// -------------------------------------------------------------------- save

int16_t SaveLibraryFile(TitleModel& titles, const QString& libPath, const QString& keyPath,
                        bool renewKey, const QString& accessCode) {
    if (accessCode.isEmpty()) {
        platform::msgBox(QStringLiteral("アクセスコードが何も入力されていません。") + kCrLf +
                             QStringLiteral("処理中に何らかのエラーが発生した可能性があります。") + kCrLf +
                             QStringLiteral("[ファイル]-[名前を付けて保存]から、パスワードを再設定してください。"),
                         platform::vbCritical, QStringLiteral("プログラムエラー"));
        return SaveRefused;
    }
    // One file cannot be both: the library would replace its own key, and
    // nothing could open it again.
    if (SameFile(keyPath, libPath)) {
        platform::msgBox(KeyFileIsLibraryText, platform::vbExclamation, QStringLiteral("処理の中止"));
        return SaveRefused;
    }

    // The copy of the program that has the library open writes it.
    if (!g_savingRecoveryCopy && LibraryClaim::heldElsewhere(libPath)) return OpenElsewhere;
    // No other save of this library, and no open putting a kept key back,
    // runs until the library, its key file and its backups are written.
    // The question whether another program changed the library is asked
    // and answered under this lock too, so that no other save slips in
    // between; the lock is let go while the user answers it, and a library
    // that changed again meanwhile is asked about again.
    // The save makes the library's folder (one level), as the cipher does:
    // the lock file lies in it.
    const QString folder = QFileInfo(platform::linkTarget(libPath)).absolutePath();
    if (!isFolder(folder) && isFolder(QFileInfo(folder).absolutePath()))
        ::mkdir(QFile::encodeName(folder).constData(), 0777);
    std::optional<LibraryWriteLock> writeLock;
    // The library the user agreed to overwrite, when asked.
    std::optional<platform::FileSnapshot> accepted;
    // The library at the name as this save last looked at it, under the
    // lock: the rename replaces it only while it is still that file.
    platform::FileSnapshot expected;
    auto askOverwrite = [&] {
        writeLock.reset();
        return platform::msgBox(ChangedElsewhereText,
                                platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2,
                                QStringLiteral("確認の要求")) == platform::vbYes;
    };
    library::HairetsuCHAOS& cipher = library::HairetsuCHAOS::module();
    int16_t code = 0;
    for (;;) {
        for (;;) {
            writeLock.emplace(libPath);
            // A place that is not there holds no other save: the save refuses
            // it below with its own message.
            if (!writeLock->locked()) {
                if (const int16_t refused = writeLock->saveCode()) return refused;
            }
            expected = LibraryFileNow(libPath);
            if (!writeLock->locked()) break;
            // Another writer (another user, a file copied or renamed over it,
            // a write in place) changed the library since this copy read or
            // wrote it: its changes would go. Asked whether or not the claim
            // is still anchored on the file at the name: a writer that takes
            // no lock leaves the claim in place.
            if (g_savingRecoveryCopy || !ChangedSinceKnown(libPath)) break;
            if (accepted && expected.unchangedSince(*accepted)) break;
            if (!askOverwrite()) return OverwriteDeclined;
            accepted = expected;
        }

        // A place that cannot take the files is refused with its own message;
        // the recovery copy below is still made.
        if (!placeCanTakeFiles(libPath, keyPath, renewKey)) {
            code = SaveRefused;
            break;
        }
        const LibraryContent content = CaptureLibrary(titles, library::programState().OptionFlags);
        // A character the file cannot hold would come back as "?" (and a
        // TAB would shift every field after it): the save is refused and
        // the library on disk stays as it was.
        const QString unstorable = FindUnstorableText(content);
        if (!unstorable.isEmpty()) {
            platform::msgBox(QStringLiteral("ライブラリファイルに保存できない文字が含まれています。") + kCrLf +
                                 unstorable + kCrLf + kCrLf +
                                 QStringLiteral("この文字を書き換えてから、もう一度保存してください。"),
                             platform::vbExclamation, QStringLiteral("処理の中止"));
            return SaveRefused;
        }
        QByteArray plaintext = FormatLibraryPlaintext(content);

        WorkFile work;
        const bool written = writeNewSecretFile(work.path(), plaintext);
        wipeBytes(plaintext);
        // The memory work folder is full (or cannot be written): said as
        // such, not as a library that cannot be written.
        if (!written) return WorkFileNotMade;

        // The library is replaced only while it is still the one looked at
        // above: one that another program put there since is asked about.
        if (!g_savingRecoveryCopy) cipher.replaceOnlyIf(expected);
        code = cipher.EncipherFile(work.path(), libPath, renewKey ? QString() : keyPath,
                                   renewKey ? keyPath : QString(), accessCode);
        const platform::FileSnapshot writtenLibrary = cipher.librarySnapshot(), writtenKey = cipher.keySnapshot();
        const QByteArray writtenDigest = cipher.libraryDigest();
        // A drive that is full or write-protected has a message of its own,
        // rather than the cipher's general one.
        if ((code == library::HairetsuCHAOS::TargetNotWritable || code == library::HairetsuCHAOS::KeyNotWritable) &&
            noSpaceOrWriteProtected(cipher.writeError()))
            code = library::HairetsuCHAOS::OutputNotWritable;
        // The library and its new key are in place; only the old key's
        // bytes could not be overwritten (another name still holds the file,
        // or the write failed). The save stands (unless the library's
        // folder could not be synced), and the user is told.
        if (cipher.oldKeyNotWiped()) {
            TellOldKeyNotWiped(cipher.oldKeyLeftAt(), platform::linkTarget(keyPath));
            if (code == library::HairetsuCHAOS::KeyNotWritable) code = 0;
        }
        // The library stayed the old one, and its old key could not go back.
        if (!cipher.oldKeyKeptAs().isEmpty()) TellOldKeyKept(cipher.oldKeyKeptAs(), platform::linkTarget(keyPath));
        if (!g_savingRecoveryCopy) {
            // What this save wrote is this copy's own, also when the folder
            // could not be synced afterwards: the next save does not take it
            // for another program's change.
            if (writtenLibrary.identity.valid) RememberFiles(libPath, writtenLibrary, writtenDigest, keyPath, writtenKey);
            else if (!cipher.oldKeyKeptAs().isEmpty()) ForgetKeyStamp(libPath);
        }
        cipher.ClearArrays();
        // A plaintext that could not be overwritten may stay readable on
        // the disk: the save says that it could not write its work file.
        if (!work.wipe() && code == 0) code = library::HairetsuCHAOS::OutputNotWritable;
        library::ClearTempFiles();
        if (code != library::HairetsuCHAOS::TargetChanged) break;
        // Another program put a library at the name between the look and
        // the rename: it stays, with its key, and the user is asked again.
        const platform::FileSnapshot asked = LibraryFileNow(libPath);
        if (!askOverwrite()) return OverwriteDeclined;
        accepted = asked;
    }

    if (g_savingRecoveryCopy) return code;
    if (code == 0) {
        // A claim on the library holds the file that now has its name.
        LibraryClaim::renew(libPath);
        // The library is saved whatever its backups do: a backup that
        // fails has shown its own message and leaves the result alone.
        BackupLibraryFiles(titles, libPath, keyPath);
        titles.setChanged(false);
    }
    if (flag(library::OptionFlags::RecoveryCopy) != 0) {
        const int16_t recovery = saveRecoveryCopy(titles, libPath, keyPath);
        // A failed main save is never hidden by a good recovery copy.
        if (code == 0) code = recovery;
    }
    return code;
}

// -------------------------------------------------------------------- load

int16_t LoadLibraryFile(const QString& libPath, const QString& keyPath, const QString& accessCode,
                        const LoadProgress& progress,
                        const std::function<void(LibraryContent&)>& apply) {
    // A load started from the message loop while one runs would leave the
    // program naming one library while it holds another.
    if (g_loading) return library::HairetsuCHAOS::OutputNotWritable;
    FlagScope loading(g_loading);
    const bool show = bool(progress);
    auto step = [&](const QString& text, int value) {
        if (show) progress(text, value);
    };

    if (library::HairetsuCHAOS::SelfTest() != 0)
        platform::msgBox(QStringLiteral("暗号化モジュールの演算検査で異常が見つかりました。") + kCrLf +
                             QStringLiteral("ライブラリファイルを正しく復号化できない可能性があります。"),
                         platform::vbExclamation, QStringLiteral("異常信号を受信"));

    LibraryContent content;
    {
        // A save of this library in another copy of the program finishes
        // first: its files are then whole, and a kept key is put back only
        // where no save runs.
        const LibraryWriteLock writeLock(libPath);
        // A folder this process cannot write (another user's, a read-only
        // medium): nothing here can write the library, and a save of
        // another user there renames whole files in place. It is read
        // without the lock, and nothing left by a cut-short save is
        // touched.
        const bool readOnly = writeLock.readableWithoutLock();
        if (!writeLock.locked() && !readOnly) return writeLock.openCode();
        WorkFile work;
        library::HairetsuCHAOS& cipher = library::HairetsuCHAOS::module();
        cipher.ClearArrays();
        step(QStringLiteral("暗号化データを復号化します..."), -1);
        if (show) yieldToEvents();
        if (work.path().isEmpty()) return WorkFileNotMade;

        const QString output = work.output();
        const Deciphered opened = decipherPuttingBackKeptKey(libPath, keyPath, accessCode, work, !readOnly);
        // The files read, as they were read: a file renamed over either
        // name from now on is not taken for them.
        const platform::FileSnapshot readLibrary = cipher.librarySnapshot(), readKey = cipher.keySnapshot();
        const QByteArray readDigest = cipher.libraryDigest();
        const int16_t code = opened.code;
        // The plaintext goes to the memory work folder: one that is full
        // is said as such.
        if (code == library::HairetsuCHAOS::OutputNotWritable || code == library::HairetsuCHAOS::OutputNotReplaceable)
            return WorkFileNotMade;
        if (code != 0) return code;
        // A kept key that is still the library's only key is never wiped:
        // the staged files go, the kept keys stay, and the user is told.
        if (!opened.keptKeysSpare()) reportKeptKeyLeft(opened, keyPath);
        if (!readOnly) CleanSaveLeftovers(libPath, keyPath, opened.keptKeysSpare());

        if (afterLoadReadHook()) afterLoadReadHook()();
        QByteArray plaintext = readAllBytes(output);
        work.wipe();
        WipeFile(libPath + QStringLiteral("@@"));
        step(QString(), 10);

        step(QStringLiteral("フォルダを構成しています..."), 20);
        if (show) yieldToEvents();
        bool titlesStarted = false;
        const int16_t parsed = ParseLibraryPlaintext(plaintext, content, [&](double share) {
            if (!show) return;
            if (!titlesStarted) {
                titlesStarted = true;
                step(QStringLiteral("タイトルを復元しています..."), 30);
            } else {
                step(QString(), int(share * 60) + 40);
            }
            yieldToEvents();
        });
        wipeBytes(plaintext);
        if (parsed != 0) return parsed;
        RememberFiles(libPath, readLibrary, readDigest, keyPath, readKey);
        if (!readOnly) recoverBackups(content, libPath, keyPath, accessCode);
    }

    // Only a library read whole replaces the one that is open.
    if (apply) apply(content);
    return 0;
}

int16_t LoadLibraryFile(TitleModel& titles, const QString& libPath, const QString& keyPath,
                        const QString& accessCode, const LoadProgress& progress) {
    return LoadLibraryFile(libPath, keyPath, accessCode, progress, [&titles](LibraryContent& content) {
        ReplaceTitles(titles, std::move(content));
        titles.setChanged(false);
    });
}

}  // namespace library::PassModule1
