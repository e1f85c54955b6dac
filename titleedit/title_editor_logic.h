#pragma once
// TQ5Form3BV: the title editor's logic beside the window. It keeps nothing
// of its own: the data-field boxes' keyboard behaviour (TAB and Shift+TAB
// jump between items, no TAB is ever typed), the editor's Changes and
// JetDatas flags, the set-up when the editor loads and its layout.
#include <QPlainTextEdit>
#include <QStringList>
#include <cstdint>

namespace titleedit {

class Form3;

// Renewal periods (Combo1) and title kinds (Combo2) in list order; the two
// key-pair kinds are offered only when an existing title is edited.
QStringList RenewalPeriods();
QStringList TitleKinds(bool newTitle);

class TQ5Form3BV {
public:
    explicit TQ5Form3BV(Form3& form) : f_(form) {}

    void EditChange();
    void EditGotFocus();
    // TAB with Shift held marks a backward jump.
    void EditKeyDown(int KeyCode, int Shift);
    // KeyAscii 9: the item jump in Box; the key is swallowed (KeyAscii 0).
    void EditKeyPress(int& KeyAscii, QPlainTextEdit* Box);
    void EditKeyUp();
    void EditLostFocus();
    // ChangeModeForm: 0 a new title, 2 the selected title.
    void Form3Loading(int ChangeModeForm);
    void Form3Resize();

private:
    Form3& f_;
};

}  // namespace titleedit
