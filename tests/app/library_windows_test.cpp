// The windows opened over the main window as the program builds it (every
// part wired, a library signed into): each works on the title it was opened
// on, whatever the title search window selects in the main window
// meanwhile; the modal key-pair window returns; and standby or log-out
// leaves no window with the library's titles on screen.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/program_wiring.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_commands.h"
#include "mainwin/neighbours.h"
#include "mainwin/title_search_window.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "pubkey/exchange_common.h"
#include "pubkey/public_key_window.h"
#include "qstring_print.h"
#include "signin/sign_in.h"
#include "temp_home.h"
#include "titleedit/macro_editor.h"
#include "titleedit/title_editor.h"
#include "titleedit/title_editor_outside_calls.h"
#include "../signin/sign_in_fixture.h"

using namespace libtest;
using mainwin::Form2;
using mainwin::SerchWindow;

namespace {

// The key pair of the public-key tests: what the public half encrypts, the
// secret half decrypts.
QString exchangeKey(const char* name) {
    // The public-key tests' data folder, beside this folder's own.
    const QString folder = QDir::cleanPath(QStringLiteral(TEST_DATA_DIR "/../../pubkey/data")) + QLatin1Char('/');
    return platform::fromCp932(testsupport::readFile(folder + QString::fromLatin1(name)));
}

const QString kBank = QStringLiteral("銀行");
const QString kWeb = QStringLiteral("ROOT\\ウェブ");

class LibraryWindowsTest : public SignInFixture {
protected:
    void SetUp() override {
        SignInFixture::SetUp();
        app::InstallProgram();
        platform::SettingsStore().save(QStringLiteral("TESSALINE"), QStringLiteral("V500"), QStringLiteral("PUBNOTICE"),
                                       QStringLiteral("1"));
        signIn();
    }
    void TearDown() override {
        if (titleedit::Form3* f = titleedit::Form3::loaded()) {
            f->SetNounload(false);
            f->setChanges(false);
            f->close();
        }
        if (titleedit::MeditForm1* view = titleedit::MeditForm1::loaded()) view->close();
        titleedit::form3Neighbours() = titleedit::Form3Neighbours{};
        SignInFixture::TearDown();
    }

    void signIn() {
        ASSERT_EQ(signin::SignIn().run(QStringLiteral("alice"), kCode, nullptr, nullptr),
                  signin::SignIn::Outcome::SignedIn);
        w = Form2::loaded();
        ASSERT_NE(w, nullptr);
        // "mail" gets a password of its own: a window that sends the wrong
        // title shows it.
        master().setField(master().find(QStringLiteral("ROOT\\"), QStringLiteral("mail")), library::DataField,
                          dataField({{1, QStringLiteral("mail-pass")}}));
        w->state().titles.setChanged(false);
    }
    library::MasterList& master() { return w->ListView2(); }
    QString dataOf(const QString& folder, const QString& name) {
        const int m = master().find(folder, name);
        return m ? master().at(m).SubItems(library::DataField) : QString();
    }
    // The title the main window's commands act on now.
    QString selected() {
        const int m = mainwin::TQ5Form2BV(w->state()).ViewInformation(-1);
        return m ? master().at(m).SubItems(library::FolderKey) + "\\" + master().at(m).Text : QString();
    }
    // The title search window as the menu opens it, searching a name.
    void search(const QString& name) {
        if (!SerchWindow::loaded()) mainwin::neighbours().SerchTitle(2);
        SerchWindow* s = SerchWindow::loaded();
        ASSERT_NE(s, nullptr);
        // Usable also while another window keeps the main window disabled.
        ASSERT_TRUE(s->isEnabled());
        s->Text1->setText(name);
        s->Command1Click();
    }
    titleedit::Form3* editor() {
        titleedit::Form3* f = titleedit::Form3::loaded();
        if (f) f->Timer1Tick();
        return f;
    }
    bool editorClosed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return titleedit::Form3::loaded() == nullptr;
    }
    static pubkey::PubForm1* keyWindow() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<pubkey::PubForm1*>(top); p && p->isVisible()) return p;
        return nullptr;
    }

    QStringList messages() const {
        QStringList out;
        for (const auto& r : dialogs.requests) out << r.caption + QStringLiteral(": ") + r.text;
        return out;
    }

    Form2* w = nullptr;
};

}  // namespace

// Opened on one title (or, for a new title, on one folder), the title
// editor stores there after the search window has selected another title
// in another folder.
TEST_F(LibraryWindowsTest, TheTitleEditorStoresWhereItWasOpened) {
    const QString bankData = dataOf(kWeb, kBank);
    search(kBank);
    ASSERT_EQ(selected(), kWeb + "\\" + kBank);
    mainwin::neighbours().EditMenuIV(4);
    titleedit::Form3* f = editor();
    ASSERT_NE(f, nullptr);
    search(QStringLiteral("mail"));
    ASSERT_EQ(selected(), "ROOT\\\\mail");
    f->setBoxText(bankData + "edited\r\n");
    f->OkingIV();
    ASSERT_TRUE(editorClosed()) << messages().join("\n").toStdString();
    EXPECT_EQ(dataOf(kWeb, kBank), bankData + "edited\r\n");
    EXPECT_EQ(dataOf("ROOT\\", "mail"), dataField({{1, QStringLiteral("mail-pass")}}));
    EXPECT_EQ(selected(), kWeb + "\\" + kBank) << "the next command acts on the stored title";

    // A new title goes into the folder selected when the editor opened.
    search(kBank);
    mainwin::neighbours().EditMenuIV(3);
    f = editor();
    ASSERT_NE(f, nullptr);
    search(QStringLiteral("mail"));
    f->Text1->setText(QStringLiteral("new"));
    f->OkingIV();
    ASSERT_TRUE(editorClosed()) << messages().join("\n").toStdString();
    EXPECT_NE(master().find(kWeb, "new"), 0);
    EXPECT_EQ(master().find("ROOT\\", "new"), 0);
    EXPECT_EQ(selected(), kWeb + "\\new");
}

// The title (or the folder of a new one) is gone when OK is pressed: the
// editor says so and stays open; nothing is stored anywhere else.
TEST_F(LibraryWindowsTest, TheTitleEditorRefusesWhenItsTitleIsGone) {
    struct Case {
        const char* name;
        int command;  // EditMenuIV: 3 new, 4 edit
        QString message;
    };
    const Case cases[] = {
        {"edited title deleted", 4,
         "再設定の要求: 編集していたタイトルがライブラリに見つかりません。\r\n"
         "タイトルが削除されたか、ライブラリが閉じられました。"},
        {"folder of a new title deleted", 3,
         "再設定の要求: タイトルを追加するフォルダがライブラリに見つかりません。\r\n"
         "フォルダが削除されたか、ライブラリが閉じられました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        search(kBank);
        mainwin::neighbours().EditMenuIV(int16_t(c.command));
        titleedit::Form3* f = editor();
        ASSERT_NE(f, nullptr);
        f->Text1->setText(QStringLiteral("renamed"));
        if (c.command == 4) {
            master().removeAt(master().find(kWeb, kBank));
        } else {
            w->state().titles.tree.removeAt(w->state().titles.tree.findKey(kWeb, true));
            master().removeFolder(kWeb);
        }
        const int titles = master().count();
        dialogs.requests.clear();
        f->OkingIV();
        EXPECT_EQ(messages(), QStringList{c.message});
        EXPECT_FALSE(editorClosed());
        EXPECT_EQ(master().count(), titles);
        if ((f = titleedit::Form3::loaded())) {
            f->setChanges(false);
            f->close();
        }
        ASSERT_TRUE(editorClosed());
        // The next case starts from the saved library again.
        delete Form2::loaded();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        signIn();
    }
}

// The transfer commands of the title editor and of the reference view
// copy the password of their own title: never that of the title the
// search window has selected meanwhile, also when their own has none.
TEST_F(LibraryWindowsTest, TransfersUseTheWindowsOwnTitle) {
    struct Case {
        const char* name;
        int command;  // EditMenuIV: 1 the reference view, 4 the editor
        bool emptyBox;
        QString copied;
    };
    const Case cases[] = {
        {"reference view", 1, false, QStringLiteral("秘密")},
        {"title editor", 4, false, QStringLiteral("秘密")},
        {"title editor with an empty data field", 4, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        search(kBank);
        mainwin::neighbours().EditMenuIV(int16_t(c.command));
        search(QStringLiteral("mail"));
        if (c.command == 1) {
            titleedit::MeditForm1* view = titleedit::MeditForm1::loaded();
            ASSERT_NE(view, nullptr);
            view->TransferMenu(6);
            view->close();
        } else {
            titleedit::Form3* f = editor();
            ASSERT_NE(f, nullptr);
            if (c.emptyBox) {
                f->setBoxText(QString());
                dialogs.answerButton(platform::vbNo);  // not stored first
            }
            f->TransferMenu(6);
            f->setChanges(false);
            f->close();
            ASSERT_TRUE(editorClosed());
        }
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
    }
}

// The public-key window shares the title it names, and the record kept of
// what was sent names that title, after the search window has selected
// another one. The receiver's window decodes it into that title.
TEST_F(LibraryWindowsTest, ThePublicKeyWindowSharesTheTitleItNames) {
    mainwin::TQ5Form2BV bv(w->state());
    bv.MakeFolderLib(QStringLiteral("Friends"));
    bv.AddlistitemEx("friend", "Vi2000 公開鍵", "2024/01/01", "更新しない", exchangeKey("golden_public.txt"), "", "", "",
                     "ROOT\\Friends");
    bv.AddlistitemEx("My Secret Key", "Vi2000 秘密鍵", "2024/01/01", "更新しない",
                     exchangeKey("golden_secret.txt"), "", "", "", "ROOT\\$System");
    QString& flags = library::programState().OptionFlags;
    library::OptionFlags::WriteNumber(flags, library::OptionFlags::KeepOriginalOnEncrypt, 1);
    library::OptionFlags::WriteNumber(flags, library::OptionFlags::ReceivedTitleFolder, 0);
    const QString bankData = dataOf(kWeb, kBank);

    search(kBank);
    mainwin::neighbours().EncodeIV(3);
    pubkey::PubForm1* window = keyWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Label17->text(), kWeb + "\\" + kBank);
    search(QStringLiteral("mail"));
    ASSERT_EQ(selected(), "ROOT\\\\mail");
    QApplication::setActiveWindow(window);
    window->Command2Click();
    EXPECT_TRUE(messages().contains("報告!: 暗号化処理が完了しました。")) << messages().join("\n").toStdString();
    const QString record = dataOf("ROOT\\$Send", "暗号化したデータ(1)");
    EXPECT_TRUE(record.contains(kWeb + "\\" + kBank)) << record.toStdString();
    EXPECT_FALSE(record.contains("mail")) << record.toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Received: the decode window opened on the text that was sent.
    mainwin::neighbours().SelfSelectionKey(1);
    window = keyWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->mode(), pubkey::PubForm1::Decode);
    QApplication::setActiveWindow(window);
    window->Command2Click();
    EXPECT_EQ(dataOf("ROOT\\$Receive", kBank), bankData) << messages().join("\n").toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Standby and log-out close the title search window: it would go on
// showing and selecting titles of a library that is locked away.
TEST_F(LibraryWindowsTest, StandbyAndLogOutCloseTheSearchWindow) {
    struct Case {
        const char* name;
        int command;  // FileMenuIV: 10 standby, 11 log-out
        int login, memory;
    };
    const Case cases[] = {
        {"standby, main window hidden", 10, 0, 0},
        {"standby keeping the sign-in", 10, 0, 1},
        {"standby with the library closed", 10, 1, 0},
        {"log-out", 11, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setMachine(kSystemKey, QStringLiteral("Login"), c.login);
        setMachine(kSystemKey, QStringLiteral("Memory"), c.memory);
        search(kBank);
        ASSERT_TRUE(SerchWindow::loaded()->isVisible());
        mainwin::neighbours().FileMenuIV(int16_t(c.command));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(SerchWindow::loaded(), nullptr);
        // Back to a signed-in main window for the next case.
        delete signin::MenuOnly::loaded();
        delete signin::Form5::loaded();
        delete signin::Form1::loaded();
        delete Form2::loaded();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        signIn();
    }
}

// Standby is refused while another window works on the library (the main
// window waits for it, disabled; minimising it still reaches standby): the
// library stays open under that window.
TEST_F(LibraryWindowsTest, StandbyWaitsForTheWindowsThatUseTheLibrary) {
    setMachine(kSystemKey, QStringLiteral("Login"), 1);
    search(kBank);
    mainwin::neighbours().EditMenuIV(4);
    ASSERT_NE(editor(), nullptr);
    dialogs.requests.clear();
    mainwin::neighbours().FileMenuIV(10);
    EXPECT_EQ(messages(),
              QStringList{"処理の中止: ほかのウィンドウでライブラリを使用中ですので、スタンバイ操作が拒否されました。\r\n"
                          "そのウィンドウを閉じてから、もう一度操作してください。"});
    EXPECT_EQ(signin::Form5::loaded(), nullptr);
    EXPECT_NE(master().find(kWeb, kBank), 0);
    EXPECT_FALSE(editorClosed());
}

// The key-pair window runs modally over the main window: it takes the key
// strokes it waits for, and closing it stops the work and gives the main
// window back. A watchdog closes it should it wait for ever.
TEST_F(LibraryWindowsTest, TheKeyPairWindowTakesItsStrokesAndCloses) {
    bool watchdogFired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        watchdogFired = true;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isModal()) top->close();
        if (pubkey::PubForm1* window = keyWindow()) window->hide();
    });
    watchdog.start(20000);
    // One timer presses "公開鍵を作成" once the window is up (the press
    // runs until the work ends), another types on its panel meanwhile.
    QTimer starter;
    QObject::connect(&starter, &QTimer::timeout, [&] {
        if (pubkey::PubForm1* window = keyWindow()) {
            starter.stop();
            window->Command1->click();
        }
    });
    starter.start(1);
    int strokes = 0;
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        pubkey::PubForm1* window = keyWindow();
        if (!window || !window->generating()) return;
        if (strokes == 5) {
            typing.stop();
            window->close();
            return;
        }
        // Qt hands keys only to an enabled panel.
        if (!window->Picture1[0]->isEnabled()) return;
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A + strokes, Qt::NoModifier);
        QCoreApplication::sendEvent(window->Picture1[0], &key);
        ++strokes;
    });
    typing.start(1);
    const int titles = master().count();
    mainwin::neighbours().MakePubSecKey(2);
    typing.stop();
    EXPECT_FALSE(watchdogFired);
    EXPECT_EQ(strokes, 5);
    EXPECT_TRUE(messages().contains("処理の中止: 現在の公開鍵算出処理を中止します。"))
        << messages().join("\n").toStdString();
    EXPECT_EQ(master().count(), titles);
    EXPECT_TRUE(w->isEnabled());
}
