#pragma once
// TQClass1: the main program's shared services. Callers create one where
// they need it and drop it afterwards; nothing is kept between instances
// except what the operations write to the settings store. Members keep the
// order of the original interface's slots.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>

#include "library/error_messages.h"

class QWidget;

namespace small_windows {

class TQClass1 {
public:
    // Result codes of the library operations that SetErrorMessage shows.
    using ErrorCode = library::LibraryErrors::Code;
    using enum library::LibraryErrors::Code;

    // 1. Starts the command line Fname (program and arguments split as a
    // command line is) and returns when that process has ended; the
    // program's windows keep handling events meanwhile, so it can be
    // re-entered while it waits. A command that cannot start throws
    // vb::Error 53.
    void RunTheFile(const QString& Fname);
    // The same for a program and its arguments, unsplit: a path with
    // blanks stays one argument.
    void RunTheFile(const QString& program, const QStringList& arguments);

    // 2. When the alert level is not 0, shows the advice balloon over Frm;
    // then gives Frm the focus. Every failure is passed over.
    void SohkiKeikai(QWidget* Frm);

    // 3. Selects the whole text of a text box and gives it the focus.
    // Always an empty result.
    QVariant SelectingAlltext(QWidget* Text);

    // 4 SettingAFileName, 5 SettingGFileName, 6 DecodingText: public-key exchange.

    // 7. Fills the version window with the program's, the engine's, the
    // support library's and the stored settings version and shows it
    // modally; unloads it when it closes.
    void ShowVerForm();

    // 8. Asks what to do with received data of a kind (0 public key, 1
    // encrypted text, 2 shared title): the chosen entry's index from 0, -1
    // when cancelled. Another kind has no entries and throws vb::Error 380.
    int16_t SelectUser(int16_t Index);

    // 9. Two-choice prompt; Radiotype holds the two captions split by the
    // first "|". True when the first choice is taken; Erroring becomes
    // True when the prompt was cancelled. No "|" throws vb::Error 9.
    bool ShowIfType(const QString& Radiotype, bool& Erroring);

    // 10. Shows the message of the library error table for a code
    // (LibraryErrors::Show).
    void SetErrorMessage(int16_t Moding, int16_t ErNo, const QString& SaveLibFileName,
                         const QString& SaveKeyFileNAME);

    // 11. Shows the welcome message and writes every default setting,
    // the settings version first.
    void ResetTQRegstry();

    // 12. The stored settings version ("TESSALINE" "V500" "VER"); an empty
    // text when none is stored.
    QVariant ModuleVersion() const;
    // 13. Stores vNewValue's text as "VER" and the program folder as
    // "INSTALL".
    void setModuleVersion(const QVariant& vNewValue);

    // 14. The program's own settings version.
    static QString NowVersion() { return QStringLiteral("4.01"); }

    // 15. Lets the user edit a file (OpenFname, or "temp.txt" in this
    // process's work-file folder when empty; created when missing) in the
    // configured editor, waits for the editor to end, then returns the
    // file's text and wipes the file. Without an existing editor it warns,
    // leaves the file alone and returns "".
    QString RunningEditor(const QString& OpenFname);

    // 16 SaveGdata: public-key exchange.

    // The main program's own version, shown by the version window.
    static QString ProgramVersion();
    // The editor that the default settings name: the first of the usual
    // desktop text editors found on this system, else the desktop's opener.
    static QString DefaultEditorPath();
    // The title list's first column widths (twips), which the reset writes
    // as the list's settings: wide enough for a title, a kind such as
    // "Web ページ", a date, a renewal setting and a folder key, and together
    // within the list's first width.
    static constexpr int DefaultListColumnTwips[5] = {3000, 1650, 1500, 1500, 2250};
};

}  // namespace small_windows
