// The main window's public-key commands: encrypting and decrypting with a
// title's password, registering received keys, decoding with "My Secret
// Key", exporting a key, the linked-title reader, and the public-key window
// from sending to receiving.
#include "qstring_print.h"
#include "exchange_fixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeWidget>

#include "small_windows/window_helpers.h"
#include "pubkey/exchange_common.h"
#include "pubkey/exchange_files.h"
#include "pubkey/exchange_notice.h"
#include "pubkey/public_key_window.h"
#include "pubkey/public_key_commands.h"

using namespace pubkeytest;
using namespace pubkey;

namespace {

// With TESSALINE_SHOTS set to a folder, the window is saved there as a
// picture for a person to look at.
void shot(QWidget* w, const QString& name) {
    const QString folder = qEnvironmentVariable("TESSALINE_SHOTS");
    if (!folder.isEmpty()) w->grab().save(folder + "/pubform1_" + name + ".png");
}

class Commands : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // As the program installs them: enabling the main window empties
        // the exchange record.
        installPublicKeyCommands();
    }
    PublicKeyCommands c{form};
};

}  // namespace

TEST_F(Commands, PasswordCommandsNeedASelectedTitleWithAPassword) {
    form.titles.visible.select(0);
    c.SelectTitOfEncode(2);
    c.SelectTitOfDecode(1);
    EXPECT_TRUE(dialogs.requests.isEmpty());
    select("friend");
    c.SelectTitOfEncode(2);
    c.SelectTitOfDecode(1);
    EXPECT_EQ(messages(), QStringList(2, "処理の中止: 選択したデータフィールドにパスワードデータは存在しません。"));
}

TEST_F(Commands, ClipboardTextRoundTripsThroughATitlesPassword) {
    select("site");
    QGuiApplication::clipboard()->setText("meet at noon\nbring keys");
    setFlag(library::OptionFlags::KeepOriginalOnEncrypt, 1);
    c.SelectTitOfEncode(2);
    EXPECT_TRUE(data("ROOT\\$Send", "暗号化したデータ(1)").contains("テキストの暗号化"));
    EXPECT_TRUE(clipboard().contains("-----BEGIN CORVANE CVT-----"));
    EXPECT_FALSE(clipboard().contains("meet"));

    setFlag(library::OptionFlags::ReceivedTextAction, 2);
    showFolder("ROOT\\");
    select("site");
    c.SelectTitOfDecode(1);
    EXPECT_EQ(form.panes.visibleText(), "meet at noon\r\nbring keys");

    // Another title's password does not open it.
    add("other", "一般", item(1, "パスワード", "wrong"), "ROOT\\");
    showFolder("ROOT\\");
    select("other");
    form.panes.clear();
    c.SelectTitOfDecode(1);
    EXPECT_EQ(form.panes.visibleText(), "");
    EXPECT_EQ(messages().last(), "処理の中止: 秘密鍵または、暗号文が違います。認証できません。");
}

TEST_F(Commands, FilesEncryptToTheChosenFormAndDecryptBack) {
    select("site");
    testsupport::writeFile(home + "/doc.txt", "document");
    setFlag(library::OptionFlags::EncryptedFileFolder, 0);
    dialogs.answerText(home + "/doc.txt");
    c.SelectTitOfEncode(5);
    ASSERT_TRUE(QFileInfo::exists(home + "/doc.txt.CV1"));
    dialogs.answerText(home + "/doc.txt");
    c.SelectTitOfEncode(3);
    ASSERT_TRUE(testsupport::readFile(home + "/doc.txt.CVT").startsWith("-----BEGIN CORVANE CVT-----"));

    // The binary form to the named output; the text form is delivered.
    setFlag(library::OptionFlags::DecryptedFileFolder, 0);
    dialogs.answerText(home + "/doc.txt.CV1");
    c.SelectTitOfDecode(2);
    EXPECT_EQ(testsupport::readFile(home + "/doc.txt.CV1CV1"), QByteArray("document"));
    setFlag(library::OptionFlags::ReceivedTextAction, 2);
    dialogs.answerText(home + "/doc.txt.CVT");
    c.SelectTitOfDecode(2);
    EXPECT_EQ(form.panes.visibleText(), "document");
    EXPECT_TRUE(testsupport::readFile(home + "/doc.txt.CVT").startsWith("-----BEGIN"));
}

TEST_F(Commands, ReceivedPublicKeysAreRegisteredUnderFreeNames) {
    const QString sent = "Hello, here is my key:\r\n" + golden("golden_public.txt");
    QGuiApplication::clipboard()->setText(sent);
    setFlag(library::OptionFlags::ReceivedKeyFolder, 0);
    c.ReceiveAUTO(1);
    c.ReceiveAUTO(1);
    QString block;
    int16_t status = -1;
    pubkey::TvMain::FindPublicKeyBlock(golden("golden_public.txt"), block, status);
    EXPECT_EQ(data("ROOT\\$Receive", "受信した公開鍵"), block);
    EXPECT_EQ(data("ROOT\\$Receive", "受信した公開鍵(1)"), block);
    EXPECT_TRUE(form.Enabled);

    // Option 11: the key goes to a file and the title names it.
    setFlag(library::OptionFlags::WriteReceivedKeyToFile, 1);
    c.ReceiveAUTO(1);
    EXPECT_EQ(data("ROOT\\$Receive", "受信した公開鍵(2)"), item(5, " 公開鍵ファイル保存先 ", "Public-1.pub"));
    EXPECT_EQ(platform::fromCp932(testsupport::readFile(home + "/lib/Data/Public-1.pub")), block);

    // The display reads the key from that file.
    EXPECT_EQ(c.GetLinkTit("Vi2000 公開鍵", data("ROOT\\$Receive", "受信した公開鍵(2)"), 2), block);
    // A reference that leaves the Data folder reads nothing.
    testsupport::writeFile(home + "/lib/outside.txt", "not for display");
    EXPECT_EQ(c.GetLinkTit("Vi2000 公開鍵", item(5, " 公開鍵ファイル保存先 ", "../outside.txt"), 2), "");
    EXPECT_EQ(messages().last(), ": 何らかのエラー");

    QGuiApplication::clipboard()->setText("nothing here");
    c.ReceiveAUTO(1);
    EXPECT_EQ(messages().last(), "処理の中止: 暗号文や公開鍵データはありません。");
}

// A received key block with what the library file cannot hold (here a
// pasted emoji and TAB) is kept as the file holds it, and the user is told.
TEST_F(Commands, ReceivedPublicKeyIsKeptAsTheLibraryHoldsIt) {
    QString block;
    int16_t status = -1;
    pubkey::TvMain::FindPublicKeyBlock(golden("golden_public.txt"), block, status);
    const qsizetype at = block.indexOf("\r\n", block.indexOf("START")) + 2;
    QString pasted = golden("golden_public.txt");
    pasted.insert(pasted.indexOf(block.mid(at, 20)), "😀\t");
    QGuiApplication::clipboard()->setText(pasted);
    setFlag(library::OptionFlags::ReceivedKeyFolder, 0);
    c.ReceiveAUTO(1);
    EXPECT_EQ(data("ROOT\\$Receive", "受信した公開鍵"), QString(block).insert(at, "? "));
    EXPECT_TRUE(messages().contains("報告: 受信したデータには、ライブラリファイルに保存できない文字が含まれていました。\r\n"
                                    "それらの文字は「?」などに置き換えて保存します。"));
    expectSavedAsShown();
}

TEST_F(Commands, ExportingAKeyMovesItIntoAKeyFile) {
    select("friend");
    dialogs.answerButton(platform::vbYes);
    c.OutputPublicKey(2);
    EXPECT_EQ(data("ROOT\\Friends", "friend"), item(5, " 公開鍵ファイル保存先 ", "Public-1.pub"));
    EXPECT_EQ(platform::fromCp932(testsupport::readFile(home + "/lib/Data/Public-1.pub")), golden("golden_public.txt"));

    showFolder("ROOT\\");
    select("site");
    c.OutputPublicKey(1);
    EXPECT_EQ(messages().last(), "処理の中止: 選択されたタイトルには公開鍵データが含まれていません。");
}

TEST_F(Commands, WindowSendsATextThatMySecretKeyDecodes) {
    EXPECT_EQ(dialogs.requests.size(), 0);
    // Text mode: the friend's key is the golden public key, whose secret
    // half is "My Secret Key".
    c.EncodeIV(1);
    PubForm1* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PubForm1*>(w)) window = p;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "テキストを暗号化");
    EXPECT_FALSE(form.Enabled);
    EXPECT_EQ(window->ListView1->topLevelItemCount(), 2);
    shot(window, "text");

    window->Command2Click();
    EXPECT_EQ(messages().last(), "処理の中止: 暗号化するテキストが未編集または、作成されていません。");
    keyExchangeBuffer().EditedText = "the password is swordfish";
    window->ListView1->setCurrentItem(window->ListView1->topLevelItem(1));
    window->Command2Click();
    EXPECT_EQ(messages().last(), "報告!: 暗号化処理が完了しました。");
    EXPECT_TRUE(form.Enabled);
    EXPECT_TRUE(keyExchangeBuffer().EditedText.isEmpty());
    const QString sent = clipboard();
    EXPECT_TRUE(sent.contains("=== ENCODING START ==="));
    EXPECT_FALSE(sent.contains("swordfish"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    setFlag(library::OptionFlags::ReceivedTextAction, 2);
    c.ReceiveAUTO(1);
    EXPECT_EQ(form.panes.visibleText(), "the password is swordfish");
    EXPECT_TRUE(form.Enabled);
}

// A key row stands for its own title, not for the first title of that
// name in its folder.
TEST_F(Commands, WindowUsesTheKeyOfTheChosenRow) {
    add("dup", "一般", "memo, no key here", "ROOT\\Friends");
    add("dup", "Vi2000 公開鍵", golden("golden_public.txt"), "ROOT\\Friends");
    QGuiApplication::clipboard()->setText("empty");
    c.EncodeIV(1);
    PubForm1* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PubForm1*>(w); p && p->isVisible()) window = p;
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->ListView1->topLevelItemCount(), 3);
    QTreeWidgetItem* dup = window->ListView1->topLevelItem(2);
    ASSERT_EQ(dup->text(0), "dup");
    keyExchangeBuffer().EditedText = "the password is swordfish";
    window->ListView1->setCurrentItem(dup);
    window->Command2Click();
    EXPECT_EQ(messages().value(messages().size() - 1), "報告!: 暗号化処理が完了しました。");
    EXPECT_TRUE(clipboard().contains("=== ENCODING START ==="));
    if (window->isVisible()) window->Command3Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A chosen key that cannot be used stops the sending with the reason; the
// window stays open for another choice.
TEST_F(Commands, WindowSaysWhyAChosenKeyCannotBeUsed) {
    add("broken", "Vi2000 公開鍵", "no key in here", "ROOT\\Friends");
    struct Case {
        const char* row;
        bool removeTitle;
        QString message;
    };
    const Case cases[] = {
        {"broken", false, "処理の中止: 選択されたタイトルには公開鍵データが含まれていません。"},
        {"friend", true,
         "処理の中止: 使用する公開鍵のタイトルがライブラリに見つかりません。\r\nタイトルが削除されたか、種類が変更されました。"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.row);
        c.EncodeIV(1);
        PubForm1* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<PubForm1*>(w); p && p->isVisible()) window = p;
        ASSERT_NE(window, nullptr);
        const auto rows = window->ListView1->findItems(k.row, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        window->ListView1->setCurrentItem(rows.first());
        if (k.removeTitle) form.titles.master.removeAt(find("ROOT\\Friends", k.row));
        keyExchangeBuffer().EditedText = "text to send";
        dialogs.requests.clear();
        window->Command2Click();
        EXPECT_EQ(messages(), QStringList{k.message});
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->Command2->isEnabled());
        window->Command3Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Commands, WindowModesNeedTheirKindOfKey) {
    form.titles.master.removeAt(find("ROOT\\Friends", "friend"));
    form.titles.master.removeAt(find("ROOT\\$System", "My Public Key"));
    c.EncodeIV(2);
    EXPECT_EQ(messages().last(), "処理の中止: 暗号化に使用する公開鍵がライブラリの中にありません。");
    EXPECT_TRUE(form.Enabled);

    PubForm1 window(form);
    int16_t result = 0;
    for (int mode = 0; mode <= 4; ++mode) {
        window.ShowType(int16_t(mode), result);
        EXPECT_EQ(result, mode == 0 || mode == 4 ? 0 : -1) << mode;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(window.Picture1[i]->isVisibleTo(&window), i == mode);
        shot(&window, QString::number(mode));
    }
    EXPECT_EQ(window.Label8->text(), "使用する秘密鍵");
}

TEST_F(Commands, StoredTextTitlesShowTheirDataFolderFile) {
    setFlag(library::OptionFlags::ReceivedTextAction, 3);
    setFlag(library::OptionFlags::WriteReceivedTextToFile, 1);
    DecodingText(form, "kept text", "");
    const QString stored = data("ROOT\\$Receive", "受信したテキストデータ(1)");
    EXPECT_EQ(c.GetLinkTit("テキストデータ", stored, 3), "kept text");
    EXPECT_EQ(form.panes.visibleText(), "kept text");
    EXPECT_EQ(c.GetLinkTit("テキストデータ", stored, 0), stored);

    // A file that holds binary data is not shown, whatever the switch for
    // binary files says; the pane names the reason.
    DecodingText(form, QString::fromLatin1("MZ\x90\0\x03\0\0\0binary", 14), "");
    const QString binary = data("ROOT\\$Receive", "受信したテキストデータ(2)");
    for (int ignore : {0, 1}) {
        setFlag(library::OptionFlags::IgnoreBinaryReference, ignore);
        form.panes.setVisibleText("before");
        EXPECT_EQ(c.GetLinkTit("テキストデータ", binary, 3), "バイナリファイルのため表示しません。") << ignore;
        EXPECT_EQ(form.panes.visibleText(), ignore ? "before" : "バイナリファイルのため表示しません。") << ignore;
    }

    QFile::remove(home + "/lib/Data/Text-1.Cv1");
    EXPECT_EQ(c.GetLinkTit("テキストデータ", stored, 3), "");
    EXPECT_EQ(messages().last(),
              "処理の中止: 参照ファイルが見つかりません。もう一度、ライブラリの状態を確認してください。");
}

namespace {

// Drives the modal key-pair window: presses "公開鍵を作成", then types
// keys on its panel; closes it after closeAfter strokes when given.
void driveKeyPairWindow(int closeAfter = -1) {
    QTimer::singleShot(0, [closeAfter] {
        PubForm1* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<PubForm1*>(w); p && p->isVisible()) window = p;
        ASSERT_NE(window, nullptr);
        auto* typing = new QTimer(window);
        int strokes = 0;
        QObject::connect(typing, &QTimer::timeout, window, [window, typing, strokes, closeAfter]() mutable {
            if (strokes == closeAfter) {
                typing->stop();
                window->close();
                return;
            }
            if (window->generating()) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_A + strokes % 26, Qt::NoModifier);
                QCoreApplication::sendEvent(window->Picture1[0], &key);
                ++strokes;
            }
        });
        typing->start(1);
        window->Command1->click();
    });
}

}  // namespace

TEST_F(Commands, PersonalKeyPairComesFromKeyStrokesAndReplacesTheOldOne) {
    const QString oldSecret = data("ROOT\\$System", "My Secret Key");
    dialogs.answerButton(platform::vbNo);
    c.MakePubSecKey(1);
    EXPECT_TRUE(messages().last().startsWith("操作の確認: すでに、パーソナルフォルダ内に秘密鍵 / 公開鍵ペアが存在します。"));
    EXPECT_EQ(data("ROOT\\$System", "My Secret Key"), oldSecret);

    dialogs.answerButton(platform::vbYes);
    driveKeyPairWindow();
    c.MakePubSecKey(1);
    EXPECT_EQ(messages().last(),
              "処理結果報告: 秘密鍵/公開鍵ペアの作成が完了しました。\r\n秘密鍵は、[ROOT\\$SystemMy Secret Key]\r\n"
              "公開鍵は、[ROOT\\$SystemMy Public Key]\r\n　　以上の場所へそれぞれ保存しています。");
    EXPECT_TRUE(form.Enabled);
    EXPECT_TRUE(keyExchangeBuffer().PublicBlock.isEmpty());
    const QString secret = data("ROOT\\$System", "My Secret Key");
    const QString pub = data("ROOT\\$System", "My Public Key");
    EXPECT_NE(secret, oldSecret);
    // The new pair works: what its public half encrypts, its secret half
    // decrypts.
    QString block;
    int16_t status = -1;
    const QString key = pubkey::TvPress::UnpackKeyText(pubkey::TvMain::FindPublicKeyBlock(pub, block, status));
    const QString message = pubkey::TvPress::UnpackKeyText(
        pubkey::TvMain::FindEncodedBlock(pubkey::TvMain::EncodePublicText(key, "abc"), block, status));
    const QString secretText = pubkey::TvPress::UnpackKeyText(pubkey::TvMain::FindSecretKeyBlock(secret, block, status));
    EXPECT_TRUE(pubkey::TvMain::DecodePublicText(message, secretText).startsWith(QStringLiteral("abc") + QChar(0)));

    // An extra pair stopped by closing the window leaves nothing.
    const int titles = form.titles.master.count();
    driveKeyPairWindow(5);
    c.MakePubSecKey(2);
    EXPECT_TRUE(messages().contains("処理の中止: 現在の公開鍵算出処理を中止します。"));
    EXPECT_EQ(form.titles.master.count(), titles);
    EXPECT_TRUE(form.Enabled);
}

// Making the personal key pair makes "$System" where it is missing and
// leaves the user in the folder they were in: tree, list and panes agree,
// and the new folder shows its titles when it is clicked.
TEST_F(Commands, TheKeyPairsFolderIsMadeWithoutMovingTheView) {
    form.titles.master.removeFolder("ROOT\\$System");
    form.titles.tree.removeAt(form.titles.tree.findKey("ROOT\\$System", false));
    showFolder("ROOT\\Friends");
    select("site");
    dialogs.answerButton(platform::vbNo);
    c.MakePubSecKey(1);
    ASSERT_NE(form.titles.tree.findKey("ROOT\\$System", false), 0);
    EXPECT_EQ(form.titles.tree.selectedKey(), "ROOT\\Friends");
    EXPECT_EQ(form.titles.RootDirVString, "ROOT\\Friends");
    ASSERT_GT(form.titles.visible.selected(), 0);
    EXPECT_EQ(form.titles.visible.at(form.titles.visible.selected()).Text, "site");
    EXPECT_FALSE(form.panes.visibleText().isEmpty()) << "the panes show the selected title";
    showFolder("ROOT\\$System");
    EXPECT_EQ(form.titles.RootDirVString, "ROOT\\$System");
}

// Option 21 = 2 keeps a copy of what was sent in the Data folder:
// encrypted with the Data folder's password, never the plaintext, whatever
// kind of data is sent.
TEST_F(Commands, SentDataIsFiledEncryptedOnly) {
    setFlag(library::OptionFlags::KeepOriginalOnEncrypt, 2);
    setFlag(library::OptionFlags::ConfirmFileEncryption, 0);
    setFlag(library::OptionFlags::EncryptedFileFolder, 0);
    const QByteArray marker = "plaintext-marker-4711";
    add("shared", "一般", item(1, "パスワード", QString::fromLatin1(marker)), "ROOT\\Friends");
    testsupport::writeFile(home + "/in/file.txt", "a file with " + marker);

    struct Case {
        int index;  // EncodeIV: 1 text, 2 file, 3 shared title
        const char* what;
    };
    for (const Case& k : {Case{1, "text"}, Case{2, "file"}, Case{3, "shared title"}}) {
        SCOPED_TRACE(k.what);
        showFolder("ROOT\\Friends");
        select("shared");
        keyExchangeBuffer().EditedText = "a text with " + QString::fromLatin1(marker);
        c.EncodeIV(int16_t(k.index));
        PubForm1* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<PubForm1*>(w); p && p->isVisible()) window = p;
        ASSERT_NE(window, nullptr);
        if (k.index == 2) {
            window->Label10->setProperty("path", home + "/in/file.txt");
            window->Option1->setChecked(true);
        }
        window->ListView1->setCurrentItem(window->ListView1->topLevelItem(1));
        window->Command2Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(messages().filter("暗号化処理が完了しました。").size(), 3) << messages().join("\n").toStdString();

    // Each copy opens with the Data folder's password, which its owner has.
    const QStringList filed = QDir(home + "/lib/Data").entryList(QDir::Files);
    EXPECT_EQ(filed, (QStringList{"encode-1.cv1", "encode-2.cv1", "encode-3.cv1"}));
    for (const QString& name : filed) {
        const QByteArray bytes = testsupport::readFile(home + "/lib/Data/" + name);
        EXPECT_FALSE(bytes.contains(marker)) << name.toStdString();
        int16_t status = -1;
        platform::encryption_control::CorvaneControl().DecodeFile(home + "/lib/Data/" + name, home + "/opened", kDataPassword, 1, 0, 0,
                                             status);
        EXPECT_EQ(status, 0) << name.toStdString();
        EXPECT_TRUE(testsupport::readFile(home + "/opened").contains(marker)) << name.toStdString();
        QFile::remove(home + "/opened");
    }
    EXPECT_EQ(testsupport::readFile(home + "/in/file.txt"), "a file with " + marker);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(data("ROOT\\$Send", "暗号化したデータ(" + QString::number(n) + ")").contains("encode-" + QString::number(n) + ".cv1"));
}

// The text to send cannot be written to its work file: the user is told
// that writing failed, not that a key or cipher text was wrong.
TEST_F(Commands, FailedWorkFileWriteIsReportedAsAWriteFailure) {
    c.EncodeIV(1);
    PubForm1* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PubForm1*>(w); p && p->isVisible()) window = p;
    ASSERT_NE(window, nullptr);
    // Once the password is encrypted (the window hides for the rest of
    // the work), the work folder becomes a file: the text to send cannot
    // be written.
    const QString own = library::WorkFileFolder();
    struct BreakOnHide : QObject {
        QString folder;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide && QDir(folder).exists()) {
                QDir(folder).removeRecursively();
                testsupport::writeFile(folder.chopped(1), "a file where the work folder was");
            }
            return false;
        }
    } breaker;
    breaker.folder = own;
    window->installEventFilter(&breaker);
    keyExchangeBuffer().EditedText = "text to send";
    window->ListView1->setCurrentItem(window->ListView1->topLevelItem(1));
    window->Command2Click();
    EXPECT_EQ(messages().last(), "処理の中止: ファイルが書き込めません。\r\n"
                                 "ドライブの空き容量が無いか、ライトプロテクトされています。\r\n"
                                 "メディア状態をもう一度確認してください。");
    EXPECT_TRUE(messages().filter("秘密鍵").isEmpty());
    EXPECT_TRUE(window->isVisible());
    window->removeEventFilter(&breaker);
    window->Command3Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QFile::remove(own.chopped(1));
}

// The first time a user opens the public-key window, the program says
// what the exchange does not protect against; only the first time.
TEST_F(Commands, FirstOpeningSaysWhatTheExchangeDoesNotProtect) {
    platform::SettingsStore().remove("TESSALINE", "V500", "PUBNOTICE");
    for (int round = 0; round < 2; ++round) {
        dialogs.requests.clear();
        c.EncodeIV(1);
        EXPECT_EQ(messages(), round == 0 ? QStringList{"操作上の注意: " + ExchangeNotice} : QStringList{});
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<PubForm1*>(w); p && p->isVisible()) p->Command3Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
