/*
 * Swaps line ends as text enters or leaves a QPlainTextEdit, and copies a selection to the
 * clipboard in the same LF form.
 */
#include "platform/text_box.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace platform {

QString toBoxText(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

QString fromBoxText(const QString& text) {
    QString t = text;
    // Expects bare LF in the input: a CR LF already there would come out as CR CR LF.
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

QString selectedBoxText(const QPlainTextEdit* box) {
    QString t = box->textCursor().selectedText();
    // Qt's selectedText() marks paragraph breaks with U+2029 and soft line breaks with U+2028, not
    // with LF.
    t.replace(QChar(0x2029), QLatin1Char('\n'));
    t.replace(QChar(0x2028), QLatin1Char('\n'));
    return t;
}

bool copyBoxSelection(const QPlainTextEdit* first, bool firstShown, const QPlainTextEdit* second) {
    const QPlainTextEdit* source = nullptr;
    if (firstShown && first->textCursor().hasSelection()) source = first;
    else if (second->textCursor().hasSelection()) source = second;
    if (!source) return false;
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(selectedBoxText(source));
    return true;
}

}  // namespace platform
