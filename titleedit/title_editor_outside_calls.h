#pragma once
// Form3Neighbours: what the title editor calls in parts of the program that
// may be missing: the main window's transfer commands, the macro editor and
// the macro runner. An empty entry hides the menu items and buttons that
// need it (the runner falls back to JochuModule::MacroRun).
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace titleedit {

struct Form3Neighbours {
    // The main window's transfer commands on its selected title (3 password,
    // 4 ID and password, 5 show the password, 6 copy it), with the editor's
    // data text in place of the stored one.
    std::function<void(int16_t index, QWidget* caller, const QString& dataText)> MacroMenuIV;
    // The macro editor, shown modally over owner with the macro block; false
    // when the user left it without taking the text.
    std::function<bool(QString& block, QWidget* owner)> EditMacro;
    // Runs a macro (JochuModule::MacroRun when empty).
    std::function<int16_t(const QString& macro, const QString& data, int mode, QWidget* caller)>
        MacroRun;
};

Form3Neighbours& form3Neighbours();

}  // namespace titleedit
