#pragma once
// Which menu items and toolbar buttons of the main window are enabled for
// the state of the lists, the tree, the selected title and the clipboard.
// Computed from the plain state, so it can be checked without a window;
// TQ5Form2BV::SetForm2Info applies it to the window.
#include <QString>
#include <QVector>
#include <cstdint>

namespace mainwin {

class Form2State;

struct CommandConditions {
    bool A = false;  // the visible title list has a row
    bool B = false;  // the tree has the root and at least one folder
    bool C = false;  // a folder other than the root is selected
    bool D = false;  // the library has a title
    bool clipboardText = false;  // the clipboard holds text
    int16_t style = 0;           // TitleStyle of the selected title
};

// Reads the conditions from the state; a step that fails leaves its
// condition false.
CommandConditions ReadCommandConditions(Form2State& form, bool clipboardText);

struct CommandTarget {
    enum Kind { Item, Menu, Button };
    Kind kind = Item;
    QString control;  // Item: control name; Menu: the menu's name
    int index = -1;   // Item: index (-1 outside an array); Button: 1-36
    bool enabled = false;
};

// The targets in the order they are set; a later entry for the same
// target overrides an earlier one.
QVector<CommandTarget> CommandStates(const CommandConditions& c);

}  // namespace mainwin
