#pragma once
// The program-wide settings that the system-wide settings window edits,
// without widgets: the toolbar groups, the browser, mailer and text editor
// the program starts (settings store), and the alert level and switches of
// the machine registry. Fonts and colours live on the window's samples.
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace settings {

// A machine-registry switch and the check box that shows it.
struct MachineSwitch {
    QString control;  // "Check10", ...
    QString key;      // registry key under HKEY_LOCAL_MACHINE
    QString value;    // DWORD value name
};

// The ten switches in the order they are written.
const std::vector<MachineSwitch>& MachineSwitches();

// The toolbar groups in the order of their keys "TOOLBAR-1" to "TOOLBAR-12".
QStringList ToolbarGroupNames();

struct SystemSettings {
    std::array<bool, 12> toolbar{};  // group n at [n - 1]
    int browser = 2;   // 0 Netscape, 1 Internet Explorer, 2 another (browserPath)
    QString browserPath;
    int mailer = 2;    // 0 Netscape, 1 Internet Explorer, 2 other A, 3 other B
    QString mailerPath;
    int editor = 0;    // 0 the system's text editor, 1 Quillmere Editor, 2 another
    QString editorPath;
    int alertLevel = 0;            // "Msg", 0-2
    QHash<QString, bool> switches;  // by control name

    // Reads the stores. Stored values that name no choice: a "BROW" other
    // than 1 and 2 is another browser's path; a "MAIL" that does not end in
    // 1-4 is mailer A's (a final digit is never part of the path); a "TYPE" beyond the choices is another
    // editor; an alert level beyond 2 is the maximum.
    static SystemSettings Load();
    // Writes every value (registry writes that are refused fail silently).
    void Save() const;

    // The program of an editor choice: 0 the system's text editor, 1 the
    // installed Quillmere Editor; 2 (another) keeps current.
    static QString EditorProgram(int choice, const QString& current);
};

}  // namespace settings
