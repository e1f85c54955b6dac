#pragma once
// Signing a user in: the user's registry entry names the library file and
// key file, missing files are asked for, the library is opened into the
// main window and the program-wide state then names it. The sign-in window
// (Form1) shows the result; this class decides and does the work.
#include <QString>

class QLabel;
class QProgressBar;

namespace signin {

class SignIn {
public:
    enum class Outcome {
        UnknownUser,   // no registered ID of that name (told)
        NoAccessCode,  // the access code box is empty (told)
        FilesMissing,  // a registered file is missing and the user cancelled
        OpenFailed,    // the loader refused the library (its message was shown)
        SignedIn,      // the main window holds the library and is shown
    };

    // Runs the sign-in of userId with accessCode; the loader reports its
    // steps in progressBar and label (either may be nullptr).
    Outcome run(const QString& userId, const QString& accessCode, QProgressBar* progressBar,
                QLabel* label);

    // The ID to prefill: the log-on name when the machine asks for it
    // ("Login" of the users' system key), else "".
    static QString prefilledUserId();
    // Whether the access code was masked when the window last closed
    // ("ACCS"), and storing that choice.
    static bool accessCodeMasked();
    static void storeAccessCodeMasked(bool masked);
    // Whether cancelling the sign-in starts standby ("STAND").
    static bool cancelStartsStandby();
    // What the program holds while the sign-in window is open: no library
    // named (and no access code), default option flags.
    static void forgetOpenLibrary();
};

// Shows the main window holding a library that was opened by sign-in or by
// leaving standby. Its menus follow the program state: the import item is
// disabled while the library is the one the signed-in user registered.
void ShowMainWindowWithSignedInLibrary();

// The main window's caption for a signed-in user.
QString SignedInCaption(const QString& userId);

}  // namespace signin
