/*
 * Builds the encryption wizard's window and turns its input into a run of encryption jobs. Rows
 * come from a passed path list, from drops or from the editor window, and each is held twice at
 * the same index: target and save location in the visible list, all five columns in a hidden one
 * that the run reads. appendRow, removeRow and setRows change both lists together, and every
 * lookup by row number relies on that. SetPassing has to come before GetCommandIng, which reads
 * the text it stored. The password page then leads to startClicked, which runs the rows and either
 * unloads the window or brings it back.
 */
#include "engineui/encrypt_wizard.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include "engine/engine_state.h"
#include "engineui/encrypt_item_editor.h"
#include "engineui/engine_settings.h"
#include "engineui/label_bar.h"
#include "engineui/ui_builder.h"
#include "engineui/wizard_runs.h"
#include "platform/dialogs.h"
#include "platform/runtime_values.h"
#include "support/support_toolbox.h"

namespace engineui {
namespace {

// A QPointer turns null by itself when the window is deleted, so loaded() cannot hand out a
// dangling pointer.
QPointer<Wizard01> g_instance;
const QString kPlace = QStringLiteral("WIZARD01");
const QString kCRLF = QStringLiteral("\r\n");

// One hint per label button, in the order of the indices buttonClicked takes: 0 adds, 1 edits, 2
// removes. The texts are decoded with fromUtf8, so the literals must stay UTF-8.
const char* const kButtonHints[6] = {
    "暗号化したいフォルダ/ファイルを追加します。",
    "追加したフォルダ/ファイルの処理形態を細かく設定します。",
    "追加したフォルダ/ファイルをリストから削除します。",
    "BREVANE Ver 8++の設定を行います。",
    "暗号化ウィザードのヘルプを表示します。",
    "この画面を終了します。"};

// Uses kPlace, so it has to stay below it: statics of one source file are initialised from top to
// bottom.
const WizardNames kNames{
    .window = QStringLiteral("Wizard01"), .title = QStringLiteral("暗号化ウィザード"),
    .page = "Picture1", .buttons = "Label1", .tabs = "Label2",
    .next = QStringLiteral("Command1"), .back = QStringLiteral("Command2"), .place = kPlace,
    .columnKeys = {QStringLiteral("LIST1"), QStringLiteral("LIST2")},
    .tabCaptions = {QStringLiteral("暗号化するフォルダ"), QStringLiteral("パスワード入力")},
    .helpPage = QStringLiteral("bvhtml/encode.htm"), .pageTop = 240};

}  // namespace

// A window that is unloaded but not yet destroyed counts as absent, so a new one takes its place
// in g_instance.
Wizard01* Wizard01::instance() {
    if (!loaded()) g_instance = new Wizard01;
    return g_instance;
}

Wizard01* Wizard01::loaded() {
    return g_instance && !g_instance->isUnloaded() ? g_instance.data() : nullptr;
}

// The base class has already created the shared controls; the members filled first are only second
// names for the same objects. They must be set before the code below uses them, as Picture1[1] is
// the parent of the password controls.
Wizard01::Wizard01() : ItemListWizard(kNames) {
    std::copy(std::begin(pages_), std::end(pages_), Picture1);
    std::copy(std::begin(buttons_), std::end(buttons_), Label1);
    std::copy(std::begin(tabs_), std::end(tabs_), Label2);
    ListView1 = list_;
    Frame1 = frame_;
    Command1 = next_;
    Command2 = back_;
    StatusBar1 = statusBar_;

    // The store list behind the visible one: every column of a row.
    ListView1->setAcceptDrops(true);
    ListView2 = new QTreeWidget(this);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    // The header order is the column order 0 to 4 that rows(), appendRow and setRows use by
    // number; a change here has to be made in all three.
    ListView2->setHeaderLabels({QStringLiteral("ターゲットフォルダ"), QStringLiteral("保存フォルダ"),
                                QStringLiteral("処理拡張子"), QStringLiteral("非処理拡張子"),
                                QStringLiteral("パラメータ")});
    ListView2->hide();
    ListView2->setRootIsDecorated(false);
    ListView2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView2->setSelectionBehavior(QAbstractItemView::SelectRows);

    // Page 1: the password, twice.
    QWidget* p = Picture1[1];
    Label3 = place<QLabel>(p, QStringLiteral("Label3"),
                           QStringLiteral("確認のため上下同じパスワードを入力してください。"), 240,
                           ListTop, 6000, 255);
    Text1 = place<QLineEdit>(p, QStringLiteral("Text1"), 240, ListTop + 360, 4200, 315);
    Text2 = place<QLineEdit>(p, QStringLiteral("Text2"), 240, ListTop + 780, 4200, 315);
    Check1 = place<QCheckBox>(p, QStringLiteral("Check1"), QStringLiteral("パスワードを隠す(&R)"),
                              240, ListTop + 1200, 3000, 270);
    Command7 = place<QPushButton>(p, QStringLiteral("Command7"), QStringLiteral("処理開始(&G)"),
                                  4560, ListTop + 780, 1500, 330);
    Label4 = place<QLabel>(p, QStringLiteral("Label4"),
                           QStringLiteral("最大で256バイトまで設定が出来ます。全角文字も利用可能で"
                                          "すが、互換性の問題から出来るだけ使用しないでください。"),
                           240, ListTop + 1620, 6000, 800);
    Label4->setWordWrap(true);
    // Hands the password controls to the base class, which is possible only once all four exist.
    setPasswordControls({Text1, Text2}, Check1, Command7);

    // The status bar's hint panel and the label bar that fills it.
    auto* panel1 = new QLabel(StatusBar1);
    Panel2 = new QLabel(StatusBar1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    StatusBar1->addWidget(panel1);
    // Stretch 1 gives the hint panel the width that the first panel leaves over.
    StatusBar1->addWidget(Panel2, 1);
    QStringList hints;
    for (const char* h : kButtonHints) hints << QString::fromUtf8(h);
    makeLabelBar(Panel2, hints,
                 {QStringLiteral("暗号化したいフォルダ/ファイルを追加する画面へ切り替えます。"),
                  QStringLiteral("処理を開始する画面へ切り替えます。")});

    // Entries count from 1 and separators count too, so "エクスプローラ" is 7, "削除" 9, "設定" 11 and "閉じる"
    // 13. menuClicked and addSubMenu rely on these numbers; an inserted caption shifts all that
    // follow. Building the menu in this constructor, not in the base's, lets a virtual call reach
    // this class's addSubMenu.
    buildMenu("MENUING_1",
              {QStringLiteral("フォルダの追加(&A)"), QStringLiteral("フォルダの編集(&E)"),
               QStringLiteral("-"), QStringLiteral("このフォルダに保存先を統一する(&C)"),
               QStringLiteral("共通の保存先を指定する(&P)"), QStringLiteral("-"),
               QStringLiteral("エクスプローラ(&R)"), QStringLiteral("-"), QStringLiteral("削除(&D)"),
               QStringLiteral("-"), QStringLiteral("設定(&S)"), QStringLiteral("-"),
               QStringLiteral("閉じる(&X)")});
    MENU_ = menu_;
    loadSettings();
}

// Entry 4 of the context menu is the submenu that unifies save locations.
bool Wizard01::addSubMenu(int index, const QString& caption) {
    if (index != 4) return false;
    // Uses the base's menu_, because MENU_ is assigned only after buildMenu has returned.
    TOITSU_ = menu_->addMenu(caption);
    TOITSU_->setObjectName(QStringLiteral("TOITSU_"));
    const char* const sub[4] = {"構造型として統一する(&N)", "一体型として統一する(&F)", "-",
                                "標準に統一する(&D)"};
    // Numbered from 1 with the separator included, so that k matches the entries of unifyClicked:
    // 1, 2 and 4 act, 3 is the line. The lambda takes k by value, since the loop variable is gone
    // when the entry is clicked.
    for (int k = 1; k <= 4; ++k) {
        const QString c = QString::fromUtf8(sub[k - 1]);
        QAction* a = c == QLatin1String("-") ? TOITSU_->addSeparator() : TOITSU_->addAction(c);
        a->setObjectName(item("TOITSU_", k));
        connect(a, &QAction::triggered, this,
                [this, k] { runGuarded([=, this] { unifyClicked(k); }); });
    }
    return true;
}

// The raw text is kept in either case for GetCommandIng. A leading NUL marks a path list and
// leaves the password boxes alone; any other text overwrites both, so an empty one clears them and
// leaves the masking as it is.
void Wizard01::SetPassing(const QString& text) {
    passed_ = text;
    if (!text.startsWith(QChar(0))) {
        Text1->setText(text);
        Text2->setText(text);
        if (!text.isEmpty()) forceMask();
    }
}

// Rows are appended and passed_ is not cleared, so a second call would add the same paths again.
// The flag is ignored.
void Wizard01::GetCommandIng(bool) {
    try {
        // Restoring the window position is optional: a failure is swallowed so that the passed
        // rows are still added.
        support::SupportClass1().LoadRegFormPosition(this, kPlace, false, SettingApp, SectionMain);
    } catch (...) {
    }
    for (const EncryptRow& row : rowsFromPassedText(passed_)) appendRow(row);
}

int Wizard01::GetChannelList(const QString& target, const QString& save) {
    try {
        return channelIndex(rows(), target, save);
    } catch (...) {
        // A failed lookup looks the same to the caller as no match.
        return 0;
    }
}

// Returns copies read from the hidden list; changes to them reach the window only through setRows.
QList<EncryptRow> Wizard01::rows() const {
    QList<EncryptRow> result;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = ListView2->topLevelItem(i);
        result.append(EncryptRow{it->text(0), it->text(1), it->text(2), it->text(3), it->text(4)});
    }
    return result;
}

void Wizard01::appendRow(const EncryptRow& row) {
    // An item built with a tree as its parent appends itself and belongs to that tree. Both lines
    // are needed, or the two lists would no longer match by index.
    new QTreeWidgetItem(ListView1, {row.target, row.save});
    new QTreeWidgetItem(ListView2, {row.target, row.save, row.goExt, row.noExt, row.digits});
}

void Wizard01::removeRow(int index) {
    // Row 0 means "none" elsewhere in this class, so it is ignored. For a number beyond the end
    // takeTopLevelItem returns null, and deleting null does nothing.
    if (index < 1) return;
    delete ListView1->takeTopLevelItem(index - 1);
    delete ListView2->takeTopLevelItem(index - 1);
}

// Rewrites the existing items in place, so the selection survives. It neither adds nor removes
// rows: surplus entries are ignored, and items beyond the given rows keep their text.
void Wizard01::setRows(const QList<EncryptRow>& newRows) {
    for (int i = 0; i < newRows.size(); ++i) {
        const EncryptRow& row = newRows[i];
        if (QTreeWidgetItem* v = ListView1->topLevelItem(i)) {
            v->setText(0, row.target);
            v->setText(1, row.save);
        }
        if (QTreeWidgetItem* s = ListView2->topLevelItem(i)) {
            const QStringList texts{row.target, row.save, row.goExt, row.noExt, row.digits};
            for (int c = 0; c < 5; ++c) s->setText(c, texts[c]);
        }
    }
}

int Wizard01::rowCount() const { return ListView2->topLevelItemCount(); }

void Wizard01::ChooseSaveFolder() {
    QString folder = support::SupportClass1().GetShowDir(
        QStringLiteral("保存したいフォルダを指定して下さい。"));
    // An empty answer leaves the rows untouched.
    if (folder.isEmpty()) return;
    // commonSaveLocation expects the folder without its trailing "/": "/home/a/" becomes
    // "/home/a", and the root "/" becomes empty.
    folder.chop(1);
    QList<EncryptRow> all = rows();
    commonSaveLocation(all, folder);
    setRows(all);
}

void Wizard01::unifyClicked(int entry) {
    // Entry 3 is the separator, which is connected like the other entries.
    if (entry == 3) return;
    if (rowCount() == 0) {
        message(QStringLiteral("処理するフォルダ/ファイルが追加されておりません。"),
                platform::vbExclamation, kCaptionStop);
        return;
    }
    QList<EncryptRow> all = rows();
    // The selected row number counts from 1; 0 for no selection is allowed and gives an empty
    // base.
    unifySaveLocations(all, entry, GetSelectedIndex());
    setRows(all);
}

bool Wizard01::mayLeaveFirstPage() {
    if (ListView1->topLevelItemCount() > 0) return true;
    message(QStringLiteral("暗号化するフォルダ/ファイルが設定されておりません。") + kCRLF +
                QStringLiteral("フォルダの追加をクリックして暗号化対象を追加するか、リスト上に暗号化し"
                               "たいフォルダやファイルをドラッグアンドドロップしてください。"),
            platform::vbExclamation, kCaptionStop);
    return false;
}

void Wizard01::focusPasswordPage() {
    // With both boxes already filled, for instance by SetPassing, the start button gets the focus.
    // Whether they agree is checked only in startClicked.
    if (!Text1->text().isEmpty() && !Text2->text().isEmpty())
        Command7->setFocus();
    else
        engine::MainModule::SelectWholeText(Text1);
}

// The first box only has to be non-empty to pass the focus on; the second must equal the first to
// start the run. Two empty boxes are equal and get as far as startClicked, which refuses them.
void Wizard01::passwordEntered(QLineEdit* box) {
    if (box == Text1) {
        if (Text1->text().isEmpty())
            message(QStringLiteral("パスワードは１文字以上設定しなければ行けません。"),
                    platform::vbExclamation, kCaptionReset);
        else
            Text2->setFocus();
    } else if (Text1->text() != Text2->text()) {
        message(QStringLiteral("パスワードは確認のため、上下２つに同じパスワードを設定しなければ行け"
                               "ません。"),
                platform::vbExclamation, kCaptionReset);
        engine::MainModule::SelectWholeText(Text2);
    } else {
        startClicked();
    }
}

// Checks everything again, since the start button can be pressed without passing through
// passwordEntered. The empty test comes first, so two empty boxes do not count as a match.
void Wizard01::startClicked() {
    if (Text1->text().isEmpty()) {
        message(QStringLiteral("パスワードは必ず１文字以上で設定しなければいけません。"),
                platform::vbExclamation, kCaptionReset);
        engine::MainModule::SelectWholeText(Text1);
        return;
    }
    if (Text1->text() != Text2->text()) {
        message(QStringLiteral("パスワードは上下同じ文字を設定してください。"),
                platform::vbExclamation, kCaptionReset);
        engine::MainModule::SelectWholeText(Text2);
        return;
    }
    // The window is only hidden during the run: on a status other than 0 it comes back with its
    // rows and password still in place for another try.
    hide();
    const int16_t status = runEncryptRows(rows(), Text1->text());
    playSetting(outcomeSound(status, QStringLiteral("END-ENCODE")));
    if (status == 0)
        unload();
    else
        show();
}

// Handles the buttons that work on the rows and leaves the rest to the base class, returning at
// once there because that call may end the window.
void Wizard01::buttonClicked(int index) {
    switch (index) {
    case 0: {
        auto* editor = new Wizard02(this);
        editor->setWindowTitle(QStringLiteral("暗号化したいフォルダの追加"));
        editor->Form_Load();
        editor->showModal();
        break;
    }
    case 1: {
        if (rowCount() == 0) {
            message(QStringLiteral("暗号化するフォルダは追加されておりません。"),
                    platform::vbExclamation, kCaptionStop);
            return;
        }
        // The selected row, else the current one; with neither there is
        // nothing to edit.
        QTreeWidgetItem* selected = nullptr;
        const int sel = GetSelectedIndex();
        // Selection numbers count from 1, tree items from 0.
        if (sel > 0) selected = ListView1->topLevelItem(sel - 1);
        if (!selected) selected = ListView1->currentItem();
        if (!selected) return;
        // The row is looked up by its texts in the hidden list, because the visible item lacks the
        // extension lists and the digits.
        const int n = GetChannelList(selected->text(0), selected->text(1));
        if (n < 1) return;
        const EncryptRow row = rows()[n - 1];
        auto* editor = new Wizard02(this);
        // Mode and row number are set before Form_Load and the row's values are filled in after
        // it, so nothing Form_Load sets can overwrite them.
        editor->EditionType = 1;
        editor->NowLIndex = int16_t(n);
        editor->Form_Load();
        editor->fillFrom(row);
        editor->setWindowTitle(QStringLiteral("フォルダ編集"));
        editor->showModal();
        break;
    }
    case 2:
        if (!removeSelectedRows(QStringLiteral("現在暗号化したいフォルダは追加されておりません。")))
            return;
        break;
    default:
        ItemListWizard::buttonClicked(index);
        return;
    }
    // The window may have been unloaded in the meantime; then its labels are not restyled.
    if (!isUnloaded()) NomalStyle();
}

void Wizard01::tabClicked(int index) {
    // The password page stays closed while the list is empty; the message leaves the current page
    // as it is.
    if (index == 1) {
        if (ListView1->topLevelItemCount() == 0) {
            message(QStringLiteral("暗号化フォルダ/ファイルが設定されておりません。") + kCRLF +
                        QStringLiteral("チャンネル追加をクリックして暗号化対象を追加するか、リスト上に暗号"
                                       "化したいフォルダやファイルをドラッグアンドドロップしてください。"),
                    platform::vbExclamation, kCaptionStop);
            return;
        }
        SetPicture(1);
        NomalStyle();
    }
    // The page must be switched before v is read. isHidden tells which page was chosen even while
    // the window itself is not on screen, where isVisible would be false for both.
    SetPicture(index);
    // On the password page the item buttons are struck out.
    const bool v = !Picture1[1]->isHidden();
    // Stops at index 4, so the last button, which closes the window, stays usable on the password
    // page.
    for (int i = 0; i < 5; ++i) {
        QFont f = Label1[i]->font();
        f.setStrikeOut(v);
        Label1[i]->setFont(f);
        Label1[i]->setEnabled(!v);
    }
    NomalStyle();
}

// Maps menu numbers to the label buttons' handlers, so both ways behave alike. Entry 4 opens the
// submenu and has no action here; separators end in default.
void Wizard01::menuClicked(int index) {
    switch (index) {
    case 1: buttonClicked(0); break;
    case 2: buttonClicked(1); break;
    case 5: ChooseSaveFolder(); break;
    case 7: engine::MainModule::ShellOpenFile(QStringLiteral("explorer.exe"), QString()); break;
    case 9: buttonClicked(2); break;
    case 11: buttonClicked(3); break;
    case 13: buttonClicked(5); break;
    default: break;
    }
}

void Wizard01::dropPaths(const QStringList& paths) {
    // Dropped rows go below the existing ones, and a path that is already listed is not filtered
    // out here.
    for (const EncryptRow& row : rowsFromDrop(paths)) appendRow(row);
}

}  // namespace engineui
