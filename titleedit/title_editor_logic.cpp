/*
 * Sets up the title editor as it loads, turns keyboard events of the data boxes into item jumps,
 * and fits the panel and the box to the window. A backward jump spans three events: key down sets
 * the JetDatas flag, key press reads it to choose the direction, and key up clears it. The state
 * lives in the form, not here. Loading restores position and fonts first, then fills the lists,
 * and ends with the layout and the timer.
 */
#include "titleedit/title_editor_logic.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>

#include "small_windows/window_helpers.h"
#include "platform/window_adapter.h"
#include "platform/numbered_error.h"
#include "support/support_toolbox.h"
#include "titleedit/title_editor.h"
#include "titleedit/item_jump.h"

namespace titleedit {
namespace {

const QString kApp = QStringLiteral("TESSALINE");
const QString kSection = QStringLiteral("V500");

}  // namespace

// The order matters because entries are chosen by index: Form3Loading selects 5, the "no renewal"
// entry, for a new title.
QStringList RenewalPeriods() {
    return {QStringLiteral("３ヶ月更新"), QStringLiteral("２ヶ月更新"), QStringLiteral("１ヶ月更新"),
            QStringLiteral("２週間更新"), QStringLiteral("１週間更新"), QStringLiteral("更新しない")};
}

QStringList TitleKinds(bool newTitle) {
    QStringList kinds{QStringLiteral("プロバイダ"),   QStringLiteral("メールアカウント"),
                      QStringLiteral("Web ページ"),   QStringLiteral("暗号用"),
                      QStringLiteral("シェアウェア"), QStringLiteral("一般")};
    // The two extra kinds go at the end, so indexes 0 to 5 mean the same in the six-entry and the
    // eight-entry list.
    if (!newTitle) kinds << QStringLiteral("Vi2000 秘密鍵") << QStringLiteral("Vi2000 公開鍵");
    return kinds;
}

void TQ5Form3BV::EditChange() { f_.setChanges(true); }

void TQ5Form3BV::EditGotFocus() { f_.DataFieldActive(true); }

// Shift must be exactly 1, so Shift combined with another modifier does not mark a backward jump.
void TQ5Form3BV::EditKeyDown(int KeyCode, int Shift) {
    if (KeyCode == 9 && Shift == 1) f_.setJetDatas(true);
}

void TQ5Form3BV::EditKeyPress(int& KeyAscii, QPlainTextEdit* Box) {
    if (KeyAscii != 9) return;
    // Cleared before the test of Box, so the TAB is swallowed even when there is no box to move
    // in.
    KeyAscii = 0;
    if (!Box) return;
    const QString lf = Box->toPlainText();
    QString text = lf;
    // The box counts a line end as one character, while the item search works on CR LF text, so
    // the caret is converted both ways. In "a", line end, "b", the caret before "b" is 2 in the
    // box and 3 in the search text.
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const int caret = CrLfCaret(lf, Box->textCursor().position());
    const int target = f_.JetDatas() ? PreviousItemCaret(text, caret) : NextItemCaret(text, caret);
    QTextCursor cursor = Box->textCursor();
    cursor.setPosition(LfCaret(text, target));
    Box->setTextCursor(cursor);
}

void TQ5Form3BV::EditKeyUp() { f_.setJetDatas(false); }

void TQ5Form3BV::EditLostFocus() { f_.DataFieldActive(false); }

void TQ5Form3BV::Form3Loading(int ChangeModeForm) {
    support::SupportClass1 sc;
    platform::vb::resumeNext([&] { sc.LoadRegFormPosition(&f_, QStringLiteral("3"), true, kApp, kSection); });
    // Fonts have a block apart from the window position. An exception in one font load skips the
    // later loads in this block, but the position has been handled by then.
    platform::vb::resumeNext([&] {
        sc.LoadObjectFontData(f_.Text1, QStringLiteral("LI"), false, kApp, kSection);
        sc.LoadObjectFontData(f_.Combo2, QStringLiteral("OT"), false, kApp, kSection);
        sc.LoadObjectFontData(f_.Combo1, QStringLiteral("OT"), false, kApp, kSection);
        sc.LoadObjectFontData(f_.Text4, QStringLiteral("DA"), false, kApp, kSection);
        sc.LoadObjectFontData(f_.Text3, QStringLiteral("DA"), false, kApp, kSection);
    });
    // Must follow the font loads: it replaces whatever size they set for these three controls and
    // keeps the rest of the font. The data boxes keep their loaded size.
    for (QWidget* w : {static_cast<QWidget*>(f_.Text1), static_cast<QWidget*>(f_.Combo1),
                       static_cast<QWidget*>(f_.Combo2)}) {
        QFont font = w->font();
        font.setPointSize(10);
        w->setFont(font);
    }
    // Filled lists start with nothing selected, as the original's lists do.
    for (auto [combo, items] : {std::pair{f_.Combo1, RenewalPeriods()},
                                std::pair{f_.Combo2, TitleKinds(ChangeModeForm == 0)}}) {
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItems(items);
        // Qt selects the first entry when an empty combo box is filled, so the selection is taken
        // back while signals are still blocked.
        combo->setCurrentIndex(-1);
    }
    if (ChangeModeForm == 0) {
        f_.Combo1->setCurrentIndex(5);
        f_.setChanges(false);
        f_.Combo2->setCurrentIndex(0);
        f_.Label6->setText(sc.MakingDateString().toString());
    }
    // The selections above are made with signals live, so the flag is cleared again after them.
    f_.setChanges(false);
    if (ChangeModeForm == 0) {
        // ShowTemp takes its argument by reference, so the number needs a variable.
        int16_t index = -1;
        f_.ShowTemp(index);
    }
    Form3Resize();
    f_.Timer1->start();
}

void TQ5Form3BV::Form3Resize() {
    platform::vb::resumeNext([&] {
        const int width = f_.centralWidget() ? f_.centralWidget()->width() : f_.width();
        for (QFrame* line : f_.separators) line->setGeometry(0, line->y(), width, line->height());
        // The data box fills what the panel leaves, 250 twips below it, and
        // is 200 twips narrower than the window.
        int top = 0;
        // isVisibleTo also answers correctly while the window itself is not yet shown, as during
        // Form3Loading, where isVisible would be false. With the panel hidden, the box moves up to
        // the top.
        if (f_.Picture1->isVisibleTo(&f_)) top = f_.Picture1->y() + f_.Picture1->height();
        top += platform::pixelsFromTwips(250) / 2;
        const int height = (f_.centralWidget() ? f_.centralWidget()->height() : f_.height()) - top -
                           platform::pixelsFromTwips(60);
        const int margin = platform::pixelsFromTwips(100);
        // The lower limit of 10 keeps the size positive when the window is smaller than the panel
        // and margins.
        f_.visibleBox()->setGeometry(margin, top, std::max(width - 2 * margin, 10),
                                     std::max(height, 10));
        if (f_.Picture1->isVisibleTo(&f_)) {
            const int scroll = f_.VScroll1->isVisibleTo(&f_) ? platform::pixelsFromTwips(255) : 0;
            // The panel is resized before the scroll bar because the bar's place is taken from the
            // panel's new width. The left gap is repeated on the right: x 4 in a width of 500
            // gives 492.
            f_.Picture1->setGeometry(f_.Picture1->x(), f_.Picture1->y(),
                                     width - f_.Picture1->x() * 2, f_.Picture1->height());
            if (scroll > 0)
                f_.VScroll1->setGeometry(f_.Picture1->width() - scroll - 2, 2, scroll,
                                         f_.Picture1->height() - 4);
        }
    });
}

}  // namespace titleedit
