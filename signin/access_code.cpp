#include "signin/access_code.h"

#include <QFileInfo>
#include <QWidget>

#include <cstring>

#include "library/library_cipher.h"
#include "mainwin/library_window.h"
#include "library/machine_values.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "small_windows/shared_services.h"
#include "small_windows/advice_balloon.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "support/support_toolbox.h"

namespace signin::AccessCode {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kKeyFilter = QStringLiteral("キーファイル(*.KY5)|*.KY5");
const QString kCaution = QStringLiteral("操作上の注意");

void warn(const QString& text) { platform::msgBox(text, platform::vbExclamation, kCaution); }

QString folderOf(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}
QString nameOf(const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).fileName(); }

// Asks before an existing key file is rewritten with a new key.
int askRewriteKeyFile() {
    return platform::msgBox(
        QStringLiteral("キーファイルはすでに存在していますが、このまま処理を続行するとキーファイルは書き換えられてしまいます。") +
            kCrLf +
            QStringLiteral("そうすると、現在指定したキーファイルを使用しているライブラリは二度と開けなくなります。") +
            kCrLf + QStringLiteral("処理を継続いたしますか？"),
        platform::vbYesNoCancel | platform::vbQuestion, QStringLiteral("確認の要求"));
}

// After the open library was saved as file with key: the user's
// registration belongs to the library that sign-in opened. Saved as another
// file, that library is left as it was and so is its registration, which no
// longer follows the open library. Saved over it with another key file, the
// library opens only with that key, so the registration follows.
void followRegistration(const QString& file, const QString& key) {
    library::ProgramState& ps = library::programState();
    if (!ps.OpenedThroughSignIn) return;
    if (!library::PassModule1::SameFile(file, ps.LibraryPath)) {
        ps.OpenedThroughSignIn = false;
        return;
    }
    if (key == ps.KeyFilePath || library::PassModule1::SameFile(key, ps.KeyFilePath)) return;
    if (library::SetRegisteredPath(QStringLiteral("keyfile"), key)) return;
    platform::msgBox(QStringLiteral("レジストリに書き込めなかったため、アカウントの登録を更新できませんでした。") + kCrLf +
                         QStringLiteral("次回のサインインでは、以前のキーファイルが使われるため、ライブラリを開けません。") +
                         kCrLf + QStringLiteral("ライブラリは[ファイル]メニューから開き、アカウントを登録し直してください。"),
                     platform::vbExclamation, QStringLiteral("処理の中止"));
}

}  // namespace

Session::Session(mainwin::Form2State& form, int16_t mode, const QString& fname)
    : form_(form), mode_(mode), fname_(fname) {
    const library::ProgramState& ps = library::programState();
    if (openMode()) {
        // The file to open is another library than the one that is open:
        // its key file is chosen anew.
        option = ReadKey;
        return;
    }
    keyPath = ps.KeyFilePath;
    useKeyFile = !keyPath.isEmpty();
    // The library's own key file is read (or renewed when the library says
    // so), never silently replaced by a new key: other copies of the
    // library would no longer open with it.
    if (useKeyFile && library::HairetsuCHAOS::HaveFile(keyPath))
        option = library::OptionFlags::Read(ps.OptionFlags, library::OptionFlags::KeyFileMode) == 2 ? RenewKey : ReadKey;
    else
        option = CreateKey;
    // The library renews its own key file at every save of its own file:
    // already agreed. Saved under a new name it is asked again, since the
    // file of before would no longer open.
    if (option == RenewKey && mode_ == SaveMode) renewAccepted_ = keyPath;
}

QString Session::target() const { return mode_ == SaveMode ? library::programState().LibraryPath : fname_; }

bool Session::ChooseKeyFile() {
    support::SupportClass1 support;
    QString path;
    switch (option) {
    case CreateKey:
        // An existing key file is read, not replaced: the dialog asks
        // nothing about replacing it.
        if (support.SetShowSave(path, nameOf(keyPath), folderOf(keyPath),
                                QStringLiteral("新たに作成するキーファイルの保存場所を指定してください。"),
                                kKeyFilter, false))
            return false;
        if (library::HairetsuCHAOS::HaveFile(path)) {
            platform::msgBox(QStringLiteral("すでにキーファイルが存在しているため、このキーファイルを読み込みます。"),
                             platform::vbInformation, QStringLiteral("報告"));
            option = ReadKey;
        }
        break;
    case ReadKey:
        if (support.GetShowOpen(path, nameOf(keyPath), folderOf(keyPath),
                                QStringLiteral("読み込むキーファイルの場所を指定してください。"), kKeyFilter))
            return false;
        break;
    case RenewKey:
        for (;;) {
            // The key to write may be an existing file or a new name: a
            // save dialog takes both. The question before an existing file
            // is replaced is this window's own, so the dialog asks none.
            const std::optional<QString> chosen = platform::dialogs().saveFile(platform::FileDialogRequest{
                QStringLiteral("書き換えるキーファイルの場所を指定してください。"), folderOf(keyPath),
                nameOf(keyPath), kKeyFilter, false});
            if (!chosen || chosen->isEmpty()) return false;
            path = *chosen;
            if (!library::HairetsuCHAOS::HaveFile(path)) break;
            if (RewritingForbidden()) {
                small_windows::TQClass1().SetErrorMessage(0, small_windows::TQClass1::ErrRewriteForbidden, target(), path);
                continue;
            }
            const int answer = askRewriteKeyFile();
            if (answer == platform::vbYes) break;
            if (answer == platform::vbCancel) return false;
        }
        renewAccepted_ = path;
        break;
    }
    keyPath = path;
    keyChosen_ = true;
    return true;
}

Session::Result Session::Submit(const QString& code, const QString& confirm, Focus& focus,
                     QProgressBar* progressBar, QLabel* label) {
    focus = FocusNone;
    if (code.isEmpty()) {
        warn(QStringLiteral("アクセスコードが入力されていません。"));
        focus = FocusText1;
        return Refused;
    }
    if (!openMode()) {
        if (confirm.isEmpty()) {
            warn(QStringLiteral("確認のため、下のテキストボックスにも同じアクセスコードを入力してください。"));
            focus = FocusText2;
            return Refused;
        }
        if (code != confirm) {
            warn(QStringLiteral("上下同じアクセスコードを入力してください。"));
            focus = FocusText1;
            return Refused;
        }
        // The cipher takes the code as CP932 bytes: a character without a
        // code there would become "?", and any other such character (or a
        // typed "?") would then open the library.
        bool lossless = true;
        QByteArray bytes = platform::toCp932(code, &lossless);
        if (!bytes.isEmpty()) ::explicit_bzero(bytes.data(), size_t(bytes.size()));
        if (!lossless) {
            warn(QStringLiteral("アクセスコードに使用できない文字が含まれています。") + kCrLf +
                 QStringLiteral("別の文字でアクセスコードを入力し直してください。"));
            focus = FocusText1;
            return Refused;
        }
    }

    library::ProgramState& ps = library::programState();
    const QString file = target();
    if (useKeyFile && keyPath == NoKeyFileText) keyPath.clear();
    const QString key = useKeyFile ? keyPath : QString();

    if (openMode()) {
        const int16_t result =
            mainwin::PassModule1::LoadLibraryFile(form_, file, key, code, progressBar, label, 1);
        library::ClearTempFiles();
        if (result != 0) {
            small_windows::TQClass1().SetErrorMessage(1, result, file, key);
            focus = FocusText1;
            return Failed;
        }
        // Another library replaced the one the user signed in with.
        ps.OpenedThroughSignIn = false;
    } else {
        // A ticked key-file box without a chosen file would save the library
        // under the access code alone while the user believes it has a key.
        if (useKeyFile && key.isEmpty()) {
            warn(KeyFileNotChosenText);
            return Refused;
        }
        // Told here, where the key file can be chosen again.
        if (library::PassModule1::SameFile(key, file)) {
            warn(library::PassModule1::KeyFileIsLibraryText);
            return Refused;
        }
        // "Create" on a key file that exists reads it, as the key-file
        // choice does: a new key would lock out every other library that
        // uses that file.
        if (!key.isEmpty() && option == CreateKey && library::HairetsuCHAOS::HaveFile(key)) {
            platform::msgBox(QStringLiteral("すでにキーファイルが存在しているため、このキーファイルを読み込みます。"),
                             platform::vbInformation, QStringLiteral("報告"));
            option = ReadKey;
        }
        // "Renew" picked after a key file was chosen to be read: the
        // rewrite of that existing file is agreed here, as the choice
        // itself would have asked.
        if (!key.isEmpty() && option == RenewKey && library::HairetsuCHAOS::HaveFile(key) &&
            !library::PassModule1::SameFile(key, renewAccepted_)) {
            if (RewritingForbidden()) {
                small_windows::TQClass1().SetErrorMessage(0, small_windows::TQClass1::ErrRewriteForbidden, file, key);
                return Refused;
            }
            if (askRewriteKeyFile() != platform::vbYes) return Refused;
            renewAccepted_ = key;
        }
        const QString flagsBefore = ps.OptionFlags;
        library::OptionFlags::WriteNumber(ps.OptionFlags, library::OptionFlags::UseKeyFile, key.isEmpty() ? 0 : 1);
        if (keyChosen_)
            library::OptionFlags::WriteNumber(ps.OptionFlags, library::OptionFlags::KeyFileMode, option == RenewKey ? 2 : 0);
        const int16_t result =
            mainwin::PassModule1::SaveLibraryFile(form_, file, key, option != ReadKey, code);
        library::ClearTempFiles();
        if (result == library::PassModule1::SaveRefused || result == library::PassModule1::OverwriteDeclined) {
            // Told already; the codes and the key file stay as entered.
            ps.OptionFlags = flagsBefore;
            return Refused;
        }
        if (result != 0) {
            ps.OptionFlags = flagsBefore;
            small_windows::TQClass1().SetErrorMessage(0, result, file, key);
            focus = FocusText1;
            return Failed;
        }
        followRegistration(file, key);
    }
    ps.LibraryPath = file;
    ps.KeyFilePath = key;
    ps.LibraryAccessCode = code;
    return Done;
}

void ShowEntryAdvice(QWidget* owner, bool masked) {
    const uint8_t level = library::GetAlertLevel();
    if (level != 0) {
        if (!masked && level == 2)
            platform::msgBox(QStringLiteral("アクセスコードが遠方からの盗視が可能になります。") + kCrLf +
                                 QStringLiteral("入力には十分注意してください。"),
                             platform::vbCritical, QStringLiteral("警戒レベル６"));
        small_windows::InfoWindow* info = small_windows::InfoWindow::instance();
        if (masked)
            info->InfoSecu(QStringLiteral("アクセスコードの入力時にキーボードの入力操作の盗視の可能性があります。"), 2);
        else
            info->InfoSecu(QStringLiteral("アクセスコードの遠方盗視が可能になっています。入力操作には、十分警戒してください。"), 6);
        info->show();
    }
    if (owner) owner->activateWindow();
}

}  // namespace signin::AccessCode
