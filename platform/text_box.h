#pragma once
// Text boxes and the texts the model keeps: the model's texts keep CR LF
// line ends, the boxes and the clipboard use LF.
#include <QString>

class QPlainTextEdit;

namespace platform {

// CR LF to LF, for putting a text into a box.
QString toBoxText(const QString& text);
// LF to CR LF, for taking a text out of a box.
QString fromBoxText(const QString& text);
// The box's selection with LF line ends.
QString selectedBoxText(const QPlainTextEdit* box);

// Ctrl+C of the windows that show one text in either of two boxes: puts
// the selection of first, when firstShown and it has one, else that of
// second, when it has one, on the emptied clipboard. False when neither
// had a selection (the clipboard is then left alone).
bool copyBoxSelection(const QPlainTextEdit* first, bool firstShown, const QPlainTextEdit* second);

}  // namespace platform
