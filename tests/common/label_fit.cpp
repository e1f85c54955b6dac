#include "label_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "platform/dialogs.h"

namespace testsupport {
namespace {

// The text as drawn: "&x" marks a mnemonic, "&&" is one "&".
QString shown(QString text) {
    text.replace(QLatin1String("&&"), QString(QChar(0xFFFF)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xFFFF), QLatin1Char('&'));
    return text;
}

int widest(const QFontMetrics& fm, const QString& text) {
    int w = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

QString describe(const QWidget* w, const QString& text, int need, int have) {
    return QStringLiteral("%1 \"%2\": needs %3 px, has %4 px")
        .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                       : w->objectName(),
             text)
        .arg(need)
        .arg(have);
}

QStringList repeatsIn(const QString& where, const QList<QAction*>& actions) {
    QStringList seen, repeated;
    for (const QAction* a : actions) {
        const QString text = a->text();
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        if (a->isSeparator() || at < 0) continue;
        const QString letter = text.mid(at + 1, 1).toUpper();
        if (letter.isEmpty() || letter == QLatin1String(")") || seen.contains(letter))
            repeated << where + QStringLiteral(" > ") + text;
        seen << letter;
    }
    return repeated;
}

}  // namespace

QStringList repeatedAccelerators(const QWidget* window) {
    QStringList out;
    for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
        out << repeatsIn(QStringLiteral("menu bar"), bar->actions());
    for (const QMenu* menu : window->findChildren<QMenu*>())
        out << repeatsIn(menu->title().isEmpty() ? menu->objectName() : menu->title(), menu->actions());
    return out;
}

QStringList clippedTexts(const QWidget* window) {
    QStringList out;
    const QFontMetrics titleMetrics(window->font());
    const int caption = titleMetrics.horizontalAdvance(window->windowTitle()) + platform::CaptionBarExtra;
    if (!window->windowTitle().isEmpty() && caption > window->width())
        out << describe(window, window->windowTitle(), caption, window->width());

    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->width() <= 0) continue;
        const QFontMetrics fm(w->font());
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            const QString text = label->text();
            if (text.isEmpty() || label->textFormat() == Qt::RichText) continue;
            const QRect box = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                             -label->margin(), -label->margin());
            if (label->wordWrap()) {
                const QRect need = fm.boundingRect(QRect(0, 0, box.width(), 100000),
                                                   Qt::TextWordWrap, text);
                if (need.height() > box.height())
                    out << describe(w, text, need.height(), box.height()) + QStringLiteral(" (height)");
                continue;
            }
            const QString drawn = label->buddy() ? shown(text) : text;
            const int need = widest(fm, drawn);
            if (need > box.width()) out << describe(w, text, need, box.width());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            const QString text = shown(button->text());
            if (text.isEmpty()) continue;
            int need = widest(fm, text);
            const QStyle* style = button->style();
            if (qobject_cast<const QCheckBox*>(button))
                need += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
                        style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
            else if (qobject_cast<const QRadioButton*>(button))
                need += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button) +
                        style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
            else if (qobject_cast<const QPushButton*>(button))
                need += 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            else
                continue;
            if (need > button->width()) out << describe(w, button->text(), need, button->width());
        } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            const QString text = shown(group->title());
            const int need = widest(fm, text) + 16;
            if (!text.isEmpty() && need > group->width())
                out << describe(w, group->title(), need, group->width());
        }
    }
    return out;
}

}  // namespace testsupport
