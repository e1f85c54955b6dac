/*
 * Common base of the two-page wizards: page 0 collects items in a list, page 1 takes the password.
 * Clicks from the labels, menu, buttons and password boxes, as well as dropped files, run through
 * runGuarded() into handlers, and SetPicture() switches the pages. After the constructor,
 * setPasswordControls(), makeLabelBar() and buildMenu() must run before loadSettings(), which uses
 * the mask box and the label bar and then opens the event filter. The mask state, column widths
 * and window place are read there and written back in onUnload().
 */
#include "engineui/item_list_wizard.h"

#include <QCheckBox>
#include <QCursor>
#include <QDropEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "engine/engine_state.h"
#include "engineui/engine_settings.h"
#include "engineui/help_page.h"
#include "engineui/label_bar.h"
#include "engineui/engine_settings_dialog.h"
#include "engineui/ui_builder.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/runtime_values.h"
#include "platform/window_adapter.h"
#include "platform/window_owner.h"
#include "support/support_toolbox.h"

namespace engineui {
namespace {

const QString kSectionForm = QStringLiteral("V800\\FORM");
const QString kSectionHidden = QStringLiteral("V800\\HIDDEN");
// Character code 63 is "?", drawn for each typed character while a box is in Password echo mode.
const QString kMask = QStringLiteral("QLineEdit { lineedit-password-character: 63; }");

// Web addresses and other non-local URLs are skipped, so a drop can yield an empty list even
// though it carried URLs.
QStringList droppedPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    return paths;
}

}  // namespace

const QString ItemListWizard::kCaptionStop = QStringLiteral("処理の中止");
const QString ItemListWizard::kCaptionReset = QStringLiteral("再設定の要求");

ItemListWizard::ItemListWizard(const WizardNames& names) : names_(names) {
    engine::MainModule::Main();
    setObjectName(names_.window);
    setWindowTitle(names_.title);
    platform::setTwipsSize(this, FormWidth, FormHeight);

    for (int i = 0; i < 2; ++i) {
        pages_[i] = place<QFrame>(this, item(names_.page, i), PageLeft, names_.pageTop, FormWidth,
                                  FormHeight);
        pages_[i]->setFrameShape(QFrame::NoFrame);
        pages_[i]->setMouseTracking(true);
        pages_[i]->installEventFilter(this);
    }
    // Page 0: the item list.
    list_ = place<QTreeWidget>(pages_[0], QStringLiteral("ListView1"), 60, ListTop,
                               FormWidth - 1920, FormHeight - 1350 - ListTop);
    list_->setHeaderLabels({QStringLiteral("ターゲットフォルダ"), QStringLiteral("保存フォルダ")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);  // full-row selection
    // Mouse and drop events of an item view arrive at its viewport, not at the view itself, so the
    // drop flag, filter and tracking are set there.
    list_->viewport()->setAcceptDrops(true);
    list_->viewport()->installEventFilter(this);
    list_->viewport()->setMouseTracking(true);

    // The button column and the page tabs.
    const char* const captions[6] = {"フォルダ追加", "フォルダ編集", "削除", "設定", "ヘルプ", "閉じる"};
    // Labels are 330 twips high at a step of 345, which leaves a gap of 15: the first starts at
    // 300, the last at 300 + 5 * 345 = 2025.
    for (int i = 0; i < 6; ++i)
        buttons_[i] = place<QLabel>(this, item(names_.buttons, i), QString::fromUtf8(captions[i]),
                                    60, 300 + i * 345, 1680, 330);
    tabs_[0] = place<QLabel>(this, item(names_.tabs, 0), names_.tabCaptions[0], 1860, 300, 2200, 300);
    tabs_[1] = place<QLabel>(this, item(names_.tabs, 1), names_.tabCaptions[1], 4080, 300, 2200, 300);

    frame_ = place<QFrame>(this, QStringLiteral("Frame1"), 150, FormHeight - 1065, FormWidth - 300,
                           600);
    frame_->setFrameShape(QFrame::NoFrame);
    next_ = place<QPushButton>(frame_, names_.next, QStringLiteral("次へ >>"), FormWidth - 1650, 120,
                               1200, 375);
    back_ = place<QPushButton>(frame_, names_.back, QStringLiteral("<< 戻る"), FormWidth - 2970, 120,
                               1200, 375);
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("StatusBar1"));
    statusBar_->setSizeGripEnabled(false);

    connect(next_, &QPushButton::clicked, this, [this] { runGuarded([this] { nextClicked(); }); });
    connect(back_, &QPushButton::clicked, this, [this] { runGuarded([this] { backClicked(); }); });
    setMouseTracking(true);
}

void ItemListWizard::setPasswordControls(const QList<QLineEdit*>& boxes, QCheckBox* mask,
                                         QPushButton* start) {
    passwordBoxes_ = boxes;
    mask_ = mask;
    for (QLineEdit* box : boxes) {
        box->installEventFilter(this);
        box->setStyleSheet(kMask);
    }
    connect(start, &QPushButton::clicked, this, [this] { runGuarded([this] { startClicked(); }); });
    connect(mask, &QCheckBox::clicked, this, [this] {
        // clicked() comes from the user and not from setChecked(), so only a real click turns a
        // forced mask back into the user's own choice.
        maskForced_ = false;
        applyMask();
    });
}

void ItemListWizard::makeLabelBar(QLabel* hint, const QStringList& buttonHints,
                                  const QStringList& tabHints) {
    // The bar receives the page as a callback, so it can ask for the current page whenever it
    // needs it instead of holding a copy.
    bar_ = new LabelBar(this, {buttons_[0], buttons_[1], buttons_[2], buttons_[3], buttons_[4],
                               buttons_[5]},
                        {tabs_[0], tabs_[1]}, [this] { return SetPicture(); }, hint, buttonHints,
                        tabHints);
    connect(bar_, &LabelBar::buttonClicked, this,
            [this](int i) { runGuarded([=, this] { buttonClicked(i); }); });
    connect(bar_, &LabelBar::tabClicked, this,
            [this](int i) { runGuarded([=, this] { tabClicked(i); }); });
}

void ItemListWizard::buildMenu(const char* actionName, const QStringList& captions) {
    menu_ = new QMenu(QStringLiteral("menu"), this);
    menu_->setObjectName(QStringLiteral("MENU_"));
    // Numbers start at 1 and separators use one up too: for "A", "-", "B" the entry B is number 3,
    // and menuClicked() receives 3. Adding or removing a separator therefore shifts the numbers of
    // the entries after it.
    for (int i = 1; i <= captions.size(); ++i) {
        const QString& caption = captions[i - 1];
        if (caption == QLatin1String("-")) {
            menu_->addSeparator()->setObjectName(item(actionName, i));
            continue;
        }
        // True means the entry has been dealt with as a submenu, so no plain action is made for
        // it.
        if (addSubMenu(i, caption)) continue;
        QAction* a = menu_->addAction(caption);
        a->setObjectName(item(actionName, i));
        connect(a, &QAction::triggered, this,
                [this, i] { runGuarded([=, this] { menuClicked(i); }); });
    }
}

// A failure to restore the window place is ignored and the remaining settings are still loaded.
void ItemListWizard::loadSettings() {
    try {
        support::SupportClass1().LoadRegFormPosition(this, names_.place, true, SettingApp,
                                                      SectionMain);
    } catch (...) {
    }
    for (int c = 0; c < 2; ++c) {
        int w = sectionNumber(kSectionForm, names_.columnKeys[c]);
        // A stored width of zero or less would make the column invisible, so it is replaced by
        // 2000 twips.
        if (w <= 0) w = 2000;
        list_->header()->resizeSection(c, platform::pixelsFromTwips(w));
    }
    const QString fontName = platform::SettingsStore().get(SettingApp, SectionMain,
                                                           QStringLiteral("FONT-NAME"));
    if (!fontName.isEmpty()) {
        QList<QLabel*> labels(std::begin(buttons_), std::end(buttons_));
        labels << tabs_[0] << tabs_[1];
        for (QLabel* l : labels) {
            // The label's own font is copied and only its family replaced, which keeps size and
            // weight.
            QFont f = l->font();
            f.setFamily(fontName);
            l->setFont(f);
        }
    }
    mask_->setChecked(sectionNumber(kSectionHidden, QStringLiteral("PASS")) == 1);
    applyMask();
    SetPicture(0);
    NomalStyle();
    // Set last: until then eventFilter() ignores every event, so no early mouse move or key
    // reaches the label bar or menu before they exist.
    built_ = true;
}

void ItemListWizard::message(const QString& text, int icon, const QString& caption) {
    platform::msgBox(text, platform::vbOKOnly | icon, caption);
}

// Exceptions must not travel through Qt's event dispatch, so they end here. A std::exception is
// shown to the user with its text; anything else is dropped silently.
void ItemListWizard::runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        message(QString::fromUtf8(e.what()), platform::vbExclamation, kCaptionStop);
    } catch (...) {
    }
}

void ItemListWizard::applyMask() {
    const QLineEdit::EchoMode mode = mask_->isChecked() ? QLineEdit::Password : QLineEdit::Normal;
    for (QLineEdit* box : passwordBoxes_) box->setEchoMode(mode);
}

void ItemListWizard::forceMask() {
    // A title's password is never shown in clear.
    if (mask_->isChecked()) return;
    mask_->setChecked(true);
    // Remembers that the program, not the user, ticked the box, so onUnload() does not store this
    // state as the user's preference. If the box was already ticked, the flag stays as it was.
    maskForced_ = true;
    applyMask();
}

void ItemListWizard::NomalStyle() { bar_->NomalStyle(); }

int ItemListWizard::SetPicture() const {
    // isHidden() looks at the page's own state and not at its parents', so the current page is
    // found even while the wizard itself is off screen.
    for (int i = 0; i < 2; ++i)
        if (!pages_[i]->isHidden()) return i;
    return 0;
}

void ItemListWizard::SetPicture(int page) {
    // A refused page changes nothing at all, so a caller that depends on the switch must check the
    // page afterwards, as nextClicked() does.
    if (!mayShowPage(page)) return;
    for (int i = 0; i < 2; ++i) {
        pages_[i]->setVisible(i == page);
        platform::setTwipsGeometry(pages_[i], PageLeft, names_.pageTop, platform::twipsWidth(this),
                                   platform::twipsHeight(this));
    }
    // The tabs, the button column and the button frame stay above the page.
    for (QLabel* l : tabs_) l->raise();
    for (QLabel* l : buttons_) l->raise();
    frame_->raise();
    statusBar_->raise();
    // Each button works only on the page it leads away from: Next on page 0, Back on page 1.
    next_->setEnabled(page == 0);
    back_->setEnabled(page == 1);
}

int ItemListWizard::rowCount() const { return list_->topLevelItemCount(); }

// The result is 1-based, with 0 for no selection. If the first and third rows are selected, the
// answer is 1.
int ItemListWizard::GetSelectedIndex() const {
    const int n = rowCount();
    for (int i = 0; i < n && i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->isSelected()) return i + 1;
    return 0;
}

bool ItemListWizard::removeSelectedRows(const QString& emptyText) {
    if (rowCount() == 0) {
        message(emptyText, platform::vbExclamation, kCaptionStop);
        return false;
    }
    if (platform::msgBox(QStringLiteral("選択している項目を削除してよろしいですか？"),
                         platform::vbYesNo | platform::vbQuestion,
                         QStringLiteral("処理の確認")) != platform::vbYes)
        return false;
    // The index is looked up again after each removal because the rows below move up. With rows 2
    // and 4 selected, row 2 goes first, the old row 4 is then found as 3, and the next search
    // returns 0. The loop ends only because removeRow() takes the selected row away.
    for (int i = GetSelectedIndex(); i >= 1; i = GetSelectedIndex()) removeRow(i);
    return true;
}

void ItemListWizard::nextClicked() {
    if (!mayLeaveFirstPage()) return;
    SetPicture(1);
    NomalStyle();
    // The page is read back because SetPicture(1) may have been refused; the focus must not go to
    // a hidden page.
    if (SetPicture() == 1) focusPasswordPage();
}

void ItemListWizard::backClicked() {
    SetPicture(0);
    NomalStyle();
}

void ItemListWizard::tabClicked(int index) {
    SetPicture(index);
    NomalStyle();
}

// Handles settings (3), help (4) and close (5), counted from 0 in the order of the captions.
// Indexes 0 to 2 do nothing here.
void ItemListWizard::buttonClicked(int index) {
    switch (index) {
    case 3:
        // The owner is set before exec() so the dialog stays above this wizard. Releasing it
        // afterwards makes the next opening read the stores again.
        platform::setOwnerWindow(SetFrm::instance(), this);
        SetFrm::instance()->exec();
        SetFrm::release();
        break;
    case 4:
        OpenHelpPage(names_.helpPage);
        break;
    case 5:
        unload();
        return;
    default:
        return;
    }
    // exec() runs its own event loop, so the wizard may have been unloaded by the time the dialog
    // closes.
    if (!isUnloaded()) NomalStyle();
}

// Replaces the base's comparison of edited fields: here the rows of the list are what would be
// lost, so an empty list closes without a question.
QString ItemListWizard::lossQuestion() const {
    if (rowCount() == 0) return QString();
    return QStringLiteral("リストに追加した項目は、閉じると消去されます。\r\n") +
           QStringLiteral("このウィザードを閉じてもよろしいですか？");
}

// An exception in one step skips the steps after it, but unload() catches it and the window still
// closes.
void ItemListWizard::onUnload() {
    bar_->Timer1->stop();
    support::SupportClass1 sc;
    sc.SaveRegFormPosition(this, names_.place, SettingApp, SectionMain);
    platform::SettingsStore store;
    // "1" is stored only for a mask the user chose; one set by forceMask() is saved as "0".
    store.save(SettingApp, kSectionHidden, QStringLiteral("PASS"),
               mask_->isChecked() && !maskForced_ ? QStringLiteral("1") : QStringLiteral("0"));
    // Widths are stored in twips and turned back into pixels by loadSettings(), so they do not
    // depend on the screen's resolution.
    for (int c = 0; c < 2; ++c)
        store.save(SettingApp, kSectionForm, names_.columnKeys[c],
                   sc.ValueToString(platform::twipsFromPixels(list_->header()->sectionSize(c))));
    sc.SaveSystemValue(QStringLiteral("SHOWFORMING"), QStringLiteral("1"));
    sc.SaveSystemValue(QStringLiteral("SYSTEMUNLOADEND"), QString());
}

void ItemListWizard::resizeEvent(QResizeEvent* event) {
    EngineWindow::resizeEvent(event);
    const int w = platform::twipsWidth(this);
    const int h = platform::twipsHeight(this);
    // A step that cannot be taken (the window too small) is skipped.
    if (h - 1065 > 0 && w - 300 > 0) platform::setTwipsGeometry(frame_, 150, h - 1065, w - 300, 600);
    // Both buttons keep their distance from the right edge. The test means w > 3270, so Back,
    // placed at w - 2970, always stays more than 300 twips from the frame's left edge.
    if (w - 3150 > 120) {
        platform::setTwipsPos(next_, w - 1650, 120);
        platform::setTwipsPos(back_, w - 2970, 120);
    }
    // Only the shown page follows the resize; the other gets its size from SetPicture() when it is
    // next chosen.
    platform::setTwipsGeometry(pages_[SetPicture()], PageLeft, names_.pageTop, w, h);
    if (w - 1920 > 0 && h - 1350 - ListTop > 0)
        platform::setTwipsSize(list_, w - 1920, h - 1350 - ListTop);
    // Unlike the parts above, the status bar is placed in pixels: a strip 22 high along the
    // bottom.
    statusBar_->setGeometry(0, height() - 22, width(), 22);
}

void ItemListWizard::mouseMoveEvent(QMouseEvent* event) {
    NomalStyle();
    EngineWindow::mouseMoveEvent(event);
}

bool ItemListWizard::eventFilter(QObject* watched, QEvent* event) {
    if (!built_) return false;
    if (watched == list_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            NomalStyle();
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
                menu_->popup(QCursor::pos());
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDropEvent*>(event);
            // Both enter and move must be accepted for a drop to follow. Returning true keeps the
            // tree's own drag handling from turning the files away.
            if (e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            const QStringList paths = droppedPaths(e->mimeData());
            // dropPaths() runs guarded, so the drop is accepted even when the handler fails and
            // the drag ends normally.
            runGuarded([&] { dropPaths(paths); });
            e->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
        return false;
    }
    if ((watched == pages_[0] || watched == pages_[1]) && event->type() == QEvent::MouseMove) {
        NomalStyle();
        return false;
    }
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && passwordBoxes_.contains(box) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Consumed here, Escape in a password box goes back to the list. Passed on, it could reach
        // keyPressEvent() and close the wizard.
        if (key == Qt::Key_Escape) {
            SetPicture(0);
            NomalStyle();  // the tab of the shown page
            return true;
        }
        // Every other key goes on to the box as normal typing; Return and the keypad's Enter
        // submit the box's content through passwordEntered().
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        runGuarded([&] { passwordEntered(box); });
        return true;
    }
    return EngineWindow::eventFilter(watched, event);
}

}  // namespace engineui
