// The title editor's controls, menus and toolbar: their names, captions and
// places, and where each click goes.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "small_windows/form_builder.h"
#include "platform/window_adapter.h"
#include "titleedit/data_field_box.h"
#include "titleedit/title_editor.h"
#include "titleedit/title_editor_outside_calls.h"

namespace titleedit {
namespace {

// The index does two jobs: it completes the action's object name and is the number handed to the
// menu's handler. Separators use up an index too, so in the FILE_F group the divider is 2 and the
// cancel item is 3.
struct Entry {
    int index;
    const char* caption;  // "-" a separator
};

// A negative index stands for a control without a number and gives the bare name. buildMenus names
// actions through this function and MenuItem looks them up through it, so both sides must keep
// using it.
QString itemName(const QString& control, int index) {
    return index < 0 ? control : platform::controlName(control, index);
}

}  // namespace

void Form3::buildControls() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Form3_client"));
    setCentralWidget(central);

    auto* line = small_windows::placeControl<QFrame>(central, QStringLiteral("Line1"), 0, 0, 7000, 30);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // Form3Resize stretches the lines in this list to the window's width; a line left out of it
    // would keep the width given here.
    separators << line;

    // Picture1 is the frame and Picture2 the sheet inside it that carries the fields. The scroll
    // bar is a child of Picture1, so it stays put if the sheet is moved. It starts at 6600, where
    // the sheet ends, and 6600 + 255 still fits in the frame's 6900.
    Picture1 = small_windows::placeControl<QFrame>(central, QStringLiteral("Picture1"), 60, 60, 6900, 1455);
    Picture1->setFrameShape(QFrame::StyledPanel);
    Picture2 = small_windows::placeControl<QWidget>(Picture1, QStringLiteral("Picture2"), 0, 0, 6600, 1455);
    small_windows::placeLabel(Picture2, QStringLiteral("Label1"), QStringLiteral("タイトル名"), 120, 120, 1200, 270);
    Text1 = small_windows::placeControl<QLineEdit>(Picture2, QStringLiteral("Text1"), 1380, 60, 5000, 330);
    small_windows::placeLabel(Picture2, QStringLiteral("Label2"), QStringLiteral("種類"), 120, 480, 1200, 270);
    Combo2 = small_windows::placeControl<QComboBox>(Picture2, QStringLiteral("Combo2"), 1380, 420, 2600, 330);
    small_windows::placeLabel(Picture2, QStringLiteral("Label3"), QStringLiteral("更新期間"), 120, 840, 1200, 270);
    Combo1 = small_windows::placeControl<QComboBox>(Picture2, QStringLiteral("Combo1"), 1380, 780, 2600, 330);
    small_windows::placeLabel(Picture2, QStringLiteral("Label5"), QStringLiteral("更新日"), 120, 1170, 1200, 270);
    Label6 = small_windows::placeLabel(Picture2, QStringLiteral("Label6"), QString(), 1380, 1170, 2000, 270);
    VScroll1 = small_windows::placeControl<QScrollBar>(Picture1, QStringLiteral("VScroll1"), 6600, 0, 255, 1455);
    VScroll1->setOrientation(Qt::Vertical);
    VScroll1->setRange(0, 1510);
    VScroll1->setSingleStep(100);
    VScroll1->setPageStep(400);
    // The bar starts hidden, and Form3Resize gives it room only while it is shown.
    VScroll1->hide();

    // Text3 and Text4 share one place and differ in line wrapping; Text3 is the one shown at
    // first. Form3Resize sizes only the visible box, so after a swap the other box needs a new
    // layout before its geometry is right.
    Text3 = small_windows::placeControl<DataFieldBox>(central, QStringLiteral("Text3"), 100, 1640, 6800, 3000);
    Text3->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text4 = small_windows::placeControl<DataFieldBox>(central, QStringLiteral("Text4"), 100, 1640, 6800, 3000);
    Text4->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Text4->hide();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
    for (int i = 0; i < 3; ++i) {
        // Object names count from 1 and the array from 0, so StatusPanel[0] is "Panel1". The
        // stretch factors 2, 1, 1 give the first panel about half of the bar.
        StatusPanel[i] = new QLabel(StatusBar1);
        StatusPanel[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        StatusBar1->addWidget(StatusPanel[i], i == 0 ? 2 : 1);
    }

    // The timer is only prepared here. Form3Loading starts it as its last step, so Timer1Tick
    // finds the lists and the layout already set up.
    Timer1 = small_windows::oneShotTimer(this, QStringLiteral("Timer1"), 100);
    connect(Timer1, &QTimer::timeout, this, &Form3::Timer1Tick);
}

void Form3::buildMenus() {
    // Adds one group of items that share a name prefix and a handler. It can be called more than
    // once on the same menu, which is how the settings menu gets two groups with different
    // handlers.
    auto addItems = [this](QMenu* menu, const QString& control, std::initializer_list<Entry> entries,
                           void (Form3::*handler)(int)) {
        for (const Entry& e : entries) {
            QAction* a = QString::fromUtf8(e.caption) == QLatin1String("-")
                             ? menu->addSeparator()
                             : menu->addAction(QString::fromUtf8(e.caption));
            // Separators are named as well, so that RefreshOfferedCommands can hide the one at
            // index 2 of the transfer submenu.
            a->setObjectName(itemName(control, e.index));
            // The connected lambda outlives the entry list, so it captures a copy of the number
            // and not the entry itself.
            const int index = e.index;
            // Undoing the toggle with setChecked emits toggled but not triggered, so the handler
            // still runs once per click.
            connect(a, &QAction::triggered, this, [this, a, handler, index] {
                // A check mark is the handler's to set: undo the toggle that
                // came with the click.
                if (a->isCheckable()) a->setChecked(!a->isChecked());
                // Exceptions must not travel through Qt's signal delivery, so they are turned into
                // an error report inside the slot.
                try {
                    (this->*handler)(index);
                } catch (const std::exception& ex) {
                    reportError(ex);
                }
            });
        }
    };
    auto topMenu = [this](const QString& name, const QString& caption) {
        QMenu* m = menuBar()->addMenu(caption);
        m->setObjectName(name);
        return m;
    };

    QMenu* file = topMenu(QStringLiteral("FILE_"), QStringLiteral("ファイル(&F)"));
    addItems(file, QStringLiteral("FILE_F"),
             {{1, "タイトルに反映(&S)"}, {2, "-"}, {3, "キャンセル(&X)"}}, &Form3::FileMenu);

    QMenu* pass = topMenu(QStringLiteral("PASS_"), QStringLiteral("データフィールド(&D)"));
    // The prefix of these items is FILE_P although the menu is PASS_. Lookups through MenuItem
    // need the item prefix, not the menu's name.
    addItems(pass, QStringLiteral("FILE_P"),
             {{1, "パスワードデータを編集する(&E)"}, {2, "パスワードを転送する(&T)"}},
             &Form3::PasswordMenu);
    pass->addSeparator();
    QMenu* add = pass->addMenu(QStringLiteral("項目の追加(&A)"));
    add->setObjectName(QStringLiteral("PASS_ADD"));
    addItems(add, QStringLiteral("PASS_ADD_A"),
             {{1, "一般項目(&D)"}, {2, "-"}, {3, "パスワード項目(&P)"}, {4, "ID項目(&I)"},
              {5, "マクロ追加(&M)"}, {6, "メール項目(&A)"}, {7, "URL項目(&U)"}},
             &Form3::AddItemMenu);
    QMenu* temp = pass->addMenu(QStringLiteral("テンプレート(&L)"));
    temp->setObjectName(QStringLiteral("TEMP_"));
    // This group counts from 0, unlike the add-item group above, and TemplateMenu receives 0 to 5.
    addItems(temp, QStringLiteral("TEMP_TEMP"),
             {{0, "ネットワーク(&N)"}, {1, "メールアカウント(&M)"}, {2, "Webページ(&W)"},
              {3, "暗号ソフト(&A)"}, {4, "シェアウェア(&S)"}, {5, "汎用(&H)"}},
             &Form3::TemplateMenu);

    QMenu* macro = topMenu(QStringLiteral("MACRO_"), QStringLiteral("マクロ(&M)"));
    addItems(macro, QStringLiteral("MARCTO_M"),
             {{1, "マクロを編集する(&M)"}, {2, "マクロを実行する(&R)"}}, &Form3::MacroMenu);
    // This divider belongs to no numbered group, so it gets a full name of its own, by which
    // RefreshOfferedCommands hides it together with the submenu below.
    QAction* sep = macro->addSeparator();
    sep->setObjectName(QStringLiteral("MARCTO_M_separator"));
    QMenu* transfer = macro->addMenu(QStringLiteral("パスワード転送(&P)"));
    transfer->setObjectName(QStringLiteral("MARCTO_M_1_menu"));
    // Numbers 3 to 6 agree with the command numbers of Form3Neighbours::MacroMenuIV. The toolbar
    // drop-down uses the same numbers and the same handler, so a renumbering has to be made in
    // both places.
    const std::initializer_list<Entry> transferEntries = {
        {1, "マクロ実行(&R)"}, {2, "-"}, {3, "パスワード転送(&P)"}, {4, "パスワードとＩＤを転送(&I)"},
        {5, "パスワードだけを表示(&E)"}, {6, "パスワードをコピー(&C)"}};
    addItems(transfer, QStringLiteral("MARCTO_M_1"), transferEntries, &Form3::TransferMenu);

    QMenu* trance = topMenu(QStringLiteral("TRANCE_"), QStringLiteral("転送(&T)"));
    addItems(trance, QStringLiteral("TRANCE_1"),
             {{1, "ＩＤとパスワード(&I)"}, {2, "パスワードのみ(&P)"}}, &Form3::QuickTransfer);

    QMenu* set = topMenu(QStringLiteral("SET_"), QStringLiteral("設定(&S)"));
    addItems(set, QStringLiteral("SET_SET_"),
             {{1, "常に手前で待機(&T)"}, {2, "単独表示(&K)"}, {3, "右端で折り返す(&W)"}},
             &Form3::SettingsMenu);
    set->addSeparator();
    addItems(set, QStringLiteral("SET_VIEW"),
             {{0, "タイトル情報をすべて表示(&V)"}, {1, "スクロール表示(&S)"},
              {2, "タイトル名・種類を表示(&E)"}, {3, "タイトル名・更新日時を表示(&D)"},
              {4, "タイトル名・監視状態を表示(&R)"}, {5, "タイトル情報を表示しない(&N)"}},
             &Form3::ViewMenu);
    // These bounds must match the entries added above, because the result of MenuItem is used
    // without a null test. The nine items made checkable here are the ones whose click is undone
    // before the handler runs.
    for (int i = 1; i <= 3; ++i) MenuItem(QStringLiteral("SET_SET_"), i)->setCheckable(true);
    for (int i = 0; i <= 5; ++i) MenuItem(QStringLiteral("SET_VIEW"), i)->setCheckable(true);
}

void Form3::buildToolbar() {
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, Toolbar1);
    // An empty key marks a separator; its text and icon are then never read, and SP_CustomBase
    // merely fills the field.
    struct Button {
        const char* key;
        const char* text;
        QStyle::StandardPixmap icon;
    };
    const Button buttons[] = {
        {"OK", "反映", QStyle::SP_DialogApplyButton},
        {"EXITING", "閉じる", QStyle::SP_DialogCloseButton},
        {"", "", QStyle::SP_CustomBase},
        {"BEFORE", "前の項目", QStyle::SP_ArrowUp},
        {"NEXT", "次の項目", QStyle::SP_ArrowDown},
        {"", "", QStyle::SP_CustomBase},
        {"EDITPASS", "パスワード", QStyle::SP_FileDialogDetailedView},
        {"MACRORUN", "マクロ実行", QStyle::SP_MediaPlay},
        {"MACROEDIT", "マクロ編集", QStyle::SP_FileDialogContentsView},
        {"CHANGEVIEW", "表示切替", QStyle::SP_TitleBarShadeButton},
    };
    for (const Button& b : buttons) {
        if (!*b.key) {
            Toolbar1->addSeparator();
            continue;
        }
        QAction* a = Toolbar1->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.text));
        // One key serves three ends: the action's object name, the lookup in ToolbarAction, and
        // the argument by which ToolbarButton tells the buttons apart.
        const QString key = QString::fromLatin1(b.key);
        a->setObjectName(key);
        a->setToolTip(QString::fromUtf8(b.text));
        connect(a, &QAction::triggered, this, [this, key] {
            try {
                ToolbarButton(key);
            } catch (const std::exception& ex) {
                reportError(ex);
            }
        });
    }
    // The drop-down of MACRORUN: the transfer entries by key "R_<index>".
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MACRORUN_menu"));
    // There is no divider in this list, so the keys go from R_1 to R_3 and the numbers stay those
    // of the transfer submenu.
    const std::pair<const char*, const char*> items[] = {
        {"R_1", "マクロ実行(&R)"}, {"R_3", "パスワード転送(&P)"}, {"R_4", "パスワードとＩＤを転送(&I)"},
        {"R_5", "パスワードだけを表示(&E)"}, {"R_6", "パスワードをコピー(&C)"}};
    for (const auto& [key, caption] : items) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(key));
        // The last character is the index, so "R_4" gives 4. This holds for one-digit numbers
        // only; "R_10" would give 0.
        const int index = QString::fromLatin1(key).right(1).toInt();
        connect(a, &QAction::triggered, this, [this, index] {
            try {
                TransferMenu(index);
            } catch (const std::exception& ex) {
                reportError(ex);
            }
        });
    }
    // The lookup works only after the loop above has added the button; before that it would return
    // null.
    QAction* run = ToolbarAction(QStringLiteral("MACRORUN"));
    run->setMenu(menu);
    // With MenuButtonPopup a click on the button itself still triggers MACRORUN, and only the
    // arrow beside it opens the drop-down.
    if (auto* tb = qobject_cast<QToolButton*>(Toolbar1->widgetForAction(run)))
        tb->setPopupMode(QToolButton::MenuButtonPopup);
}

// The search goes through all descendants of the form, so items in submenus are found too; an
// unknown name gives null. For example, "SET_SET_" with 3 finds the line-wrap item.
QAction* Form3::MenuItem(const QString& control, int index) const {
    return findChild<QAction*>(itemName(control, index));
}

// Only the toolbar's own actions are searched, so menu actions cannot be returned by mistake. An
// unknown key gives null.
QAction* Form3::ToolbarAction(const QString& key) const {
    for (QAction* a : Toolbar1->actions())
        if (a->objectName() == key) return a;
    return nullptr;
}

// Needs buildMenus and buildToolbar to have run, since most lookups are used unchecked. Visibility
// is computed afresh from the table on each call, so it must be called again after an entry is
// filled or emptied.
void Form3::RefreshOfferedCommands() {
    const Form3Neighbours& n = form3Neighbours();
    const bool editor = bool(n.EditMacro);
    const bool transfer = bool(n.MacroMenuIV);
    MenuItem(QStringLiteral("MARCTO_M"), 1)->setVisible(editor);
    MenuItem(QStringLiteral("MARCTO_M_1"), 1)->setVisible(editor);
    // The divider is shown only when there are items on both sides of it. With the macro editor
    // alone, just item 1 is left; with the transfer commands alone, items 3 to 6.
    MenuItem(QStringLiteral("MARCTO_M_1"), 2)->setVisible(editor && transfer);
    for (int i = 3; i <= 6; ++i) MenuItem(QStringLiteral("MARCTO_M_1"), i)->setVisible(transfer);
    // A submenu is hidden through its menuAction, the entry in the parent menu; the QMenu itself
    // is only the popup.
    if (QMenu* m = findChild<QMenu*>(QStringLiteral("MARCTO_M_1_menu")))
        m->menuAction()->setVisible(editor || transfer);
    if (QAction* s = findChild<QAction*>(QStringLiteral("MARCTO_M_separator")))
        s->setVisible(editor || transfer);
    ToolbarAction(QStringLiteral("MACROEDIT"))->setVisible(editor);
    if (QMenu* m = findChild<QMenu*>(QStringLiteral("MACRORUN_menu"))) {
        // R_1 depends on the macro editor and the other entries on the transfer commands, the same
        // split as in the submenu.
        for (QAction* a : m->actions())
            a->setVisible(a->objectName() == QLatin1String("R_1") ? editor : transfer);
    }
}

}  // namespace titleedit
