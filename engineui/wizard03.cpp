/*
 * Runs a two-page window for decrypting: the first page holds a list of target and save path
 * pairs, the second a password box. Rows come from text handed over by a caller, from drops on the
 * list, or from the add and edit dialog. Side labels, context menu, buttons and keys lead to the
 * same few handlers, mostly through a guard that catches exceptions. Starting reads the list back
 * from the widget, passes it with the password to the decryption routine, and closes the window
 * only when the status is zero. Window position, column widths and the mask choice are loaded on
 * construction and saved on unload.
 */
#include "engineui/wizard03.h"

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
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "engine/main_module.h"
#include "engineui/decrypt_items.h"
#include "engineui/engine_settings.h"
#include "engineui/help_page.h"
#include "engineui/label_bar.h"
#include "engineui/set_frm.h"
#include "engineui/ui_builder.h"
#include "engineui/wizard04.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/vb.h"
#include "platform/window_adapter.h"
#include "support/support_class1.h"

namespace engineui {
namespace {

// The pointer turns null by itself when the window is destroyed, so no destructor has to clear it.
QPointer<Wizard03> g_instance;
const QString kPlace = QStringLiteral("WIZARD03");
const QString kSectionForm = QStringLiteral("V800\\FORM");
const QString kSectionHidden = QStringLiteral("V800\\HIDDEN");
const QString kCaptionStop = QStringLiteral("処理の中止");
const QString kCaptionReset = QStringLiteral("再設定の要求");
const QString kCRLF = QStringLiteral("\r\n");
// This character shows only while the echo mode is Password, so the style can stay set and
// applyMask only has to switch the mode.
const QString kMask = QStringLiteral("QLineEdit { lineedit-password-character: 63; }");

// Sizes and positions are in twips, not pixels, and go through the platform helpers that convert
// them. The same offsets recur in resizeEvent, so change both places together.
constexpr int FormWidth = 8500, FormHeight = 6000;
constexpr int PageLeft = 1800, PageTop = 255;
constexpr int ListTop = 420;

void message(const QString& text, int icon, const QString& caption) {
    platform::msgBox(text, platform::vbOKOnly | icon, caption);
}

}  // namespace

Wizard03* Wizard03::instance() {
    if (!loaded()) g_instance = new Wizard03;
    return g_instance;
}

// A window that has been unloaded but not yet destroyed counts as absent. instance() then builds a
// fresh one instead of handing back the closed window.
Wizard03* Wizard03::loaded() {
    return g_instance && !g_instance->isUnloaded() ? g_instance.data() : nullptr;
}

// Order matters here: the pages, list and bar must exist before SetPicture and NomalStyle use
// them, and the saved settings are applied once the widgets are there to receive them.
Wizard03::Wizard03() {
    engine::MainModule::Main();
    setObjectName(QStringLiteral("Wizard03"));
    setWindowTitle(QStringLiteral("ファイルの復号化"));
    platform::setTwipsSize(this, FormWidth, FormHeight);

    for (int i = 0; i < 2; ++i) {
        Picture2[i] = place<QFrame>(this, item("Picture2", i), PageLeft, PageTop, FormWidth,
                                    FormHeight);
        Picture2[i]->setFrameShape(QFrame::NoFrame);
        // Without tracking, Qt sends mouse moves only while a button is held, and the labels would
        // not be restyled when the pointer merely passes over the page.
        Picture2[i]->setMouseTracking(true);
    }
    // With the default window this gives 8500 - 1920 = 6580 by 6000 - 1350 - 420 = 4230 twips, the
    // same formula resizeEvent applies later.
    ListView1 = place<QTreeWidget>(Picture2[0], QStringLiteral("ListView1"), 60, ListTop,
                                   FormWidth - 1920, FormHeight - 1350 - ListTop);
    ListView1->setHeaderLabels({QStringLiteral("ターゲットフォルダ"), QStringLiteral("保存フォルダ")});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // In a Qt item view the viewport receives mouse and drag events, so drops, tracking and the
    // event filter are all set on it rather than on the tree itself.
    ListView1->viewport()->setAcceptDrops(true);
    ListView1->viewport()->setMouseTracking(true);

    QWidget* p = Picture2[1];
    Label4 = place<QLabel>(p, QStringLiteral("Label4"),
                           QStringLiteral("暗号化したときと同じパスワードを入力してください。"), 240,
                           ListTop, 6000, 255);
    Text3 = place<QLineEdit>(p, QStringLiteral("Text3"), 240, ListTop + 360, 4200, 315);
    Text3->setStyleSheet(kMask);
    Command5 = place<QPushButton>(p, QStringLiteral("Command5"), QStringLiteral("処理開始(&G)"),
                                  4560, ListTop + 352, 1500, 330);
    Check2 = place<QCheckBox>(p, QStringLiteral("Check2"), QStringLiteral("パスワードを隠す(&R)"),
                              240, ListTop + 780, 3000, 270);

    // The position in this array is the index buttonClicked switches on, so reordering the
    // captions means reordering its cases. Labels sit 345 twips apart: the first at 300, the last
    // at 300 + 5 * 345 = 2025.
    const char* const buttons[6] = {"フォルダ追加", "フォルダ編集", "削除", "設定", "ヘルプ", "閉じる"};
    for (int i = 0; i < 6; ++i)
        Label5[i] = place<QLabel>(this, item("Label5", i), QString::fromUtf8(buttons[i]), 60,
                                  300 + i * 345, 1680, 330);
    Label3[0] = place<QLabel>(this, item("Label3", 0), QStringLiteral("復号化するフォルダ"), 1860,
                              300, 2200, 300);
    Label3[1] = place<QLabel>(this, item("Label3", 1), QStringLiteral("パスワード入力"), 4080, 300,
                              2200, 300);

    Frame1 = place<QFrame>(this, QStringLiteral("Frame1"), 150, FormHeight - 1065,
                           FormWidth - 300, 600);
    Command3 = place<QPushButton>(Frame1, QStringLiteral("Command3"), QStringLiteral("次へ >>"),
                                  FormWidth - 1650, 120, 1200, 375);
    Command4 = place<QPushButton>(Frame1, QStringLiteral("Command4"), QStringLiteral("<< 戻る"),
                                  FormWidth - 2970, 120, 1200, 375);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    // The bar gets a callback instead of a page number, so it can ask for the page showing at that
    // moment.
    bar_ = new LabelBar(this, {Label5[0], Label5[1], Label5[2], Label5[3], Label5[4], Label5[5]},
                        {Label3[0], Label3[1]}, [this] { return SetPicture(); });
    bar_->shadowOnTabRelease = false;
    connect(bar_, &LabelBar::buttonClicked, this,
            [this](int i) { runGuarded([=, this] { buttonClicked(i); }); });
    connect(bar_, &LabelBar::tabClicked, this,
            [this](int i) { runGuarded([=, this] { tabClicked(i); }); });

    MENU_ = new QMenu(QStringLiteral("menu"), this);
    MENU_->setObjectName(QStringLiteral("MENU_"));
    const char* const items[10] = {"フォルダの追加(&A)", "フォルダの編集(&E)", "-", "エクスプローラ(&R)",
                                   "-", "リストの削除(&D)", "-", "設定(&S)", "-", "閉じる(&X)"};
    // Numbering starts at 1 and counts separators too: the delete entry is 6 because the dashes
    // take 3 and 5. menuClicked depends on these numbers, so an entry inserted here shifts its
    // cases.
    for (int i = 1; i <= 10; ++i) {
        const QString caption = QString::fromUtf8(items[i - 1]);
        QAction* a = caption == QLatin1String("-") ? MENU_->addSeparator() : MENU_->addAction(caption);
        a->setObjectName(item("MENU_1", i));
        connect(a, &QAction::triggered, this,
                [this, i] { runGuarded([=, this] { menuClicked(i); }); });
    }

    connect(Command3, &QPushButton::clicked, this, [this] { runGuarded([this] { nextClicked(); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { runGuarded([this] { backClicked(); }); });
    connect(Command5, &QPushButton::clicked, this, [this] { runGuarded([this] { startClicked(); }); });
    // The clicked signal comes from the user, not from setChecked. A click therefore makes the
    // state the user's own choice, while code that ticks the box must call applyMask itself.
    connect(Check2, &QCheckBox::clicked, this, [this] {
        maskForced_ = false;
        applyMask();
    });
    setMouseTracking(true);

    // Load.
    try {
        // A failure to restore the position is swallowed, so the window still opens with the size
        // set above.
        support::SupportClass1().LoadRegFormPosition(this, kPlace, true, SettingApp, SectionMain);
    } catch (...) {
    }
    Check2->setChecked(sectionNumber(kSectionHidden, QStringLiteral("PASS")) == 1);
    applyMask();
    SetPicture(0);
    NomalStyle();
    for (int c = 0; c < 2; ++c) {
        int w = sectionNumber(kSectionForm, c == 0 ? QStringLiteral("LIST11") : QStringLiteral("LIST21"));
        // A stored width of zero or less would make the column vanish, so 2000 twips takes its
        // place.
        if (w <= 0) w = 2000;
        ListView1->header()->resizeSection(c, platform::pixelsFromTwips(w));
    }
    const QString fontName = platform::SettingsStore().get(SettingApp, SectionMain,
                                                           QStringLiteral("FONT-NAME"));
    if (!fontName.isEmpty()) {
        for (QLabel* l : Label5) {
            QFont f = l->font();
            f.setFamily(fontName);
            l->setFont(f);
        }
        for (QLabel* l : Label3) {
            QFont f = l->font();
            f.setFamily(fontName);
            l->setFont(f);
        }
    }
    for (QFrame* page : Picture2) page->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
    Text3->installEventFilter(this);
    // Until this is set, eventFilter lets every event through, so nothing is handled on a
    // half-built window.
    built_ = true;
}

// Exceptions must not travel through Qt's event loop, so handlers run inside this wrapper.
// Standard exceptions are shown to the user; anything else is dropped silently.
void Wizard03::runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        message(QString::fromUtf8(e.what()), platform::vbExclamation, kCaptionStop);
    } catch (...) {
    }
}

void Wizard03::applyMask() {
    Text3->setEchoMode(Check2->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
}

// Keeps the whole text for GetCommandIng, so this has to be called first. The password box is
// filled only when the text is not empty and has no NUL character at either end; otherwise it
// keeps its content.
void Wizard03::SetPassing(const QString& text) {
    passed_ = text;
    // A dropped-path list is no password.
    if (!text.isEmpty() && !text.startsWith(QChar(0)) && !text.endsWith(QChar(0))) {
        Text3->setText(text);
        // A title's password is never shown in clear; the stored choice
        // stays as it was unless the user changes the box.
        if (!Check2->isChecked()) {
            Check2->setChecked(true);
            maskForced_ = true;
            applyMask();
        }
    }
}

// Rows are added to whatever the list already holds; nothing is cleared or checked for duplicates.
void Wizard03::GetCommandIng() {
    for (const DecryptRow& row : decryptRowsFromPassedText(passed_)) appendRow(row);
}

void Wizard03::NomalStyle() { bar_->NomalStyle(); }

// Tests isHidden rather than isVisible, since a page inside a hidden window is not visible
// although it was not hidden itself. The answer thus stays right while startClicked has the window
// hidden.
int Wizard03::SetPicture() const {
    for (int i = 0; i < 2; ++i)
        if (!Picture2[i]->isHidden()) return i;
    return 0;
}

// Switching to the password page is refused while the list is empty: a message appears and the
// current page stays. Callers that need to know whether the switch happened must ask SetPicture()
// afterwards.
void Wizard03::SetPicture(int page) {
    if (page == 1 && rowCount() == 0) {
        message(QStringLiteral("復号化するフォルダ/ファイルが設定されておりません。") + kCRLF +
                    QStringLiteral("フォルダの追加をクリックして復号化対象を追加するか、リスト上に復号化し"
                                   "たいフォルダやファイルをドラッグアンドドロップしてください。"),
                platform::vbExclamation, kCaptionStop);
        return;
    }
    // Both pages get the current window size here, because resizeEvent adjusts only the one
    // showing and the other may have missed a resize.
    for (int i = 0; i < 2; ++i) {
        Picture2[i]->setVisible(i == page);
        platform::setTwipsGeometry(Picture2[i], PageLeft, PageTop, platform::twipsWidth(this),
                                   platform::twipsHeight(this));
    }
    // The pages are as large as the window and overlap the tabs, the button frame and the status
    // bar, so these are raised above them again.
    for (QLabel* l : Label3) l->raise();
    for (QLabel* l : Label5) l->raise();
    Frame1->raise();
    StatusBar1->raise();
    Command4->setEnabled(page == 1);
    Command3->setEnabled(page == 0);
}

// Returns the topmost selected row counted from 1, or 0 when none is selected. setRow and
// removeRow take the same numbering.
int Wizard03::GetSelectedIndex() const {
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->isSelected()) return i + 1;
    return 0;
}

QList<DecryptRow> Wizard03::rows() const {
    QList<DecryptRow> result;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = ListView1->topLevelItem(i);
        result.append(DecryptRow{it->text(0), it->text(1)});
    }
    return result;
}

// Constructing the item with the tree as parent both appends it and gives the tree ownership.
void Wizard03::appendRow(const DecryptRow& row) {
    new QTreeWidgetItem(ListView1, {row.target, row.save});
}

// An index outside the list yields a null item and is ignored.
void Wizard03::setRow(int index, const DecryptRow& row) {
    if (QTreeWidgetItem* it = ListView1->topLevelItem(index - 1)) {
        it->setText(0, row.target);
        it->setText(1, row.save);
    }
}

// takeTopLevelItem detaches the item and hands ownership back, so it must be deleted here. An
// index past the end gives null, and deleting null does nothing.
void Wizard03::removeRow(int index) {
    if (index >= 1) delete ListView1->takeTopLevelItem(index - 1);
}

int Wizard03::rowCount() const { return ListView1->topLevelItemCount(); }

// The page is asked for again because SetPicture(1) may have refused; the password text is
// selected only if its page really shows.
void Wizard03::nextClicked() {
    SetPicture(1);
    NomalStyle();
    if (SetPicture() == 1) engine::MainModule::SelectWholeText(Text3);
}

void Wizard03::backClicked() {
    SetPicture(0);
    NomalStyle();
}

void Wizard03::tabClicked(int index) {
    SetPicture(index);
    NomalStyle();
}

// The window is hidden while the rows are processed and comes back when the password is empty or
// the status is not zero, with list and password intact for another try. On zero it may open the
// first row's save path, then unloads.
void Wizard03::startClicked() {
    hide();
    if (Text3->text().isEmpty()) {
        message(QStringLiteral("パスワードは１文字以上設定する必要があります。"),
                platform::vbExclamation, kCaptionReset);
        show();
        engine::MainModule::SelectWholeText(Text3);
        return;
    }
    // What the box holds is the password: the passed one only fills it.
    const QString password = Text3->text();
    const QList<DecryptRow> all = rows();
    const int16_t status = runDecryptRows(all, password, false);
    playSetting(outcomeSound(status, QStringLiteral("END-DECODE")));
    if (status != 0) {
        show();
        return;
    }
    // However many rows were processed, only the first one's save path is opened. The second
    // setting picks between opening it directly and passing it to Explorer, where the quotes keep
    // a path with spaces in one piece.
    if (settingNumber(QStringLiteral("DECODE-OPEN")) != 0 && !all.isEmpty()) {
        const QString folder = all.first().save;
        if (settingNumber(QStringLiteral("DECODE-OPEN2")) == 0)
            engine::MainModule::ShellOpenFile(folder, QString());
        else
            engine::MainModule::ShellOpenFile(QStringLiteral("explorer.exe"),
                                              QStringLiteral("/n,/e,\"") + folder + QLatin1Char('"'));
    }
    unload();
}

// Cases that leave with return skip the restyling at the end; those that break reach it after
// their dialog or page call is done.
void Wizard03::buttonClicked(int index) {
    switch (index) {
    case 0: {
        auto* editor = new Wizard04(this);
        editor->setWindowTitle(QStringLiteral("復号化するフォルダ/ファイルの追加"));
        editor->Form_Load();
        editor->showModal();
        break;
    }
    case 1: {
        // Without a selected row there is nothing to edit.
        const int n = GetSelectedIndex();
        if (n < 1) return;
        // The selection counts from 1 and the list from 0, so row 1 is element 0.
        const DecryptRow row = rows()[n - 1];
        // A trailing slash is what marks a folder: "C:/data/" picks the folder captions and
        // Option1[0], "C:/data/a.bin" the file captions and Option1[1].
        const bool folder = row.target.endsWith(QLatin1Char('/'));
        auto* editor = new Wizard04(this);
        editor->setWindowTitle(QStringLiteral("復号化するフォルダの編集"));
        editor->Form_Load();
        editor->Label1->setText(folder ? QStringLiteral("復号化対象フォルダ")
                                       : QStringLiteral("復号化対象ファイル"));
        editor->Label2->setText(folder ? QStringLiteral("保存先フォルダ")
                                       : QStringLiteral("保存ファイル名"));
        editor->Option1[folder ? 0 : 1]->setChecked(true);
        // The row's paths go in after Form_Load, so they replace whatever the fields held by then.
        editor->Text1->setText(row.target);
        editor->Text2->setText(row.save);
        editor->Command7->setText(QStringLiteral("ＯＫ >>"));
        editor->showModal();
        break;
    }
    case 2:
        if (rowCount() == 0) {
            message(QStringLiteral("現在復号化したいフォルダは追加されておりません。"),
                    platform::vbExclamation, kCaptionStop);
            return;
        }
        if (platform::msgBox(QStringLiteral("選択している項目を削除してよろしいですか？"),
                             platform::vbYesNo | platform::vbQuestion,
                             QStringLiteral("処理の確認")) != platform::vbYes)
            return;
        // Each removal shifts the rows below it, so the search restarts from the top. With rows 2
        // and 4 selected, row 2 goes first, the old row 4 becomes 3 and goes next, then 0 ends the
        // loop.
        for (int i = GetSelectedIndex(); i >= 1; i = GetSelectedIndex()) removeRow(i);
        return;
    case 3:
        SetFrm::instance()->exec();
        SetFrm::release();
        break;
    case 4:
        OpenHelpPage(QStringLiteral("bvhtml/decode.htm"));
        break;
    case 5:
        unload();
        return;
    default:
        return;
    }
    // The window may have been unloaded while a dialog was open, and then its labels are left
    // alone.
    if (!isUnloaded()) NomalStyle();
}

// Translates menu numbers, which include separators, into side label indexes. Entry 4 has no label
// and starts Explorer directly.
void Wizard03::menuClicked(int index) {
    switch (index) {
    case 1: buttonClicked(0); break;
    case 2: buttonClicked(1); break;
    case 4: engine::MainModule::ShellOpenFile(QStringLiteral("explorer.exe"), QString()); break;
    case 6: buttonClicked(2); break;
    case 8: buttonClicked(3); break;
    case 10: buttonClicked(5); break;
    default: break;
    }
}

void Wizard03::dropPaths(const QStringList& paths) {
    for (const DecryptRow& row : decryptRowsFromDrop(paths)) appendRow(row);
}

// The bar's timer is stopped first so that it does not fire while the window is being taken down.
// Column widths are saved in twips, the unit the constructor converts back from.
void Wizard03::onUnload() {
    bar_->Timer1->stop();
    support::SupportClass1 sc;
    sc.SaveRegFormPosition(this, kPlace, SettingApp, SectionMain);
    platform::SettingsStore store;
    // A mask forced by SetPassing is stored as 0, the state the box had before. Once the user
    // clicks the box, maskForced_ is cleared and the actual tick is stored.
    store.save(SettingApp, kSectionHidden, QStringLiteral("PASS"),
               sc.ValueToString(Check2->isChecked() && !maskForced_ ? 1 : 0));
    store.save(SettingApp, kSectionForm, QStringLiteral("LIST11"),
               sc.ValueToString(platform::twipsFromPixels(ListView1->header()->sectionSize(0))));
    store.save(SettingApp, kSectionForm, QStringLiteral("LIST21"),
               sc.ValueToString(platform::twipsFromPixels(ListView1->header()->sectionSize(1))));
    sc.SaveSystemValue(QStringLiteral("SHOWFORMING"), QStringLiteral("1"));
    sc.SaveSystemValue(QStringLiteral("SYSTEMUNLOADEND"), QString());
}

// Each part moves only if its computed size or position stays usable, so a very small window keeps
// the last good layout. At 8500 by 6000 twips the frame lands at 150, 4935 with width 8200.
void Wizard03::resizeEvent(QResizeEvent* event) {
    EngineWindow::resizeEvent(event);
    const int w = platform::twipsWidth(this);
    const int h = platform::twipsHeight(this);
    if (h - 1065 > 0 && w - 300 > 0) platform::setTwipsGeometry(Frame1, 150, h - 1065, w - 300, 600);
    if (w - 3150 > 120) {
        platform::setTwipsPos(Command3, w - 1650, 120);
        platform::setTwipsPos(Command4, w - 2970, 120);
    }
    platform::setTwipsGeometry(Picture2[SetPicture()], PageLeft, PageTop, w, h);
    if (w - 1920 > 0 && h - 1350 - ListTop > 0)
        platform::setTwipsSize(ListView1, w - 1920, h - 1350 - ListTop);
    StatusBar1->setGeometry(0, height() - 22, width(), 22);
}

void Wizard03::mouseMoveEvent(QMouseEvent* event) {
    NomalStyle();
    EngineWindow::mouseMoveEvent(event);
}

// Returning true consumes an event; returning false lets the watched widget handle it as usual.
bool Wizard03::eventFilter(QObject* watched, QEvent* event) {
    if (!built_) return false;
    if (watched == ListView1->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
                event->type() == QEvent::MouseButtonRelease)
                MENU_->popup(QCursor::pos());
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt's drag enter and drag move events derive from QDropEvent, so one cast serves
            // both. Consuming the event keeps the tree's own drag handling from overriding the
            // acceptance.
            auto* e = static_cast<QDropEvent*>(event);
            if (e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            QStringList paths;
            // URLs that do not name a local file are skipped, so a drop of web links alone passes
            // on an empty list.
            for (const QUrl& url : e->mimeData()->urls())
                if (url.isLocalFile()) paths << url.toLocalFile();
            runGuarded([&] { dropPaths(paths); });
            e->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
        return false;
    }
    if ((watched == Picture2[0] || watched == Picture2[1]) && event->type() == QEvent::MouseMove) {
        NomalStyle();
        return false;
    }
    if (watched == Text3 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Escape leads back to the list page and is consumed, so it goes no further than the
        // password box.
        if (key == Qt::Key_Escape) {
            SetPicture(0);
            NomalStyle();
            return true;
        }
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        // The empty check is made here as well so that pressing Enter shows the message without
        // startClicked first hiding the window.
        runGuarded([this] {
            if (Text3->text().isEmpty())
                message(QStringLiteral("パスワードは１文字以上設定しなければ行けません。"),
                        platform::vbExclamation, kCaptionReset);
            else
                startClicked();
        });
        return true;
    }
    return EngineWindow::eventFilter(watched, event);
}

}  // namespace engineui
