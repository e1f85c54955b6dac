#include "signin/standby.h"

#include <QSystemTrayIcon>
#include <QTimer>

#include "signin/sign_in_window.h"
#include "signin/standby_window.h"
#include "mainwin/library_window.h"
#include "small_windows/window_helpers.h"
#include "signin/standby_menu.h"
#include "library/program_state.h"
#include "signin/sign_in.h"
#include "small_windows/shared_services.h"
#include "mainwin/main_window.h"
#include "small_windows/advice_balloon.h"
#include "platform/settings_store.h"
#include "platform/runtime_values.h"
#include "platform/window_adapter.h"
#include "support/support_toolbox.h"

namespace signin {
namespace {

const QString kApp = QStringLiteral("TESSALINE");
const QString kFormSection = QStringLiteral("V500\\FORM");
const QString kHidden = QStringLiteral("5ICO");
const QString kOnTop = QStringLiteral("5WND");

std::optional<bool> g_forcedTray;

double formValue(const QString& key) {
    return platform::vb::ValOr(platform::SettingsStore().get(kApp, kFormSection, key), 0);
}

// Flips a stored switch: "1" when it read 0, else "0". True when it is on now.
bool toggle(const QString& key) {
    const bool nowOn = formValue(key) == 0;
    platform::SettingsStore().save(kApp, kFormSection, key,
                                   support::SupportClass1().ChangeBooToString(nowOn));
    return nowOn;
}

void wipeText(QString& text) {
    text.fill(QChar(0));
    text.clear();
}

void unloadStandbyWindows() {
    Form5::unload();
    MenuOnly::unload();
}

}  // namespace

void KeptSignIn::wipe() {
    wipeText(accessCode);
    wipeText(libraryPath);
    wipeText(keyFilePath);
}

bool StandbySettings::windowHidden() { return formValue(kHidden) != 0; }
bool StandbySettings::hiddenMarked() { return formValue(kHidden) == 1; }
bool StandbySettings::onTop() { return formValue(kOnTop) == 1; }
bool StandbySettings::toggleHidden() { return toggle(kHidden); }
bool StandbySettings::toggleOnTop() { return toggle(kOnTop); }

bool NotificationAreaAvailable() {
    if (g_forcedTray) return *g_forcedTray;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SetNotificationAreaAvailable(std::optional<bool> available) { g_forcedTray = available; }

bool StandbyWindowShown() { return !NotificationAreaAvailable() || !StandbySettings::windowHidden(); }

bool LeaveStandby() {
    Form5* standby = Form5::loaded();
    mainwin::Form2* main = nullptr;
    if (standby && standby->kept().isKept()) {
        // The standby window's first tick unloads a main window left in
        // standby. The library below loads while events are handled: that
        // tick must not close the window being filled. It runs after all
        // when the library cannot be opened and standby goes on.
        const bool tickPending = standby->Timer1 && standby->Timer1->isActive();
        if (tickPending) standby->Timer1->stop();
        const KeptSignIn& kept = standby->kept();
        const int16_t code = mainwin::PassModule1::LoadLibraryFile(kept.libraryPath, kept.keyFilePath,
                                                          kept.accessCode, nullptr, nullptr, 0);
        library::ClearTempFiles();
        if (code != 0) {
            if (tickPending && Form5::loaded() == standby) standby->Timer1->start();
            small_windows::TQClass1().SetErrorMessage(1, code, kept.libraryPath, kept.keyFilePath);
            return false;
        }
        library::ProgramState& ps = library::programState();
        ps.LibraryPath = kept.libraryPath;
        ps.KeyFilePath = kept.keyFilePath;
        ps.LibraryAccessCode = kept.accessCode;
        ShowMainWindowWithSignedInLibrary();
        main = mainwin::Form2::instance();
        // The main window was rebuilt: it names the signed-in user again.
        if (!ps.SignedInUserId.isEmpty()) main->setWindowTitle(SignedInCaption(ps.SignedInUserId));
    } else {
        main = mainwin::Form2::instance();
        platform::setWindowState(main, main->WindowS());
        main->setVisible(true);
    }
    // Standby is over, also for a window that stayed shown (minimised)
    // until now: its next close is a real one.
    main->setDostandby(0);
    main->raise();
    main->activateWindow();
    unloadStandbyWindows();
    return true;
}

void SignInFromStandby() {
    Form1* signIn = Form1::instance();
    signIn->Timer1->stop();
    signIn->show();
    unloadStandbyWindows();
}

bool ExitFromStandby() {
    mainwin::Form2::unload();
    if (mainwin::Form2::loaded()) return false;
    unloadStandbyWindows();
    // The balloon served the windows that are gone.
    small_windows::InfoWindow::unload();
    return true;
}

}  // namespace signin
