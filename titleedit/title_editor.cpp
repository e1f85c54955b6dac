/*
 * Edits one title of the library: its name, kind, renewal setting and data field, the last in one
 * of two boxes, Text3 or, with word wrap, Text4. The true data text is kept in text2_; under
 * masked display the box shows masks instead, and masks_ follows the edits so that trueBoxText()
 * can give the values back. RegstryTitle() checks the fields and writes them into the main
 * window's list, whether it is reached by the OK command, by storeTitle() or by closing with Yes.
 * instance() builds and loads the window, and closeEvent() leads through queryUnload() to
 * unloadDone(), which empties it and gives the main window back.
 */
#include "titleedit/title_editor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <algorithm>

#include "library/data_field.h"
#include "library/library_format.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window.h"
#include "small_windows/advice_balloon.h"
#include "mainwin/neighbours.h"
#include "library/password_mask.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/text_box.h"
#include "platform/runtime_values.h"
#include "platform/numbered_error.h"
#include "platform/window_adapter.h"
#include "support/support_toolbox.h"
#include "titleedit/title_editor_outside_calls.h"
#include "titleedit/password_editor.h"
#include "titleedit/desktop_macro_run.h"
#include "titleedit/title_templates.h"
#include "titleedit/title_editor_logic.h"
#include "titleedit/data_field_box.h"
#include "platform/random.h"
#include "platform/window_owner.h"

namespace titleedit {
namespace {

// The one title editor. A QPointer turns null by itself when the window is destroyed, so loaded()
// never returns a dangling pointer.
QPointer<Form3> g_instance;

const QString kCrLf = QStringLiteral("\r\n");
const QString kConfirm = QStringLiteral("確認の要求");
const QString kAbort = QStringLiteral("処理の中止");
const QString kReset = QStringLiteral("再設定の要求");

int flag(int position) { return library::OptionFlags::Read(library::programState().OptionFlags, position); }
// Read from the options at each call and not kept, so code that asks twice can get two answers if
// the option changes in between.
bool masked() { return flag(library::OptionFlags::HidePassword) != 0; }

// The password found in a data text. The CR LF is added to a copy so that an item on the last line
// has a line end too; the place and the not-found result are dropped.
QString passwordOf(const QString& text) {
    QString probe = text + kCrLf;
    int pos = 0, len = 0, notFound = 0;
    return library::PassModule1::GetPasswordItem(probe, pos, len, notFound);
}

mainwin::Form2* mainWindow() { return mainwin::Form2::loaded(); }

// The items of a title that hold characters the library file cannot store
// as they are (it keeps CP932 text: an emoji has no code there, and "〜"
// would come back as "～"): the name, the kind,
// the renewal setting and each item of the data field by its tag line.
// TABs are refused on their own.
QStringList itemsWithUnstorableText(const QString& name, const QString& kind, const QString& renewal,
                                    const QString& data) {
    QStringList items;
    // Takes the text by value, so that removing the TABs leaves the caller's text alone. An item
    // is listed once, however many of its lines fail.
    auto check = [&items](const QString& item, QString text) {
        text.remove(QLatin1Char('\t'));
        if (!items.contains(item) && !library::PassModule1::IsStorableText(text)) items << item;
    };
    check(QStringLiteral("タイトル名"), name);
    check(QStringLiteral("種類"), kind);
    check(QStringLiteral("更新設定"), renewal);
    // Lines above the first tag line are reported under the bare field name. From a tag line on,
    // that line is appended to the name, so a bad character three lines below a tag is reported
    // under that tag.
    QString item = QStringLiteral("データフィールド");
    for (const QString& line : data.split(kCrLf)) {
        if (library::PassModule1::IsTagLine(line)) item = QStringLiteral("データフィールド ") + line;
        check(item, line);
    }
    return items;
}

// The advice balloon over a window, which then takes the focus.
void adviseOver(QWidget* window) {
    // The balloon depends on the alert level, but the activation below does not: at level 0 the
    // window is still brought to the front. The owner is set before the balloon is shown.
    if (library::GetAlertLevel() != 0 && window && window->isVisible()) {
        small_windows::InfoWindow* info = small_windows::InfoWindow::instance();
        platform::setOwnerWindow(info, window);
        info->show();
    }
    if (window && window->isVisible()) window->activateWindow();
}

void advice(const QString& message, int16_t level) {
    if (library::GetAlertLevel() == 0) return;
    small_windows::InfoWindow* info = small_windows::InfoWindow::instance();
    info->InfoSecu(message, level);
    info->show();
}

// The clipboard format of the mark beside a copy out of a masked box.
const QString kMaskClipFormat = QStringLiteral("application/x-tessaline-mask-clip");

// The opening that both quick transfers share; QuickTransfer() appends the sending commands and
// the closing ##end{}.
const QString kTransferMacroStart = QStringLiteral("<## ##>\r\n##start{}\r\n##waiting{5}\r\n");

}  // namespace

// ------------------------------------------------------------------ loading

Form3* Form3::instance() {
    // g_instance is set before load() runs, so anything load() calls that asks for the title
    // editor gets this window and does not build a second one. An error in load() is reported, and
    // the window is returned all the same.
    if (!g_instance) {
        auto* w = new Form3;
        g_instance = w;
        try {
            w->load();
        } catch (const std::exception& e) {
            w->reportError(e);
        }
    }
    return g_instance;
}

Form3* Form3::loaded() { return g_instance; }

Form3::Form3() : QMainWindow(nullptr) {
    setObjectName(QStringLiteral("Form3"));
    // unloadDone() deletes the window itself with deleteLater(), so Qt must not delete it on close
    // as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
    platform::setTwipsSize(this, 8400, 6600);
    buildControls();
    buildMenus();
    buildToolbar();
    // Never narrower than the toolbar with all its buttons: a button put
    // away behind the overflow arrow is hard to find, and the unfolded
    // arrow covers the name fields.
    Toolbar1->ensurePolished();
    setMinimumWidth(Toolbar1->sizeHint().width());
    // Comes after the build steps, because it needs the controls and the documents of the boxes.
    // What those steps put into the controls therefore does not reach these handlers or count as a
    // change.
    connectControls();
    RefreshOfferedCommands();
}

void Form3::connectControls() {
    for (QWidget* w : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(Combo1),
                       static_cast<QWidget*>(Combo2), static_cast<QWidget*>(Text3),
                       static_cast<QWidget*>(Text4)})
        w->installEventFilter(this);
    connect(Text1, &QLineEdit::textChanged, this, [this] { changes_ = true; });
    for (QPlainTextEdit* box : {Text3, Text4}) {
        connect(box, &QPlainTextEdit::textChanged, this, [this] { TQ5Form3BV(*this).EditChange(); });
        // Keeps masks_ in step with the visible box. Changes in the hidden box are passed over
        // because the places in masks_ belong to the visible one, and changes under replacingBox_
        // because the code that sets it puts masks_ right itself.
        connect(box->document(), &QTextDocument::contentsChange, this, [this, box](int pos, int removed, int added) {
            if (replacingBox_ || box != visibleBox()) return;
            // An undo or redo only moves the masks. It must not reach the erase below, which would
            // drop the masks of the steps that can still be redone.
            if (replayingEdit_) {
                masks_.follow(box->toPlainText(), pos, removed, added);
                return;
            }
            // The masks before this edit are those of the undo depth it
            // started from; a new edit drops the steps that could be redone.
            const int depth = box->document()->availableUndoSteps();
            // When the step count goes from 3 to 4, the masks before the edit are saved under 3,
            // entries above 3 are erased and undoDepth_ becomes 4. Typing that Qt joins to the
            // same undo step leaves the count at 4, so nothing is saved and the entry under 3
            // still holds the start of that step.
            if (depth != undoDepth_) undoMasks_[undoDepth_] = masks_;
            undoMasks_.erase(undoMasks_.upper_bound(std::min(depth, undoDepth_)), undoMasks_.end());
            masks_.follow(box->toPlainText(), pos, removed, added);
            undoDepth_ = depth;
        });
        hookDataFieldBox(box);
    }
    // ShowTemp() raises its argument by one, so it gets a copy: entry 0 of the list asks for
    // template 1. Errors are caught here because an exception must not leave a slot and pass
    // through Qt's event handling.
    connect(Combo2, &QComboBox::currentIndexChanged, this, [this](int index) {
        try {
            int16_t copy = int16_t(index);
            ShowTemp(copy);
        } catch (const std::exception& e) {
            reportError(e);
        }
    });
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] {
        StatusPanel[2]->setText(Combo1->currentText());
        changes_ = true;
    });
    connect(VScroll1, &QScrollBar::valueChanged, this, [this](int value) {
        // The bar counts in half twips: a value of 300 moves the panel up by 150 twips, turned
        // into pixels.
        Picture2->move(0, -platform::pixelsFromTwips(value / 2.0));
    });
}

// Connects a box's copy, paste and undo steps with the masks. The cast is unchecked, so both boxes
// must have been created as DataFieldBox. copying and inserting run before the text moves and
// inserted after it; replaying and replayed stand around one undo or redo.
void Form3::hookDataFieldBox(QPlainTextEdit* plain) {
    auto* box = static_cast<DataFieldBox*>(plain);
    box->copying = [this, box](QMimeData* data, int from, int to) {
        if (!masked() || box != visibleBox()) return;
        // Only a random mark of 16 bytes, written as 32 hex digits, goes along with the copied
        // text. The values behind the masks stay in this window, in clips_ under that mark.
        const QByteArray mark = platform::randomBytes(16).toHex();
        clips_.insert(mark, MaskClip{data->text(), masks_.masksIn(from, to)});
        clipOrder_.append(mark);
        // Every selection is offered as the X selection too: a few dozen
        // recent ones are kept.
        while (clipOrder_.size() > 64) clips_.remove(clipOrder_.takeFirst());
        data->setData(kMaskClipFormat, mark);
    };
    box->inserting = [this, box](const QMimeData* data) {
        if (!masked() || box != visibleBox()) return;
        // Only a text copied out of this box, with its mark, carries values;
        // any other text brings bare masks.
        const auto it = clips_.constFind(data->data(kMaskClipFormat));
        // The mark alone is not enough: the text must also equal the one copied, because the mask
        // places stored with it count within exactly that text.
        const bool ours = it != clips_.constEnd() && data->text() == it->text;
        masks_.expectInsert(data->text(), ours ? it->masks : QVector<library::HiddenValue>{});
    };
    box->inserted = [this] { masks_.endInsert(); };
    box->replaying = [this, box](bool) {
        if (box != visibleBox()) return;
        // The masks of the depth the undo or redo leaves.
        undoMasks_[box->document()->availableUndoSteps()] = masks_;
        replayingEdit_ = true;
    };
    box->replayed = [this, box](bool) {
        // Cleared before the test for the visible box, so that an early return cannot leave it set
        // and make later typing count as a replay.
        replayingEdit_ = false;
        if (box != visibleBox()) return;
        undoDepth_ = box->document()->availableUndoSteps();
        const auto it = undoMasks_.find(undoDepth_);
        // The saved masks are taken back only if they belong to the text the box now holds.
        // Otherwise masks_ stays as follow() left it during the replay.
        if (it != undoMasks_.end() && it->second.sameText(box->toPlainText())) masks_ = it->second;
    };
}

// Both callers have just used setPlainText(), which empties the box's undo stack. Masks saved
// under the old step counts would then be matched to unrelated steps, so they go and the count
// starts afresh.
void Form3::forgetEditHistory() {
    undoMasks_.clear();
    undoDepth_ = visibleBox()->document()->availableUndoSteps();
}

void Form3::load() {
    // While this is set, ShowTemp() puts a template into the data field without asking and without
    // marking a change.
    nowLoading_ = true;
    const int mode = library::programState().TitleEditMode;
    // Until the opener names the title, the editor works on what the main
    // window has selected as it opens.
    if (mainwin::Form2* w = mainWindow()) {
        // Mode 0 adds a new title, so no row is looked up. In the other modes a row of 0 or less
        // falls back to the same case: record 0 and the folder selected in the tree, or an empty
        // key without one.
        const int m = mode == 0 ? 0 : mainwin::TQ5Form2BV(w->state()).ViewInformation(-1);
        if (m > 0) {
            const library::TitleRecord& r = w->ListView2().at(m);
            setEditedTitle(r.id, r.SubItems(library::FolderKey));
        } else {
            const library::FolderTree& tree = w->state().titles.tree;
            setEditedTitle(0, tree.selected() > 0 ? tree.selectedKey() : QString());
        }
    }
    setWindowTitle(mode == 0 ? QStringLiteral("新しいタイトル追加") : QStringLiteral("タイトル編集"));
    TQ5Form3BV(*this).Form3Loading(mode);
    platform::vb::resumeNext([this] { ViewMenu(int(platform::vb::Val(QString::number(flag(library::OptionFlags::TitleEditorView))))); });
    const bool wrap = flag(library::OptionFlags::WordWrapEditors) == 1;
    MenuItem(QStringLiteral("SET_SET_"), 3)->setChecked(wrap);
    // One of the two boxes is shown and the other hidden, and visibleBox() goes by that alone. The
    // check mark of the menu item must agree with it, since SettingsMenu() works out the next
    // state from the mark.
    Text3->setVisible(!wrap);
    Text4->setVisible(wrap);
    TQ5Form3BV(*this).Form3Resize();
}

// Stops its own timer, so one start gives one run. Filling the fields raises changes_ through
// their signals; it is cleared here so that a title just loaded counts as unchanged. The password
// of this moment is kept for RegstryTitle(), which renews the update date when the stored one
// differs.
void Form3::Timer1Tick() {
    Timer1->stop();
    changes_ = false;
    platform::vb::resumeNext([this] {
        small_windows::SetAlwaysOnTop(this, MenuItem(QStringLiteral("SET_SET_"), 1)->isChecked());
    });
    platform::vb::resumeNext([] {
        // The main window is switched off for as long as this editor is open; unloadDone()
        // switches it on again.
        if (mainwin::Form2* w = mainWindow()) w->FormIO(false);
    });
    loadedPassword_ = passwordOf(text2_);
    platform::vb::resumeNext([this] {
        adviseOver(this);
        DefaltInfomation();
    });
}

// ---------------------------------------------------------------- members

void Form3::CopyModule(int KeyCode, int Shift) {
    // 67 is the key code of C and 2 stands for Ctrl, the pair eventFilter() passes; other keys are
    // ignored.
    if (KeyCode != 67 || Shift != 2) return;
    // Under masking the box's own copy marks what the masks carry.
    QPlainTextEdit* box = visibleBox();
    if (masked() && box->textCursor().hasSelection()) {
        box->copy();
        return;
    }
    platform::copyBoxSelection(Text3, Text3->isVisibleTo(this), Text4);
}

void Form3::DefaltInfomation() {
    if (library::GetAlertLevel() == 0) return;
    if (masked())
        advice(QStringLiteral("タイトル内容の盗視に注意してください。"), 2);
    else
        advice(QStringLiteral("タイトル内のパスワードデータの盗視に十分注意してください。"), 3);
}

// With Aho set, the name, renewal and kind fields take the focus by a click only, so Tab passes
// them by. Otherwise Tab reaches them as well.
void Form3::DataFieldActive(bool Aho) {
    const Qt::FocusPolicy policy = Aho ? Qt::ClickFocus : Qt::StrongFocus;
    Text1->setFocusPolicy(policy);
    Combo1->setFocusPolicy(policy);
    Combo2->setFocusPolicy(policy);
}

// Switches the window and its menus off while the password editor is open, and on again
// afterwards. The on-top state follows only when its menu item is checked, and the advice is shown
// only on the way back.
void Form3::FormIO(bool Aho) {
    for (const char* name : {"FILE_", "PASS_", "MACRO_"})
        if (QMenu* m = findChild<QMenu*>(QString::fromLatin1(name))) m->menuAction()->setEnabled(Aho);
    MenuItem(QStringLiteral("FILE_P"), 1)->setEnabled(Aho);
    for (QLabel* l : Picture2->findChildren<QLabel*>()) l->setEnabled(Aho);
    Text1->setEnabled(Aho);
    Combo1->setEnabled(Aho);
    Combo2->setEnabled(Aho);
    Text4->setEnabled(Aho);
    setEnabled(Aho);
    if (MenuItem(QStringLiteral("SET_SET_"), 1)->isChecked())
        platform::vb::resumeNext([this, Aho] { small_windows::SetAlwaysOnTop(this, Aho); });
    if (Aho) {
        platform::vb::resumeNext([this] {
            adviseOver(this);
            DefaltInfomation();
        });
    }
}

// The result can be dropped here: RegstryTitle() has shown its own message for each refusal and
// leaves the window open.
void Form3::OkingIV() {
    bool failed = false;
    RegstryTitle(failed);
}

// Record 0 stands for a new title that is not stored yet; folderKey then says where it goes. The
// main window is remembered too, because record and key mean something only in the library they
// came from.
void Form3::setEditedTitle(quint64 record, const QString& folderKey) {
    storedRecord_ = record;
    editedFolder_ = folderKey;
    editedLibrary_ = mainWindow();
}

bool Form3::storeTitle() {
    bool failed = false;
    // RegstryTitle() ends with close(), which closeEvent() turns away while noUnload_ is set, so
    // the editor stays open. The flag must be lifted after an exception as well, or the window
    // could no longer be closed.
    SetNounload(true);
    try {
        RegstryTitle(failed);
    } catch (...) {
        SetNounload(false);
        throw;
    }
    SetNounload(false);
    // The editor stays open on a title that now is in the library: a later
    // store replaces it rather than adding it a second time.
    if (!failed) library::programState().TitleEditMode = 2;
    return !failed;
}

// ------------------------------------------------------------ data views

bool Form3::wordWrap() const { return MenuItem(QStringLiteral("SET_SET_"), 3)->isChecked(); }

// isVisibleTo(this) tells whether the box would show if this window did. The answer therefore
// holds while the window itself is hidden, as during a macro run or before it is first shown.
QPlainTextEdit* Form3::visibleBox() const { return Text4->isVisibleTo(this) ? Text4 : Text3; }

// The text as shown, so under masked display it contains masks. Use trueBoxText() where the real
// values are needed.
QString Form3::boxText() const { return platform::fromBoxText(visibleBox()->toPlainText()); }

// Replaces only the part that differs, as one edit, so that the box's undo history is kept, which
// setPlainText() would clear.
void Form3::setBoxText(const QString& text) {
    QPlainTextEdit* box = visibleBox();
    const QString now = box->toPlainText();
    const QString next = platform::toBoxText(text);
    if (now == next) {
        // Setting a box's text counts as an edit, as it always did.
        TQ5Form3BV(*this).EditChange();
        return;
    }
    // From "abcXYZdef" to "abcQdef" the common start is 3 characters and the common end 3, so
    // places 3 to 6 are selected and replaced by "Q".
    const qsizetype shorter = std::min(now.size(), next.size());
    qsizetype prefix = 0;
    while (prefix < shorter && now[prefix] == next[prefix]) ++prefix;
    // The common end may not reach into the common start. From "aa" to "aaa" the start takes 2 and
    // leaves 0 for the end, so one "a" is inserted at place 2; without the limit the length
    // inserted would be negative.
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && now[now.size() - 1 - suffix] == next[next.size() - 1 - suffix]) ++suffix;
    QTextCursor c(box->document());
    c.setPosition(int(prefix));
    c.setPosition(int(now.size() - suffix), QTextCursor::KeepAnchor);
    c.insertText(next.mid(prefix, next.size() - prefix - suffix));
}

// Makes trueText the data field and puts it on show. Without masking it goes into the box as an
// edit that can be undone; with masking the whole box is replaced and the undo history begins
// anew.
void Form3::showDataField(const QString& trueText) {
    text2_ = trueText;
    if (!masked()) {
        masks_.clear();
        setBoxText(trueText);
        return;
    }
    const library::MaskedText view = library::MaskWithValues(Combo2->currentText(), trueText);
    // Keeps the contentsChange handler from moving the old masks through the new text. reset()
    // comes after the replacement because it is given the text the box really holds.
    replacingBox_ = true;
    visibleBox()->setPlainText(platform::toBoxText(view.shown));
    replacingBox_ = false;
    masks_.reset(view.shown, view.hidden, visibleBox()->toPlainText());
    forgetEditHistory();
}

void Form3::setShownDataField(const QString& text) {
    // Under masked display the shown text follows the true one, which the
    // password editor has set just before.
    if (masked()) showDataField(text2_);
    else setBoxText(text);
}

// Gives the data field with each mask replaced by the value it stands for. When a mask can no
// longer be matched, the user is told, text stays untouched and the result is false; callers must
// then stop, as they have no true text.
bool Form3::trueBoxText(QString& text) {
    if (!masked()) {
        text = boxText();
        return true;
    }
    QPlainTextEdit* box = visibleBox();
    const QString shown = box->toPlainText();
    const library::MaskTracker::Unmasked u = masks_.unmask(shown);
    if (u.unmatched.isEmpty()) {
        text = u.text;
        return true;
    }
    QStringList lines;
    for (int at : u.unmatched) {
        const QString line = QString::number(shown.left(at).count(QLatin1Char('\n')) + 1);
        if (!lines.contains(line)) lines << line;
    }
    const int answer = platform::msgBox(
        QStringLiteral("伏せ字「") + library::PasswordMask +
            QStringLiteral("」が、どの項目のパスワードのものか判別できなくなりました（") +
            lines.join(QStringLiteral("、")) + QStringLiteral("行目）。") + kCrLf +
            QStringLiteral("伏せ字の部分にパスワードを入力し直してください。") + kCrLf +
            QStringLiteral("元のパスワードのままにするには、編集を反映せずにタイトル編集を閉じてください。") + kCrLf +
            kCrLf + QStringLiteral("ほかのパスワードを表示して確認しますか？"),
        platform::vbYesNo | platform::vbExclamation, kReset);
    if (answer == platform::vbYes) {
        // Reveal: every mask that still stands for a value shows it, from
        // the last one back so that the earlier places stay valid.
        for (auto it = u.live.crbegin(); it != u.live.crend(); ++it) {
            // A value that is itself the mask text would look the same after being revealed, so it
            // is left alone.
            if (it->value == library::PasswordMask) continue;
            QTextCursor c(box->document());
            c.setPosition(it->pos);
            c.setPosition(it->pos + int(library::PasswordMask.size()), QTextCursor::KeepAnchor);
            c.insertText(platform::toBoxText(it->value));
        }
    }
    // Asked again because revealing values has changed the text: the places in u may no longer
    // fit, and those used below must be places in the box as it is now.
    const QVector<int> left = masks_.unmask(box->toPlainText()).unmatched;
    if (isVisible()) box->setFocus();
    if (!left.isEmpty()) {
        // The mask, or what is left of one.
        const QString now = box->toPlainText();
        int end = left.first();
        // Selects at most one mask's length and stops at the first other character, so that typing
        // the password replaces only what is left of the mask.
        while (end < now.size() && end - left.first() < int(library::PasswordMask.size()) &&
               now[end] == library::PasswordMask[0])
            ++end;
        QTextCursor c = box->textCursor();
        c.setPosition(left.first());
        c.setPosition(end, QTextCursor::KeepAnchor);
        box->setTextCursor(c);
    }
    return false;
}

// --------------------------------------------------------------- storing

void Form3::validationFailed(const QString& message, QWidget* focus) {
    platform::msgBox(message, platform::vbExclamation, kReset);
    // During storeTitle() the focus stays where it is, since the store may have been asked for
    // from another window.
    if (!noUnload_ && focus && isVisible()) focus->setFocus();
}

// True, with the message already shown, when the folder holds another title of this name. ownIndex
// is the row of the title being edited, so keeping its own name is no duplicate; a new title
// passes 0, and then each match counts.
bool Form3::duplicateTitle(const QString& folderKey, const QString& name, int ownIndex) {
    mainwin::Form2* w = mainWindow();
    int index = 0;
    if (!w || !mainwin::TQ5Form2BV(w->state()).GetTitleList(folderKey, name, index)) return false;
    if (ownIndex != 0 && index == ownIndex) return false;
    platform::msgBox(QStringLiteral("すでに同名のタイトルが登録済みです。") + kCrLf +
                         QStringLiteral("別な名前のタイトル名を設定してください。"),
                     platform::vbExclamation, kReset);
    return true;
}

// Stores the edited title, selects it in the main window and closes the editor. The checks run
// first, and the first one that fails shows its message, sets Failed and returns; the list is not
// written to before the last of them, the duplicate name, has passed.
void Form3::RegstryTitle(bool& Failed) {
    Failed = false;
    const QString name = Text1->text();
    if (name.isEmpty() || name.contains(QLatin1Char('\t'))) {
        validationFailed(QStringLiteral("タイトル名が入力されていないか、不正な文字が使用されています。"), Text1);
        Failed = true;
        return;
    }
    if (Combo2->currentText().isEmpty() || Combo1->currentText().contains(QLatin1Char('\t'))) {
        validationFailed(QStringLiteral("種類が設定されていないか、不正な文字が使用されています。"), Combo1);
        Failed = true;
        return;
    }
    // Only the visible box is stored; the hidden one keeps the text it had
    // before the last swap, and a TAB left there would refuse every store
    // with no TAB in sight.
    if (visibleBox()->toPlainText().contains(QLatin1Char('\t'))) {
        QPlainTextEdit* box = visibleBox();
        validationFailed(QStringLiteral("データフィールド不正な文字が使用されています。"), box);
        Failed = true;
        // Selects the first TAB, which is hard to see among blanks. This is left out during
        // storeTitle(), where this window should not draw attention to itself.
        if (!noUnload_) {
            const int tab = int(box->toPlainText().indexOf(QLatin1Char('\t')));
            if (tab >= 0) {
                QTextCursor c = box->textCursor();
                c.setPosition(tab);
                c.setPosition(tab + 1, QTextCursor::KeepAnchor);
                box->setTextCursor(c);
            }
        }
        return;
    }

    // One text for both views, and the true text with the real password.
    if (!Text4->isVisibleTo(this) && Text4->toPlainText() != Text3->toPlainText()) {
        // Bringing the hidden box up to date is no edit: the blocker holds back Text4's own
        // signals, and the handler on its document returns because Text4 is not the visible box.
        const QSignalBlocker quiet(Text4);
        Text4->setPlainText(Text3->toPlainText());
    }
    // Each mask the box still shows gives back the value it stands for; a
    // password the user typed over a mask (or into an item that had none)
    // is the new one and is kept.
    QString edited;
    if (!trueBoxText(edited)) {
        Failed = true;
        return;
    }
    text2_ = edited;
    // The true password put back under masked display is not in either box:
    // a TAB in it (pasted into the password editor) would split the title's
    // fields in the library file.
    if (text2_.contains(QLatin1Char('\t'))) {
        validationFailed(QStringLiteral("データフィールド不正な文字が使用されています。"), visibleBox());
        Failed = true;
        return;
    }

    // Refused here, naming every item, rather than by the next save, which
    // could name only one title.
    const QStringList unstorable =
        itemsWithUnstorableText(name, Combo2->currentText(), Combo1->currentText(), text2_);
    if (!unstorable.isEmpty()) {
        // The characters themselves: "〜" looks much like "～", which the
        // file does hold.
        QString typed = name + Combo2->currentText() + Combo1->currentText() + text2_;
        // TABs and line ends are taken out because they divide the text here and are not
        // characters to report to the user.
        for (const char c : {'\t', '\r', '\n'}) typed.remove(QLatin1Char(c));
        const QString characters = library::PassModule1::UnstorableCharacters(typed);
        // This joined copy contains the password as well, so it is overwritten as soon as the
        // characters have been picked out of it.
        typed.fill(QChar(0));
        validationFailed(QStringLiteral("ライブラリに保存できない文字（") + characters +
                             QStringLiteral("）が使われています。") + kCrLf +
                             QStringLiteral("次の項目から取り除いてください。") + kCrLf + QStringLiteral("・") +
                             unstorable.join(kCrLf + QStringLiteral("・")),
                         unstorable.first() == QStringLiteral("タイトル名") ? static_cast<QWidget*>(Text1)
                                                                          : visibleBox());
        Failed = true;
        return;
    }

    // The title goes where the editor was opened: the record it was opened
    // on (or stored last), a new title into the folder selected then. The
    // main window's selection may have moved meanwhile (the search window
    // works while the editor is open) and names nothing here.
    mainwin::Form2* w = mainWindow();
    // If the main window is no longer the one the editor was opened on, own becomes 0 and
    // folderThere false. A store with something to write is then refused below and cannot end up
    // in another library.
    const bool sameLibrary = w && editedLibrary_.data() == w;
    // The row is looked up by record each time, because rows move when the list is sorted or
    // titles are deleted. 0 means a new title or one that is gone.
    const int own = sameLibrary && storedRecord_ != 0 ? w->ListView2().indexOfId(storedRecord_) : 0;
    const bool folderThere = sameLibrary && w->state().titles.tree.findKey(editedFolder_, true) != 0;
    // Applies to stored titles only. A new title is added even when nothing was typed after it was
    // loaded, because it is not in the list yet.
    const bool nothingToStore = storedRecord_ != 0 && !changes_;
    // An existing title needs its row and a new one its folder. An unchanged title passes even if
    // its row is gone, and is dealt with just below.
    if (!nothingToStore && (storedRecord_ != 0 ? own == 0 : !folderThere)) {
        validationFailed(storedRecord_ != 0
                             ? QStringLiteral("編集していたタイトルがライブラリに見つかりません。") + kCrLf +
                                   QStringLiteral("タイトルが削除されたか、ライブラリが閉じられました。")
                             : QStringLiteral("タイトルを追加するフォルダがライブラリに見つかりません。") + kCrLf +
                                   QStringLiteral("フォルダが削除されたか、ライブラリが閉じられました。"),
                         nullptr);
        Failed = true;
        return;
    }
    // The title may have been moved to another folder while the editor was open, so the folder is
    // read again from its row. The duplicate check then looks in the right place.
    if (own > 0) editedFolder_ = w->ListView2().at(own).SubItems(library::FolderKey);
    const QString folderKey = editedFolder_;
    if (nothingToStore && own == 0) {
        // Nothing changed on a title that is gone: there is nothing to store
        // and nothing to select.
        changes_ = false;
        // With closing_ set, this runs from queryUnload(), where the close is already under way
        // and must not be started a second time.
        if (!closing_) close();
        return;
    }
    // The folder selected in the main window, which need not be the title's own. It is used only
    // for sorting the list; the title itself goes by folderKey.
    const QString shownKey = w->state().titles.tree.selectedKey();
    if (storedRecord_ == 0) {
        if (duplicateTitle(folderKey, name, 0)) {
            Failed = true;
            return;
        }
        w->Addlistitem(name, Combo2->currentText(), Label6->text(), Combo1->currentText(), text2_, folderKey);
        // Finds the new record by folder and name, which is unambiguous because duplicateTitle()
        // has just found no such title there. From now on a further store replaces this record.
        if (const int row = w->ListView2().find(folderKey, name)) storedRecord_ = w->ListView2().at(row).id;
    } else if (changes_) {
        if (duplicateTitle(folderKey, name, own)) {
            Failed = true;
            return;
        }
        QString date = Label6->text();
        // The date is renewed when the password differs from the one loaded or, if the option is
        // set, on other changes too. Correcting only a note otherwise keeps the date shown in
        // Label6.
        if (flag(library::OptionFlags::DateOnOtherEdits) != 0 || passwordOf(text2_) != loadedPassword_)
            date = support::SupportClass1().MakingDateString().toString();
        // The title keeps its row: its place in the list, its record and
        // the fields this editor does not show.
        library::TitleRecord record = w->ListView2().at(own);
        record.Text = name;
        record.SubItems(library::TitleKind) = Combo2->currentText();
        record.SubItems(library::UpdateDate) = date;
        record.SubItems(library::RenewalPeriod) = Combo1->currentText();
        record.SubItems(library::DataField) = text2_;
        w->ListView2().setRecord(own, record);
        w->SetLibChange(true);
        // Comes after the last use of own, as sorting can move the title to another row. The code
        // below finds it again by its record.
        w->SortListItem(shownKey);
    }
    // The stored title is the selected one, in view: the next command acts
    // on it. The list keeps the folder it shows when the title is among its
    // rows, else the title's own folder comes on show.
    library::VisibleList& visible = w->state().titles.visible;
    if (const int row = visible.indexOfId(storedRecord_)) {
        platform::vb::resumeNext([&] { visible.select(row); });
        platform::vb::resumeNext([&] { w->ViewInformation(0); });
    } else if (storedRecord_ != 0) {
        platform::vb::resumeNext([&] { mainwin::TQ5Form2BV(w->state()).SelectTitle(folderKey, name, storedRecord_); });
    }
    // Called once the list holds the stored title, and only if the hook has been set.
    if (auto& confirm = mainwin::neighbours().ConfirmSaveLibrary) {
        int16_t allowCancel = 0;
        platform::vb::resumeNext([&] { confirm(allowCancel, 1); });
    }
    // Must be cleared before close(), or queryUnload() would ask about storing what has just been
    // stored.
    changes_ = false;
    if (!closing_) close();
}

// ------------------------------------------------------------- templates

void Form3::ShowTemp(int16_t& Index) {
    // Changes the caller's variable: a list index counts from 0 and a template number from 1, so
    // index 2 asks for template 3.
    ++Index;
    const QString text = TemplateText(Index);
    if (!nowLoading_) {
        // Choosing the same template twice in a row does nothing. The number is noted before the
        // question, so a No also counts, and choosing that kind again straight afterwards does not
        // ask a second time.
        if (Index == lastTemplateIndex_) return;
        lastTemplateIndex_ = Index;
        changes_ = true;
        const int answer = platform::msgBox(
            QStringLiteral("すでにテキスト内容が変更されています。") + kCrLf +
                QStringLiteral("種類を変更することでテンプレート表示にしますか？") + kCrLf +
                QStringLiteral("現在のデータフィールドの内容を変更したくない場合は、[いいえ]をクリックしてください。"),
            platform::vbYesNo | platform::vbQuestion, kConfirm);
        // After No the data field stays, but changes_ remains set because the kind itself has
        // changed.
        if (answer == platform::vbNo) return;
    }
    showDataField(text);
    changes_ = false;
}

// ------------------------------------------------------------ macros

void Form3::MacroIV(const QString& Temp) {
    // The data as the box shows it, with the true value behind each mask.
    QString data;
    // Done before hide(), because an unmatched mask leads to a question and to a selection in this
    // window's box.
    if (!trueBoxText(data)) return;
    hide();
    advice(QStringLiteral("マクロが実行中です。操作には十分注意してください。"), 5);
    int16_t result = 0;
    try {
        auto& run = form3Neighbours().MacroRun;
        // A MacroRun hook, when set, takes the place of the built-in runner. Whichever runs, the
        // window is shown and enabled again afterwards, also after an exception.
        result = run ? run(Temp, data, 1, this) : JochuModule::MacroRun(Temp, data, 1, this);
    } catch (...) {
        show();
        FormIO(true);
        throw;
    }
    // 0 means that there was no macro to run and 2 that the user stopped it; other results bring
    // no message.
    if (result == 0)
        platform::msgBox(QStringLiteral("転送用マクロが組み込まれていません。") + kCrLf +
                             QStringLiteral("詳細は、本メニューのマクロを参照してください。"),
                         platform::vbExclamation, kAbort);
    else if (result == 2)
        platform::msgBox(QStringLiteral("マクロをユーザーの操作で中止しました。"),
                         platform::vbInformation, kAbort);
    show();
    FormIO(true);
}

void Form3::MacroMenu(int i) {
    if (i == 2) {
        // The macro itself is taken as the box shows it. MacroIV() fetches the true data
        // separately, so the values are there for the commands that send them.
        MacroIV(boxText());
        return;
    }
    if (i != 1) return;
    auto& edit = form3Neighbours().EditMacro;
    if (!edit) return;
    QString text = boxText();
    int pos = 0, len = 0, notFound = 0;
    QString block = library::PassModule1::GetDataItemBlock(text, pos, len, 4, notFound);
    // Without a macro item, an empty one is added at the end and the search is made again, so that
    // pos, len and block belong to the text that now contains it.
    while (notFound != 0) {
        platform::msgBox(QStringLiteral("マクロが何も作成されていません。") + kCrLf +
                             QStringLiteral("現在のデータフィールドの一番後ろにマクロ項目が追加されます。"),
                         platform::vbInformation, QStringLiteral("処理結果報告"));
        text += kCrLf + kCrLf + kCrLf + TemplateItem(QStringLiteral("転送用マクロ"), 4);
        setBoxText(text);
        block = library::PassModule1::GetDataItemBlock(text, pos, len, 4, notFound);
    }
    platform::vb::resumeNext([this] { small_windows::SetAlwaysOnTop(this, false); });
    if (masked()) advice(QStringLiteral("特に警戒する事項はありません。"), 1);
    else advice(QStringLiteral("後ろにあるライブラリの盗視に注意が必要です。"), 2);
    const bool taken = edit(block, this);
    platform::vb::resumeNext([this] { small_windows::SetAlwaysOnTop(this, flag(library::OptionFlags::TitleEditorOnTop) != 0); });
    // Puts the edited block in place of the old one. With pos 40 and len 10 the result is the
    // first 40 characters, the new block and everything from place 50 on. A refused edit leaves
    // the box as it was.
    if (taken) setBoxText(text.left(pos) + block + text.mid(pos + len));
    FormIO(true);
}

// True lets the transfer go on: nothing was changed, the title was stored, or the user chose No.
// Cancel and a refused store give false.
bool Form3::storeBeforeTransfer() {
    if (!changes_) return true;
    const int answer = platform::msgBox(
        QStringLiteral("現在編集しているタイトルはライブラリへ反映されておりません。") + kCrLf +
            QStringLiteral("安全確保のため、ライブラリへ反映してからこの機能を実行することを推奨します。") +
            kCrLf + QStringLiteral("ライブラリへ反映してから実行しますか？"),
        platform::vbYesNoCancel | platform::vbQuestion, kConfirm);
    if (answer == platform::vbCancel) return false;
    if (answer == platform::vbYes && !storeTitle()) {
        platform::msgBox(QStringLiteral("ライブラリへ反映する処理が拒否されました。"),
                         platform::vbExclamation, kAbort);
        return false;
    }
    return true;
}

void Form3::TransferMenu(int i) {
    // A command whose hook is not set ends here, before the user is asked to store anything for
    // it.
    if (i == 1 && !form3Neighbours().EditMacro) return;
    if (i >= 3 && i <= 6 && !form3Neighbours().MacroMenuIV) return;
    if (!storeBeforeTransfer()) return;
    if (i == 1) {
        MacroMenu(1);
        return;
    }
    if (i >= 3 && i <= 6) {
        // The edited text, also when the user chose not to store it first.
        QString data;
        if (!trueBoxText(data)) return;
        form3Neighbours().MacroMenuIV(int16_t(i), this, data);
    }
}

void Form3::QuickTransfer(int i) {
    if (i != 1 && i != 2) return;
    // Number 1 sends the ID, TAB, the password and ENTER; number 2 sends only the password and
    // ENTER.
    QString macro = kTransferMacroStart;
    if (i == 1) macro += QStringLiteral("##sendclip{%%IDdata}\r\n##presskey{TAB}\r\n");
    macro += QStringLiteral("##sendclip{%%passdata}\r\n##presskey{ENTER}\r\n##end{}\r\n");
    MacroIV(macro);
}

// ------------------------------------------------------------ menus

void Form3::FileMenu(int i) {
    if (i == 1) OkingIV();
    else if (i == 3) close();
}

void Form3::PasswordMenu(int i) {
    if (i == 1) EditPasswordIV();
    else if (i == 2) MacroIV(boxText());
}

void Form3::EditPasswordIV() {
    // The password editor works on the true text of what the box shows.
    QString current;
    if (!trueBoxText(current)) return;
    // The place found below counts in the true text, so text2_ must first be brought up to what
    // the box stands for. The password editor is handed that place and would otherwise be pointed
    // at the wrong characters.
    text2_ = current;
    // TagPairs[1][k - 1] closes an item of kind k, and kind 1 is the password item, as in
    // AddItemMenu(). Without such a tag in the box there is no password to edit, and the command
    // ends without a message.
    const QString closing = library::programState().TagPairs[1][0] + kCrLf;
    if (!boxText().contains(closing)) return;
    QString probe = text2_ + kCrLf;
    int pos = 0, len = 0, notFound = 0;
    const QString password = library::PassModule1::GetPasswordItem(probe, pos, len, notFound);
    if (notFound != 0) return;
    // The window stays disabled until passwordEditorClosed() is called, so the text cannot shift
    // under the place handed over.
    FormIO(false);
    platform::vb::resumeNext([this] { small_windows::SetAlwaysOnTop(this, false); });
    try {
        Form4::open(*this, Text1->text(), password, pos, len);
    } catch (...) {
        // No password editor came up to give the window back when it closes.
        FormIO(true);
        throw;
    }
}

void Form3::passwordEditorClosed() {
    if (flag(library::OptionFlags::TitleEditorOnTop) != 0)
        platform::vb::resumeNext([this] { small_windows::SetAlwaysOnTop(this, true); });
    show();
    // Must come before setFocus(), since a box in a disabled window cannot take the focus.
    FormIO(true);
    activateWindow();
    visibleBox()->setFocus();
}

void Form3::AddItemMenu(int i) {
    struct Item {
        int kind;  // 0: the free-item pair
        const char* refusal;
    };
    // Indexed by the menu number. A kind above 0 is the 1-based number of a tag pair, and an item
    // with a refusal text may occur only once in the data field. Entries 0 and 2 merely fill their
    // places, as the test below turns those numbers away.
    static const Item items[8] = {
        {0, nullptr}, {0, nullptr}, {0, nullptr},
        {1, "すでにパスワード項目が登録されています。"},
        {2, "すでにID項目が登録されています。"},
        {4, "すでにマクロ項目が登録されています。"},
        {6, "すでにメール項目が登録されています。"},
        {8, "すでにURL項目が登録されています。"},
    };
    if (i < 1 || i > 7 || i == 2) return;
    const Item& item = items[i];
    if (item.refusal) {
        QString probe = boxText() + kCrLf;
        int pos = 0, len = 0, notFound = 0;
        library::PassModule1::GetDataItem(probe, pos, len, item.kind, notFound);
        if (notFound == 0) {
            platform::msgBox(QString::fromUtf8(item.refusal), platform::vbExclamation, kAbort);
            return;
        }
    }
    const auto label = platform::dialogs().inputBox(
        QStringLiteral("項目のタイトルを入力してください。"), QStringLiteral("項目の作成"), QString());
    if (!label || label->isEmpty()) return;
    // The heading is one tag line of the data field: a pasted line break
    // would leave no tag line at all, and the file cannot hold a TAB or a
    // character CP932 gives back as another.
    if (!library::PassModule1::IsStorableLine(*label)) {
        platform::msgBox(QStringLiteral("項目のタイトルに使用できない文字があります。") + kCrLf +
                             library::PassModule1::UnstorableTextLine(*label),
                         platform::vbExclamation, QStringLiteral("再設定の要求"));
        return;
    }
    const library::ProgramState& s = library::programState();
    // Kind 4, the macro item, takes TagPairs[0][3] and TagPairs[1][3], as the arrays count from 0.
    // The free item has its own pair in HeadingTags.
    const QString open = item.kind == 0 ? s.HeadingTags[0] : s.TagPairs[0][item.kind - 1];
    const QString close = item.kind == 0 ? s.HeadingTags[1] : s.TagPairs[1][item.kind - 1];
    // Goes in at the cursor as an ordinary edit, so it can be undone and the masks after it move
    // along. The line end in front makes the tag start a line of its own.
    visibleBox()->insertPlainText(QStringLiteral("\n") + open + *label + close +
                                  QStringLiteral("\n\n\n"));
}

void Form3::TemplateMenu(int i) {
    if (changes_) {
        const int answer = platform::msgBox(
            QStringLiteral("データフィールドの内容が変更されています。テンプレートは、データフィールドの内容を削除して、新たに作成します。") +
                kCrLf + QStringLiteral("このまま処理を継続しますか？"),
            platform::vbYesNo | platform::vbQuestion, kConfirm);
        if (answer == platform::vbNo) return;
    }
    int16_t index = int16_t(i);
    ShowTemp(index);
}

void Form3::SettingsMenu(int i) {
    QAction* item = MenuItem(QStringLiteral("SET_SET_"), i);
    if (!item) return;
    // The state before the click; each branch puts the opposite into effect and into the check
    // mark. The options at the end are written from the check marks, so a branch must set its mark
    // before it ends.
    const bool old = item->isChecked();
    if (i == 1) {
        item->setChecked(!old);
        platform::vb::resumeNext([this, old] { small_windows::SetAlwaysOnTop(this, !old); });
    } else if (i == 2) {
        hide();
        // A checked item means that this window stands alone: with old false the main window is
        // hidden, and with old true it comes back.
        if (mainwin::Form2* w = mainWindow()) w->setVisible(old);
        show();
        item->setChecked(!old);
    } else if (i == 3) {
        // Must be fetched before the visibility changes, because visibleBox() then returns the
        // other box.
        QPlainTextEdit* from = visibleBox();
        Text3->setVisible(old);
        Text4->setVisible(!old);
        item->setChecked(!old);
        TQ5Form3BV(*this).Form3Resize();
        QPlainTextEdit* to = visibleBox();
        if (to != from) {
            // Both boxes hold the same text: the masks keep their places.
            const QSignalBlocker quiet(to);
            // The signal blocker silences the box but not its document, whose contentsChange
            // handler would otherwise carry the masks through this copy and lose their places.
            replacingBox_ = true;
            to->setPlainText(from->toPlainText());
            replacingBox_ = false;
            // The other box has an undo stack of its own.
            forgetEditHistory();
        }
    }
    QString& flags = library::programState().OptionFlags;
    library::OptionFlags::Write(flags, library::OptionFlags::TitleEditorOnTop,
                       library::BoolToFlag(MenuItem(QStringLiteral("SET_SET_"), 1)->isChecked()));
    library::OptionFlags::Write(flags, library::OptionFlags::TitleEditorAlone,
                       library::BoolToFlag(MenuItem(QStringLiteral("SET_SET_"), 2)->isChecked()));
    library::OptionFlags::Write(flags, library::OptionFlags::WordWrapEditors,
                       library::BoolToFlag(MenuItem(QStringLiteral("SET_SET_"), 3)->isChecked()));
}

void Form3::ViewMenu(int i) {
    if (i < 0 || i > 5) return;
    const auto twips = [](double t) { return platform::pixelsFromTwips(t); };
    // View 0 shows the whole panel with the name fields, view 1 a lower one with a scroll bar, and
    // view 5 none. Views 2 to 4 change no sizes here and are only checked and noted in the
    // options.
    if (i == 0) {
        Picture2->move(0, 0);
        Picture1->resize(Picture1->width(), twips(1455));
        Picture1->show();
        VScroll1->hide();
    } else if (i == 1) {
        Picture1->resize(Picture1->width(), twips(700));
        Picture1->show();
        VScroll1->setValue(0);
        VScroll1->show();
    } else if (i == 5) {
        Picture1->resize(Picture1->width(), 0);
        Picture1->hide();
        VScroll1->hide();
    }
    for (int k = 0; k <= 5; ++k) MenuItem(QStringLiteral("SET_VIEW"), k)->setChecked(k == i);
    library::OptionFlags::WriteNumber(library::programState().OptionFlags, library::OptionFlags::TitleEditorView, i);
    TQ5Form3BV(*this).Form3Resize();
}

void Form3::ToolbarButton(const QString& key) {
    if (key == QLatin1String("OK")) {
        OkingIV();
    } else if (key == QLatin1String("EXITING")) {
        close();
    } else if (key == QLatin1String("BEFORE") || key == QLatin1String("NEXT")) {
        QPlainTextEdit* box = visibleBox();
        box->setFocus();
        // Both buttons act as a Tab key in the data field, 9 being the TAB code, and jetDatas_
        // tells EditKeyPress() which of them it was. It is reset straight afterwards so that a
        // typed Tab is not affected.
        jetDatas_ = key == QLatin1String("BEFORE");
        int keyAscii = 9;
        TQ5Form3BV(*this).EditKeyPress(keyAscii, box);
        jetDatas_ = false;
    } else if (key == QLatin1String("EDITPASS")) {
        EditPasswordIV();
    } else if (key == QLatin1String("MACRORUN")) {
        MacroMenu(2);
    } else if (key == QLatin1String("MACROEDIT")) {
        MacroMenu(1);
    } else if (key == QLatin1String("CHANGEVIEW")) {
        // Holds for each view the one that follows: 0 leads to 1, 1 to 5 and 5 back to 0. With -1
        // the button leaves the view as it is.
        const int next[6] = {1, 5, -1, -1, -1, 0};
        for (int k = 0; k <= 5; ++k) {
            if (MenuItem(QStringLiteral("SET_VIEW"), k)->isChecked()) {
                if (next[k] >= 0) ViewMenu(next[k]);
                // ViewMenu() moves the check mark, so the loop has to stop here. Going on after
                // the step from 0 to 1 would find 1 checked and move straight to 5.
                break;
            }
        }
    }
}

// ---------------------------------------------------------------- events

bool Form3::eventFilter(QObject* watched, QEvent* event) {
    const bool dataBox = watched == Text3 || watched == Text4;
    try {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods = key->modifiers();
            if (key->key() == Qt::Key_C && mods == Qt::ControlModifier) {
                if (!visibleBox()->textCursor().hasSelection() &&
                    !Text4->textCursor().hasSelection())
                    return false;  // the control copies its own selection
                CopyModule(67, 2);
                return true;
            }
            if (dataBox && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
                TQ5Form3BV bv(*this);
                // Qt reports Shift+Tab as Key_Backtab, so either that key or the Shift modifier
                // gives the 1 that stands for Shift.
                bv.EditKeyDown(9, (mods & Qt::ShiftModifier) || key->key() == Qt::Key_Backtab ? 1 : 0);
                int keyAscii = 9;
                bv.EditKeyPress(keyAscii, static_cast<QPlainTextEdit*>(watched));
                // The event ends here, so the box does not insert a TAB character of its own,
                // which RegstryTitle() would refuse to store.
                return true;
            }
        } else if (dataBox && event->type() == QEvent::KeyRelease) {
            TQ5Form3BV(*this).EditKeyUp();
        } else if (dataBox && event->type() == QEvent::FocusIn) {
            TQ5Form3BV(*this).EditGotFocus();
        } else if (dataBox && event->type() == QEvent::FocusOut) {
            TQ5Form3BV(*this).EditLostFocus();
        }
    } catch (const std::exception& e) {
        // Exceptions must not pass through Qt's event handling, so they are reported here and the
        // event counts as handled.
        reportError(e);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form3::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void Form3::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    TQ5Form3BV(*this).Form3Resize();
}

// Tells whether the window may close: yes if nothing changed, if the user chose No, or if Yes led
// to a finished store. Cancel and a refused store keep it open with the edits in place.
bool Form3::queryUnload() {
    if (mainwin::Form2* w = mainWindow()) w->state().Label1 = QStringLiteral("EDITTIT");
    if (!changes_) return true;
    const int answer = platform::msgBox(QStringLiteral("タイトルの内容が更新されています。") + kCrLf +
                                            QStringLiteral("ライブラリへ反映しますか？"),
                                        platform::vbYesNoCancel | platform::vbQuestion, kConfirm);
    if (answer == platform::vbCancel) return false;
    if (answer == platform::vbYes) {
        bool failed = false;
        RegstryTitle(failed);
        if (failed) return false;
    }
    return true;
}

void Form3::closeEvent(QCloseEvent* event) {
    // After unloadDone() the window only waits to be deleted. A late close event is accepted
    // without asking or clearing up again.
    if (unloaded_) {
        event->accept();
        return;
    }
    // The password editor works on this window's texts until it closes.
    if (noUnload_ || closing_ || Form4::loaded()) {
        // closing_ also turns away a second close that arrives while the question of queryUnload()
        // is still open.
        event->ignore();
        return;
    }
    // A transfer started here reads this window's text and, once it ends,
    // gives this window back; closing now would also give the main window
    // back, which could then close the library under the transfer.
    bool transferring = true;
    // transferring starts as true, so if the check itself fails the window stays open, just as
    // when a transfer is running.
    try {
        transferring = mainwin::RefusedWhileTransferRuns(QStringLiteral("終了操作"));
    } catch (const std::exception& e) {
        reportError(e);
    }
    if (transferring) {
        event->ignore();
        return;
    }
    bool proceed = false;
    // Set around the question so that RegstryTitle() leaves the closing to this method. If storing
    // throws, proceed is still false and the window stays open.
    closing_ = true;
    try {
        proceed = queryUnload();
    } catch (const std::exception& e) {
        reportError(e);
    }
    closing_ = false;
    if (!proceed) {
        event->ignore();
        return;
    }
    event->accept();
    unloadDone();
}

void Form3::unloadDone() {
    unloaded_ = true;
    mainwin::Form2* w = mainWindow();
    if (w) w->state().Label1.clear();
    {
        // Emptying the fields would otherwise set changes_ again, and clearing Combo2 would call
        // ShowTemp(), which asks a question.
        const QSignalBlocker a(Text1), b(Text3), c(Text4), d(Combo1), e(Combo2);
        replacingBox_ = true;
        // The masks, clips, saved undo masks and text2_ can all hold passwords, so they are
        // emptied here and not left until the object is deleted.
        masks_.clear();
        clips_.clear();
        clipOrder_.clear();
        undoMasks_.clear();
        Text1->clear();
        Text3->clear();
        Text4->clear();
        Combo1->clear();
        Combo2->clear();
    }
    text2_.clear();
    platform::vb::resumeNext([this] {
        support::SupportClass1().SaveRegFormPosition(this, QStringLiteral("3"),
                                                     QStringLiteral("TESSALINE"), QStringLiteral("V500"));
    });
    hide();
    library::programState().TitleEditMode = 0;
    if (w) {
        // The main window is shown before this method ends, since this one is already hidden; it
        // is then enabled, refreshed and activated in that order.
        platform::vb::resumeNext([w] { w->show(); });
        platform::vb::resumeNext([w] { w->FormIO(true); });
        platform::vb::resumeNext([w] { w->ViewInformation(-1); });
        platform::vb::resumeNext([w] { w->activateWindow(); });
    }
    // deleteLater() deletes only once control is back in the event loop. The pointer is cleared
    // now so that an instance() call before then builds a new window and does not return this
    // emptied one.
    if (g_instance == this) g_instance = nullptr;
    deleteLater();
}

void Form3::reportError(const std::exception& e) {
    platform::msgBox(QString::fromLocal8Bit(e.what()), platform::vbExclamation, kAbort);
}

}  // namespace titleedit
