#pragma once
// Labels that show a path: a path wider than its label loses characters
// from the middle of its folders, so that the start of the path and its
// last part (the file or folder name) stay readable; the whole path is the
// label's tooltip and what the program reads back. The label shortens the
// path again whenever its size or font changes.
#include <QString>

class QFontMetrics;
class QLabel;

namespace platform {

// Shows path (or any text in its place, such as "none chosen") in label.
void showPath(QLabel* label, const QString& path);

// The whole path label shows; its text for a label not given one by
// showPath.
QString shownPath(const QLabel* label);

// path as it fits in width pixels at the font of fm: whole when it fits;
// else the middle of its folder part gives way to "…" while the last part
// stays whole; a last part that alone is too wide loses its own middle.
QString elidedPath(const QString& path, const QFontMetrics& fm, int width);

// The pixels a label has for one line of its text: its contents less its
// margins and indent (a framed label with no indent set indents its text
// by half an "x").
int labelTextWidth(const QLabel* label);

}  // namespace platform
