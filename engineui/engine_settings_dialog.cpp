/*
 * Builds a modal dialog of six tabbed pages, fills it from an EngineSettingsRecord and writes a
 * fresh record back on OK. The constructor creates the widgets, connects the handlers and calls
 * load last, because load needs both. From then on clicks run applyRules, which greys out fields
 * whose option is not chosen, while the buffer box and slider update each other under the
 * bufEditing_ flag. OK runs okClicked, which checks folders and drives before RegSave writes and
 * accept closes; accept and reject both end in done, which stores the window position. One dialog
 * is shared through instance() until release() gives it up.
 */
#include "engineui/engine_settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <algorithm>
#include <cmath>

#include "engine/engine_state.h"
#include "engine/physical_memory.h"
#include "engine/record_codec.h"
#include "engineui/help_page.h"
#include "engineui/ui_builder.h"
#include "platform/dialogs.h"
#include "platform/runtime_values.h"
#include "platform/window_owner.h"
#include "support/support_toolbox.h"

namespace engineui {
namespace {

// A QPointer turns null by itself when the dialog is destroyed elsewhere, so instance() then
// builds a new one instead of returning a dangling pointer.
QPointer<SetFrm> g_instance;
// Total and available bytes that stand in for the real memory figures while set. load reads them,
// so they must be set before the dialog is created.
std::optional<std::pair<uint64_t, uint64_t>> g_memory;
// The name the window position is stored under. load and done must use the same one, or a saved
// position is never found again.
const QString kPlace = QStringLiteral("SET");
const QString kCaptionReset = QStringLiteral("再設定の要求");
const QString kFolderPrompt = QStringLiteral("初期保存フォルダを設定してください。");

// Sizes here are in twips, 15 to a pixel at 96 dpi. The page keeps equal side margins: 240 + 6735
// = 6975, which is 240 short of the form's 7215. It ends at 480 + 4095 = 4575, just above the
// button row at 4680.
constexpr int FormWidth = 7215;
constexpr int FormHeight = 5190;
constexpr int PageLeft = 240, PageTop = 480, PageWidth = 6735, PageHeight = 4095;

// Total and available physical memory in bytes.
std::pair<uint64_t, uint64_t> physicalMemory() {
    // The override wins over the machine's figures, and the system is then not asked at all.
    if (g_memory) return *g_memory;
    const engine::PhysicalMemory m = engine::readPhysicalMemory();
    return {m.total, m.available};
}

// Children placed in the returned box use coordinates relative to it, not to the page. The box
// gets no object name; a caller that needs one sets it afterwards, as for FrameOkEx and
// FrameNonEx.
QGroupBox* frame(QWidget* parent, const QString& title, int left, int top, int width,
                 int height) {
    auto* box = place<QGroupBox>(parent, QString(), left, top, width, height);
    box->setTitle(title);
    return box;
}

QLabel* label(QWidget* parent, const QString& name, const QString& text, int left, int top,
              int width, int height = 255) {
    auto* l = place<QLabel>(parent, name, text, left, top, width, height);
    // By default a QLabel guesses whether its text is rich text; fixing the format shows any
    // markup-like characters as they are.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Reads a number from a box without ever throwing: text that makes Val throw, or that gives
// infinity or NaN, counts as 0. The handlers and RegSave can therefore pass in half-typed text.
double numberOf(const QString& text) {
    try {
        const double v = platform::vb::Val(text);
        return std::isfinite(v) ? v : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

// The constructor loads the settings, but returning an existing dialog does not load them again:
// its boxes stand as they were left. To show the stored values afresh, call release() first. The
// dialog has no parent, so it lives until release() deletes it.
SetFrm* SetFrm::instance() {
    if (!g_instance) g_instance = new SetFrm;
    return g_instance;
}

// The shared pointer is cleared before the deletion is queued, so an instance() call made in
// between gets a new dialog and not the dying one. deleteLater also lets a handler of this dialog
// that is still running finish first.
void SetFrm::release() {
    SetFrm* f = g_instance;
    g_instance = nullptr;
    if (f) f->deleteLater();
}

// Passing nullopt goes back to the real figures. A dialog that already exists keeps the slider
// range and labels it was loaded with.
void SetFrm::setMemoryOverride(std::optional<std::pair<uint64_t, uint64_t>> bytes) {
    g_memory = bytes;
}

// Creates one exclusive group of radio buttons, one per caption, and registers it under its name
// for group(), optionIndex() and setOption(). The caption list must not be empty, and places needs
// at least as many points as there are captions.
QButtonGroup* SetFrm::options(QWidget* page, const char* name, const QStringList& captions,
                              const QList<QPoint>& places, int width) {
    auto* g = new QButtonGroup(this);
    g->setExclusive(true);
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = place<QRadioButton>(page, item(name, i), captions[i], places[i].x(),
                                      places[i].y(), width, 270);
        // The button's id is its position in the list, and that id is the number stored in the
        // settings. Reordering the captions would change the meaning of values already stored.
        // Without an explicit id Qt would hand out negative ones, which optionIndex reads as 0.
        g->addButton(b, i);
    }
    // Design state: the first member chosen.
    g->button(0)->setChecked(true);
    groups_.insert(QString::fromLatin1(name), g);
    // idClicked fires for the user's clicks but not for setChecked, so code that sets options
    // itself, as load does, must call applyRules afterwards.
    connect(g, &QButtonGroup::idClicked, this, [this] { applyRules(); });
    return g;
}

// Gives null for a name that options() never registered.
QButtonGroup* SetFrm::group(const QString& name) const { return groups_.value(name); }

// checkedId is -1 when no button is chosen; that case and an unknown group both read as 0, the
// first option.
int SetFrm::optionIndex(const QString& name) const {
    const QButtonGroup* g = group(name);
    return g && g->checkedId() >= 0 ? g->checkedId() : 0;
}

// The group must exist, since its pointer is used unchecked. button() gives null for an id the
// group lacks: a stored 7 in a three-button group changes nothing, so the first button stays
// chosen.
void SetFrm::setOption(const char* name, int index) {
    // A value beyond the group leaves the design state.
    if (QAbstractButton* b = group(QString::fromLatin1(name))->button(index)) b->setChecked(true);
}

SetFrm::SetFrm() : QDialog(nullptr) {
    // Above the window it is opened from.
    platform::ownByWorkingWindow(this);
    setObjectName(QStringLiteral("SetFrm"));
    setWindowTitle(QStringLiteral("BREVANE Ver 8++設定"));
    setModal(true);
    platform::setTwipsSize(this, FormWidth, FormHeight);
    platform::setBorderStyle(this, platform::BorderFixedDialog);
    // The design's 9-point face: six tabs and the page texts fit the pages.
    QFont small = font();
    small.setPointSize(9);
    setFont(small);

    TabStrip1 = place<QTabBar>(this, QStringLiteral("TabStrip1"), 120, 90, 6975, 390);
    for (const char* caption : {"暗号化－I", "暗号化－II", "復号化", "削除/エラー対処", "サウンド",
                                "パフォーマンス"})
        TabStrip1->addTab(QString::fromUtf8(caption));
    TabStrip1->setExpanding(false);
    // Narrow tabs so that all six fit; a border and a lighter face mark the
    // page shown, which the narrow style would otherwise leave unmarked.
    TabStrip1->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 3px 5px; border: 1px solid palette(mid); border-bottom: none;"
        " background: palette(button); }"
        " QTabBar::tab:selected { background: palette(base); }"));
    // The six pages lie on top of each other at the same place; SetPicture decides which one is
    // visible.
    for (int i = 0; i < 6; ++i) {
        Picture1[i] = place<QFrame>(this, item("Picture1", i), PageLeft, PageTop, PageWidth,
                                    PageHeight);
        Picture1[i]->setFrameShape(QFrame::NoFrame);
    }

    // Page 1: initial save location and initial state of new items.
    QWidget* p = Picture1[0];
    // p is the page being filled and f the frame being filled. Both are reassigned on the way
    // down, so a widget's position in this sequence decides its parent.
    QGroupBox* f = frame(p, QStringLiteral("初期保存先"), 0, 0, PageWidth, 1260);
    // Index 2, the freely chosen folder, is the one that applyRules and okClicked test for. Text1,
    // Command1 and Label1 belong to it.
    options(f, "Option1",
            {QStringLiteral("ターゲットフォルダ(&T)"), QStringLiteral("インストールフォルダ(&I)"),
             QStringLiteral("任意フォルダ(&C)"), QStringLiteral("設定しない")},
            {{120, 270}, {3360, 270}, {120, 540}, {3360, 540}}, 3120);
    Label1 = label(f, QStringLiteral("Label1"), QStringLiteral("初期保存先"), 120, 870, 1080);
    Text1 = place<QLineEdit>(f, QStringLiteral("Text1"), 1200, 840, 4440, 300);
    Command1 = place<QPushButton>(f, QStringLiteral("Command1"), QStringLiteral("設定"), 5760,
                                  825, 840, 330);
    f = frame(p, QStringLiteral("初期設定状態"), 0, 1320, PageWidth, 2775);
    options(f, "Option2", {QStringLiteral("構造型(&N)"), QStringLiteral("一体型(&F)")},
            {{120, 270}, {1560, 270}}, 1400);
    Check6 = place<QCheckBox>(f, QStringLiteral("Check6"), QStringLiteral("圧縮する(&P)"), 2880,
                              270, 1500, 270);
    Check3 = place<QCheckBox>(f, QStringLiteral("Check3"), QStringLiteral("元ファイルを削除(&D)"),
                              4440, 270, 2220, 270);
    Check4 = place<QCheckBox>(f, QStringLiteral("Check4"), QStringLiteral("フィルタをかける(&L)"),
                              120, 570, 2400, 270);
    Check15 = place<QCheckBox>(f, QStringLiteral("Check15"),
                               QStringLiteral("非処理ファイルをコピー(&Y)"), 2640, 570, 3120, 270);
    // The list and its two buttons are children of this frame, so disabling the frame disables all
    // three at once. FrameNonEx works the same way.
    FrameOkEx = frame(f, QStringLiteral("処理拡張子"), 120, 900, 2280, 1755);
    FrameOkEx->setObjectName(QStringLiteral("FrameOkEx"));
    List1 = place<QListWidget>(FrameOkEx, QStringLiteral("List1"), 90, 270, 1260, 1380);
    Command3 = place<QPushButton>(FrameOkEx, QStringLiteral("Command3"), QStringLiteral("<<追加"),
                                  1410, 270, 810, 330);
    Command4 = place<QPushButton>(FrameOkEx, QStringLiteral("Command4"), QStringLiteral("削除>>"),
                                  1410, 660, 810, 330);
    FrameNonEx = frame(f, QStringLiteral("非処理ファイル"), 2460, 900, 2280, 1755);
    FrameNonEx->setObjectName(QStringLiteral("FrameNonEx"));
    List2 = place<QListWidget>(FrameNonEx, QStringLiteral("List2"), 90, 270, 1260, 1380);
    Command5 = place<QPushButton>(FrameNonEx, QStringLiteral("Command5"), QStringLiteral("<<追加"),
                                  1410, 270, 810, 330);
    Command6 = place<QPushButton>(FrameNonEx, QStringLiteral("Command6"), QStringLiteral("削除>>"),
                                  1410, 660, 810, 330);
    const char* attributes[4] = {"読取専用(&R)", "隠しファイル(&H)", "システム(&S)",
                                 "アーカイブ(&A)"};
    // The order read-only, hidden, system, archive is fixed: load and RegSave address these boxes
    // by index. They sit 360 twips apart, from 960 down to 2040.
    for (int i = 0; i < 4; ++i)
        Check5[i] = place<QCheckBox>(f, item("Check5", i), QString::fromUtf8(attributes[i]), 4860,
                                     960 + i * 360, 1800, 270);

    // Page 2: adding to the wizard and dropped files.
    p = Picture1[1];
    f = frame(p, QStringLiteral("ウィザード追加スタイル"), 0, 0, PageWidth, 750);
    Check1 = place<QCheckBox>(f, QStringLiteral("Check1"), QStringLiteral("保存場所を統一する(&T)"),
                              240, 330, 4000, 270);
    f = frame(p, QStringLiteral("ドラッグされたファイルの処理方法"), 0, 870, PageWidth, 1320);
    options(f, "Option3",
            {QStringLiteral("ウィザードに追加(&W)"), QStringLiteral("通常処理(&D)"),
             QStringLiteral("毎回確認を取る(&E)")},
            {{240, 300}, {240, 630}, {240, 960}}, 4000);

    // Page 3: decryption.
    p = Picture1[2];
    f = frame(p, QStringLiteral("初期復元先"), 0, 0, PageWidth, 960);
    options(f, "Option6",
            {QStringLiteral("ターゲットフォルダ(&T)"), QStringLiteral("インストールフォルダ(&I)"),
             QStringLiteral("任意のフォルダ(&C)")},
            {{120, 270}, {3360, 270}, {120, 570}}, 3120);
    Text3 = place<QLineEdit>(f, QStringLiteral("Text3"), 2400, 555, 3240, 300);
    Command7 = place<QPushButton>(f, QStringLiteral("Command7"), QStringLiteral("設定"), 5760, 540,
                                  840, 330);
    f = frame(p, QStringLiteral("復号化後の処理"), 0, 1020, PageWidth, 900);
    Check11 = place<QCheckBox>(f, QStringLiteral("Check11"),
                               QStringLiteral("復元後、復元フォルダを開く(&O)"), 120, 270, 3240, 270);
    options(f, "Option7",
            {QStringLiteral("通常のフォルダで開く(&A)"), QStringLiteral("エクスプローラで開く(&P)")},
            {{3480, 270}, {3480, 570}}, 3120);
    f = frame(p, QStringLiteral("復号化先に同名のファイルが存在していた場合の処置"), 0, 1980,
              PageWidth, 1440);
    options(f, "Option4",
            {QStringLiteral("既存のファイルに[OLD]を添付する(&L)"),
             QStringLiteral("復号ファイルに[FUK]を添付する(&F)"), QStringLiteral("上書きする(&S)"),
             QStringLiteral("処理を行わない(&N)")},
            {{120, 270}, {120, 540}, {120, 810}, {120, 1080}}, 4800);
    f = frame(p, QStringLiteral("メニューからの復号化処理"), 0, 3480, PageWidth, 615);
    // This group has the same three choices as Option3 but is stored separately, in
    // dragDecProcessType instead of dragProcessType.
    options(f, "Option20",
            {QStringLiteral("ウィザードに追加(&W)"), QStringLiteral("通常処理(&D)"),
             QStringLiteral("毎回確認を取る(&E)")},
            {{120, 270}, {2400, 270}, {4200, 270}}, 2220);

    // Page 4: deletion and capacity errors.
    p = Picture1[3];
    f = frame(p, QStringLiteral("削除方式"), 0, 0, PageWidth, 1800);
    QLabel* text = label(f, QString(),
                         QStringLiteral("ファイルの削除する方法について設定をします。\n"
                                        "「安全削除」「標準削除」は、元データを安全に処理する事が出来ますが、"
                                        "時間がかかります。詳細は、マニュアルをお読み下さい。"),
                         120, 270, 6480, 900);
    text->setWordWrap(true);
    options(f, "Option11",
            {QStringLiteral("標準削除(&S)"), QStringLiteral("安全削除(&T)"),
             QStringLiteral("ＤＯＳ削除(&D)")},
            {{120, 1320}, {2280, 1320}, {4440, 1320}}, 2100);
    f = frame(p, QStringLiteral("容量オーバー時のエラー対処"), 0, 1920, PageWidth, 1560);
    text = label(f, QString(),
                 QStringLiteral("暗号化/復号化処理時したファイルを保存するとき、容量オーバーとなることが"
                                "あります。その時の対処方法について設定いたします。"),
                 120, 270, 6480, 600);
    text->setWordWrap(true);
    // The index matters here too: box 0 carries errorScape and box 1 errorNoCompress.
    Check2[0] = place<QCheckBox>(f, item("Check2", 0), QStringLiteral("未然に回避する(&B)"), 120,
                                 1020, 3000, 270);
    Check2[1] = place<QCheckBox>(f, item("Check2", 1), QStringLiteral("圧縮時は回避しない(&C)"),
                                 3360, 1020, 3240, 270);

    // Page 5: sounds.
    p = Picture1[4];
    const char* sounds[5] = {"暗号化処理が完了したときのサウンド", "復号化処理が完了したときのサウンド",
                             "パスワードが違う時のサウンド", "処理を中止したときのサウンド",
                             "その他のエラー時のサウンド"};
    // Row i is tied to sounds[i] of the record, so the captions must keep that order. Rows are 800
    // twips apart: the last starts at 60 + 4 * 800 = 3260 and its button ends at 3875, inside the
    // page height of 4095.
    for (int i = 0; i < 5; ++i) {
        const int top = 60 + i * 800;
        label(p, QString(), QString::fromUtf8(sounds[i]), 120, top, 5000);
        Text2[i] = place<QLineEdit>(p, item("Text2", i), 120, top + 300, 5520, 300);
        Command11[i] = place<QPushButton>(p, item("Command11", i), QStringLiteral("設定"), 5760,
                                          top + 285, 840, 330);
        // The row number is captured by value, because the loop variable is gone by the time the
        // button is clicked.
        connect(Command11[i], &QPushButton::clicked, this, [this, i] { chooseSound(i); });
    }

    // Page 6: performance.
    p = Picture1[5];
    f = frame(p, QStringLiteral("読み込みバッファサイズ"), 0, 0, PageWidth, 1500);
    options(f, "Option8", {QStringLiteral("自動設定（推奨）(&A)"), QStringLiteral("手動設定(&M)")},
            {{120, 270}, {3360, 270}}, 3000);
    Slider1 = place<QSlider>(f, QStringLiteral("Slider1"), 120, 600, 4200, 330);
    Slider1->setOrientation(Qt::Horizontal);
    Slider1->setToolTip(QStringLiteral("ドラッグ中に表示される数値は、100KB単位です。"));
    Text4 = place<QLineEdit>(f, QStringLiteral("Text4"), 4440, 600, 1320, 300);
    // A validator restrains typing but not setText, and it lets the box be emptied, so readers of
    // the box still go through numberOf.
    Text4->setValidator(new QIntValidator(0, std::numeric_limits<int32_t>::max(), Text4));
    LabelKB = label(f, QStringLiteral("LabelKB"), QStringLiteral("KB"), 5820, 630, 600);
    // The label for the slider's left end: its minimum of 5 units of 0.1 MB. The right-end label
    // stays empty until load knows the total memory.
    Label5[1] = label(f, item("Label5", 1), QStringLiteral("0.5MB"), 120, 960, 1200);
    Label5[0] = label(f, item("Label5", 0), QString(), 3120, 960, 1200);
    Label5[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label12 = label(f, QStringLiteral("Label12"), QString(), 120, 1230, 5000);
    f = frame(p, QStringLiteral("ファイルアクセスウェイトタイム"), 0, 1560, PageWidth, 900);
    QButtonGroup* wait = options(f, "Option9",
                                 {QStringLiteral("ウェイトしない(&W)"), QStringLiteral("自動設定（推奨）(&J)"),
                                  QStringLiteral("手動設定(&S)")},
                                 {{120, 270}, {2280, 270}, {4800, 270}}, 2400);
    // The last button ends inside the frame's border.
    QAbstractButton* manual = wait->button(2);
    // At the common width of 2400 this button would end at 4800 + 2400 = 7200, past the frame's
    // 6735. It is cut to 6735 - 4800 - 120 = 1815 twips, which leaves 120 free at the border.
    manual->resize(platform::pixelsFromTwips(PageWidth - 4800 - 120), manual->height());
    Text5 = place<QLineEdit>(f, QStringLiteral("Text5"), 4800, 555, 960, 300);
    // The pause is offered from 0 to 1500 ms, by the box as by the scroll
    // bar: the engine holds a stored pause to that range.
    Text5->setValidator(new QIntValidator(0, engine::LongestPause, Text5));
    VScroll2 = place<QScrollBar>(f, QStringLiteral("VScroll2"), 5760, 525, 255, 360);
    VScroll2->setOrientation(Qt::Vertical);
    VScroll2->setRange(0, engine::LongestPause);
    VScroll2->setSingleStep(10);
    VScroll2->setPageStep(10);
    LabelMsec = label(f, QStringLiteral("LabelMsec"), QStringLiteral("msec"), 6060, 585, 600);
    f = frame(p, QStringLiteral("リザーブフォルダ"), 0, 2520, PageWidth, 900);
    options(f, "Option10",
            {QStringLiteral("インストールフォルダ(&I)"), QStringLiteral("任意のフォルダ(&C)")},
            {{120, 270}, {3360, 270}}, 3000);
    Text6 = place<QLineEdit>(f, QStringLiteral("Text6"), 120, 555, 5520, 300);
    Command8 = place<QPushButton>(f, QStringLiteral("Command8"), QStringLiteral("設定"), 5760, 540,
                                  840, 330);
    f = frame(p, QStringLiteral("遅延処理"), 0, 3480, PageWidth, 615);
    Check7[0] = place<QCheckBox>(f, item("Check7", 0),
                                 QStringLiteral("リムーバブルドライブに対して遅延処理を有効にする(&D)"),
                                 120, 270, 6480, 270);

    Command9 = place<QPushButton>(this, QStringLiteral("Command9"), QStringLiteral("ＯＫ"), 3480,
                                  4680, 1140, 375);
    Command10 = place<QPushButton>(this, QStringLiteral("Command10"), QStringLiteral("キャンセル"),
                                   4740, 4680, 1140, 375);
    Command2 = place<QPushButton>(this, QStringLiteral("Command2"), QStringLiteral("ヘルプ"), 6000,
                                  4680, 1140, 375);
    Command9->setDefault(true);

    // Handlers.
    connect(TabStrip1, &QTabBar::currentChanged, this, [this](int i) { SetPicture(i); });
    connect(Command9, &QPushButton::clicked, this, &SetFrm::okClicked);
    // Cancel writes no settings, but reject still reaches done, so the window position is kept.
    connect(Command10, &QPushButton::clicked, this, &SetFrm::reject);
    connect(Command2, &QPushButton::clicked, this,
            [] { OpenHelpPage(QStringLiteral("bvhtml/setting.htm")); });
    connect(Command1, &QPushButton::clicked, this, [this] { OpenShowDir(kFolderPrompt, Text1); });
    connect(Command7, &QPushButton::clicked, this, [this] { OpenShowDir(kFolderPrompt, Text3); });
    connect(Command8, &QPushButton::clicked, this, [this] { OpenShowDir(kFolderPrompt, Text6); });
    connect(Command3, &QPushButton::clicked, this, [this] {
        addExtension(List1, QStringLiteral("処理したい拡張子を追加してください。"));
    });
    connect(Command5, &QPushButton::clicked, this, [this] {
        addExtension(List2, QStringLiteral("処理しない拡張子を追加してください。"));
    });
    // The current row is -1 in an empty list, and a current row need not be selected, so both are
    // tested. takeItem hands the item over to the caller, hence the delete.
    const auto removeSelected = [](QListWidget* list) {
        // Nothing selected: nothing to remove.
        const int row = list->currentRow();
        if (row >= 0 && list->item(row)->isSelected()) delete list->takeItem(row);
    };
    // removeSelected is a local of the constructor, so the handler must hold its own copy;
    // capturing it by reference would leave it dangling.
    connect(Command4, &QPushButton::clicked, this, [=, this] { removeSelected(List1); });
    connect(Command6, &QPushButton::clicked, this, [=, this] { removeSelected(List2); });
    // Unticking the filter also unticks Check15, which is about to be greyed out, so that RegSave
    // does not store it as on. Only a click does this; setChecked in load does not emit clicked,
    // so the stored pair is shown as it is.
    connect(Check4, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) Check15->setChecked(false);
        applyRules();
    });
    connect(Check11, &QCheckBox::clicked, this, [this] { applyRules(); });
    // Unlike clicked, valueChanged also fires when code moves the slider. That is why load blocks
    // the slider's signals and text4Changed raises bufEditing_.
    connect(Slider1, &QSlider::valueChanged, this, [this] { BufSizeSetView(); });
    connect(Text4, &QLineEdit::textChanged, this, [this] { text4Changed(); });
    // RegSave reads the pause from Text5 and not from the bar, so a move of the bar has to be
    // copied into the box to count.
    connect(VScroll2, &QScrollBar::valueChanged, this,
            [this](int v) { Text5->setText(QString::number(v)); });

    load();
}

// Fills every widget from the stores. It is meant for a freshly built dialog: the two extension
// lists are appended to, not cleared, so a second run would show each entry twice, and option
// values out of range rely on the first button still being chosen.
void SetFrm::load() {
    // A stored place that cannot be read (a number out of range) leaves the
    // dialog where it is; loading goes on.
    try {
        support::SupportClass1().LoadRegFormPosition(this, kPlace, false, SettingApp, SectionMain);
    } catch (...) {
    }
    const auto [totalBytes, availableBytes] = physicalMemory();
    // Shows the first page before any values are filled in; until then no page has been picked.
    SetPicture(0);

    const EngineSettingsRecord r = EngineSettingsRecord::load();
    setOption("Option1", r.fstSaveEncode);
    Text1->setText(r.fstSaveName);
    setOption("Option2", r.processType);
    Check6->setChecked(r.compress);
    Check3->setChecked(r.deleteSource);
    Check4->setChecked(r.filter);
    Check15->setChecked(r.noFileCopy);
    List1->addItems(r.okEx);
    List2->addItems(r.nonEx);
    Check5[0]->setChecked(r.readOnly);
    Check5[1]->setChecked(r.hidden);
    Check5[2]->setChecked(r.system);
    Check5[3]->setChecked(r.archive);
    Check1->setChecked(r.addStyle);
    setOption("Option3", r.dragProcessType);
    setOption("Option6", r.decodeSave);
    Text3->setText(r.decodeSaveName);
    Check11->setChecked(r.decodeOpen);
    setOption("Option7", r.decodeOpen2);
    setOption("Option4", r.decodeStyle);
    setOption("Option20", r.dragDecProcessType);
    setOption("Option11", r.deleteType);
    Check2[0]->setChecked(r.errorScape);
    Check2[1]->setChecked(r.errorNoCompress);
    for (int i = 0; i < 5; ++i) Text2[i]->setText(r.sounds[i]);

    // Memory: the slider counts 100 KB units from 0.5 MB to the total.
    const double totalMB = double(totalBytes) / 1048576.0;
    const double availableMB = double(availableBytes) / 1048576.0;
    Label5[0]->setText(platform::vb::Format(totalMB, QStringLiteral("##.##")) + QStringLiteral("MB"));
    // Raising the minimum to 5 moves the slider from 0 to 5. With signals on, BufSizeSetView would
    // answer by writing a size into Text4 that nobody chose.
    Slider1->blockSignals(true);
    Slider1->setMinimum(5);
    // One unit is 0.1 MB, or 102.4 KB, so 8192 MB of memory gives 81920 units. Below 1 MB the
    // whole part is 0, and the floor of 5 keeps the maximum from falling under the minimum.
    Slider1->setMaximum(std::max(5, int(platform::vb::Int(totalMB)) * 10));
    Slider1->blockSignals(false);
    Label12->setText(QStringLiteral("利用可能物理メモリ ") +
                     platform::vb::Format(availableMB, QStringLiteral("##.##")) + QStringLiteral("MB"));

    // Performance from the machine values.
    setOption("Option8", r.bufStyle);
    // Setting the text runs text4Changed, which moves the slider along, so the range must already
    // be in place here. A stored size the slider cannot show stays in the box and leaves the
    // slider alone.
    Text4->setText(support::SupportClass1().ValueToString(r.bufSize));
    setOption("Option9", r.waitStyle);
    // A stored pause beyond the offered range shows as the engine takes it.
    const double waitTime = std::clamp(r.waitTime, 0.0, double(engine::LongestPause));
    // Blocked so that the bar, which holds whole milliseconds, does not write to Text5. The box
    // gets the clamped value itself below, with any fraction it has.
    VScroll2->blockSignals(true);
    VScroll2->setValue(int(waitTime));
    VScroll2->blockSignals(false);
    Text5->setText(support::SupportClass1().ValueToString(waitTime));
    setOption("Option10", r.reserveStyle);
    Text6->setText(r.reserve);
    Check7[0]->setChecked(r.onDelay);

    // Setting the buttons and boxes from code fired no click handlers, so the enabled states are
    // worked out here once.
    applyRules();
}

// Works out every dependent enabled state from the current choices and keeps no state of its own,
// so it can be run again at any time once the widgets exist. Greyed-out fields keep their
// contents, and RegSave still stores them.
void SetFrm::applyRules() {
    const bool anyFolder = optionIndex(QStringLiteral("Option1")) == 2;
    for (QWidget* w : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(Command1),
                       static_cast<QWidget*>(Label1)})
        w->setEnabled(anyFolder);
    const bool decodeFolder = optionIndex(QStringLiteral("Option6")) == 2;
    Text3->setEnabled(decodeFolder);
    Command7->setEnabled(decodeFolder);
    // How to open the folder matters only when it is to be opened at all, which Check11 decides.
    for (QAbstractButton* b : group(QStringLiteral("Option7"))->buttons())
        b->setEnabled(Check11->isChecked());
    // Disabling the two frames also disables the lists and buttons inside them; Check15 and the
    // attribute boxes stand outside the frames and are switched one by one.
    const bool filter = Check4->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(Check15), static_cast<QWidget*>(FrameOkEx),
                       static_cast<QWidget*>(FrameNonEx)})
        w->setEnabled(filter);
    for (QCheckBox* c : Check5) c->setEnabled(filter);
    // The index that means "manual" depends on the group: 1 of two here, 2 of three for the wait
    // time below.
    const bool manualBuffer = optionIndex(QStringLiteral("Option8")) == 1;
    for (QWidget* w : {static_cast<QWidget*>(Text4), static_cast<QWidget*>(Slider1),
                       static_cast<QWidget*>(LabelKB), static_cast<QWidget*>(Label5[0]),
                       static_cast<QWidget*>(Label5[1])})
        w->setEnabled(manualBuffer);
    const bool manualWait = optionIndex(QStringLiteral("Option9")) == 2;
    for (QWidget* w : {static_cast<QWidget*>(Text5), static_cast<QWidget*>(VScroll2),
                       static_cast<QWidget*>(LabelMsec)})
        w->setEnabled(manualWait);
    const bool reserve = optionIndex(QStringLiteral("Option10")) == 1;
    Text6->setEnabled(reserve);
    Command8->setEnabled(reserve);
}

// Copies the slider into the buffer box as KB: position 10 gives 10 * 102.4 = 1024. It does
// nothing while the user is typing in the box, or while text4Changed is moving the slider, so the
// typed number is not replaced.
void SetFrm::BufSizeSetView() {
    if (bufEditing_ || Text4->hasFocus()) return;
    bufEditing_ = true;
    Text4->setText(QString::number(int64_t(platform::vb::Int(Slider1->value() * 102.4))));
    bufEditing_ = false;
}

// Moves the slider to match the typed size. Sizes under 512 KB, the slider's lowest position, are
// ignored: while 2048 is typed, 2, 20 and 204 do nothing, and 2048 moves it to 20. An empty box
// counts as 0 and is ignored too.
void SetFrm::text4Changed() {
    const double v = numberOf(Text4->text());
    if (v < 512) return;
    const double units = platform::vb::Int(v / 102.4);
    // Compared as doubles before the cast to int, so a huge number cannot overflow. The slider
    // then stays put, but the number remains in the box and is what RegSave stores.
    if (units < Slider1->minimum() || units > Slider1->maximum()) return;
    // The box's own update of the slider never writes back into the box.
    const bool was = bufEditing_;
    // Typing 1000 gives Int(9.77) = 9; without the flag the slider could answer with 9 * 102.4 and
    // turn the box into 921. The earlier value is put back rather than false, because this can run
    // inside BufSizeSetView, which has already set the flag.
    bufEditing_ = true;
    Slider1->setValue(int(units));
    bufEditing_ = was;
}

// Gives the index of the page shown, or 0 when all are hidden. isHidden tells whether the page
// itself was hidden, so the answer is right even before the dialog is on screen, when isVisible
// would be false for every page.
int SetFrm::SetPicture() const {
    for (int i = 0; i < 6; ++i)
        if (!Picture1[i]->isHidden()) return i;
    return 0;
}

// Shows one page and hides the others. It serves both as the tab bar's handler and as a direct
// call from load. An index outside 0 to 5 hides every page and leaves the tab as it is.
void SetFrm::SetPicture(int index) {
    for (int i = 0; i < 6; ++i) {
        Picture1[i]->setFrameShape(QFrame::NoFrame);
        platform::setTwipsGeometry(Picture1[i], PageLeft, PageTop, PageWidth, PageHeight);
        Picture1[i]->setVisible(i == index);
    }
    if (TabStrip1->currentIndex() != index && index >= 0 && index < 6) {
        // When code asks for the page, the tab has to follow; its signal is blocked because
        // currentChanged would call this method again. After a click on a tab the index already
        // matches and this part is skipped.
        const bool blocked = TabStrip1->blockSignals(true);
        TabStrip1->setCurrentIndex(index);
        TabStrip1->blockSignals(blocked);
    }
}

// An empty result leaves the box as it was, so a folder entered earlier is not lost.
void SetFrm::OpenShowDir(const QString& prompt, QLineEdit* box) {
    const QString folder = support::SupportClass1().GetShowDir(prompt);
    if (!folder.isEmpty()) box->setText(folder);
}

// Asks for an extension and appends it to the list. No answer ends it silently; an answer goes
// through acceptedExtension, which normalises it and tells the user itself when it refuses, so no
// message is needed here.
void SetFrm::addExtension(QListWidget* list, const QString& prompt) {
    const std::optional<QString> answer = platform::dialogs().inputBox(
        prompt + QStringLiteral("\r\nワイルドカード[*]や[?]は使用できません。"),
        QStringLiteral("拡張子の追加"), QString());
    if (!answer) return;
    if (const std::optional<QString> entry = acceptedExtension(*answer)) list->addItem(*entry);
}

void SetFrm::chooseSound(int row) {
    QString name;
    // The result reads the other way round from what one might expect: false means a file was
    // picked and its path is in name. Any true result leaves the row unchanged.
    if (!support::SupportClass1().GetShowOpen(name, QString(), QString(),
                                              QStringLiteral("ＷＡＶファイルを指定して下さい。"),
                                              QStringLiteral("WAVファイル|*.wav")))
        Text2[row]->setText(name);
}

// Only the result 1 counts as a missing drive; every other result lets the path pass.
bool SetFrm::driveMissing(const QString& path) const {
    return support::SupportClass1().CheckDriveNow(path) == 1;
}

// Checks run one after another and the first failure stops with a message, leaving the dialog open
// and nothing written. A folder is checked only while its option is chosen, so old text in a
// greyed-out box cannot block OK.
void SetFrm::okClicked() {
    try {
        // This only shows the message; each caller must return by itself, or the save would go
        // ahead.
        const auto refuse = [](const QString& text) {
            platform::msgBox(text, platform::vbOKOnly | platform::vbExclamation, kCaptionReset);
        };
        // "Any folder" needs a folder: an empty box would make the file
        // system's root the save folder.
        if (optionIndex(QStringLiteral("Option1")) == 2 && Text1->text().trimmed().isEmpty()) {
            refuse(QStringLiteral("初期保存先のフォルダが指定されていません。\r\n"
                                  "[暗号化－I]の初期保存先の設定を確認してください。"));
            return;
        }
        // The restore folder needs the same check, since saving adds a trailing "/" and would
        // store an empty name as "/". A box holding only blanks counts as empty.
        if (optionIndex(QStringLiteral("Option6")) == 2 && Text3->text().trimmed().isEmpty()) {
            refuse(QStringLiteral("保存先のフォルダが指定されていません。\r\n"
                                  "[復号化]の保存先の設定を確認してください。"));
            return;
        }
        // Drives are checked after the empty boxes, so an empty box is reported as a missing
        // folder and not as a missing drive.
        if (optionIndex(QStringLiteral("Option1")) == 2 && driveMissing(Text1->text())) {
            refuse(QStringLiteral("初期保存先のドライブが存在しません。\r\n"
                                  "[暗号化－I]の初期保存先の設定を確認してください。"));
            return;
        }
        if (optionIndex(QStringLiteral("Option6")) == 2 && driveMissing(Text3->text())) {
            refuse(QStringLiteral("保存先のドライブが存在しません。\r\n"
                                  "[復号化]の保存先の設定を確認してください。"));
            return;
        }
        if (optionIndex(QStringLiteral("Option10")) == 1 && driveMissing(Text6->text())) {
            refuse(QStringLiteral("リザーブフォルダのドライブが存在しません。\r\n"
                                  "[パフォーマンス]のリザーブフォルダの設定を確認してください。"));
            return;
        }
        // Reached only when every check has passed, as save writes all values in one pass.
        if (!RegSave()) {
            // Closing would pass the old settings off as the new ones.
            platform::msgBox(QStringLiteral("設定を保存できませんでした。\r\n"
                                            "設定ファイルが書き込み禁止になっていないか確認してください。"),
                             platform::vbOKOnly | platform::vbExclamation,
                             QStringLiteral("処理の中止"));
            return;
        }
        accept();
    } catch (...) {
        // Nothing escapes the event loop; the dialog stays open.
    }
}

// Gathers the widgets into a new record and saves it whole. Nothing is merged with the stored
// values: a field not filled here would be written with its default, so a field added to the
// record needs a line both here and in load.
bool SetFrm::RegSave() {
    EngineSettingsRecord r;
    r.fstSaveEncode = optionIndex(QStringLiteral("Option1"));
    r.fstSaveName = Text1->text();
    r.processType = optionIndex(QStringLiteral("Option2"));
    r.compress = Check6->isChecked();
    r.noFileCopy = Check15->isChecked();
    r.deleteSource = Check3->isChecked();
    r.filter = Check4->isChecked();
    // Read from top to bottom, so the stored text keeps the order shown in the list.
    for (int i = 0; i < List1->count(); ++i) r.okEx << List1->item(i)->text();
    for (int i = 0; i < List2->count(); ++i) r.nonEx << List2->item(i)->text();
    r.readOnly = Check5[0]->isChecked();
    r.hidden = Check5[1]->isChecked();
    r.system = Check5[2]->isChecked();
    r.archive = Check5[3]->isChecked();
    r.dragProcessType = optionIndex(QStringLiteral("Option3"));
    r.addStyle = Check1->isChecked();
    r.dragDecProcessType = optionIndex(QStringLiteral("Option20"));
    r.decodeSave = optionIndex(QStringLiteral("Option6"));
    r.decodeSaveName = Text3->text();
    r.decodeStyle = optionIndex(QStringLiteral("Option4"));
    r.decodeOpen = Check11->isChecked();
    r.decodeOpen2 = optionIndex(QStringLiteral("Option7"));
    r.deleteType = optionIndex(QStringLiteral("Option11"));
    r.errorScape = Check2[0]->isChecked();
    r.errorNoCompress = Check2[1]->isChecked();
    for (int i = 0; i < 5; ++i) r.sounds[i] = Text2[i]->text();
    r.bufStyle = optionIndex(QStringLiteral("Option8"));
    // Taken from the box and not the slider, so a size between two slider positions or outside its
    // range is stored as typed.
    r.bufSize = numberOf(Text4->text());
    r.waitStyle = optionIndex(QStringLiteral("Option9"));
    // An emptied box is stored as 0. A stored pause that load had clamped goes back as the clamped
    // value.
    r.waitTime = numberOf(Text5->text());
    r.reserveStyle = optionIndex(QStringLiteral("Option10"));
    r.reserve = Text6->text();
    r.onDelay = Check7[0]->isChecked();
    // False makes okClicked report the failure and keep the dialog open.
    return r.save();
}

// accept and reject both pass through here, so the position is stored whichever way the dialog
// ends. It is stored first, while the window still stands where the user left it; QDialog::done
// then hides it but does not delete it.
void SetFrm::done(int result) {
    support::SupportClass1().SaveRegFormPosition(this, kPlace, SettingApp, SectionMain);
    QDialog::done(result);
}

}  // namespace engineui
