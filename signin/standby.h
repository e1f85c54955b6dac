#pragma once
// Standby: the program waits with only the standby window (Form5, with its
// notification-area icon) and the hidden menu window (MenuOnly). This is
// what the standby menu does; the windows only route to it.
#include <QString>
#include <optional>

namespace signin {

// The sign-in a standby keeps so that leaving it reopens the library
// without a sign-in. It lives in memory only and is wiped (overwritten,
// then emptied) when the standby ends.
struct KeptSignIn {
    QString accessCode;  // empty: nothing is kept
    QString libraryPath;
    QString keyFilePath;

    bool isKept() const { return !accessCode.isEmpty(); }
    void wipe();
};

// The standby window's stored switches ("TESSALINE" "V500\FORM").
struct StandbySettings {
    // "5ICO" not 0: only the notification-area icon stands for the program.
    static bool windowHidden();
    // "5ICO" reads 1: the check mark of "アイコンを隠す(&V)".
    static bool hiddenMarked();
    // "5WND" reads 1: the window stays above all others.
    static bool onTop();
    // Flip the stored switch; the result is the new state.
    static bool toggleHidden();
    static bool toggleOnTop();
};

// Whether the desktop offers a notification area. Without one the standby
// window always stays visible, since nothing else would show the program.
bool NotificationAreaAvailable();
// Tests decide the answer; nullopt asks the desktop again.
void SetNotificationAreaAvailable(std::optional<bool> available);

// Whether the standby window shows on the desktop: always without a
// notification area, else unless the user hid it.
bool StandbyWindowShown();

// The standby menu's actions.
enum class StandbyAction {
    Leave = 1,       // "待機解除(&S)"
    SignIn = 3,      // "ログイン(&L)"
    HideWindow = 5,  // "アイコンを隠す(&V)"
    OnTop = 6,       // "常に手前に表示(&B)"
    Version = 8,     // "バージョン情報(&V)"
    Exit = 10,       // "終了(&X)"
};

// Leaves standby: with a kept sign-in reopens that library into the main
// window (on failure its message is shown and standby goes on: false),
// else shows the main window in the state it had. Then the standby windows
// unload.
bool LeaveStandby();
// Goes to the sign-in window; the standby windows unload.
void SignInFromStandby();
// Ends the program: the main window, the standby windows and the advice
// balloon unload. False when the main window refused to close (standby
// goes on).
bool ExitFromStandby();

}  // namespace signin
