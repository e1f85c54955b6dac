#pragma once
// The access-code window's logic: which file it opens or saves, the key
// file the user chooses, the checks of the typed access code, and the load
// or save it then runs. The open library and its paths change only when
// that load or save succeeded: a cancelled or failed window leaves the
// library that was open, its file, key file and access code as they were.
#include <QString>
#include <cstdint>

#include "library/machine_values.h"

namespace mainwin {
class Form2State;
}
class QLabel;
class QProgressBar;
class QWidget;

namespace signin::AccessCode {

// AccessCodeWindowMode: odd modes open, even modes save.
enum Mode : int16_t {
    SaveAsMode = 0,  // save under ResFname
    OpenMode = 1,    // open ResFname
    SaveMode = 2,    // save to the open library's own file
};
inline bool IsOpenMode(int16_t mode) { return (mode & 1) != 0; }

// Option1(0) to Option1(2).
enum KeyOption : int {
    CreateKey = 0,  // a new random key is written to the chosen file
    ReadKey = 1,    // the chosen key file is read
    RenewKey = 2,   // the key file is rewritten at every save
};

// Label4 when no key file is chosen.
inline const QString NoKeyFileText = QStringLiteral("キーファイルは使用しない");

// OK in a save mode with "キーファイルを使用(&K)" ticked and no key file chosen.
inline const QString KeyFileNotChosenText =
    QStringLiteral("キーファイルが指定されていません。\r\n"
                   "[設定]ボタンでキーファイルを指定するか、[キーファイルを使用]のチェックを外してください。");

// The machine switch "NotAccess": existing library and key files other
// than the open library's own may not be rewritten.
inline bool RewritingForbidden() { return library::RewritingForbidden(); }

// Where a failed check puts the cursor.
enum Focus : int { FocusNone = 0, FocusText1 = 1, FocusText2 = 2 };

class Session {
public:
    // mode as above; fname: the file that mode 0 saves to and mode 1
    // opens (mode 2 saves to the program's LibraryPath).
    Session(mainwin::Form2State& form, int16_t mode, const QString& fname);

    int16_t mode() const { return mode_; }
    bool openMode() const { return IsOpenMode(mode_); }
    // The file this window opens or writes.
    QString target() const;

    // Check2 and the option buttons.
    bool useKeyFile = false;
    KeyOption option = CreateKey;
    // The chosen key file; empty = none.
    QString keyPath;
    // Label4's text for keyPath.
    QString keyLabel() const { return keyPath.isEmpty() ? NoKeyFileText : keyPath; }

    // Command3: lets the user choose the key file for the selected option
    // through the file dialogs. True when a file was chosen (keyPath and
    // perhaps option changed).
    bool ChooseKeyFile();

    enum Result { Done, Refused, Failed };
    // OK: checks the two boxes, then opens or saves. confirm is ignored in
    // the open mode. Done: the library was opened or saved and the program
    // now names it. Refused: a box was empty or the two differ, or the
    // save refused the library's content (told; focus names the box to
    // select; what was entered stays). Failed: the load or save failed (its
    // message shown; focus FocusText1).
    Result Submit(const QString& code, const QString& confirm, Focus& focus,
                QProgressBar* progressBar = nullptr, QLabel* label = nullptr);

private:
    mainwin::Form2State& form_;
    int16_t mode_;
    QString fname_;
    bool keyChosen_ = false;
    // The existing key file the user agreed to rewrite with a new key.
    QString renewAccepted_;
};

// The security advice for the access-code boxes: the balloon over owner by
// whether the boxes mask their text, after the warning box at the highest
// alert level when they do not.
void ShowEntryAdvice(QWidget* owner, bool masked);

}  // namespace signin::AccessCode
