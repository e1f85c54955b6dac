#pragma once
// Line ends at the text boxes of the title-editing windows: the texts they
// edit keep CR LF, the boxes show LF.
#include <QString>

class QPlainTextEdit;

namespace titleedit {

// CR LF to LF, for putting a text into a box.
QString toWidgetText(const QString& text);
// LF to CR LF, for taking a text out of a box.
QString fromWidgetText(const QString& text);
// The box's selection with LF line ends.
QString selectedWidgetText(const QPlainTextEdit* box);

}  // namespace titleedit
