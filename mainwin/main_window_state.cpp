/*
 * Setters store a new pane text or wrap mode and then signal it; an equal value changes and
 * signals nothing.
 */
#include "mainwin/main_window_state.h"

namespace mainwin {

void DetailPanes::setText(int pane, const QString& text) {
    QString& slot = pane == 1 ? text1_ : text2_;
    if (slot == text) return;
    slot = text;
    emit textChanged(pane == 1 ? 1 : 2);
}

void DetailPanes::setWordWrap(bool on) {
    if (wordWrap_ == on) return;
    wordWrap_ = on;
    emit wordWrapChanged(on);
}

Form2State::Form2State() = default;

}  // namespace mainwin
