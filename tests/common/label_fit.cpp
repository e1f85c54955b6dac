/*
 * Looks through the widgets of a window for texts that do not fit and for access keys used twice,
 * and returns one readable line per finding, so an empty list means none was found. clippedTexts()
 * compares font metrics with the sizes the controls have at that moment, then adds what
 * textsUnderFrames() finds by geometry. repeatedAccelerators() sends menu entries through
 * repeatsIn() and visible controls through repeatedControlKeys(). The widgets are only read, so
 * layout and fonts must be settled before the call.
 */
#include "label_fit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QStyleOptionGroupBox>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QMap>
#include <QStyle>
#include <QTabBar>
#include <QWidget>
#include <algorithm>

#include "platform/dialogs.h"

namespace testsupport {
namespace {

// The text as drawn: "&x" marks a mnemonic, "&&" is one "&".
QString shown(QString text) {
    // U+FFFF, which Unicode reserves as no character, holds the place of "&&" while the single "&"
    // are removed: "Save && &Quit" becomes "Save & Quit". Removing "&" first would lose the plain
    // one too.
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

// Letters are collected in the order of the entries, so the first user of a letter is not listed,
// only later ones: of "&Open" and "&Options" the second is reported. Separators and entries
// without "&" take no part.
QStringList repeatsIn(const QString& where, const QList<QAction*>& actions) {
    QStringList seen, repeated;
    for (const QAction* a : actions) {
        const QString text = a->text();
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        if (a->isSeparator() || at < 0) continue;
        const QString letter = text.mid(at + 1, 1).toUpper();
        // An "&" at the very end leaves an empty letter and "(&)" leaves ")"; both are reported
        // even at their first occurrence.
        if (letter.isEmpty() || letter == QLatin1String(")") || seen.contains(letter))
            repeated << where + QStringLiteral(" > ") + text;
        seen << letter;
    }
    return repeated;
}

// The access-key letter of a control text ("&&" is a plain "&"), upper case;
// empty when the text marks none.
QString accessKey(const QString& text) {
    // Stopping one short of the end keeps text[i + 1] in range, so a lone "&" at the end marks
    // nothing. In "A && &B" the pair is stepped over as a whole and the result is "B".
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.mid(i + 1, 1).toUpper();
    }
    return {};
}

// The access keys of the controls the user sees at once in the window:
// buttons, labels that lead to a field, frame titles and tab names. Two of
// them with one letter make the key reach only one of them.
QStringList repeatedControlKeys(const QWidget* window) {
    QStringList out;
    QMap<QString, QString> seen;  // letter -> the first control using it
    const auto note = [&](const QWidget* w, const QString& text) {
        const QString key = accessKey(text);
        if (key.isEmpty()) return;
        const QString here = QStringLiteral("%1 \"%2\"").arg(
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName(),
            text);
        if (seen.contains(key))
            out << QStringLiteral("%1: (%2) is used by %3 too").arg(here, key, seen.value(key));
        else
            seen.insert(key, here);
    };
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo() also works while the window itself is not on screen, and is false for
        // controls on a hidden tab page. The window() test leaves out child dialogs, which are
        // windows of their own.
        if (!w->isVisibleTo(window) || w->window() != window) continue;
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            note(w, button->text());
        else if (const auto* label = qobject_cast<const QLabel*>(w); label && label->buddy())
            note(w, label->text());
        else if (const auto* group = qobject_cast<const QGroupBox*>(w))
            note(w, group->title());
        else if (const auto* tabs = qobject_cast<const QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i) note(w, tabs->tabText(i));
    }
    return out;
}

// The text a control draws, empty for a control that draws none.
QString drawnText(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return shown(button->text());
    return {};
}

// Texts that a frame (a group box with a border) draws over: a text inside
// the frame that reaches its title or its border. Texts scrolled inside a
// view of the frame are the view's business.
QStringList textsUnderFrames(const QWidget* window) {
    QStringList out;
    for (const QGroupBox* group : window->findChildren<QGroupBox*>()) {
        if (!group->isVisibleTo(window) || group->window() != window || group->isFlat()) continue;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.textAlignment = group->alignment();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame;
        if (!group->title().isEmpty()) option.subControls |= QStyle::SC_GroupBoxLabel;
        const QStyle* style = group->style();
        const QRect frame = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
        // Without a title the rectangle is null, its overlap with a text is 0 px high and only the
        // border check counts.
        const QRect title = group->title().isEmpty()
                                ? QRect()
                                : style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        const QRect inside = frame.adjusted(1, 1, -1, -1);
        for (const QWidget* w : group->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window)) continue;
            const QString text = drawnText(w);
            if (text.isEmpty()) continue;
            // The nearest frame around the text answers for it, and a text
            // that a view inside the frame clips (scrolled) is the view's.
            bool ownText = true;
            // Climbs from the text to the direct child of this group. A nested group box or a
            // scroll area on the way rules the text out, as does a parent too small to hold its
            // child, which clips it. A text placed directly in the group skips the loop.
            for (const QWidget* at = w; ownText && at->parentWidget() != group; at = at->parentWidget())
                ownText = !qobject_cast<const QGroupBox*>(at->parentWidget()) &&
                          !qobject_cast<const QAbstractScrollArea*>(at->parentWidget()) &&
                          at->parentWidget()->rect().contains(at->geometry());
            if (!ownText) continue;
            const QRect r(w->mapTo(group, QPoint(0, 0)), w->size());
            // A pixel or two of a text's box (its margin) may touch the title.
            const bool underTitle = r.intersected(title).height() > 2;
            // With a title on rows 0 to 15, a text box starting at row 14 overlaps two rows and
            // must still lie inside the border; one starting at row 13 overlaps three and is
            // reported as under the title.
            if (!underTitle && inside.contains(r)) continue;
            out << QStringLiteral("%1 \"%2\": under the %3 of frame \"%4\"")
                       .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                      : w->objectName(),
                            text, underTitle ? QStringLiteral("title") : QStringLiteral("border"),
                            group->title());
        }
    }
    return out;
}

}  // namespace

QStringList repeatedAccelerators(const QWidget* window) {
    QStringList out;
    for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
        out << repeatsIn(QStringLiteral("menu bar"), bar->actions());
    // Each menu is compared by itself, as only the entries of one menu compete for a letter; the
    // same letter in two menus is no repeat.
    for (const QMenu* menu : window->findChildren<QMenu*>())
        out << repeatsIn(menu->title().isEmpty() ? menu->objectName() : menu->title(), menu->actions());
    out << repeatedControlKeys(window);
    return out;
}

QStringList clippedTexts(const QWidget* window) {
    QStringList out;
    const QFontMetrics titleMetrics(window->font());
    // The caption is measured with the window's own font, and the width reported as needed
    // includes CaptionBarExtra.
    const int caption = titleMetrics.horizontalAdvance(window->windowTitle()) + platform::CaptionBarExtra;
    if (!window->windowTitle().isEmpty() && caption > window->width())
        out << describe(window, window->windowTitle(), caption, window->width());

    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->width() <= 0) continue;
        const QFontMetrics fm(w->font());
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            const QString text = label->text();
            // Text set as RichText holds markup, and plain font metrics would count its tags as
            // drawn letters.
            if (text.isEmpty() || label->textFormat() == Qt::RichText) continue;
            const QRect box = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                             -label->margin(), -label->margin());
            if (label->wordWrap()) {
                // The width is fixed and the height practically unbounded, so the text wraps as in
                // the label and grows downwards: three lines of 15 px need 45 px and are reported
                // in a box 30 px high.
                const QRect need = fm.boundingRect(QRect(0, 0, box.width(), 100000),
                                                   Qt::TextWordWrap, text);
                if (need.height() > box.height())
                    out << describe(w, text, need.height(), box.height()) + QStringLiteral(" (height)");
                continue;
            }
            // A label without a buddy draws "&" as it stands, so there it counts towards the
            // width.
            const QString drawn = label->buddy() ? shown(text) : text;
            const int need = widest(fm, drawn);
            if (need > box.width()) out << describe(w, text, need, box.width());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            const QString text = shown(button->text());
            if (text.isEmpty()) continue;
            // The text shares the button with its indicator or frame, so the style's sizes for
            // these are added: 80 px of text, a 13 px indicator and 6 px of spacing need 99 px.
            // Other kinds of button are passed over.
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
    out << textsUnderFrames(window);
    return out;
}

}  // namespace testsupport
