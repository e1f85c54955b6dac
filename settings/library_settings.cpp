/*
 * Moves a library's settings between the option-flag string with its settings titles and a plain
 * LibrarySettings value, and runs the three commands that save at once. LibraryFlagBindings ties
 * each control name to a flag position and a kind; Load and Apply walk that table through
 * readBinding and writeBinding. The commands share one order: get the user's choice, test that the
 * registration can be written, Apply, save, and only then change the paths in the program state
 * and the registration. In the key-file commands a FileId tells whether a failed save replaced the
 * library all the same, which decides the key file to record.
 */
#include "settings/library_settings.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include "library/error_messages.h"
#include "library/library_cipher.h"
#include "mainwin/library_window.h"
#include "library/machine_values.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/library_store_helpers.h"
#include "library/program_state.h"
#include "library/settings_titles.h"
#include "small_windows/shared_services.h"
#include "mainwin/file_commands.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "support/support_toolbox.h"
#include "library/make_password.h"

namespace settings {
namespace {

using Kind = FlagBinding::Kind;
namespace ST = mainwin::SettingsTitles;

const QString kCrLf = QStringLiteral("\r\n");
const QString kKeyFilter = QStringLiteral("キーファイル(*.KY5)|*.ky5");
const QString kAsk = QStringLiteral("確認の要求");
const QString kReport = QStringLiteral("報告");

bool samePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString folderOf(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}
QString nameOf(const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).fileName(); }

// Turns a stored digit into what the control can show. With three entries a stored 7 becomes 2 for
// a list, the last entry, but -1 for an option group, where no button is then chosen.
int readBinding(const QString& flags, const FlagBinding& b) {
    const int v = library::OptionFlags::Read(flags, b.position);
    switch (b.kind) {
    case Kind::Check: return v != 0 ? 1 : 0;
    case Kind::List: return qBound(0, v, b.entries - 1);
    default: return v < b.entries ? v : -1;
    }
}

// The reverse of readBinding, but not an exact mirror. A value of -1 leaves the digit of a list, a
// Choice group or the key-file mode alone, while TextForm writes 0 for it. A check box counts any
// value but 0 as ticked, so values must hold an entry for each check box: a missing one reads as
// -1 and would be written as ticked.
void writeBinding(QString& flags, const FlagBinding& b, int v) {
    switch (b.kind) {
    case Kind::Check: library::OptionFlags::WriteBool(flags, b.position, v != 0); return;
    case Kind::TextForm: library::OptionFlags::WriteNumber(flags, b.position, v == 1 ? 1 : 0); return;
    case Kind::KeyFileMode:
        // Button 0, creating a key file, is stored as 1 just like reading one: once made, the file
        // is only read, so the next Load chooses button 1.
        if (v >= 0) library::OptionFlags::WriteNumber(flags, b.position, v == 2 ? 2 : 1);
        return;
    default:
        if (v >= 0) library::OptionFlags::WriteNumber(flags, b.position, v);
        return;
    }
}

QString makeDataFilePassword() {
    QString refused;
    return library::PassModule1::MakePassword(21, true, true, true, true, true, true, false, QString(), false,
                                     false, false, false, false, refused);
}

void showTitles(mainwin::Form2State& form) {
    mainwin::TQ5Form2BV bv(form);
    bv.ViewInformation(-1);
    bv.ViewInformation(0);
}

// The file a path names at the moment. A save puts a complete new file in
// place of the old one, so a different file afterwards means the library
// on disk was replaced, even when a later step of the save failed.
struct FileId {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    // Compares exists too, so a file that was missing before and after a save counts as unchanged,
    // and one that appeared counts as replaced.
    bool operator==(const FileId&) const = default;
};

FileId fileId(const QString& path) {
    struct stat st;
    // An empty path, or one that stat cannot look up, gives the default value, the same as a
    // missing file.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino};
}

int16_t saveLibrary(mainwin::Form2State& form, const QString& libPath, const QString& keyPath,
                    bool renewKey) {
    const int16_t code =
        mainwin::PassModule1::SaveLibraryFile(form, libPath, keyPath, renewKey, library::programState().LibraryAccessCode);
    // Runs after a failed save as well, which is why the code is kept and returned afterwards.
    library::ClearTempFiles();
    return code;
}

}  // namespace

// Built on the first call and shared from then on. The names must match the keys the settings
// window registers its controls under, and the counts must match its list entries and buttons,
// since readBinding uses them as limits. Combo4, for example, has 6 here and six entries there.
const std::vector<FlagBinding>& LibraryFlagBindings() {
    static const std::vector<FlagBinding> bindings = [] {
        std::vector<FlagBinding> b;
        auto check = [&b](const char* c, int p) { b.push_back({QString::fromLatin1(c), p, Kind::Check, 2}); };
        auto list = [&b](const char* c, int p, int n) { b.push_back({QString::fromLatin1(c), p, Kind::List, n}); };
        auto choice = [&b](const char* c, int p, Kind k, int n) { b.push_back({QString::fromLatin1(c), p, k, n}); };
        check("Check5", 4);
        choice("Option1", 5, Kind::KeyFileMode, 3);
        check("Check18", 35);
        check("Check21", 38);
        check("Check15", 36);
        list("Combo2", 8, 3);
        check("Check2", 9);
        check("Check6", 10);
        list("Combo1", 12, 3);
        check("Check7", 13);
        check("Check8", 14);
        check("Check11", 15);
        check("Check9", 20);
        check("Check10", 24);
        list("Combo6", 28, 4);
        check("Check16", 34);
        check("Check20", 37);
        check("Check22", 41);
        check("Check1", 11);
        list("Combo3", 16, 3);
        list("Combo4", 17, 6);
        list("Combo5", 18, 4);
        check("Check3", 19);
        check("Check19", 27);
        list("Combo7", 21, 4);
        check("Check14", 23);
        check("Check13", 29);
        check("Check12", 30);
        check("Check17", 25);
        choice("Option2", 31, Kind::TextForm, 2);
        check("Check4", 26);
        choice("Option4", 32, Kind::Choice, 3);
        choice("Option5", 33, Kind::Choice, 3);
        return b;
    }();
    return bindings;
}

LibrarySettings LibrarySettings::Load(mainwin::Form2State& form) {
    LibrarySettings s;
    const QString& flags = library::programState().OptionFlags;
    for (const FlagBinding& b : LibraryFlagBindings()) s.values[b.control] = readBinding(flags, b);

    s.RecoveryFolder = ST::ItemOf(form, ST::RecoveryTitle, 2).value_or(QString());
    // These defaults stand for a library without the title. When the title exists but lacks the
    // item, the folder becomes empty instead.
    s.LibraryBackupFolder = s.KeyFileBackupFolder = ST::UnusedFolder;
    if (ST::Find(form, ST::BackupTitle) != 0) {
        s.KeyFileBackupFolder = ST::ItemOf(form, ST::BackupTitle, 2).value_or(QString());
        s.LibraryBackupFolder = ST::ItemOf(form, ST::BackupTitle, 3).value_or(QString());
    }
    s.EncryptedFolder = s.DecryptedFolder = ST::UnusedFolder;
    if (ST::Find(form, ST::CvTitle) != 0) {
        s.EncryptedFolder = ST::ItemOf(form, ST::CvTitle, 2).value_or(QString());
        s.DecryptedFolder = ST::ItemOf(form, ST::CvTitle, 3).value_or(QString());
    }
    return s;
}

void LibrarySettings::Apply(mainwin::Form2State& form) const {
    QString& flags = library::programState().OptionFlags;
    // Compared with the flags at the end, so rewriting the same digits does not by itself mark the
    // library as changed.
    const QString before = flags;
    for (const FlagBinding& b : LibraryFlagBindings()) writeBinding(flags, b, value(b.control));

    const QString backupData = ST::BackupData(LibraryBackupFolder, KeyFileBackupFolder);
    const QString cvData = ST::CvData(EncryptedFolder, DecryptedFolder);
    // Find gives 0 for no title, so this updates only a title that exists; a missing one is added
    // further down.
    if (const int index = ST::Find(form, ST::BackupTitle)) ST::SetData(form, index, backupData);
    if (const int index = ST::Find(form, ST::RecoveryTitle)) {
        // Without its access code the title names no recovery copy; a
        // rewrite with an empty code would make every save fail on it.
        if (const auto code = ST::ItemOf(form, ST::RecoveryTitle, 1))
            ST::SetData(form, index, ST::RecoveryData(*code, RecoveryFolder));
    }

    if (mainwin::AddFolderAndShow(form, ST::SystemFolder)) {
        platform::msgBox(QStringLiteral("初めて設定を行ったので、[$System]フォルダを作成します。") + kCrLf +
                             QStringLiteral("ここには、このライブラリの情報などが格納されます。"),
                         platform::vbInformation, QStringLiteral("情報"));
    }
    // A title that was updated above is found here and left alone. The recovery title has no such
    // step and is never created here, since LibrarySettings holds no access code for it.
    if (ST::Find(form, ST::BackupTitle) == 0) ST::Add(form, ST::BackupTitle, backupData);
    // An existing title keeps its password however often Apply runs. If no password could be made,
    // no title is added and the next Apply tries again.
    if (ST::Find(form, ST::DataFileTitle) == 0) {
        QString password = makeDataFilePassword();
        if (!password.isEmpty()) ST::Add(form, ST::DataFileTitle, ST::DataFileData(password));
        password.fill(QChar(0));
    }
    if (const int index = ST::Find(form, ST::CvTitle)) ST::SetData(form, index, cvData);
    else ST::Add(form, ST::CvTitle, cvData);

    // The library file receives the settings at the next save; counting
    // the library as changed makes closing it ask for that save.
    if (flags != before) form.titles.setChanged(true);
    showTitles(form);
}

// ------------------------------------------------------------- commands

bool LibrarySettingsCommands::libraryDefined() {
    if (!library::programState().LibraryPath.isEmpty()) return true;
    platform::msgBox(QStringLiteral("ライブラリファイルが定義されていません。") + kCrLf +
                         QStringLiteral("メイン画面の[ファイル]メニューからライブラリファイルを設定してください。"),
                     platform::vbExclamation, QStringLiteral("処理の中止"));
    return false;
}

// Returns true at once for a library not opened through sign-in, as there is no registration to
// keep in step; the short circuit then also skips the write. On failure the message shows what is
// still registered, with a text of its own for an empty key file, which stands for having none.
bool LibrarySettingsCommands::rememberForUser(const QString& valueName, const QString& path) {
    library::ProgramState& ps = library::programState();
    if (!ps.OpenedThroughSignIn || library::SetRegisteredPath(valueName, path)) return true;
    const QString registered = library::MachineText(library::UserKey + ps.SignedInUserId, valueName);
    platform::msgBox(QStringLiteral("レジストリに書き込めなかったため、アカウントの登録を更新できませんでした。") + kCrLf +
                         QStringLiteral("次回のサインインでは、登録されている次のファイルが使われます。") + kCrLf +
                         (registered.isEmpty() && valueName == QLatin1String("keyfile")
                              ? QStringLiteral("（キーファイルなし）")
                              : registered),
                     platform::vbExclamation, QStringLiteral("処理の中止"));
    return false;
}

bool LibrarySettingsCommands::registrationWritable(const QString& valueName) {
    const library::ProgramState& ps = library::programState();
    if (!ps.OpenedThroughSignIn) return true;
    const QString now = library::MachineText(library::UserKey + ps.SignedInUserId, valueName);
    // Writing the present value back leaves the registration as it is, yet shows whether a write
    // succeeds. The commands call this before Apply and the save, so a refusal comes while the
    // library and its settings are still untouched.
    if (library::SetRegisteredPath(valueName, now)) return true;
    platform::msgBox(QStringLiteral("レジストリに書き込めないため、アカウントの登録を更新できません。") + kCrLf +
                         QStringLiteral("ライブラリは変更していません。ディスクの空き容量や書き込み権限を確認してください。"),
                     platform::vbExclamation, QStringLiteral("処理の中止"));
    return false;
}

// Saves the library under a new name with its present key file, then makes that the open library.
// The old file is not deleted. A cancelled choice, a refusal or a failed save gives false and
// leaves LibraryPath unchanged.
bool LibrarySettingsCommands::MoveLibrary() {
    if (!libraryDefined()) return false;
    // The library file at the new place is a new library file.
    if (!mainwin::NewLibraryAllowed()) return false;
    library::ProgramState& ps = library::programState();
    support::SupportClass1 support;
    QString chosen;
    for (;;) {
        if (support.SetShowSave(chosen, nameOf(ps.LibraryPath), folderOf(ps.LibraryPath),
                                QStringLiteral("ライブラリを保存します"),
                                QStringLiteral("ライブラリファイル-Ver 5.0(*.DE5)|*.de5")))
            return false;
        const bool same = samePath(chosen, ps.LibraryPath);
        if (!same && library::HairetsuCHAOS::HaveFile(chosen) && library::RewritingForbidden()) {
            small_windows::TQClass1().SetErrorMessage(0, small_windows::TQClass1::ErrRewriteForbidden, chosen, ps.KeyFilePath);
            continue;
        }
        if (same) return false;
        // Cancel gives up, Yes goes on, and No falls through to the dialog again for another
        // place.
        const int answer = platform::msgBox(QStringLiteral("ライブラリファイルの保存場所を変更してよろしいですか？"),
                                            platform::vbYesNoCancel | platform::vbQuestion, kAsk);
        if (answer == platform::vbCancel) return false;
        if (answer == platform::vbYes) break;
    }

    if (!registrationWritable(QStringLiteral("libfile"))) return false;
    // Apply overwrites the flags in the program state; this copy lets a failed save put them back.
    const QString flags = ps.OptionFlags;
    settings_.Apply(form_);
    const int16_t code = saveLibrary(form_, chosen, ps.KeyFilePath, false);
    if (code != 0) {
        library::PassModule1::ShowErrorMessage(0, code);
        ps.OptionFlags = flags;
        return false;
    }
    // Set only after the save succeeded: until then the open library is still the file at the old
    // place.
    ps.LibraryPath = chosen;
    if (!rememberForUser(QStringLiteral("libfile"), chosen)) {
        // The registration still names the file at the old place, which
        // is left as it was: it no longer follows this library.
        ps.OpenedThroughSignIn = false;
        // Still true, because the library was saved at the new place. With OpenedThroughSignIn
        // cleared, later registration calls return early and leave the old entry alone.
        return true;
    }
    platform::msgBox(QStringLiteral("ライブラリファイルの保存先を変更しました。"), platform::vbInformation,
                     QStringLiteral("報告!"));
    return true;
}

// Works in two parts: a loop that asks until a usable file is chosen or the user cancels, then the
// save with that file. The mode lives in the caller's settings and may be changed here, so the
// caller must read it again afterwards.
bool LibrarySettingsCommands::SetUpKeyFile() {
    if (!libraryDefined()) return false;
    library::ProgramState& ps = library::programState();
    support::SupportClass1 support;
    const QString start = nameOf(ps.KeyFilePath), folder = folderOf(ps.KeyFilePath);
    QString chosen;
    for (;;) {
        chosen.clear();
        bool cancelled = true;
        switch (settings_.value(QStringLiteral("Option1"))) {
        case 1:
            cancelled = support.GetShowOpen(chosen, start, folder,
                                            QStringLiteral("読み込むキーファイルを指定してください。"), kKeyFilter);
            break;
        // An existing key file is asked about below (renewed) or read
        // (created): the save dialog asks nothing of its own.
        case 2:
            cancelled = support.SetShowSave(chosen, start, folder,
                                            QStringLiteral("書き換えるキーファイルを指定してください。"), kKeyFilter,
                                            false);
            break;
        // Mode 0, and also -1 when no button is chosen.
        default:
            cancelled = support.SetShowSave(chosen, start, folder,
                                            QStringLiteral("新たに作成するキーファイルを設定してください。"), kKeyFilter,
                                            false);
            if (!cancelled && library::HairetsuCHAOS::HaveFile(chosen)) {
                platform::msgBox(QStringLiteral("すでにキーファイルが存在しているため、このキーファイルを読み込みます。"),
                                 platform::vbInformation, kReport);
                // The switch has three effects: the overwrite question below is skipped, renewKey
                // becomes false, and if the file is then refused the next round shows the open
                // dialog.
                settings_.set(QStringLiteral("Option1"), 1);
            }
            break;
        }
        if (cancelled) return false;
        const bool exists = library::HairetsuCHAOS::HaveFile(chosen);
        // Only the key file itself is not another's file; names that differ
        // in letter case are different files.
        if (!library::PassModule1::SameFile(chosen, ps.KeyFilePath) && exists && library::RewritingForbidden()) {
            small_windows::TQClass1().SetErrorMessage(0, small_windows::TQClass1::ErrRewriteForbidden, ps.LibraryPath, chosen);
            continue;
        }
        // Only mode 2 can get here with an existing file that is to be overwritten: mode 1 just
        // reads it, and creating has been switched to 1 by now.
        if (settings_.value(QStringLiteral("Option1")) == 2 && exists) {
            const int answer = platform::msgBox(
                QStringLiteral("キーファイルはすでに存在していますが、このまま処理を続行するとキーファイルは書き換えられてしまいます。") +
                    kCrLf +
                    QStringLiteral("そうすると、現在指定したキーファイルを使用しているライブラリは二度と開けなくなります。") +
                    kCrLf + QStringLiteral("処理を継続いたしますか？"),
                platform::vbYesNoCancel | platform::vbQuestion, kAsk);
            if (answer == platform::vbCancel) return false;
            if (answer == platform::vbNo) continue;
        }
        break;
    }

    if (!registrationWritable(QStringLiteral("keyfile"))) return false;
    settings_.Apply(form_);
    // Reading passes false; creating and renewing pass true.
    const bool renewKey = settings_.value(QStringLiteral("Option1")) != 1;
    // Taken before the save and compared after a failure: an equal id means that the old library
    // is still in place, so the old key file stays in use.
    const FileId library = fileId(ps.LibraryPath);
    const int16_t code = saveLibrary(form_, ps.LibraryPath, chosen, renewKey);
    if (code != 0) {
        // A key file that is missing or invalid is the one the user chose,
        // not the one in use, which still opens the library.
        library::LibraryErrors::Show(0, code, ps.LibraryPath, chosen);
        // A step after the library took its place failed (its backups, the
        // recovery copy): the library now opens only with the chosen key
        // file, so that is the one to keep using.
        if (fileId(ps.LibraryPath) == library) return false;
        ps.KeyFilePath = chosen;
        rememberForUser(QStringLiteral("keyfile"), chosen);
        // False although the key file changed, since the save as a whole failed. The window
        // therefore takes the path from the program state, not from this result.
        return false;
    }
    ps.KeyFilePath = chosen;
    if (!rememberForUser(QStringLiteral("keyfile"), chosen)) return true;
    platform::msgBox(QStringLiteral("ライブラリのキーファイル情報を変更が完了しました。"), platform::vbInformation,
                     kReport);
    return true;
}

bool LibrarySettingsCommands::DropKeyFile() {
    library::ProgramState& ps = library::programState();
    if (!library::HairetsuCHAOS::HaveFile(ps.KeyFilePath)) return false;
    const int answer = platform::msgBox(
        QStringLiteral("キーファイルが設定されていますが、キーファイルを無効にするには、ライブラリを更新しないといけません。") +
            kCrLf + QStringLiteral("今から、ライブラリ更新処理を行いますか？"),
        platform::vbYesNo | platform::vbQuestion, kAsk);
    if (answer != platform::vbYes) return false;
    // Without a library file there is nothing to save the change into.
    if (!libraryDefined()) return false;

    if (!registrationWritable(QStringLiteral("keyfile"))) return false;
    const QString flags = ps.OptionFlags;
    // The caller's settings come from a window whose key-file box is already cleared, so this also
    // stores that choice in the flags.
    settings_.Apply(form_);
    const FileId library = fileId(ps.LibraryPath);
    // The empty path asks for a library without a key file; the old key file itself is not deleted
    // here.
    const int16_t code = saveLibrary(form_, ps.LibraryPath, QString(), true);
    if (code != 0) {
        library::PassModule1::ShowErrorMessage(0, code);
        // The library took its place without a key file before a later
        // step failed: it no longer opens with the old one.
        if (fileId(ps.LibraryPath) != library) {
            ps.KeyFilePath.clear();
            rememberForUser(QStringLiteral("keyfile"), QString());
        } else {
            // The old library is still in place and still needs its key file, so the flags go back
            // to match it.
            ps.OptionFlags = flags;
        }
        return false;
    }
    ps.KeyFilePath.clear();
    // Signing in would otherwise still read the old key file, and the
    // library no longer opens with it.
    if (!rememberForUser(QStringLiteral("keyfile"), QString())) return true;
    platform::msgBox(QStringLiteral("ライブラリのキーファイル情報を変更しておきました。"), platform::vbInformation,
                     kReport);
    return true;
}

}  // namespace settings
