/*
 * Runs the encryption wizard: page 0 collects files and folders, page 1 takes the password twice,
 * and startClicked hands both to runEncryptRows. An item lives at the same row of two lists, the
 * visible ListView1 with two columns and the hidden ListView2 with all five; appendRow, removeRow
 * and setRows change both, and rows() reads the hidden one. The label bar, menu, bottom buttons
 * and drops reach their handlers through runGuarded. SetPicture goes before NomalStyle, which
 * colours the tabs by the shown page. The constructor loads the settings that onUnload writes.
 */
#include "engineui/wizard01.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "engine/main_module.h"
#include "engineui/engine_settings.h"
#include "engineui/help_page.h"
#include "engineui/label_bar.h"
#include "engineui/set_frm.h"
#include "engineui/ui_builder.h"
#include "engineui/wizard02.h"
#include "engineui/wizard_runs.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/vb.h"
#include "platform/window_adapter.h"
#include "support/support_class1.h"

namespace engineui {
namespace {

// Follows the window's life and turns null when it is deleted; loaded() also checks whether it was
// already unloaded.
QPointer<Wizard01> g_instance;
const QString kPlace = QStringLiteral("WIZARD01");
const QString kSectionForm = QStringLiteral("V800\\FORM");
const QString kSectionHidden = QStringLiteral("V800\\HIDDEN");
const QString kCaptionStop = QStringLiteral("処理の中止");
const QString kCaptionReset = QStringLiteral("再設定の要求");
const QString kCRLF = QStringLiteral("\r\n");
// Qt takes the mask character as a Unicode number, and 63 is the question mark. It shows only
// while a box is in password mode, which applyMask decides.
const QString kMask = QStringLiteral("QLineEdit { lineedit-password-character: 63; }");

// Sizes and places are in twips. resizeEvent uses the same offsets, so a change in one place needs
// the same change in the other.
constexpr int FormWidth = 8500, FormHeight = 6000;
constexpr int PageLeft = 1800, PageTop = 240;
constexpr int ListTop = 420;

// The order is the index that buttonClicked receives, and the hints below follow the same order.
const char* const kButtons[6] = {"フォルダ追加", "フォルダ編集", "削除", "設定", "ヘルプ", "閉じる"};
const char* const kButtonHints[6] = {
    "暗号化したいフォルダ/ファイルを追加します。",
    "追加したフォルダ/ファイルの処理形態を細かく設定します。",
    "追加したフォルダ/ファイルをリストから削除します。",
    "BREVANE Ver 8++の設定を行います。",
    "暗号化ウィザードのヘルプを表示します。",
    "この画面を終了します。"};

void message(const QString& text, int icon, const QString& caption) {
    platform::msgBox(text, platform::vbOKOnly | icon, caption);
}

// URLs that are not local files, such as web links, are left out, so the result can be empty even
// when something was dropped.
QStringList droppedPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    return paths;
}

}  // namespace

Wizard01* Wizard01::instance() {
    // An unloaded window may still exist as an object; it is not used again but replaced by a new
    // one.
    if (!loaded()) g_instance = new Wizard01;
    return g_instance;
}

// Null both when there is no window and when the one there has been unloaded, so callers need a
// single test.
Wizard01* Wizard01::loaded() {
    return g_instance && !g_instance->isUnloaded() ? g_instance.data() : nullptr;
}

// Creates controls, label bar, menu and connections first and applies the stored settings last,
// since those steps need the controls. built_ is set at the very end to let eventFilter start
// working.
Wizard01::Wizard01() {
    engine::MainModule::Main();
    setObjectName(QStringLiteral("Wizard01"));
    setWindowTitle(QStringLiteral("暗号化ウィザード"));
    platform::setTwipsSize(this, FormWidth, FormHeight);

    for (int i = 0; i < 2; ++i) {
        Picture1[i] = place<QFrame>(this, item("Picture1", i), PageLeft, PageTop, FormWidth,
                                    FormHeight);
        Picture1[i]->setFrameShape(QFrame::NoFrame);
        Picture1[i]->setMouseTracking(true);
        // Installed before ListView1 exists; eventFilter would read a null pointer if built_ did
        // not hold it back until the end.
        Picture1[i]->installEventFilter(this);
    }
    // Page 0: the item list.
    ListView1 = place<QTreeWidget>(Picture1[0], QStringLiteral("ListView1"), 60, ListTop,
                                   FormWidth - 1920, FormHeight - 1350 - ListTop);
    ListView1->setHeaderLabels({QStringLiteral("ターゲットフォルダ"), QStringLiteral("保存フォルダ")});
    // The hidden list stores the full items, including the extensions and parameters that the
    // visible list does not show.
    ListView2 = new QTreeWidget(this);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setHeaderLabels({QStringLiteral("ターゲットフォルダ"), QStringLiteral("保存フォルダ"),
                                QStringLiteral("処理拡張子"), QStringLiteral("非処理拡張子"),
                                QStringLiteral("パラメータ")});
    ListView2->hide();
    for (QTreeWidget* list : {ListView1, ListView2}) {
        list->setRootIsDecorated(false);
        // Several rows can be selected together, which is why deleting works through the selection
        // in a loop.
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);  // full-row selection
    }
    ListView1->setAcceptDrops(true);
    ListView1->viewport()->setAcceptDrops(true);
    // Mouse and drop events of a tree arrive at its viewport, not at the tree itself, so the
    // filter goes there.
    ListView1->viewport()->installEventFilter(this);
    ListView1->viewport()->setMouseTracking(true);

    // Page 1: the password.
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
    for (QLineEdit* box : {Text1, Text2}) {
        // The filter gives Enter and Escape their meaning in the password boxes.
        box->installEventFilter(this);
        box->setStyleSheet(kMask);
    }

    // The button column and the page tabs.
    for (int i = 0; i < 6; ++i) {
        // The labels follow each other every 345 twips, 15 more than their height: the first at
        // 300, the sixth at 300 + 5 * 345 = 2025.
        Label1[i] = place<QLabel>(this, item("Label1", i), QString::fromUtf8(kButtons[i]), 60,
                                  300 + i * 345, 1680, 330);
    }
    Label2[0] = place<QLabel>(this, item("Label2", 0), QStringLiteral("暗号化するフォルダ"), 1860,
                              300, 2200, 300);
    Label2[1] = place<QLabel>(this, item("Label2", 1), QStringLiteral("パスワード入力"), 4080, 300,
                              2200, 300);

    Frame1 = place<QFrame>(this, QStringLiteral("Frame1"), 150, FormHeight - 1065,
                           FormWidth - 300, 600);
    Frame1->setFrameShape(QFrame::NoFrame);
    // At the design width of 8500, next starts at 6850 and back at 5530. Back is 1200 wide and
    // ends at 6730, which leaves 120 between them.
    Command1 = place<QPushButton>(Frame1, QStringLiteral("Command1"), QStringLiteral("次へ >>"),
                                  FormWidth - 1650, 120, 1200, 375);
    Command2 = place<QPushButton>(Frame1, QStringLiteral("Command2"), QStringLiteral("<< 戻る"),
                                  FormWidth - 2970, 120, 1200, 375);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    auto* panel1 = new QLabel(StatusBar1);
    Panel2 = new QLabel(StatusBar1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    StatusBar1->addWidget(panel1);
    // The stretch factor gives the second panel the free width, as it carries the hint texts.
    StatusBar1->addWidget(Panel2, 1);

    QStringList hints;
    for (const char* h : kButtonHints) hints << QString::fromUtf8(h);
    // The page is passed as a function, not a value, so the bar sees each later page change.
    bar_ = new LabelBar(this, {Label1[0], Label1[1], Label1[2], Label1[3], Label1[4], Label1[5]},
                        {Label2[0], Label2[1]}, [this] { return SetPicture(); }, Panel2, hints,
                        {QStringLiteral("暗号化したいフォルダ/ファイルを追加する画面へ切り替えます。"),
                         QStringLiteral("処理を開始する画面へ切り替えます。")});
    // The index is copied into the inner lambda. runGuarded keeps an exception from escaping into
    // Qt's event loop, which cannot handle one.
    connect(bar_, &LabelBar::buttonClicked, this,
            [this](int i) { runGuarded([=, this] { buttonClicked(i); }); });
    connect(bar_, &LabelBar::tabClicked, this,
            [this](int i) { runGuarded([=, this] { tabClicked(i); }); });

    // The list's context menu.
    MENU_ = new QMenu(QStringLiteral("menu"), this);
    MENU_->setObjectName(QStringLiteral("MENU_"));
    const char* const items[13] = {"フォルダの追加(&A)", "フォルダの編集(&E)", "-",
                                   "このフォルダに保存先を統一する(&C)", "共通の保存先を指定する(&P)",
                                   "-", "エクスプローラ(&R)", "-", "削除(&D)", "-", "設定(&S)", "-",
                                   "閉じる(&X)"};
    // Separators are counted too, so i is the number menuClicked switches on: the settings entry
    // is 11 although it is only the seventh caption that is not a separator.
    for (int i = 1; i <= 13; ++i) {
        const QString caption = QString::fromUtf8(items[i - 1]);
        if (caption == QLatin1String("-")) {
            MENU_->addSeparator()->setObjectName(item("MENUING_1", i));
            continue;
        }
        // The fourth entry opens a submenu with its own handler, so menuClicked is never called
        // with 4 from here.
        if (i == 4) {
            TOITSU_ = MENU_->addMenu(caption);
            TOITSU_->setObjectName(QStringLiteral("TOITSU_"));
            const char* const sub[4] = {"構造型として統一する(&N)", "一体型として統一する(&F)", "-",
                                        "標準に統一する(&D)"};
            for (int k = 1; k <= 4; ++k) {
                const QString c = QString::fromUtf8(sub[k - 1]);
                QAction* a = c == QLatin1String("-") ? TOITSU_->addSeparator() : TOITSU_->addAction(c);
                a->setObjectName(item("TOITSU_", k));
                // The separator is connected like the others; unifyClicked ignores its number, 3.
                connect(a, &QAction::triggered, this,
                        [this, k] { runGuarded([=, this] { unifyClicked(k); }); });
            }
            continue;
        }
        QAction* a = MENU_->addAction(caption);
        a->setObjectName(item("MENUING_1", i));
        connect(a, &QAction::triggered, this,
                [this, i] { runGuarded([=, this] { menuClicked(i); }); });
    }

    connect(Command1, &QPushButton::clicked, this, [this] { runGuarded([this] { nextClicked(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { runGuarded([this] { backClicked(); }); });
    connect(Command7, &QPushButton::clicked, this, [this] { runGuarded([this] { startClicked(); }); });
    // clicked comes from the user, not from setChecked, so the check mark that SetPassing sets
    // does not clear maskForced_. Once the user has touched the box, its state counts as their own
    // choice.
    connect(Check1, &QCheckBox::clicked, this, [this] {
        maskForced_ = false;
        applyMask();
    });
    setMouseTracking(true);

    // Load.
    support::SupportClass1 sc;
    // A place that cannot be restored must not keep the wizard from opening.
    try {
        sc.LoadRegFormPosition(this, kPlace, true, SettingApp, SectionMain);
    } catch (...) {
    }
    for (int c = 0; c < 2; ++c) {
        int w = sectionNumber(kSectionForm, c == 0 ? QStringLiteral("LIST1") : QStringLiteral("LIST2"));
        // A width of zero or less would hide the column, so 2000 twips are used instead.
        if (w <= 0) w = 2000;
        ListView1->header()->resizeSection(c, platform::pixelsFromTwips(w));
    }
    const QString fontName = platform::SettingsStore().get(SettingApp, SectionMain,
                                                           QStringLiteral("FONT-NAME"));
    // Without a stored name the labels keep the font they have.
    if (!fontName.isEmpty()) {
        for (QLabel* l : Label1) {
            QFont f = l->font();
            f.setFamily(fontName);
            l->setFont(f);
        }
        for (QLabel* l : Label2) {
            QFont f = l->font();
            f.setFamily(fontName);
            l->setFont(f);
        }
    }
    Check1->setChecked(sectionNumber(kSectionHidden, QStringLiteral("PASS")) == 1);
    // setChecked does not emit clicked, so the boxes have to be brought in line by hand.
    applyMask();
    SetPicture(0);
    NomalStyle();
    // From here on eventFilter may use the lists, the boxes and the bar, which now all exist.
    built_ = true;
}

// Shows the text of a std::exception; any other exception ends the handler without a message. In
// both cases the caller carries on normally, so a handler can stop halfway with its earlier
// changes kept.
void Wizard01::runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        message(QString::fromUtf8(e.what()), platform::vbExclamation, kCaptionStop);
    } catch (...) {
    }
}

// Both boxes follow the check box; call this after each change of it made from code.
void Wizard01::applyMask() {
    const QLineEdit::EchoMode mode = Check1->isChecked() ? QLineEdit::Password : QLineEdit::Normal;
    Text1->setEchoMode(mode);
    Text2->setEchoMode(mode);
}

void Wizard01::SetPassing(const QString& text) {
    passed_ = text;
    // A text that begins with a null character is not a password: it stays in passed_ for
    // GetCommandIng, and the boxes are left alone. An empty text clears both boxes.
    if (!text.startsWith(QChar(0))) {
        Text1->setText(text);
        Text2->setText(text);
        // A title's password is never shown in clear; the stored choice
        // stays as it was unless the user changes the box.
        if (!text.isEmpty() && !Check1->isChecked()) {
            Check1->setChecked(true);
            // Set only when the box was off before, so onUnload knows that the stored choice was
            // off.
            maskForced_ = true;
            applyMask();
        }
    }
}

// Works on the text kept by SetPassing, which therefore has to be called first. The rows are added
// to those already listed, so calling it twice adds them twice.
void Wizard01::GetCommandIng(bool) {
    try {
        support::SupportClass1().LoadRegFormPosition(this, kPlace, false, SettingApp, SectionMain);
    } catch (...) {
    }
    for (const EncryptRow& row : rowsFromPassedText(passed_)) appendRow(row);
}

void Wizard01::NomalStyle() { bar_->NomalStyle(); }

int Wizard01::GetChannelList(const QString& target, const QString& save) {
    try {
        return channelIndex(rows(), target, save);
    } catch (...) {
        // Rows count from 1, so 0 says that there is no such row; a failed search is reported the
        // same way.
        return 0;
    }
}

int Wizard01::SetPicture() const {
    for (int i = 0; i < 2; ++i)
        if (!Picture1[i]->isHidden()) return i;
    return 0;
}

// Besides switching the page, sets which of next and back can be used: next on page 0, back on
// page 1.
void Wizard01::SetPicture(int page) {
    for (int i = 0; i < 2; ++i) {
        Picture1[i]->setVisible(i == page);
        // Both pages get the current window size, because resizeEvent adjusts only the shown one
        // and the other may have missed a resize.
        platform::setTwipsGeometry(Picture1[i], PageLeft, PageTop,
                                   platform::twipsWidth(this), platform::twipsHeight(this));
    }
    // The tabs, the button column and the button frame stay above the page.
    for (QLabel* l : Label2) l->raise();
    for (QLabel* l : Label1) l->raise();
    Frame1->raise();
    StatusBar1->raise();
    Command1->setEnabled(page == 0);
    Command2->setEnabled(page == 1);
}

// The selection is read from the visible list, but the result numbers a row in either list. With
// several rows selected, the topmost counts.
int Wizard01::GetSelectedIndex() const {
    const int n = ListView2->topLevelItemCount();
    for (int i = 0; i < n && i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->isSelected()) return i + 1;
    return 0;
}

// Columns 0 to 4 match the order in which appendRow and setRows write them; all three must change
// together.
QList<EncryptRow> Wizard01::rows() const {
    QList<EncryptRow> result;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = ListView2->topLevelItem(i);
        result.append(EncryptRow{it->text(0), it->text(1), it->text(2), it->text(3), it->text(4)});
    }
    return result;
}

void Wizard01::appendRow(const EncryptRow& row) {
    // An item created with a tree as its parent is appended to that tree and owned by it.
    new QTreeWidgetItem(ListView1, {row.target, row.save});
    new QTreeWidgetItem(ListView2, {row.target, row.save, row.goExt, row.noExt, row.digits});
}

// Accepts 0, the "none selected" of GetSelectedIndex, and does nothing. Past the end
// takeTopLevelItem returns null, and deleting null is harmless.
void Wizard01::removeRow(int index) {
    if (index < 1) return;
    delete ListView1->takeTopLevelItem(index - 1);
    delete ListView2->takeTopLevelItem(index - 1);
}

// Overwrites the rows in place and neither adds nor removes any, so newRows must keep the order of
// rows(). Entries past the end of the lists are skipped. Reusing the items keeps the user's
// selection.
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
    // With no folder chosen the rows stay as they are.
    if (folder.isEmpty()) return;
    folder.chop(1);
    QList<EncryptRow> all = rows();
    commonSaveLocation(all, folder);
    setRows(all);
}

void Wizard01::unifyClicked(int entry) {
    if (entry == 3) return;
    if (rowCount() == 0) {
        message(QStringLiteral("処理するフォルダ/ファイルが追加されておりません。"),
                platform::vbExclamation, kCaptionStop);
        return;
    }
    QList<EncryptRow> all = rows();
    // The row number is 0 when nothing is selected, so the call must be ready for that value.
    unifySaveLocations(all, entry, GetSelectedIndex());
    setRows(all);
}

void Wizard01::nextClicked() {
    if (ListView1->topLevelItemCount() == 0) {
        message(QStringLiteral("暗号化するフォルダ/ファイルが設定されておりません。") + kCRLF +
                    QStringLiteral("フォルダの追加をクリックして暗号化対象を追加するか、リスト上に暗号化し"
                                   "たいフォルダやファイルをドラッグアンドドロップしてください。"),
                platform::vbExclamation, kCaptionStop);
        return;
    }
    SetPicture(1);
    NomalStyle();
    Command1->setEnabled(false);
    Command2->setEnabled(true);
    // With both boxes filled, for instance by SetPassing, the user can start at once; otherwise
    // typing begins in the first box.
    if (!Text1->text().isEmpty() && !Text2->text().isEmpty())
        Command7->setFocus();
    else
        engine::MainModule::SelectWholeText(Text1);
}

void Wizard01::backClicked() {
    SetPicture(0);
    NomalStyle();
    Command1->setEnabled(true);
    Command2->setEnabled(false);
}

// The checks run before the window is hidden, so a message still appears over the wizard with the
// focus in the box to correct.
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
    // The run is a plain call that returns when the job is over; the wizard stays out of sight
    // meanwhile.
    hide();
    const int16_t status = runEncryptRows(rows(), Text1->text());
    playSetting(outcomeSound(status, QStringLiteral("END-ENCODE")));
    // Status 0 ends the wizard. With any other status it comes back with its rows and password
    // still in place, ready for another try.
    if (status == 0)
        unload();
    else
        show();
}

// Shared by the label column and the menu, so both give the same checks and messages. Cases that
// break put the bar back at rest at the end; those that return leave it as it is.
void Wizard01::buttonClicked(int index) {
    switch (index) {
    case 0: {
        auto* editor = new Wizard02(this);
        editor->setWindowTitle(QStringLiteral("暗号化したいフォルダの追加"));
        // Form_Load comes before the editor is shown, as it does in the edit case below.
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
        if (sel > 0) selected = ListView1->topLevelItem(sel - 1);
        if (!selected) selected = ListView1->currentItem();
        if (!selected) return;
        // The visible row holds only two texts, so the full row is looked up by target and save
        // folder in the hidden list.
        const int n = GetChannelList(selected->text(0), selected->text(1));
        if (n < 1) return;
        const EncryptRow row = rows()[n - 1];
        auto* editor = new Wizard02(this);
        // The mode and the row number are set before Form_Load, and the row's values are filled in
        // after it.
        editor->EditionType = 1;
        editor->NowLIndex = int16_t(n);
        editor->Form_Load();
        editor->fillFrom(row);
        editor->setWindowTitle(QStringLiteral("フォルダ編集"));
        editor->showModal();
        break;
    }
    case 2: {
        if (ListView1->topLevelItemCount() == 0) {
            message(QStringLiteral("現在暗号化したいフォルダは追加されておりません。"),
                    platform::vbExclamation, kCaptionStop);
            return;
        }
        if (platform::msgBox(QStringLiteral("選択している項目を削除してよろしいですか？"),
                             platform::vbYesNo | platform::vbQuestion,
                             QStringLiteral("処理の確認")) == platform::vbNo)
            return;
        // The selection is searched again after each removal, because the rows below move up. With
        // rows 2 and 4 selected, row 2 goes first, the old row 4 is then found as row 3, and the
        // next search gives 0 and ends the loop.
        for (int i = GetSelectedIndex(); i >= 1; i = GetSelectedIndex()) removeRow(i);
        break;
    }
    case 3:
        SetFrm::instance()->exec();
        SetFrm::release();
        break;
    case 4:
        OpenHelpPage(QStringLiteral("bvhtml/encode.htm"));
        break;
    case 5:
        unload();
        // Returns at once, as an unloaded window needs no repainting.
        return;
    default:
        return;
    }
    // The dialogs above run their own event loops, during which the window may have been unloaded.
    if (!isUnloaded()) NomalStyle();
}

void Wizard01::tabClicked(int index) {
    if (index == 1) {
        // Page 1 is refused while there is nothing to encrypt, the same rule as in nextClicked.
        if (ListView1->topLevelItemCount() == 0) {
            message(QStringLiteral("暗号化フォルダ/ファイルが設定されておりません。") + kCRLF +
                        QStringLiteral("チャンネル追加をクリックして暗号化対象を追加するか、リスト上に暗号"
                                       "化したいフォルダやファイルをドラッグアンドドロップしてください。"),
                    platform::vbExclamation, kCaptionStop);
            return;
        }
        SetPicture(1);
        NomalStyle();
        Command1->setEnabled(false);
        Command2->setEnabled(true);
    }
    SetPicture(index);
    const bool v = !Picture1[1]->isHidden();
    // On page 1 the first five commands are struck out and disabled; the sixth, which closes the
    // wizard, stays usable. Choosing tab 0 runs the same loop and turns them on again.
    for (int i = 0; i < 5; ++i) {
        QFont f = Label1[i]->font();
        f.setStrikeOut(v);
        Label1[i]->setFont(f);
        Label1[i]->setEnabled(!v);
    }
    NomalStyle();
}

// Menu entries count from 1 with separators included, label buttons from 0: entry 9, delete,
// becomes button 2. Numbers of separators fall through to the default.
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
    for (const EncryptRow& row : rowsFromDrop(paths)) appendRow(row);
}

void Wizard01::onUnload() {
    // Stopped first, so that no tick repaints the bar while the window is going away.
    bar_->Timer1->stop();
    support::SupportClass1 sc;
    sc.SaveRegFormPosition(this, kPlace, SettingApp, SectionMain);
    platform::SettingsStore store;
    // A mask that was forced on for a passed password is stored as 0, the user's earlier choice,
    // and not as the 1 the box shows.
    store.save(SettingApp, kSectionHidden, QStringLiteral("PASS"),
               Check1->isChecked() && !maskForced_ ? QStringLiteral("1") : QStringLiteral("0"));
    // Widths are stored in twips, as the constructor expects when it converts them back to pixels.
    store.save(SettingApp, kSectionForm, QStringLiteral("LIST1"),
               sc.ValueToString(platform::twipsFromPixels(ListView1->header()->sectionSize(0))));
    store.save(SettingApp, kSectionForm, QStringLiteral("LIST2"),
               sc.ValueToString(platform::twipsFromPixels(ListView1->header()->sectionSize(1))));
    sc.SaveSystemValue(QStringLiteral("SHOWFORMING"), QStringLiteral("1"));
    sc.SaveSystemValue(QStringLiteral("SYSTEMUNLOADEND"), QString());
}

// Keeps the design's distances to the right and bottom edges, with the same offsets as the
// constructor.
void Wizard01::resizeEvent(QResizeEvent* event) {
    EngineWindow::resizeEvent(event);
    const int w = platform::twipsWidth(this);
    const int h = platform::twipsHeight(this);
    // A step that cannot be taken (the window too small) is skipped.
    if (h - 1065 > 0 && w - 300 > 0)
        platform::setTwipsGeometry(Frame1, 150, h - 1065, w - 300, 600);
    // Holds while the window is wider than 3270 twips, so the back button always keeps more than
    // 300 twips on its left.
    if (w - 3150 > 120) {
        platform::setTwipsPos(Command1, w - 1650, 120);
        platform::setTwipsPos(Command2, w - 2970, 120);
    }
    // Only the shown page is adjusted; SetPicture sizes the other one when it is switched in.
    platform::setTwipsGeometry(Picture1[SetPicture()], PageLeft, PageTop, w, h);
    // At the design size this gives 8500 - 1920 = 6580 by 6000 - 1350 - 420 = 4230 twips. A result
    // of zero or less keeps the old size.
    if (w - 1920 > 0 && h - 1350 - ListTop > 0)
        platform::setTwipsSize(ListView1, w - 1920, h - 1350 - ListTop);
    // Placed in pixels, unlike the rest: a strip 22 high along the bottom, set by hand because no
    // layout manages it.
    if (StatusBar1) StatusBar1->setGeometry(0, height() - 22, width(), 22);
}

// A move that arrives here is over the bare window, so no label is under the pointer. Moves over
// the labels are held back by LabelBar's filter.
void Wizard01::mouseMoveEvent(QMouseEvent* event) {
    NomalStyle();
    EngineWindow::mouseMoveEvent(event);
}

bool Wizard01::eventFilter(QObject* watched, QEvent* event) {
    // Events can arrive while the constructor is still creating the controls compared below.
    if (!built_) return false;
    if (watched == ListView1->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            NomalStyle();
            break;
        case QEvent::MouseButtonRelease:
            // The release is still passed on to the list; popup returns at once and does not wait
            // for a choice.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
                MENU_->popup(QCursor::pos());
            break;
        // Both events have to be accepted, or Qt never delivers the drop. Returning true keeps the
        // tree's own drag handling from refusing it. Both event classes derive from QDropEvent, so
        // the cast holds.
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDropEvent*>(event);
            if (e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            const QStringList paths = droppedPaths(e->mimeData());
            // The drop is accepted even if a handler fails, since runGuarded has dealt with the
            // exception by then.
            runGuarded([&] { dropPaths(paths); });
            e->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
        return false;
    }
    if ((watched == Picture1[0] || watched == Picture1[1]) && event->type() == QEvent::MouseMove) {
        // Over the bare page the pointer has left the labels, so the bar goes to rest without
        // waiting for the timer.
        NomalStyle();
        return false;
    }
    if ((watched == Text1 || watched == Text2) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Escape leads back to the item list instead of closing anything; the typed password stays
        // in the boxes.
        if (key == Qt::Key_Escape) {
            SetPicture(0);
            NomalStyle();  // the tab of the shown page
            return true;
        }
        // All other keys go on to the box as normal typing.
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        // Enter in the first box moves to the second, and Enter in the second starts the run if
        // both texts agree. Two empty boxes agree as well; startClicked then refuses them with its
        // own message.
        runGuarded([&] {
            if (watched == Text1) {
                if (Text1->text().isEmpty())
                    message(QStringLiteral("パスワードは１文字以上設定しなければ行けません。"),
                            platform::vbExclamation, kCaptionReset);
                else
                    Text2->setFocus();
            } else if (Text1->text() != Text2->text()) {
                message(QStringLiteral("パスワードは確認のため、上下２つに同じパスワードを設定しなけれ"
                                       "ば行けません。"),
                        platform::vbExclamation, kCaptionReset);
                engine::MainModule::SelectWholeText(Text2);
            } else {
                startClicked();
            }
        });
        // Enter has been used up here and must not reach the box as well.
        return true;
    }
    return EngineWindow::eventFilter(watched, event);
}

}  // namespace engineui
