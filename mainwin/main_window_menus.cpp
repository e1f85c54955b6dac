// Form2: the main window's menus and toolbar: their items, captions,
// control names and keys, which of them are offered, and where a click
// goes.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <vector>

#include "mainwin/main_window.h"
#include "mainwin/main_window_routes.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/window_adapter.h"

namespace mainwin {
namespace {

// Names of the dynamic properties that tie an action back to its table entry. buildMenus and
// buildToolbar write them, and RefreshOfferedCommands reads them to ask offersMenu about an
// action, so both sides have to use the same two names.
const char* const kControl = "control";
const char* const kIndex = "index";

// One line of a menu, and with sub filled, a submenu. The pair of control and index is the item's
// identity: it makes the object name that MenuItem searches for and is what menuTriggered receives
// on a click. The position in the list only sets the display order, so indexes may have gaps, as
// in KINOU_PUB_, which goes from 2 to 5.
struct MenuEntry {
    QString control;
    int index;        // -1: not an element of a control array
    QString caption;  // "-" is a separator
    std::vector<MenuEntry> sub = {};
};

// A whole menu. Those with inMenuBar false are the title and folder pop-ups, which buildMenus
// creates as children of the window instead of the menu bar.
struct TopMenu {
    QString name;
    QString caption;
    std::vector<MenuEntry> items;
    bool inMenuBar = true;
};

// Shared by buildMenus, which assigns the names, and MenuItem, which looks them up. A change to
// the naming has to go through here or the lookups return null.
QString itemName(const QString& control, int index) {
    return index < 0 ? control : platform::controlName(control, index);
}

// Separators take an index of their own in the control array, so FILE_F has a separator at 1
// between the items 0 and 2. Removing one does not renumber the items after it.
MenuEntry sep(const QString& control, int index) { return {control, index, QStringLiteral("-")}; }

// Builds the menu bar's menus and the two pop-up menus in their order.
std::vector<TopMenu> menuTable() {
    // Short names for the control arrays used repeatedly below. The title and folder commands
    // appear both in the edit menu and in a pop-up, under different control names (T and S, D and
    // O), because two items with the same name and index could not be told apart by MenuItem.
    const QString F = QStringLiteral("FILE_F");
    const QString T = QStringLiteral("EDIT_EDIT_title");
    const QString R = QStringLiteral("TR_PASS");
    const QString D = QStringLiteral("EDIT_EDIT_folder");
    const QString K = QStringLiteral("KINOU_PUB_");
    const QString X1 = QStringLiteral("EXBV9_1");
    const QString X2 = QStringLiteral("EXBV9_2");
    const QString S = QStringLiteral("TITLE_O_SS");
    const QString S1 = QStringLiteral("TITLE_O_SS_1");
    const QString O = QStringLiteral("FOR_F1");
    // The transfer submenu occurs twice, in the edit menu under R and in the title pop-up under
    // S1, so the control name is a parameter. The indexes 1 and 3 to 6 are the numbers that
    // MacroMenuOnText switches on; 2 is the separator.
    auto transfer = [](const QString& c) {
        return std::vector<MenuEntry>{
            {c, 1, QStringLiteral("マクロ実行(&R)")}, sep(c, 2),
            {c, 3, QStringLiteral("パスワード転送(&P)")},
            {c, 4, QStringLiteral("パスワードとＩＤを転送(&I)")},
            {c, 5, QStringLiteral("パスワードだけを表示(&E)")},
            {c, 6, QStringLiteral("パスワードをコピー(&C)")}};
    };
    // The toolbar submenu, one item for each button group. The item index is the group number,
    // counted from 1, while the captions are counted from 0: group 1 takes groups[0]. The count of
    // 12 is repeated in the loops of buildMenus and RefreshOfferedCommands, which must change
    // along with it.
    std::vector<MenuEntry> toolbarGroups;
    const char* const groups[12] = {"新規作成(&N)", "ファイル操作(&F)", "タイトル操作(&T)",
                                    "オートメーション(&A)", "公開鍵操作(&P)", "暗号化(&E)",
                                    "復号化(&D)", "メーラー(&M)", "検索(&S)", "設定(&C)",
                                    "スタンバイ(&B)", "終了(&X)"};
    for (int n = 1; n <= 12; ++n)
        toolbarGroups.push_back({QStringLiteral("SET_T_A"), n, QString::fromUtf8(groups[n - 1])});

    return {
        {QStringLiteral("FILE_"), QStringLiteral("ファイル(&F)"),
         {{F, 0, QStringLiteral("ライブラリの新規作成(&N)")}, sep(F, 1),
          {F, 2, QStringLiteral("ライブラリを開く(&O)")}, {F, 3, QStringLiteral("上書き保存(&S)")},
          {F, 4, QStringLiteral("名前を付けて保存(&A)")}, sep(F, 5),
          {F, 6, QStringLiteral("ライブラリのインポート(&I)"),
           {{QStringLiteral("FILE_FILE_"), -1, QStringLiteral("旧形式ライブラリのインポート(&O)")}}},
          sep(F, 7), {F, 8, QStringLiteral("アカウント登録(&R)")}, sep(F, 9),
          {F, 10, QStringLiteral("スタンバイ(&M)")}, {F, 11, QStringLiteral("ログアウト(&L)")},
          sep(F, 12), {F, 13, QStringLiteral("終了")}}},
        {QStringLiteral("EDIT_"), QStringLiteral("編集(&E)"),
         {{T, 1, QStringLiteral("タイトルの参照(&V)")}, sep(T, 2),
          {T, 3, QStringLiteral("タイトルの追加(&A)")}, {T, 4, QStringLiteral("タイトルの編集(&E)")},
          {T, 5, QStringLiteral("タイトルの削除(&S)")}, sep(T, 6),
          {T, 7, QStringLiteral("パスワード転送(&R)"), transfer(R)},
          sep(QStringLiteral("EDIT_EDIT"), 3), {D, 1, QStringLiteral("ルートにフォルダ追加(&M)")},
          {D, 2, QStringLiteral("フォルダ名を変更(&N)")}, sep(D, 3),
          {D, 4, QStringLiteral("フォルダの削除(&H)")}}},
        {QStringLiteral("KINOU"), QStringLiteral("公開鍵(&K)"),
         {{K, 1, QStringLiteral("オートメーションデコード(クリップボードから)(&C)")},
          {K, 2, QStringLiteral("オートメーションデコード(ファイルから)(&F)")}, sep(K, 5),
          {K, 6, QStringLiteral("公開鍵で暗号化(&E)"),
           {{QStringLiteral("KINOU_PUB_ENCODE"), 1, QStringLiteral("テキストを暗号化(&T)")},
            {QStringLiteral("KINOU_PUB_ENCODE"), 2, QStringLiteral("ファイルを暗号化(&F)")},
            {QStringLiteral("KINOU_PUB_ENCODE"), 3, QStringLiteral("タイトルを共有(&D)")}}},
          {K, 8, QStringLiteral("秘密鍵で復号化(&D)"),
           {{QStringLiteral("KINOU_PUB_DECODE"), 1, QStringLiteral("クリップボードから復号化(&F)")},
            {QStringLiteral("KINOU_PUB_DECODE"), 2, QStringLiteral("ファイルから復号化(&T)")}}},
          sep(K, 9),
          {K, 10, QStringLiteral("秘密鍵/公開鍵作成(&M)"),
           {{QStringLiteral("KINOU_PUB_MAKE"), 1, QStringLiteral("オートメーション作成(&A)")},
            {QStringLiteral("KINOU_PUB_MAKE"), 2, QStringLiteral("手動作成(&M)")}}},
          sep(K, 11),
          {K, 12, QStringLiteral("公開鍵をファイルに保存する(&S)"),
           {{QStringLiteral("KINOU_PUB_SAVE"), 1, QStringLiteral("ファイルへ保存(&S)")},
            {QStringLiteral("KINOU_PUB_SAVE"), 2, QStringLiteral("ファイルへ書き出す(&P)")}}}}},
        {QStringLiteral("EXTENSION"), QStringLiteral("拡張(&X)"),
         {{QStringLiteral("EXTENSION_1"), 1, QStringLiteral("参照ファイルの表示(&V)")},
          sep(QStringLiteral("EXTENSION_2"), -1),
          {QStringLiteral("EXTENSION_3"), -1, QStringLiteral("タイトルで暗号化(&E)"),
           {{QStringLiteral("EXTENSION_ENCODE"), 1, QStringLiteral("テキストを編集して暗号化(&E)")},
            {QStringLiteral("EXTENSION_ENCODE"), 2, QStringLiteral("クリップボードを暗号化(&T)")},
            {QStringLiteral("EXTENSION_ENCODE"), 3, QStringLiteral("ファイルをテキスト暗号化(&Z)")},
            sep(QStringLiteral("EXTENSION_ENCODE"), 4),
            {QStringLiteral("EXTENSION_ENCODE"), 5, QStringLiteral("タイトルでファイルを暗号化(&F)")}}},
          {QStringLiteral("EXTENSION_4"), -1, QStringLiteral("タイトルで復号化(&D)"),
           {{QStringLiteral("EXTENSION_DECODE"), 1, QStringLiteral("タイトルでクリップボードを復号化(&T)")},
            {QStringLiteral("EXTENSION_DECODE"), 2, QStringLiteral("タイトルでファイルを復号化(&F)")}}},
          sep(QStringLiteral("EXTENSION_5"), -1),
          {QStringLiteral("EXTENSION_6"), -1, QStringLiteral("メールを書く(&M)")},
          sep(QStringLiteral("EXTENSION_7"), -1),
          {QStringLiteral("EXTENSION_8"), -1, QStringLiteral("Oskavel(&J)")},
          {QStringLiteral("EXTENSION_LIMIT_1"), -1, QStringLiteral("KELDAシステム(&R)")}}},
        {QStringLiteral("HEIGHT_"), QStringLiteral("高度(&A)"),
         {{QStringLiteral("EXBV9_"), 1, QStringLiteral("高度暗号化(&E)"),
           {{X1, 1, QStringLiteral("暗号化(&C)")}, {X1, 2, QStringLiteral("チェックイン(&I)")},
            {X1, 3, QStringLiteral("バックアップ(&B)")}, sep(X1, 4),
            {X1, 5, QStringLiteral("暗号化ウィザード(&E)")}, sep(X1, 6),
            {X1, 7, QStringLiteral("BV8対応タイトル追加(&A)")}}},
          {QStringLiteral("EXBV9_"), 2, QStringLiteral("高度復号化(&D)"),
           {{X2, 1, QStringLiteral("復号化(&U)")}, {X2, 2, QStringLiteral("チェックアウト(&O)")},
            {X2, 3, QStringLiteral("チェックアウトするフォルダを選択(&S)")}, sep(X2, 4),
            {X2, 5, QStringLiteral("復号化ウィザード(&D)")}}},
          sep(QStringLiteral("EXBV9_3"), -1),
          {QStringLiteral("EXBV9_5"), -1, QStringLiteral("BREVANE Ver 8++(&S)")}}},
        {platform::controlName(QStringLiteral("KENSAKU_"), 2), QStringLiteral("検索(&S)"),
         {{QStringLiteral("KENSAKU_F"), 1, QStringLiteral("期限切れタイトル検索(&H)")},
          {QStringLiteral("KENSAKU_F"), 2, QStringLiteral("タイトル検索(&F)")}}},
        {QStringLiteral("SET_"), QStringLiteral("設定(&O)"),
         {{QStringLiteral("SET_SET_"), 1, QStringLiteral("ライブラリ設定(&P)")},
          {QStringLiteral("SET_SET_"), 2, QStringLiteral("TESSALINE 設定(&S)")},
          {QStringLiteral("SET_SET_"), 3, QStringLiteral("BREVANE 設定(&C)")},
          sep(QStringLiteral("SET_1"), -1),
          {QStringLiteral("SET_T_"), -1, QStringLiteral("ツールバー(&T)"), toolbarGroups},
          sep(QStringLiteral("SET_2"), -1),
          {QStringLiteral("SET_T_W"), -1, QStringLiteral("データフィールド折り返し(&W)")}}},
        {QStringLiteral("HELP_"), QStringLiteral("ヘルプ(&H)"),
         {{QStringLiteral("HELP_1"), 1, QStringLiteral("ヘルプ(&H)")}, sep(QStringLiteral("HELP_1"), 2),
          {QStringLiteral("HELP_1"), 3, QStringLiteral("バージョン情報(&A)")},
          {QStringLiteral("HELP_1"), 4, QStringLiteral("VARNHOLT のページ")}}},
        {QStringLiteral("TITLE_O_"), QStringLiteral("タイトル"),
         {{S, 1, QStringLiteral("タイトルの参照(&S)")}, sep(S, 2),
          {S, 3, QStringLiteral("タイトルの追加(&A)")}, {S, 4, QStringLiteral("タイトルの編集(&E)")},
          {S, 5, QStringLiteral("タイトルの削除(&D)")}, sep(S, 6),
          {S, 7, QStringLiteral("パスワード転送(&R)"), transfer(S1)}},
         false},
        {QStringLiteral("FOR_F"), QStringLiteral("フォルダ"),
         {{O, 1, QStringLiteral("ルートにフォルダ追加(&A)")}, {O, 2, QStringLiteral("フォルダ名の変更(&E)")},
          sep(O, 3), {O, 4, QStringLiteral("フォルダの削除(&D)")}},
         false},
    };
}

// A button or separator of the toolbar. The key serves as the action's object name, as the word
// passed to OffersButton and RunButton, and as the link from kDropItems, so it has to be unique
// within the table.
struct ToolButtonEntry {
    const char* key;  // nullptr: the separator that begins a group
    const char* tooltip;
    QStyle::StandardPixmap icon;
};

// The 36 buttons, numbered from 1 in this order.
const ToolButtonEntry kButtons[Form2::ToolbarButtons] = {
    {nullptr, nullptr, {}},
    {"NEWLIB", "新しいライブラリを作成", QStyle::SP_FileIcon},
    {nullptr, nullptr, {}},
    {"OPENLIB", "ライブラリを開く", QStyle::SP_DialogOpenButton},
    {"SAVE", "上書き保存", QStyle::SP_DialogSaveButton},
    {"RESAVE", "名前を付けて保存", QStyle::SP_DriveFDIcon},
    {nullptr, nullptr, {}},
    {"TITSHOW", "タイトル参照", QStyle::SP_FileDialogContentsView},
    {"TITMAKE", "タイトル作成", QStyle::SP_FileDialogNewFolder},
    {"TITEDIT", "タイトル編集", QStyle::SP_FileDialogDetailedView},
    {"RUNMACRO", "マクロ実行", QStyle::SP_MediaPlay},
    {"FOLMAKE", "ルートにフォルダを作成", QStyle::SP_DirIcon},
    {nullptr, nullptr, {}},
    {"AUTOCLIP", "クリップボードからオートメーションデコード", QStyle::SP_ArrowDown},
    {"AUTOFILE", "ファイルからオートメーションデコード", QStyle::SP_FileLinkIcon},
    {nullptr, nullptr, {}},
    {"ENCODETEXT", "公開鍵でテキストを暗号化", QStyle::SP_FileDialogInfoView},
    {"ENCODEFILE", "公開鍵でファイルを暗号化", QStyle::SP_DriveHDIcon},
    {"TITKYOYU", "公開鍵でタイトル共有", QStyle::SP_DriveNetIcon},
    {nullptr, nullptr, {}},
    {"ENCODETEXT2", "タイトルのパスワードでテキストを暗号化", QStyle::SP_ArrowUp},
    {"ENCODEFILE2", "タイトルのパスワードでファイルを暗号化", QStyle::SP_ArrowRight},
    {nullptr, nullptr, {}},
    {"DECODETEXT2", "タイトルのパスワードでテキスト復号化", QStyle::SP_ArrowLeft},
    {"DECODEFILE2", "タイトルのパスワードでファイルを復号化", QStyle::SP_ArrowBack},
    {nullptr, nullptr, {}},
    {"RUNMAIL", "タイトルのメールアドレスへメールを書く", QStyle::SP_MessageBoxInformation},
    {nullptr, nullptr, {}},
    {"TITFIND", "タイトルを検索", QStyle::SP_FileDialogStart},
    {nullptr, nullptr, {}},
    {"LIBSET", "ライブラリの設定", QStyle::SP_ComputerIcon},
    {"TQSET", "TESSALINE の設定", QStyle::SP_DesktopIcon},
    {nullptr, nullptr, {}},
    {"STANDBY", "スタンバイ", QStyle::SP_TitleBarMinButton},
    {nullptr, nullptr, {}},
    {"EXIT", "TESSALINE Ver 5.0 終了", QStyle::SP_DialogCloseButton},
};

// One line of a button's drop-down menu. The field button must equal a key in kButtons;
// buildToolbar skips lines whose button it cannot find. Lines of the same button appear in table
// order.
struct DropItem {
    const char* button;
    const char* key;  // nullptr: separator
    const char* caption;
};

// The drop-down items of the buttons; each runs the menu item that
// DropDownRoute names for its key.
const DropItem kDropItems[] = {
    {"RUNMACRO", "RUNTHEMACRO", "マクロ実行(&R)"},
    {"RUNMACRO", nullptr, "-"},
    {"RUNMACRO", "PASSTRA", "パスワード転送(&T)"},
    {"RUNMACRO", "PASSTRAID", "パスワードとＩＤを転送(&I)"},
    {"RUNMACRO", "PASSVIEW", "パスワードだけを表示(&E)"},
    {"RUNMACRO", "PASSCOPY", "パスワードをコピー(&C)"},
    {"AUTOCLIP", "CLIPAUTO", "オートメーションデコード"},
    {"AUTOCLIP", "CLIPMANU", "クリップボードから手動復号化"},
    {"AUTOFILE", "FILEAUTO", "オートメーションデコード"},
    {"AUTOFILE", "FILEMANU", "ファイルから手動復号化"},
    {"ENCODETEXT2", "EDITFORENCODE", "編集してから暗号化(&E)"},
    {"ENCODETEXT2", "ENCODEFORCLIP", "クリップボードの内容を暗号化(&V)"},
    {"ENCODETEXT2", "EDITFORENCODEFILE", "ファイルをテキスト暗号(&F)"},
    {"TITFIND", "TITFIND1", "期限切れタイトルを検索"},
    {"TITFIND", "TITFIND2", "名前からタイトルを検索"},
};

}  // namespace

// Creates the menus from the table, recursing into submenus. Visibility is not decided here:
// RefreshOfferedCommands does that later from the properties set on each action.
void Form2::buildMenus() {
    // A std::function because the lambda calls itself for submenus; a plain auto lambda cannot
    // name itself. Capturing by reference is fine since it is not kept beyond this call, unlike
    // the click handlers connected inside it.
    std::function<void(QMenu*, const std::vector<MenuEntry>&)> addEntries =
        [&](QMenu* menu, const std::vector<MenuEntry>& entries) {
            for (const MenuEntry& e : entries) {
                QAction* a = nullptr;
                if (e.caption == QLatin1String("-")) {
                    a = menu->addSeparator();
                } else if (!e.sub.empty()) {
                    QMenu* sub = menu->addMenu(e.caption);
                    sub->setObjectName(itemName(e.control, e.index));
                    addEntries(sub, e.sub);
                    // A submenu's parent item raises its own click when
                    // the submenu opens.
                    const QString control = e.control;
                    // Copied, not referenced: the handler lives as long as the menu, while the
                    // entry e belongs to a temporary table that is gone when the loop at the end
                    // has finished.
                    const int index = e.index;
                    connect(sub, &QMenu::aboutToShow, this,
                            [this, control, index] { menuTriggered(control, index); });
                    a = sub->menuAction();
                } else {
                    a = menu->addAction(e.caption);
                    const QString control = e.control;
                    const int index = e.index;
                    connect(a, &QAction::triggered, this,
                            [this, control, index] { menuTriggered(control, index); });
                }
                // For a submenu, the QMenu and its action now carry the same name. MenuItem and
                // Menu still find the right one because findChild also filters by type.
                a->setObjectName(itemName(e.control, e.index));
                a->setProperty(kControl, e.control);
                a->setProperty(kIndex, e.index);
            }
        };
    for (const TopMenu& top : menuTable()) {
        // The parent matters: RefreshOfferedCommands collects the direct children of the menu bar
        // and of the window, so a pop-up without this parent would not be refreshed.
        QMenu* menu = top.inMenuBar ? menuBar()->addMenu(top.caption) : new QMenu(top.caption, this);
        menu->setObjectName(top.name);
        menu->menuAction()->setObjectName(top.name);
        addEntries(menu, top.items);
    }
    // Checkable items flip their own mark before triggered is sent, which menuTriggered counts on.
    // The results of MenuItem are used without a null test, so the table must contain SET_T_A 1 to
    // 12 and SET_T_W.
    for (int n = 1; n <= 12; ++n) MenuItem(QStringLiteral("SET_T_A"), n)->setCheckable(true);
    MenuItem(QStringLiteral("SET_T_W"))->setCheckable(true);
    // setChecked does not send triggered, so setting the initial mark does not run the word wrap
    // command.
    MenuItem(QStringLiteral("SET_T_W"))->setChecked(state_.panes.wordWrap());
    // Disabled when the window is made; the command states take over.
    MenuItem(QStringLiteral("EDIT_EDIT_title"), 1)->setEnabled(false);
}

// Creates the actions first and the drop-down menus second, since the drop-down lines look up
// their button by object name.
void Form2::buildToolbar() {
    QStyle* style = QApplication::style();
    // One slot more than there are buttons, so that the arrays are indexed by button number from
    // 1; slot 0 stays unused. A button needs both flags to show: buttonVisible_ is the choice made
    // through SetToolbarButtonVisible, and buttonOffered_ says whether its command exists. The
    // latter starts false until RefreshOfferedCommands fills it.
    buttons_.fill(nullptr, ToolbarButtons + 1);
    buttonKeys_.fill(QString(), ToolbarButtons + 1);
    buttonVisible_.fill(true, ToolbarButtons + 1);
    buttonOffered_.fill(false, ToolbarButtons + 1);
    for (int n = 1; n <= ToolbarButtons; ++n) {
        const ToolButtonEntry& b = kButtons[n - 1];
        QAction* a = nullptr;
        // Separators use up button numbers too: 1 is a separator, 2 is NEWLIB, 3 a separator, 4
        // OPENLIB. Their entry in buttonKeys_ stays empty, which is how RefreshOfferedCommands
        // recognises them.
        if (!b.key) {
            a = Toolbar1->addSeparator();
            a->setObjectName(QStringLiteral("Toolbar1_separator_%1").arg(n));
        } else {
            const QString key = QString::fromLatin1(b.key);
            // The toolbar has to be the parent here, because addAction does not take ownership of
            // an existing action and the drop-down loop below searches among the toolbar's
            // children.
            a = new QAction(style->standardIcon(b.icon), QString::fromUtf8(b.tooltip), Toolbar1);
            a->setObjectName(key);
            a->setToolTip(QString::fromUtf8(b.tooltip));
            Toolbar1->addAction(a);
            buttonKeys_[n] = key;
            connect(a, &QAction::triggered, this, [this, key] { buttonTriggered(key); });
        }
        buttons_[n] = a;
    }
    // The drop-down items run the menu items they stand for.
    for (const DropItem& d : kDropItems) {
        QAction* button = Toolbar1->findChild<QAction*>(QString::fromLatin1(d.button));
        if (!button) continue;
        QMenu* menu = button->menu();
        // The first line for a button creates its menu and later ones add to it, so the six
        // RUNMACRO lines end up in one menu. MenuButtonPopup gives the arrow its own area, and a
        // click on the button itself still runs the button's command.
        if (!menu) {
            menu = new QMenu(this);
            menu->setObjectName(QString::fromLatin1(d.button) + QStringLiteral("_menu"));
            button->setMenu(menu);
            if (auto* tb = qobject_cast<QToolButton*>(Toolbar1->widgetForAction(button)))
                tb->setPopupMode(QToolButton::MenuButtonPopup);
        }
        if (!d.key) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(QString::fromUtf8(d.caption));
        const QString key = QString::fromLatin1(d.key);
        item->setObjectName(key);
        QString control;
        int index = 0;
        // Storing the route of the menu item on the drop-down item lets RefreshOfferedCommands
        // show or hide both by the same test.
        DropDownRoute(key, control, index);
        item->setProperty(kControl, control);
        item->setProperty(kIndex, index);
        connect(item, &QAction::triggered, this, [this, key] {
            QString control;
            int index = 0;
            if (DropDownRoute(key, control, index)) menuTriggered(control, index);
        });
    }
}

// Tells whether a menu item has something to run. The window's own items are offered even with no
// commands object; they must match the cases that menuTriggered handles itself, or a visible item
// would do nothing.
bool Form2::offersMenu(const QString& control, int index) const {
    // The window's own items: exit, toolbar groups, word wrap.
    if (control == QLatin1String("FILE_F") && index == 13) return true;
    if (control == QLatin1String("SET_T_A") || control == QLatin1String("SET_T_W")) return true;
    const Form2Commands* commands = neighbours().commands;
    return commands && commands->OffersMenu(control, index);
}

// Recomputes what is visible in menus and toolbar. The order counts: the buttons are judged first,
// then the separators from their buttons, and only then is the result applied to the toolbar.
void Form2::RefreshOfferedCommands() {
    // A menu shows the items whose commands exist; a submenu, or a whole
    // menu, shows when one of its items does.
    std::function<bool(QMenu*)> refresh = [&](QMenu* menu) {
        bool any = false;
        for (QAction* a : menu->actions()) {
            // Separators do not count as content, so a menu in which nothing else is offered
            // disappears.
            if (a->isSeparator()) continue;
            bool offered = false;
            if (a->menu()) offered = refresh(a->menu());
            else offered = offersMenu(a->property(kControl).toString(), a->property(kIndex).toInt());
            a->setVisible(offered);
            any = any || offered;
        }
        return any;
    };
    // Direct children only, because submenus are reached by the recursion, which also needs their
    // result for the parent item.
    QList<QMenu*> menus = menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    menus += findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);  // pop-ups
    for (QMenu* menu : menus) {
        bool shown = refresh(menu);
        // The HEIGHT_ menu needs both an offered item and the wish stored by SetEngineMenuVisible.
        if (menu->objectName() == QLatin1String("HEIGHT_")) shown = shown && engineMenuWanted_;
        menu->menuAction()->setVisible(shown);
    }

    const Form2Commands* commands = neighbours().commands;
    for (int n = 1; n <= ToolbarButtons; ++n) {
        const QString& key = buttonKeys_[n];
        if (key.isEmpty()) continue;
        buttonOffered_[n] = key == QLatin1String("EXIT") || (commands && commands->OffersButton(key));
        // The result is ignored: whether the button shows depends on its own key, not on its
        // drop-down items.
        if (QMenu* drop = buttons_[n]->menu()) refresh(drop);
    }
    // A group's separator shows with the group's buttons.
    for (int g = 1; g <= 12; ++g) {
        // first is the group's separator and the buttons follow it up to last. For a range of 3 to
        // 6, separator 3 is offered as soon as one of 4, 5 and 6 is.
        int first = 0, last = 0;
        TQ5Form2BV::ToolbarGroupButtons(g, first, last);
        bool any = false;
        for (int n = first + 1; n <= last; ++n) any = any || buttonOffered_[n];
        buttonOffered_[first] = any;
    }
    for (int n = 1; n <= ToolbarButtons; ++n)
        buttons_[n]->setVisible(buttonVisible_[n] && buttonOffered_[n]);
}

// Common end of menu clicks, opening submenus and drop-down items. Exceptions are caught here and
// reported, as they must not pass through Qt's event loop.
void Form2::menuTriggered(const QString& control, int index) {
    try {
        TQ5Form2BV bv(state_);
        if (control == QLatin1String("SET_T_A")) {
            // The item has toggled itself; the group switch reads the mark
            // as it was and toggles it.
            QAction* item = MenuItem(control, index);
            item->setChecked(!item->isChecked());
            bv.Form2SetToolBar(index);
            bv.SetRegToolBar();
            return;
        }
        if (control == QLatin1String("SET_T_W")) {
            QAction* item = MenuItem(control);
            // Takes back the toggle Qt has just made, so setTextWordLap receives the mark from
            // before the click: if the item was marked, true is passed.
            item->setChecked(!item->isChecked());
            bv.setTextWordLap(item->isChecked());
            return;
        }
        if (control == QLatin1String("FILE_F") && index == 13) {
            // Runs before close; if it throws, the error is reported and the window stays open.
            if (auto& fileMenu = neighbours().FileMenuIV) fileMenu(13);
            close();
            return;
        }
        if (Form2Commands* commands = neighbours().commands) {
            // Asked again at the click because a submenu's parent also arrives here when it opens.
            // It is visible on account of its items and may have no command of its own.
            if (commands->OffersMenu(control, index)) commands->RunMenu(*this, control, index);
        }
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void Form2::buttonTriggered(const QString& key) {
    try {
        if (key == QLatin1String("EXIT")) {
            close();
            return;
        }
        if (Form2Commands* commands = neighbours().commands) {
            if (commands->OffersButton(key)) commands->RunButton(*this, key);
        }
    } catch (const std::exception& e) {
        reportError(e);
    }
}

// Changes only whether a command is greyed out, independently of its visibility. For a button,
// index is the button number. Targets that do not exist are passed over silently.
void Form2::SetCommandEnabled(const CommandTarget& target) {
    switch (target.kind) {
    case CommandTarget::Item:
        if (QAction* a = MenuItem(target.control, target.index)) a->setEnabled(target.enabled);
        break;
    case CommandTarget::Menu:
        if (QMenu* m = Menu(target.control)) m->menuAction()->setEnabled(target.enabled);
        break;
    case CommandTarget::Button:
        if (QAction* b = ToolbarButton(target.index)) b->setEnabled(target.enabled);
        break;
    }
}

// Searches the window's whole object tree by name and gives null when nothing matches.
QAction* Form2::MenuItem(const QString& control, int index) const {
    return findChild<QAction*>(itemName(control, index));
}

QMenu* Form2::Menu(const QString& name) const { return findChild<QMenu*>(name); }

QAction* Form2::ToolbarButton(int n) const {
    return (n >= 1 && n <= ToolbarButtons) ? buttons_[n] : nullptr;
}

QString Form2::ToolbarButtonKey(int n) const {
    return (n >= 1 && n <= ToolbarButtons) ? buttonKeys_[n] : QString();
}

// Reports the stored choice, not what is on screen: a button whose command is not offered stays
// hidden although this returns true.
bool Form2::ToolbarButtonVisible(int n) const {
    return n >= 1 && n <= ToolbarButtons && buttonVisible_[n];
}

// Unlike the getters, which answer null, empty or false, a number outside 1 to ToolbarButtons
// throws. The choice is kept for a button not offered at the moment and takes effect when
// RefreshOfferedCommands finds its command.
void Form2::SetToolbarButtonVisible(int n, bool visible) {
    if (n < 1 || n > ToolbarButtons)
        throw platform::vb::Error(35600, QStringLiteral("Index out of bounds"));
    buttonVisible_[n] = visible;
    buttons_[n]->setVisible(visible && buttonOffered_[n]);
}

bool Form2::ToolbarGroupChecked(int n) const {
    const QAction* item = MenuItem(QStringLiteral("SET_T_A"), n);
    return item && item->isChecked();
}

// Sets only the mark in the menu. No triggered signal follows, so the buttons of the group are
// left as they are.
void Form2::SetToolbarGroupChecked(int n, bool checked) {
    if (QAction* item = MenuItem(QStringLiteral("SET_T_A"), n)) item->setChecked(checked);
}

// Keeps the wish in a member so that later refreshes respect it too.
void Form2::SetEngineMenuVisible(bool visible) {
    engineMenuWanted_ = visible;
    RefreshOfferedCommands();
}

}  // namespace mainwin
