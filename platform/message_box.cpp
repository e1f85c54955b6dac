/*
 * Decodes a message box's style number into its buttons, default and closing answer, and holds the
 * one process-wide pointer to the installed implementation. A fake takes over that pointer for its
 * lifetime and draws on the same decoding for its default and cancel answers.
 */
#include "platform/message_box.h"

#include <QtGlobal>

namespace platform {

namespace {
MessageBoxes* g_boxes = nullptr;
}  // namespace

QVector<int> styleButtons(int style) {
    switch (style & 0x0F) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

int styleDefaultButton(int style) {
    const QVector<int> buttons = styleButtons(style);
    // Bits 8 and 9 hold a zero-based button index: style 292 (256 + 32 + 4) gives index 1 of
    // Yes/No, so vbNo.
    const int index = (style & 0x300) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.first();
}

int styleClosedAnswer(int style) {
    const QVector<int> buttons = styleButtons(style);
    // The order decides: Yes/No/Cancel has both vbNo and vbCancel, and closes as vbCancel.
    for (const int closing : {int(vbCancel), int(vbAbort), int(vbNo)})
        if (buttons.contains(closing)) return closing;
    return buttons.first();
}

int fakeAnswer(int style, bool cancel, int button, const char* fake) {
    if (cancel) return styleClosedAnswer(style);
    // No user can give such an answer; tests that queue one are named in
    // the log until they are mended.
    if (!styleButtons(style).contains(button))
        qWarning("%s: answer %d is no button of a message box of style %d", fake, button, style);
    return button;
}

void setMessageBoxes(MessageBoxes* boxes) { g_boxes = boxes; }

MessageBoxes* messageBoxes() { return g_boxes; }

FakeMessageBoxes::FakeMessageBoxes() : previous_(g_boxes) { setMessageBoxes(this); }

// Nested fakes must go in reverse order of creation, or g_boxes would point to a destroyed one.
FakeMessageBoxes::~FakeMessageBoxes() { setMessageBoxes(previous_); }

int FakeMessageBoxes::messageBox(const QString& text, int style, const QString& caption) {
    requests.append(Request{text, caption, style});
    if (answers.isEmpty()) return styleDefaultButton(style);
    const Answer a = answers.dequeue();
    return fakeAnswer(style, a.cancel, a.button, "FakeMessageBoxes");
}

}  // namespace platform
