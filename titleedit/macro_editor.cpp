/*
 * One window with two uses: editing a macro for a caller that waits, or showing a title's data
 * read-only while the main window is disabled. EditMacro runs a nested event loop until the window
 * is hidden, then reads the text and unloads it; OpenReference prepares the view through ShowType
 * and returns while it is open. Whether the COM_ menu is visible decides the mode, and closeEvent
 * branches on it. The hidden Label1 carries the result from closeEvent to EditMacro, and
 * g_instance keeps a single window alive for both uses.
 */
#include "titleedit/macro_editor.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "small_windows/shared_services.h"
#include "mainwin/main_window.h"
#include "small_windows/form_builder.h"
#include "small_windows/advice_balloon.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/text_box.h"
#include "platform/window_adapter.h"
#include "platform/window_owner.h"
#include "platform/numbered_error.h"
#include "titleedit/macro_editor_texts.h"
#include "titleedit/macro_command_wizard.h"
#include "titleedit/title_reference.h"

namespace titleedit {
namespace {

// The single window, or null when none is loaded. A QPointer also becomes null if the window is
// destroyed without passing through unload.
QPointer<MeditForm1> g_instance;

const QString kCrLf = QStringLiteral("\r\n");
// States kept in the text of Label1: this value while EditMacro waits for the macro, kDeclined
// once the user has refused the change, and empty when nobody waits. closeEvent tests for empty
// and EditMacro for kDeclined, so neither constant may be empty and the two must differ.
const QString kHandBack = QStringLiteral("a");
const QString kDeclined = QStringLiteral("Non");
// Margin of the text boxes inside the window, in twips.
constexpr double Margin = 50;

// Reads the shared flag string anew on each call, so a setting changed by SettingsMenu is seen the
// next time.
int flag(int position) { return library::OptionFlags::Read(library::programState().OptionFlags, position); }

void advice(const QString& message, int16_t level) {
    small_windows::InfoWindow* info = small_windows::InfoWindow::instance();
    info->InfoSecu(message, level);
    info->show();
}


}  // namespace

// ------------------------------------------------------------------ loading

MeditForm1* MeditForm1::instance() {
    if (!g_instance) {
        auto* w = new MeditForm1;
        // Stored before load runs, so that a call of instance from within load gets this window
        // and does not create a second one.
        g_instance = w;
        w->load();
    }
    return g_instance;
}

// Unlike instance, this creates nothing and returns null when no window is loaded.
MeditForm1* MeditForm1::loaded() { return g_instance; }

MeditForm1::MeditForm1() : QMainWindow(nullptr) {
    setObjectName(QStringLiteral("MeditForm1"));
    setWindowTitle(QStringLiteral("マクロ編集"));
    // A closed window must survive, because EditMacro still reads its text after it has been
    // hidden. Deletion goes through unload.
    setAttribute(Qt::WA_DeleteOnClose, false);
    platform::setTwipsSize(this, 7200, 5400);
    buildControls();
    buildMenus();
}

void MeditForm1::buildControls() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MeditForm1_client"));
    setCentralWidget(central);

    // Two boxes lie on the same rectangle: Text1 without wrapping, Text2 with it. Macros are
    // edited in Text1; a reference view shows one of the two and copies the text across when
    // wrapping is switched.
    Text1 = new QPlainTextEdit(central);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text2 = new QPlainTextEdit(central);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Text2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text2->hide();
    for (QPlainTextEdit* box : {Text1, Text2}) box->installEventFilter(this);
    // Text set by the program raises this signal too, so filling the box counts as a change until
    // Timer1Tick clears the flag. Text2 is not watched, as no macro is edited there.
    connect(Text1, &QPlainTextEdit::textChanged, this, [this] { changed_ = true; });

    // Never shown to the user; its text is the state shared by EditMacro and closeEvent.
    Label1 = new QLabel(central);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->hide();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);

    Timer1 = small_windows::oneShotTimer(this, QStringLiteral("Timer1"), 100);
    connect(Timer1, &QTimer::timeout, this, &MeditForm1::Timer1Tick);
}

void MeditForm1::buildMenus() {
    struct Entry {
        int index;
        const char* caption;  // "-" a separator
    };
    // Adds numbered entries to a menu and sends their clicks to one handler. The handler is copied
    // into each connection, since the argument is gone by the time a click arrives.
    auto addItems = [this](QMenu* menu, const QString& control, std::initializer_list<Entry> entries,
                           std::function<void(int)> handler) {
        for (const Entry& e : entries) {
            const QString caption = QString::fromUtf8(e.caption);
            QAction* a = caption == QLatin1String("-") ? menu->addSeparator() : menu->addAction(caption);
            // Separators are actions as well and get a name too, which lets ShowType hide the one
            // in the file menu through MenuItem.
            a->setObjectName(platform::controlName(control, e.index));
            // Copied out of the entry, because the list it belongs to does not live until the
            // click.
            const int index = e.index;
            connect(a, &QAction::triggered, this, [this, a, handler, index] {
                // A check mark is the handler's to set: undo the toggle that
                // came with the click.
                if (a->isCheckable()) a->setChecked(!a->isChecked());
                try {
                    handler(index);
                } catch (const std::exception& ex) {
                    reportError(ex);
                }
            });
        }
    };
    auto named = [](QMenu* m, const QString& name) {
        m->setObjectName(name);
        return m;
    };

    QMenu* file = named(menuBar()->addMenu(QStringLiteral("ファイル(&F)")), QStringLiteral("FILE_"));
    addItems(file, QStringLiteral("FILE_A"), {{1, "ＯＫ(&O)"}, {2, "-"}, {3, "キャンセル(&X)"}},
             [this](int i) { FileMenu(i); });

    QMenu* temp = named(menuBar()->addMenu(QStringLiteral("テンプレート(&T)")), QStringLiteral("TEMP_"));
    // The three template submenus all count from 1, so the handler carries the submenu's name
    // along to tell, say, item 2 of one from item 2 of another.
    auto templates = [this](const QString& control) {
        return [this, control](int i) { TemplateMenu(control, i); };
    };
    QMenu* net = named(temp->addMenu(QStringLiteral("ネットワーク(&N)")), QStringLiteral("TEMP_NET"));
    addItems(net, QStringLiteral("TEMP_TEMP_NET"),
             {{1, "ダイヤルアップネットワーク(&D)"}, {2, "メールアカウント(&M)"},
              {3, "webページ-Netscape Communicator v4.0x(&W)"}, {4, "webページ-Netscape Communicator v4.5(&N)"},
              {5, "webページ-Internet Explorer v4.01(&I)"}},
             templates(QStringLiteral("TEMP_TEMP_NET")));
    QMenu* ango = named(temp->addMenu(QStringLiteral("暗号ソフト/エディタ(&A)")), QStringLiteral("TEMP_ANGO"));
    addItems(ango, QStringLiteral("TEMP_TEMP_ANGO"),
             {{1, "Quillmere Editor Ver 5.0"}, {2, "BREVANE Ver 5++ 以降"}, {3, "BREVANE Ver 8++"}},
             templates(QStringLiteral("TEMP_TEMP_ANGO")));
    QMenu* sh = named(temp->addMenu(QStringLiteral("シェアウェア")), QStringLiteral("TEMP_SH"));
    addItems(sh, QStringLiteral("TEMP_TEMP_SH"), {{1, "ID/パスワード入力型"}, {2, "パスワードのみ"}},
             templates(QStringLiteral("TEMP_TEMP_SH")));

    QMenu* com = named(menuBar()->addMenu(QStringLiteral("命令ウィザード(&C)")), QStringLiteral("COM_"));
    // Separators use up numbers here, so 2, 5 and 9 have no case in CommandMenu. Inserting an
    // entry and renumbering means changing that switch as well.
    addItems(com, QStringLiteral("COM_COM_"),
             {{1, "start/end"}, {2, "-"}, {3, "activewaiteX"}, {4, "waiting"}, {5, "-"}, {6, "sendclip"},
              {7, "sendstring"}, {8, "presskey"}, {9, "-"}, {10, "iftype"}, {11, "ifend"}, {12, "retry"}},
             [this](int i) { CommandMenu(i); });

    QMenu* edit = named(menuBar()->addMenu(QStringLiteral("パスワード転送(&E)")), QStringLiteral("EDIT_"));
    addItems(edit, QStringLiteral("EDIT_1"),
             {{1, "マクロ実行(&R)"}, {2, "-"}, {3, "パスワード転送(&P)"}, {4, "パスワードとＩＤを転送(&I)"},
              {5, "パスワードだけを表示(&E)"}, {6, "パスワードをコピー(&C)"}},
             [this](int i) { TransferMenu(i); });

    QMenu* set = named(menuBar()->addMenu(QStringLiteral("設定(&S)")), QStringLiteral("SET_"));
    addItems(set, QStringLiteral("SET_SET"),
             {{1, "常に手前で待機(&K)"}, {2, "単独で表示(&T)"}, {3, "右端で折り返し(&W)"}},
             [this](int i) { SettingsMenu(i); });
    for (int i = 1; i <= 3; ++i) MenuItem(QStringLiteral("SET_SET"), i)->setCheckable(true);

    // Edit mode until ShowType makes it a reference view.
    edit->menuAction()->setVisible(false);
    set->menuAction()->setVisible(false);
}

void MeditForm1::load() {
    // The key "ME1" is the one closeEvent saves the position under.
    platform::vb::resumeNext([this] { small_windows::LoadFormPosition(this, QStringLiteral("ME1"), true); });
    platform::vb::resumeNext([this] { small_windows::LoadFontSetting(Text1, QStringLiteral("OT"), false); });
    platform::vb::resumeNext([this] { small_windows::LoadFontSetting(Text2, QStringLiteral("OT"), false); });
    layoutBoxes();
    changed_ = false;
    // EditMacro fills Text1 right after load returns, which sets changed_ again. The tick comes
    // later, from the event loop, and clears it, so that only what the user types afterwards
    // counts as a change.
    Timer1->start();
}

void MeditForm1::Timer1Tick() {
    Timer1->stop();
    changed_ = false;
}

// ---------------------------------------------------------------- members

bool MeditForm1::editMode() const { return Menu(QStringLiteral("COM_"))->menuAction()->isVisible(); }

// isVisibleTo ignores whether the window itself is on screen. ShowType depends on this, as it
// fills the box before OpenReference shows the window.
QPlainTextEdit* MeditForm1::shownBox() const { return Text2->isVisibleTo(this) ? Text2 : Text1; }

QString MeditForm1::macroText() const { return platform::fromBoxText(Text1->toPlainText()); }

void MeditForm1::setMacroText(const QString& text) { Text1->setPlainText(platform::toBoxText(text)); }

// A negative index looks up the bare name without a number. The search covers submenus too, and
// the result is null when no action has that name.
QAction* MeditForm1::MenuItem(const QString& control, int index) const {
    return findChild<QAction*>(index < 0 ? control : platform::controlName(control, index));
}

QMenu* MeditForm1::Menu(const QString& name) const { return findChild<QMenu*>(name); }

void MeditForm1::CopyModule(int KeyCode, int Shift) {
    // 67 is the code of the C key and 2 stands for Ctrl alone, the pair that eventFilter passes.
    // Any other combination does nothing.
    if (KeyCode != 67 || Shift != 2) return;
    platform::copyBoxSelection(Text1, Text1->isVisibleTo(this), Text2);
}

// ------------------------------------------------------------- edit mode

bool MeditForm1::EditMacro(QString& block, QWidget* owner) {
    // One window serves both modes; a reference view still open keeps it.
    if (g_instance) return false;
    // Guarded because the window can be destroyed while the nested loop in showModal runs. In that
    // case block stays as it was and the result is false.
    QPointer<MeditForm1> w = instance();
    w->setMacroText(block);
    w->Label1->setText(kHandBack);
    w->ResetForm();
    w->showModal(owner);
    if (!w) return false;
    // Anything but an explicit No counts as taken. Closing an unchanged macro thus returns true
    // with the text that was in the box.
    const bool taken = w->Label1->text() != kDeclined;
    if (taken) block = w->macroText();
    w->Label1->clear();
    w->unload();
    return taken;
}

// Blocks the caller, not the program: events go on being handled in the local loop until the
// window is hidden or destroyed.
void MeditForm1::showModal(QWidget* owner) {
    setWindowModality(Qt::ApplicationModal);
    platform::setOwnerWindow(this, owner);
    show();
    raise();
    activateWindow();
    small_windows::TQClass1().SohkiKeikai(this);
    QPointer<MeditForm1> self(this);
    QEventLoop loop;
    connect(this, &MeditForm1::hidden, &loop, &QEventLoop::quit);
    // Without this second connection the loop would never end if the window were destroyed without
    // a hide signal.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A minimised window stays visible: the loop goes on until it is hidden.
    while (self && self->isVisible()) loop.exec();
}

// A plain Escape goes through close, so a changed macro brings up the same question as the close
// box. With a modifier the key is handled as usual.
void MeditForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MeditForm1::CommandMenu(int i) {
    switch (i) {
    case 1: {
        // Moving the cursor to the start also drops the selection. Otherwise insertPlainText would
        // replace the selected part of the macro with the start/end text.
        QTextCursor c = Text1->textCursor();
        c.movePosition(QTextCursor::Start);
        Text1->setTextCursor(c);
        Text1->insertPlainText(platform::toBoxText(MacroStartEndText()));
        break;
    }
    // The menu follows its own order, so its numbers differ from the wizard's page numbers: item
    // 4, waiting, is page 6, and item 10, iftype, is page 2.
    case 3: OpenWizard(1); break;
    case 4: OpenWizard(6); break;
    case 6: OpenWizard(4); break;
    case 7: OpenWizard(5); break;
    case 8: OpenWizard(3); break;
    case 10: OpenWizard(2); break;
    case 11: Text1->insertPlainText(platform::toBoxText(MacroIfEndText())); break;
    case 12: Text1->insertPlainText(MacroRetryText()); break;
    default: break;
    }
}

void MeditForm1::OpenWizard(int page) {
    // The wizard writes straight into Text1 when OK is pressed, which also marks the macro as
    // changed. exec blocks until it closes, so it can live on the stack.
    MeditForm2 wizard(Text1, this);
    wizard.Showtyping(page);
    wizard.exec();
}

void MeditForm1::TemplateMenu(const QString& control, int i) {
    const std::optional<QString> text = MacroTemplateText(control, i);
    // Without a template for this entry the macro stays untouched. Otherwise the template replaces
    // the whole text, and since it is set with setPlainText, the undo history is reset and the
    // previous macro cannot be brought back by undo.
    if (!text) {
        platform::msgBox(QStringLiteral("未サポート"), platform::vbOKOnly, QString());
        return;
    }
    setMacroText(*text);
}

void MeditForm1::FileMenu(int i) {
    // ok_ tells closeEvent to hand the text back without asking. Item 3 leaves it alone, so a
    // changed macro still brings up the question.
    if (i == 1) {
        ok_ = true;
        close();
    } else if (i == 3) {
        close();
    }
}

// -------------------------------------------------------- reference mode

void MeditForm1::OpenReference(int masterIndex, QWidget* owner) {
    // This may be a window that is already open; ShowType then sets it up again for the new title.
    MeditForm1* w = instance();
    try {
        w->ShowType(masterIndex);
    } catch (...) {
        // Drops the half-prepared window, so that g_instance does not keep it and make later
        // EditMacro calls return false. The caller still gets the exception.
        w->unload();
        throw;
    }
    platform::setOwnerWindow(w, owner);
    w->show();
    w->raise();
    w->activateWindow();
    small_windows::TQClass1().SohkiKeikai(w);
}

void MeditForm1::ShowType(int index) {
    mainwin::Form2* main = mainwin::Form2::loaded();
    if (!main) return;
    // 1. The menus of the view.
    Menu(QStringLiteral("TEMP_"))->menuAction()->setVisible(false);
    // More than appearance: with this menu hidden, editMode returns false and closeEvent takes the
    // branch that gives the main window back.
    Menu(QStringLiteral("COM_"))->menuAction()->setVisible(false);
    MenuItem(QStringLiteral("FILE_A"), 2)->setVisible(false);
    MenuItem(QStringLiteral("FILE_A"), 3)->setVisible(false);
    Menu(QStringLiteral("EDIT_"))->menuAction()->setVisible(true);
    Menu(QStringLiteral("SET_"))->menuAction()->setVisible(true);
    // A view holds nothing to lose: Escape closes it, as its OK does.
    if (!findChild<QAction*>(QStringLiteral("CloseView"), Qt::FindDirectChildrenOnly)) {
        auto* closeView = new QAction(this);
        closeView->setObjectName(QStringLiteral("CloseView"));
        closeView->setShortcut(QKeySequence(Qt::Key_Escape));
        addAction(closeView);
        connect(closeView, &QAction::triggered, this, [this] { close(); });
    }

    // 2. The title's data and caption, the password masked when asked.
    const bool masked = flag(library::OptionFlags::HidePassword) == 1;
    const TitleReference view = MakeTitleReference(main->ListView2().at(index), masked);
    // The id is kept rather than the list position, so that TransferMenu can find the title again
    // with indexOfId.
    referencedRecord_ = main->ListView2().at(index).id;

    // 3. The box of the main window's wrap setting, read-only.
    const bool wrap = flag(library::OptionFlags::MainWindowWordWrap) == 1;
    Text1->setVisible(!wrap);
    Text2->setVisible(wrap);
    MenuItem(QStringLiteral("SET_SET"), 3)->setChecked(wrap);
    // Both boxes are locked, since switching the wrap setting later brings the other one into
    // view.
    for (QPlainTextEdit* box : {Text1, Text2}) box->setReadOnly(true);
    // Has to follow the two setVisible calls above, because shownBox picks the box by its
    // visibility.
    shownBox()->setPlainText(platform::toBoxText(view.data));

    // 4. On top and alone as the library's flags say.
    const bool onTop = flag(library::OptionFlags::MacroEditorOnTop) == 1;
    platform::vb::resumeNext([this, onTop] { small_windows::SetAlwaysOnTop(this, onTop); });
    MenuItem(QStringLiteral("SET_SET"), 1)->setChecked(onTop);
    const bool alone = flag(library::OptionFlags::MacroEditorAlone) == 1;
    main->setVisible(!alone);
    MenuItem(QStringLiteral("SET_SET"), 2)->setChecked(alone);

    // 5.-6. The advice about onlookers.
    platform::vb::resumeNext([this] { referenceAdvice(flag(library::OptionFlags::HidePassword) != 0); });

    // 7. The main window waits for the view.
    setWindowTitle(view.caption);
    // Left to the end because unload, which OpenReference calls after an exception, does not
    // enable the main window again. A failure in an earlier step thus leaves it enabled.
    main->FormIO(false);
}

// Level 0 gives no advice at all. A masked view gets the balloon at every other level; an unmasked
// one gets a message box at level 2 and a balloon otherwise.
void MeditForm1::referenceAdvice(bool masked) {
    const uint8_t level = library::GetAlertLevel();
    if (level == 0) return;
    if (masked) {
        advice(QStringLiteral("タイトルデータがすべて表示されています。盗視には十分注意してください。"), 4);
    } else if (level == 2) {
        platform::msgBox(QStringLiteral("タイトルデータが何も保護されない状態で表示されます。") + kCrLf +
                             QStringLiteral("表示には十分に警戒してください。"),
                         platform::vbCritical, QStringLiteral("警戒レベル５"));
    } else {
        advice(QStringLiteral("タイトルデータが何も保護されていません。参照が終了したら直ぐに画面を閉じてください。"), 5);
    }
}

void MeditForm1::TransferMenu(int i) {
    mainwin::Form2* main = mainwin::Form2::loaded();
    // Item 2 is the separator; the numbers 1 and 3 to 6 are passed on unchanged as the command to
    // run.
    if (!main || i < 1 || i > 6 || i == 2) return;
    // The title on show, also when the main window selects another one by
    // now; its data unmasked, as the transfer needs it.
    const int own = referencedRecord_ != 0 ? main->ListView2().indexOfId(referencedRecord_) : 0;
    const QString data = own > 0 ? MakeTitleReference(main->ListView2().at(own), false).data : QString();
    if (own <= 0 || data.isEmpty()) {
        // Two cases end here with different messages: the title is no longer in the list, or it is
        // there but has no data to transfer.
        platform::msgBox(own <= 0 ? QStringLiteral("表示中のタイトルはライブラリにありません。") + kCrLf +
                                        QStringLiteral("タイトルを選択し直してから、もう一度実行してください。")
                                  : QStringLiteral("表示中のタイトルには転送するデータがありません。"),
                         platform::vbExclamation, QStringLiteral("処理の中止"));
        return;
    }
    mainwin::TQ5Form2BV(main->state()).MacroMenuOnText(int16_t(i), this, data);
    // The command enables the main window when it is done; it stays
    // disabled for as long as the view is open.
    if (isVisible()) main->FormIO(false);
}

void MeditForm1::SettingsMenu(int i) {
    QAction* item = MenuItem(QStringLiteral("SET_SET"), i);
    if (!item) return;
    // buildMenus has undone the toggle of the click, so the check mark still shows the old state:
    // an unchecked item gives on = true, and the mark is set only at the end, after the setting
    // has been applied.
    const bool on = !item->isChecked();
    // A reference into the program state, so the writes below change the shared flags directly.
    QString& flags = library::programState().OptionFlags;
    if (i == 1) {
        platform::vb::resumeNext([this, on] { small_windows::SetAlwaysOnTop(this, on); });
        library::OptionFlags::WriteBool(flags, library::OptionFlags::MacroEditorOnTop, on);
    } else if (i == 2) {
        if (mainwin::Form2* main = mainwin::Form2::loaded()) main->setVisible(!on);
        library::OptionFlags::WriteBool(flags, library::OptionFlags::MacroEditorAlone, on);
    } else if (i == 3) {
        QPlainTextEdit* from = shownBox();
        QPlainTextEdit* to = on ? Text2 : Text1;
        if (to != from) {
            // Filling Text1 would otherwise raise textChanged and set changed_, although only the
            // view has been switched.
            const QSignalBlocker quiet(to);
            to->setPlainText(from->toPlainText());
        }
        Text1->setVisible(!on);
        Text2->setVisible(on);
        library::OptionFlags::WriteBool(flags, library::OptionFlags::WordWrapEditors, on);
    }
    item->setChecked(on);
}

// ---------------------------------------------------------------- closing

void MeditForm1::closeEvent(QCloseEvent* event) {
    // After unload the window is only waiting for its deletion, so a further close must not ask,
    // save or hand back anything again.
    if (unloading_) {
        event->accept();
        return;
    }
    // Saved before the question, so the position is stored even if the user then cancels the
    // closing.
    platform::vb::resumeNext([this] { small_windows::SaveFormPosition(this, QStringLiteral("ME1")); });
    if (editMode()) {
        try {
            // Asks only if an opener is waiting, OK was not chosen and the text has changed. Yes
            // leaves Label1 at "a" and the macro is taken; No sets "Non" and EditMacro returns
            // false.
            if (!Label1->text().isEmpty() && !ok_ && changed_) {
                // Cancel (also Escape or the question's close box) goes
                // back to the editor with the changed macro: only No
                // throws the change away.
                const int answer = platform::msgBox(
                    QStringLiteral("マクロの内容が変更されています。このままデータフィールドに反映しますか？"),
                    platform::vbYesNoCancel | platform::vbQuestion, QStringLiteral("確認の要求"));
                if (answer == platform::vbCancel) {
                    // The window stays visible, so the loop in showModal goes on and Label1 keeps
                    // its waiting state.
                    event->ignore();
                    return;
                }
                if (answer == platform::vbNo) Label1->setText(kDeclined);
            }
        } catch (const std::exception& e) {
            reportError(e);
        }
        // The opener takes the text and unloads the window.
        if (!Label1->text().isEmpty()) {
            // The event is refused and the window hidden instead: hiding emits hidden, which ends
            // the loop in showModal, and EditMacro can still read Text1 before it unloads.
            event->ignore();
            hide();
            return;
        }
    } else if (mainwin::Form2* main = mainwin::Form2::loaded()) {
        platform::vb::resumeNext([main] { main->FormIO(true); });
        // The main window may have been hidden by the setting that shows the view alone, so
        // enabling it is not enough.
        main->show();
        main->activateWindow();
    }
    event->accept();
    unload();
}

// g_instance is cleared at once although the object lives a little longer, so the next instance
// call makes a fresh window. deleteLater is needed because closeEvent calls this while the
// window's own code is still running.
void MeditForm1::unload() {
    unloading_ = true;
    if (g_instance == this) g_instance = nullptr;
    hide();
    deleteLater();
}

// Qt also sends this event when the window is minimised. The signal then only wakes showModal,
// which checks isVisible and goes on waiting.
void MeditForm1::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    emit hidden();
}

// ----------------------------------------------------------------- layout

void MeditForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layoutBoxes();
}

// Gives both boxes the same rectangle, so switching between them needs no new layout. With a
// margin of 3 pixels, a client area 400 wide gives boxes 394 wide.
void MeditForm1::layoutBoxes() {
    const QWidget* client = centralWidget();
    const int margin = platform::pixelsFromTwips(Margin);
    const int width = client->width() - 2 * margin;
    const int height = client->height() - 2 * margin;
    // A window too small for the margins leaves the boxes as they are.
    if (width <= 0 || height <= 0) return;
    for (QPlainTextEdit* box : {Text1, Text2}) box->setGeometry(margin, margin, width, height);
}

bool MeditForm1::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == Text1 || watched == Text2) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Ctrl; Ctrl+Shift+C, for one, goes on to the box.
        if (key->key() == Qt::Key_C && key->modifiers() == Qt::ControlModifier) {
            try {
                CopyModule(67, 2);
            } catch (const std::exception& e) {
                reportError(e);
            }
            // Reports the key as handled even after an error, so the box does not run its own copy
            // on top of CopyModule.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Common end for errors from menu handlers, the copy key and the closing question. They are shown
// here because exceptions must not travel on into Qt's event handling.
void MeditForm1::reportError(const std::exception& e) {
    platform::msgBox(QString::fromLocal8Bit(e.what()), platform::vbExclamation, QStringLiteral("処理の中止"));
}

}  // namespace titleedit
