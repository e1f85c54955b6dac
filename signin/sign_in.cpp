#include "signin/sign_in.h"

#include <QAction>

#include "mainwin/library_window.h"
#include "library/library_lock.h"
#include "library/machine_values.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "small_windows/shared_services.h"
#include "mainwin/main_window.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/runtime_values.h"
#include "support/support_toolbox.h"

namespace signin {
namespace {

const QString kApp = QStringLiteral("TESSALINE");
const QString kCenter = QStringLiteral("V500\\CENTER");
const QString kCrLf = QStringLiteral("\r\n");

double centerValue(const QString& key) {
    return platform::vb::ValOr(platform::SettingsStore().get(kApp, kCenter, key), 0);
}

// Asks until the registered files are there; false when the user cancelled.
bool filesReady(const QString& libPath, const QString& keyPath) {
    support::SupportClass1 support;
    for (;;) {
        QString first;
        if (!support.CheckFileExists(libPath))
            first = QStringLiteral("登録されているライブラリファイルが見つかりません。");
        else if (!keyPath.isEmpty() && !support.CheckFileExists(keyPath))
            first = QStringLiteral("登録されているキーファイルが見つかりません。");
        else
            return true;
        const int answer = platform::msgBox(
            first + kCrLf + QStringLiteral("外部メディアに保存されている場合は、ディスクを入れてください。"),
            platform::vbRetryCancel | platform::vbExclamation, QStringLiteral("処理の一時停止"));
        if (answer != platform::vbRetry) return false;
    }
}

}  // namespace

SignIn::Outcome SignIn::run(const QString& userId, const QString& accessCode,
                            QProgressBar* progressBar, QLabel* label) {
    const QString key = library::UserKey + userId;
    // An ID that cannot be registered names no user: "" or "a\\b" would
    // read the shared parent key or another user's subkey.
    if (!library::UserIdProblem(userId).isEmpty() ||
        library::MachineValue(key, QStringLiteral("user")) == 0) {
        platform::msgBox(QStringLiteral("ユーザーIDが見つかりません。") + kCrLf +
                             QStringLiteral("もう一度ユーザーIDを入力し直してください。"),
                         platform::vbExclamation, QStringLiteral("再設定の要求"));
        return Outcome::UnknownUser;
    }
    if (accessCode.isEmpty()) {
        platform::msgBox(QStringLiteral("アクセスコードが設定されていません。"), platform::vbExclamation,
                         QStringLiteral("再設定の要求"));
        return Outcome::NoAccessCode;
    }
    const QString libPath = library::MachineText(key, QStringLiteral("libfile"));
    const QString keyPath = library::MachineText(key, QStringLiteral("keyfile"));
    if (!filesReady(libPath, keyPath)) return Outcome::FilesMissing;

    // The loader swaps the library in only when the whole file was read, so
    // a failed sign-in leaves the main window as it was.
    const int16_t code =
        mainwin::PassModule1::LoadLibraryFile(libPath, keyPath, accessCode, progressBar, label, 1);
    library::ClearTempFiles();
    if (code != 0) {
        // The program names no library while signing in: the message names
        // the files that failed to open.
        small_windows::TQClass1().SetErrorMessage(1, code, libPath, keyPath);
        return Outcome::OpenFailed;
    }

    library::ProgramState& ps = library::programState();
    ps.LibraryPath = libPath;
    ps.KeyFilePath = keyPath;
    ps.LibraryAccessCode = accessCode;
    ps.SignedInUserId = userId;
    ps.OpenedThroughSignIn = true;
    ShowMainWindowWithSignedInLibrary();
    mainwin::Form2::instance()->setWindowTitle(SignedInCaption(userId));
    return Outcome::SignedIn;
}

QString SignIn::prefilledUserId() {
    if (library::MachineValue(library::UsersSystemKey, QStringLiteral("Login")) == 0) return QString();
    return support::SupportClass1().GetLoginUserNAME();
}

bool SignIn::accessCodeMasked() { return centerValue(QStringLiteral("ACCS")) != 0; }

void SignIn::storeAccessCodeMasked(bool masked) {
    platform::SettingsStore().save(kApp, kCenter, QStringLiteral("ACCS"),
                                   support::SupportClass1().GetValueToString(masked ? 1 : 0));
}

bool SignIn::cancelStartsStandby() { return centerValue(QStringLiteral("STAND")) != 0; }

void SignIn::forgetOpenLibrary() {
    library::ProgramState& ps = library::programState();
    ps.LibraryPath.clear();
    library::PassModule1::LibraryClaim::release();
    ps.KeyFilePath.clear();
    // An access code kept for a library that is no longer named leaves
    // memory with it.
    ps.LibraryAccessCode.fill(QChar(0));
    ps.LibraryAccessCode.clear();
    ps.OptionFlags = library::OptionFlags::Default();
    ps.OpenedThroughSignIn = false;
}

void ShowMainWindowWithSignedInLibrary() {
    mainwin::Form2* main = mainwin::Form2::instance();
    main->show();
    // The menus follow the program state (the import item its sign-in mark).
    main->SetFormInfo();
}

QString SignedInCaption(const QString& userId) {
    return userId.toUpper() + QStringLiteral(" - TESSALINE Ver 5.0");
}

}  // namespace signin
