/*
 * Converts line ends between texts with CR LF and the LF that a QPlainTextEdit works with.
 */
#include "titleedit/text_box_lines.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace titleedit {

QString toWidgetText(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

QString fromWidgetText(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

QString selectedWidgetText(const QPlainTextEdit* box) {
    QString t = box->textCursor().selectedText();
    // Qt's selectedText() marks a block end with U+2029, not with a newline.
    t.replace(QChar(0x2029), QLatin1Char('\n'));
    t.replace(QChar(0x2028), QLatin1Char('\n'));
    return t;
}

}  // namespace titleedit
