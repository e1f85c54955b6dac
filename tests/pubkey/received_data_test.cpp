// Received data: the password under the secret key, the payload beside it
// in the text form, handed on by its kind (text, shared title, binary file,
// a file sent separately); a wrong key stores nothing.
#include "qstring_print.h"
#include "exchange_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "pubkey/received_data.h"

using namespace pubkeytest;
using library::DataField;

namespace {

const QString kRejected = QStringLiteral("秘密鍵または、暗号文が違います。認証できません。");

class ReceivedData : public ExchangeTest {
protected:
    int16_t decode(const QString& text, const QString& secretData = golden("golden_secret.txt")) {
        QString block;
        int16_t status = -1;
        const QString body = pubkey::TvMain::FindEncodedBlock(text, block, status);
        EXPECT_EQ(status, 0);
        return pubkey::TvForObjct::DecodeReceivedData(form, secretData, body, text);
    }
};

}  // namespace

TEST_F(ReceivedData, TextGoesToTheDataPaneAndTheBufferIsEmptied) {
    setFlag(library::OptionFlags::ReceivedTextAction, 2);
    pubkey::keyExchangeBuffer().EditedText = "left over";
    EXPECT_EQ(decode(received("pw123", "pw123", platform::toCp932("こんにちは\r\nline 2"))), 0);
    EXPECT_EQ(form.panes.visibleText(), QStringLiteral("こんにちは\r\nline 2"));
    EXPECT_EQ(form.Label2, "!");
    EXPECT_TRUE(pubkey::keyExchangeBuffer().EditedText.isEmpty());
}

TEST_F(ReceivedData, SharedTitleIsStoredUnderAFreeName) {
    setFlag(library::OptionFlags::ReceivedTitleFolder, 0);
    const QString payload = pubkey::TvForObjct::TitlePayloadMark +
                            "site\t一般\t2023/05/06\t３ヶ月更新\tshared data\t\t\t\tROOT\\Elsewhere\t";
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(decode(received("pw", "pw", platform::toCp932(payload))), 0);
    for (const char* name : {"site", "site(1)", "site(2)"}) {
        ASSERT_NE(find("ROOT\\$Receive", name), 0) << name;
        EXPECT_EQ(data("ROOT\\$Receive", name), "shared data");
    }
    EXPECT_EQ(form.titles.master.at(find("ROOT\\$Receive", "site")).SubItems(library::UpdateDate), "2023/05/06");
    EXPECT_TRUE(messages().contains("報告: タイトル情報を受信しました。"));

    // Option 1: the root, no folder made; option 2: the sender's folder.
    setFlag(library::OptionFlags::ReceivedTitleFolder, 1);
    decode(received("pw", "pw", platform::toCp932(payload)));
    EXPECT_NE(find("ROOT\\", "site"), 0);
    setFlag(library::OptionFlags::ReceivedTitleFolder, 2);
    decode(received("pw", "pw", platform::toCp932(payload)));
    EXPECT_NE(find("ROOT\\Elsewhere", "site"), 0);
}

// The system folder holds the library's own key pair and settings, found
// there by name: a sender's title never lands beside them.
TEST_F(ReceivedData, SharedTitleNeverJoinsTheSystemFolder) {
    setFlag(library::OptionFlags::ReceivedTitleFolder, 2);
    for (const char* folder : {"ROOT\\$System", "ROOT\\$SYSTEM", "ROOT\\$Sys\\tem"}) {
        const QString payload = pubkey::TvForObjct::TitlePayloadMark + "planted\t設定情報\t2023/05/06\t更新しない\tx\t\t\t\t" +
                                folder + "\t";
        EXPECT_EQ(decode(received("pw", "pw", platform::toCp932(payload))), 0) << folder;
    }
    EXPECT_EQ(find("ROOT\\$System", "planted"), 0);
    EXPECT_NE(find("ROOT\\$Receive", "planted(2)"), 0);
}

// A received title or text is kept as the library file holds it: a byte
// that is no CP932 becomes "?", a TAB in a text a blank; the user is told,
// and what the library shows is what it saves.
TEST_F(ReceivedData, ReceivedTitlesAndTextsAreKeptAsTheLibraryHoldsThem) {
    const QString notice = "報告: 受信したデータには、ライブラリファイルに保存できない文字が含まれていました。\r\n"
                           "それらの文字は「?」などに置き換えて保存します。";
    setFlag(library::OptionFlags::ReceivedTitleFolder, 1);
    const QByteArray bad("\x81\x20", 2);  // a lead byte without its trail byte
    const QByteArray title = platform::toCp932(pubkey::TvForObjct::TitlePayloadMark + "site") + bad +
                             platform::toCp932("x\t一般\t2023/05/06\t３ヶ月更新\tda") + bad + "ta\t\t\t\tROOT\\\t";
    EXPECT_EQ(decode(received("pw", "pw", title)), 0);
    EXPECT_EQ(data("ROOT\\", "site? x"), "da? ta");
    EXPECT_TRUE(messages().contains(notice));

    setFlag(library::OptionFlags::ReceivedTextAction, 3);
    dialogs.requests.clear();
    EXPECT_EQ(decode(received("pw", "pw", "a\tb" + bad + "c\r\nline 2")), 0);
    EXPECT_EQ(data("ROOT\\$Receive", "受信したテキストデータ(1)"), "a b? c\r\nline 2");
    EXPECT_EQ(messages(), QStringList{notice});

    // A text the file holds is kept as it is, without a word.
    dialogs.requests.clear();
    EXPECT_EQ(decode(received("pw", "pw", platform::toCp932("～ ¥ is \\"))), 0);
    EXPECT_EQ(data("ROOT\\$Receive", "受信したテキストデータ(2)"), "～ \\ is \\");
    EXPECT_TRUE(messages().isEmpty());
    expectSavedAsShown();
}

TEST_F(ReceivedData, BinaryPayloadIsSavedWithItsExactBytes) {
    setFlag(library::OptionFlags::SaveReceivedBinary, 1);
    const QByteArray bytes("\x89PNG\0\x01\x02\xff", 8);
    // Cancel, No (same dialog again), then a new file name: a save
    // dialog, which takes a name that does not exist yet (and asks before
    // replacing one that does); the sender's name is offered without any
    // folder it carried.
    ASSERT_FALSE(QFileInfo::exists(home + "/out/got.png"));
    dialogs.answerButton(platform::vbOK);
    dialogs.answerCancel();
    dialogs.answerButton(platform::vbNo);
    dialogs.answerButton(platform::vbOK);
    dialogs.answerText(home + "/out/got.png");
    EXPECT_EQ(decode(received("pw\t../../evil/pic.png\t", "pw", bytes)), 0);
    EXPECT_EQ(testsupport::readFile(home + "/out/got.png"), bytes);
    int saveDialogs = 0;
    for (const auto& r : dialogs.requests) {
        EXPECT_NE(r.kind, platform::FakeDialogs::Request::OpenFile);
        if (r.kind == platform::FakeDialogs::Request::SaveFile) {
            ++saveDialogs;
            EXPECT_EQ(r.file.defaultName, "pic.png");
            EXPECT_EQ(r.text, "受信したファイルを保存する場所を設定します。");
        }
    }
    EXPECT_EQ(saveDialogs, 2);

    // Yes to the cancel question gives 1.
    dialogs.requests.clear();
    dialogs.answerButton(platform::vbOK);
    dialogs.answerCancel();
    dialogs.answerButton(platform::vbYes);
    EXPECT_EQ(decode(received("pw", "pw", bytes)), 1);
}

TEST_F(ReceivedData, WrongSecretKeyStoresNothing) {
    // A payload that the password in the message block does not open: the
    // key was right (it opened the block), the payload is not what was
    // sent with it.
    EXPECT_EQ(decode(received("pw", "other", platform::toCp932("text"))), 1);
    EXPECT_TRUE(messages().contains(QStringLiteral("処理の中止: 受信したデータが壊れています。\r\n"
                                                   "データが途中で切れているか、書き換えられている可能性があります。")));
    // A password that no sender makes (bytes a wrong key gives): the key
    // is named.
    dialogs.requests.clear();
    EXPECT_EQ(decode(received(QString::fromUtf8("\x01\x7f\u00e9"), "other", platform::toCp932("text"))), 1);
    EXPECT_TRUE(messages().contains("処理の中止: " + kRejected));
    // A secret-key title without a key block.
    dialogs.requests.clear();
    EXPECT_EQ(decode(received("pw", "pw", platform::toCp932("text")), "no key here"), 1);
    EXPECT_TRUE(messages().contains("処理の中止: " + kRejected));
    EXPECT_FALSE(form.titles.changed());
}

TEST_F(ReceivedData, SeparatelySentFileIsDecryptedByHand) {
    testsupport::writeFile(home + "/sent.txt", "the file");
    int16_t status = -1;
    platform::encryption_control::CorvaneControl().EncodeFile(home + "/sent.txt", home + "/out/x.txt.cv1", "pw", 1, 0, 1, status);
    const QString text = received("pw\tx.txt\t", "pw", QByteArray());

    // Option 33 = 0: beside the encrypted file, less its extension.
    setFlag(library::OptionFlags::DecryptedFileFolder, 0);
    dialogs.answerButton(platform::vbOK);
    dialogs.answerText(home + "/out/x.txt.cv1");
    EXPECT_EQ(decode(text), 0);
    EXPECT_EQ(testsupport::readFile(home + "/out/x.txt"), QByteArray("the file"));
    EXPECT_TRUE(messages().contains("報告: 処理が完了しました。\r\n復号化したファイルは、[" + home + "/out/x.txt] です。"));

    // Cancelling the choice ends quietly with 0; cancelling the save
    // dialog (option 33 = 1) gives 1.
    EXPECT_EQ(decode(text), 0);
    setFlag(library::OptionFlags::DecryptedFileFolder, 1);
    dialogs.answerButton(platform::vbOK);
    dialogs.answerText(home + "/out/x.txt.cv1");
    dialogs.answerCancel();
    EXPECT_EQ(decode(text), 1);
}

// A payload that was cut or whose frame was damaged is named as damaged;
// it is never taken for a file sent separately, and nothing is stored.
TEST_F(ReceivedData, DamagedPayloadIsNamedAsDamaged) {
    const QString damaged = QStringLiteral("処理の中止: 受信したデータが壊れています。\r\n"
                                           "データが途中で切れているか、書き換えられている可能性があります。");
    setFlag(library::OptionFlags::ReceivedTextAction, 2);
    const QString whole = received("pw", "pw", QByteArray(300, 'x'));
    const QString begin = "-----BEGIN CORVANE CVT-----";
    const QString end = "-----END CORVANE CVT-----";
    ASSERT_TRUE(whole.contains(begin) && whole.contains(end));
    const qsizetype body = whole.indexOf(begin) + begin.size() + 2;
    struct Case {
        const char* what;
        QString text;
    };
    const Case cases[] = {
        {"cut in the middle", whole.left(body + 70)},
        {"cut inside the start line", whole.left(whole.indexOf(begin) + 12)},
        {"damaged start line", QString(whole).replace(begin, "-----BEGIN C0RVANE CVT-----")},
        {"damaged end line", QString(whole).replace(end, "-----END CORVANE CVT---")},
        {"damaged data", QString(whole).replace(body + 5, 1, QStringLiteral("*"))},
    };
    const QString pane = form.panes.visibleText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.requests.clear();
        EXPECT_EQ(decode(c.text), 1);
        EXPECT_EQ(messages(), QStringList{damaged});
        EXPECT_EQ(form.panes.visibleText(), pane);
    }
    EXPECT_FALSE(form.titles.changed());

    // The whole text still decodes.
    dialogs.requests.clear();
    EXPECT_EQ(decode(whole), 0);
    EXPECT_EQ(form.panes.visibleText(), QString(300, 'x'));
}

// A received text as mail programs and editors hand it on: LF line ends,
// a reply's quote marks; it decodes as sent. A line of the message block
// or of the payload dropped or doubled is named as damage, not as a wrong
// key.
TEST_F(ReceivedData, OtherLineEndsAndQuotesDecodeAndDamageIsNamed) {
    const QString damaged = QStringLiteral("処理の中止: 受信したデータが壊れています。\r\n"
                                           "データが途中で切れているか、書き換えられている可能性があります。");
    setFlag(library::OptionFlags::ReceivedTextAction, 2);
    const QString whole = received("pw", "pw", QByteArray(400, 'y'));
    const auto quoted = [](const QString& text, const QString& mark, const QString& end) {
        QStringList lines = text.split("\r\n");
        for (QString& line : lines) line = (line.isEmpty() ? mark.trimmed() : mark + line);
        return "Someone wrote:" + end + lines.join(end);
    };
    const auto lineChanged = [&](const QString& after, bool doubled) {
        QStringList lines = whole.split("\r\n");
        const qsizetype at = lines.indexOf(after) + 2;  // a line inside the body
        if (doubled) lines.insert(at, lines[at]);
        else lines.removeAt(at);
        return lines.join("\r\n");
    };
    const QString blockDamaged = QStringLiteral("処理の中止: 暗号文のデータが壊れています。復号化できません。");
    struct Case {
        const char* what;
        QString text;
        bool decodes;
        bool messageLine = false;
    };
    const Case cases[] = {
        {"LF line ends", QString(whole).replace("\r\n", "\n"), true},
        {"quoted \"> \"", quoted(whole, "> ", "\r\n"), true},
        {"quoted \"> > \" with LF", quoted(whole, "> > ", "\n"), true},
        {"quoted \">\" with trailing blanks", quoted(whole, ">", " \r\n"), true},
        {"a non-breaking space at each line end", quoted(whole, "", QStringLiteral("\u00a0\r\n")), true},
        {"full-width and zero-width blanks at line ends", quoted(whole, "", QStringLiteral("\u3000\u200b\n")), true},
        {"a message line dropped", lineChanged("=== ENCODING START ===", false), false, true},
        {"a message line doubled", lineChanged("=== ENCODING START ===", true), false, true},
        {"a payload line dropped", lineChanged("-----BEGIN CORVANE CVT-----", false), false},
        {"a payload line doubled", lineChanged("-----BEGIN CORVANE CVT-----", true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form.panes.setVisibleText(QString());
        dialogs.requests.clear();
        QString block;
        int16_t status = -1;
        const QString body = pubkey::TvMain::FindEncodedBlock(c.text, block, status);
        ASSERT_EQ(status, 0) << "the block is found";
        EXPECT_EQ(pubkey::TvForObjct::DecodeReceivedData(form, golden("golden_secret.txt"), body, c.text), c.decodes ? 0 : 1);
        if (c.decodes) {
            EXPECT_EQ(messages(), QStringList{});
            EXPECT_EQ(form.panes.visibleText(), QString(400, 'y'));
        } else {
            // The message block names its own damage; the payload's is
            // named as the received data's.
            EXPECT_EQ(messages(), QStringList{c.messageLine ? blockDamaged : damaged});
            EXPECT_TRUE(form.panes.visibleText().isEmpty());
        }
    }
}

// A file decrypted by hand replaces an existing file only when the user
// agrees, and its destination is built from a file name, never a path.
TEST_F(ReceivedData, SeparatelySentFileAsksBeforeReplacing) {
    testsupport::writeFile(home + "/sent.txt", "the file");
    QDir().mkpath(home + "/in");
    int16_t status = -1;
    platform::encryption_control::CorvaneControl().EncodeFile(home + "/sent.txt", home + "/in/x.txt.cv1", "pw", 1, 0, 1, status);
    ASSERT_EQ(status, 0);
    const QString question = "確認の要求: [" + home + "/in/x.txt]\r\n同じ名前のファイルがすでに存在します。上書きしてよろしいですか？";

    // Option 33 = 0: beside the encrypted file, where a file of that name
    // exists. No keeps it, Yes replaces it.
    setFlag(library::OptionFlags::DecryptedFileFolder, 0);
    testsupport::writeFile(home + "/in/x.txt", "mine");
    // A mail program's quoting marks around the message are no payload.
    const QString text = "-----Original Message-----\r\n" + received("pw\tx.txt\t", "pw", QByteArray()) +
                         "-----\r\n";
    for (int answer : {platform::vbNo, platform::vbYes}) {
        dialogs.requests.clear();
        dialogs.answerButton(platform::vbOK);
        dialogs.answerText(home + "/in/x.txt.cv1");
        dialogs.answerButton(answer);
        EXPECT_EQ(decode(text), answer == platform::vbYes ? 0 : 1);
        EXPECT_TRUE(messages().contains(question));
        EXPECT_EQ(testsupport::readFile(home + "/in/x.txt"), answer == platform::vbYes ? "the file" : "mine");
    }

    // Option 33 = 2 without a received name: the settings' folder and the
    // chosen file's name, not the path of any work file.
    setFlag(library::OptionFlags::DecryptedFileFolder, 2);
    dialogs.requests.clear();
    dialogs.answerButton(platform::vbOK);
    dialogs.answerText(home + "/in/x.txt.cv1");
    EXPECT_EQ(decode(received("pw", "pw", QByteArray())), 0);
    EXPECT_EQ(testsupport::readFile(home + "/out/x.txt"), QByteArray("the file"));
    EXPECT_EQ(QDir(home + "/out").entryList(QDir::Files), QStringList{"x.txt"});
    EXPECT_TRUE(messages().contains("報告: 処理が完了しました。\r\n復号化したファイルは、[" + home + "/out/x.txt] です。"));
}
