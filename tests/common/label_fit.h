#pragma once
// Texts that a window shows but that do not fit the control showing them:
// a label, check box, option button, push button or frame title whose text
// (at the control's own font) is wider than the control, a wrapped label
// taller than its box, and a caption wider than its window. Each entry
// names the control, its text and the two widths, for the test's message.
#include <QStringList>

#include "qstring_print.h"

class QWidget;

namespace testsupport {

QStringList clippedTexts(const QWidget* window);

// The entries of the window's menus (its menu bar and every menu it owns,
// submenus included) whose accelerator letter another entry of the same
// menu already uses, or that mark no letter at all ("(&)"); and the
// controls shown at once in the window (buttons, labels leading to a field,
// frame titles, tab names) whose access key another of them already uses.
QStringList repeatedAccelerators(const QWidget* window);

}  // namespace testsupport
