// Output names of encryptions and decryptions, delivery of received texts
// and the filing of sent data, by the library's option flags.
#include "exchange_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "library/work_files.h"
#include "pubkey/exchange_files.h"

#include <sys/inotify.h>
#include <unistd.h>

using namespace pubkeytest;
using namespace pubkey;

TEST_F(ExchangeTest, OutputNamesFollowTheirOptions) {
    setFlag(library::OptionFlags::EncryptedFileFolder, 0);
    EXPECT_EQ(SettingAFileName(form, "/in/a.txt", "CVT"), "/in/a.txt.CVT");
    setFlag(library::OptionFlags::DecryptedFileFolder, 0);
    EXPECT_EQ(SettingGFileName(form, "/in/a", ".txt"), "/in/a.txt");
    setFlag(library::OptionFlags::EncryptedFileFolder, 2);
    EXPECT_EQ(SettingAFileName(form, "/in/a.txt", "CV1"), home + "/out/a.txtCV1");
    setFlag(library::OptionFlags::EncryptedFileFolder, 1);
    dialogs.answerText("/chosen.CVT");
    EXPECT_EQ(SettingAFileName(form, "/in/a.txt", "CVT"), "/chosen.CVT");
    EXPECT_EQ(dialogs.requests.last().file.filter, "暗号化ファイル(*.CVT)|*.CVT");

    // Without the settings title: the message and no name.
    form.titles.master.removeAt(find("ROOT\\$System", "CV設定情報"));
    setFlag(library::OptionFlags::DecryptedFileFolder, 2);
    EXPECT_EQ(SettingGFileName(form, "/in/a", "txt"), "");
    EXPECT_EQ(messages().last(), ": 保存フォルダが見つかりません。");
}

TEST_F(ExchangeTest, ReceivedTextsBecomeNumberedTitlesOrAFile) {
    setFlag(library::OptionFlags::ReceivedTextAction, 3);
    DecodingText(form, "first", "");
    DecodingText(form, "second", "");
    EXPECT_EQ(data("ROOT\\$Receive", "受信したテキストデータ(1)"), "first");
    EXPECT_EQ(data("ROOT\\$Receive", "受信したテキストデータ(2)"), "second");

    // Option 27: kept encrypted in the Data folder, the title names it.
    setFlag(library::OptionFlags::ReceivedTextAction, 4);
    setFlag(library::OptionFlags::WriteReceivedTextToFile, 1);
    // The plain text never touches the Data folder, which lies beside the
    // library (and travels with it); only the encrypted file is made there.
    QDir().mkpath(home + "/lib/Data");
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(home + "/lib/Data").constData(), IN_CREATE | IN_MOVED_TO), 0);
    DecodingText(form, "kept secret", "");
    QStringList made;
    alignas(inotify_event) char events[8192];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (char* p = events; p < events + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
            made << QFile::decodeName(reinterpret_cast<inotify_event*>(p)->name);
    close(watch);
    for (const QString& name : made) EXPECT_FALSE(name.endsWith('@')) << name.toStdString();
    const QString stored = data("ROOT\\", "受信したテキストデータ(1)");
    EXPECT_EQ(stored, item(5, "受信したテキストファイル", "Text-1.Cv1").chopped(2));
    int16_t status = -1;
    platform::encryption_control::CorvaneControl().DecodeFile(home + "/lib/Data/Text-1.Cv1", home + "/plain", kDataPassword, 1, 0, 0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::readFile(home + "/plain"), QByteArray("kept secret"));
    EXPECT_FALSE(QFileInfo::exists(home + "/lib/Data/Text-1.Cv1@"));

    // File: cancel, No, then the pane... here the same save dialog again.
    setFlag(library::OptionFlags::ReceivedTextAction, 1);
    dialogs.answerCancel();
    dialogs.answerButton(platform::vbNo);
    dialogs.answerText(home + "/out/r.txt");
    DecodingText(form, "to a file", "name.txt");
    EXPECT_EQ(testsupport::readFile(home + "/out/r.txt"), QByteArray("to a file"));
    EXPECT_EQ(dialogs.requests.first().file.defaultName, "name.txt");
}

// Option 17 = 0 with a work file that cannot be written: the error, then
// the choice to try again or give up; giving up stores nothing.
TEST_F(ExchangeTest, AnUnwritableEditorWorkFileHasAWayOut) {
    setFlag(library::OptionFlags::ReceivedTextAction, 0);
    platform::SettingsStore().save("TESSALINE", "V500\\EDIT", "PROGRAM", "/bin/true");
    const QString work = library::WorkFileFolder();
    ASSERT_TRUE(QDir(work).removeRecursively());
    testsupport::writeFile(work.chopped(1), "a file where the work folder was");
    const int titles = form.titles.master.count();
    dialogs.answerButton(platform::vbOK);
    dialogs.answerButton(platform::vbNo);  // try again
    dialogs.answerButton(platform::vbOK);
    dialogs.answerButton(platform::vbYes);  // give up
    DecodingText(form, "received text", "");
    const QString notWritable = "処理の中止: ファイルが書き込めません。\r\n"
                                "ドライブの空き容量が無いか、ライトプロテクトされています。\r\n"
                                "メディア状態をもう一度確認してください。";
    const QString giveUp = "確認の要求: 復号化データもすべてキャンセルしてよろしいですか？";
    EXPECT_EQ(messages(), (QStringList{notWritable, giveUp, notWritable, giveUp}));
    EXPECT_EQ(form.titles.master.count(), titles);
    EXPECT_TRUE(dialogs.answers.isEmpty());
    QFile::remove(work.chopped(1));
}

TEST_F(ExchangeTest, SentDataIsFiledAsOptionsSay) {
    testsupport::writeFile(home + "/src.bin", "payload");
    testsupport::writeFile(home + "/src.cvt", "ARMOURED");
    const UsedKey key{"friend", "ROOT\\Friends"};

    // Option 21 = 1: a title, nothing in the Data folder.
    setFlag(library::OptionFlags::KeepOriginalOnEncrypt, 1);
    EXPECT_EQ(SaveGdata(form, TechFile, &key, home + "/src.bin", home + "/src.cvt", "BLOCK"), 0);
    const QString filed = data("ROOT\\$Send", "暗号化したデータ(1)");
    EXPECT_TRUE(filed.contains("ファイルの暗号化"));
    EXPECT_TRUE(filed.contains(home + "/src.bin"));
    EXPECT_TRUE(filed.endsWith("ROOT\\Friends\\friend"));
    EXPECT_FALSE(filed.contains("元データ保存先"));
    EXPECT_FALSE(QFileInfo::exists(home + "/lib/Data"));
    EXPECT_EQ(clipboard(), "BLOCK\n");  // option 23 is on by default

    // Option 21 = 3: the copy is encrypted with the Data-folder password.
    setFlag(library::OptionFlags::KeepOriginalOnEncrypt, 3);
    SaveGdata(form, TechFile, nullptr, home + "/src.bin", home + "/src.cvt", "BLOCK");
    EXPECT_TRUE(data("ROOT\\$Send", "暗号化したデータ(2)").contains("encode-1.cv1"));
    int16_t status = -1;
    platform::encryption_control::CorvaneControl().DecodeFile(home + "/lib/Data/encode-1.cv1", home + "/back", kDataPassword, 1, 0, 0, status);
    EXPECT_EQ(testsupport::readFile(home + "/back"), QByteArray("payload"));

    // A shared title with option 21 = 0: no title, the text still goes to
    // the clipboard and the pane.
    const int before = form.titles.master.count();
    setFlag(library::OptionFlags::KeepOriginalOnEncrypt, 0);
    SaveGdata(form, TechTitle, &key, home + "/src.bin", home + "/src.cvt", "BLOCK");
    EXPECT_EQ(form.titles.master.count(), before);
    EXPECT_EQ(clipboard(), "BLOCK\n\nARMOURED\n\n");
    EXPECT_EQ(form.panes.visibleText(), "BLOCK\r\n\r\nARMOURED\r\n\r\n");
}

// The title of a sent file names its path: a path the library file cannot
// hold makes neither the title nor the Data-folder copy, and says so; the
// sendable text is still handed on.
TEST_F(ExchangeTest, SentFileWhosePathTheLibraryCannotHoldMakesNoTitle) {
    setFlag(library::OptionFlags::KeepOriginalOnEncrypt, 3);
    for (const QString& name : {QStringLiteral("波〜.bin"), QStringLiteral("a\nb.bin"), QStringLiteral("😀.bin")}) {
        const QString source = home + "/" + name;
        testsupport::writeFile(source, "payload");
        dialogs.requests.clear();
        const int before = form.titles.master.count();
        EXPECT_EQ(SaveGdata(form, TechFile, nullptr, source, home + "/src.cvt", "BLOCK"), 0);
        EXPECT_EQ(form.titles.master.count(), before) << name.toStdString();
        EXPECT_EQ(find("ROOT\\$Send", "暗号化したデータ(1)"), 0);
        EXPECT_FALSE(QFileInfo::exists(home + "/lib/Data/encode-1.cv1"));
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages()[0].startsWith("報告: [" + source + "]\r\nライブラリファイルに保存できない文字（「"))
            << messages()[0].toStdString();
        EXPECT_TRUE(messages()[0].endsWith("暗号化は完了しましたが、[$Send]フォルダにタイトルは作成しません。"));
        EXPECT_EQ(clipboard(), "BLOCK\n");
    }
}

// Option 21 = 2 without the Data-folder password title: the copy cannot be
// made. A text or title is sent from a work file that is wiped afterwards,
// so the user is asked before anything is handed on; a No files nothing
// and hands nothing on. A file stays where it is: the user is told.
TEST_F(ExchangeTest, AMissingDataFolderCopyIsToldBeforeSending) {
    testsupport::writeFile(home + "/work.txt", "the sent text");
    testsupport::writeFile(home + "/work.cvt", "ARMOURED");
    form.titles.master.removeAt(find("ROOT\\$System", "データファイル情報"));
    setFlag(library::OptionFlags::KeepOriginalOnEncrypt, 2);
    QGuiApplication::clipboard()->setText("earlier");
    const int before = form.titles.master.count();
    const QString told = "[Data]フォルダのパスワードを記録したタイトル[$System\\データファイル情報]が見つかりません。";

    for (const int16_t type : {TechText, TechTitle}) {
        dialogs.requests.clear();
        dialogs.answerButton(platform::vbNo);
        EXPECT_EQ(SaveGdata(form, type, nullptr, home + "/work.txt", home + "/work.cvt", "BLOCK"), 1);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages()[0].startsWith("確認の要求: 送信データの控えを[Data]フォルダ（" + home + "/lib/Data/）に保存できませんでした。\r\n" + told))
            << messages()[0].toStdString();
        EXPECT_EQ(form.titles.master.count(), before);
        EXPECT_EQ(clipboard(), "earlier") << "nothing handed on";
    }

    dialogs.answerButton(platform::vbYes);
    EXPECT_EQ(SaveGdata(form, TechText, nullptr, home + "/work.txt", home + "/work.cvt", "BLOCK"), 0);
    EXPECT_FALSE(data("ROOT\\$Send", "暗号化したデータ(1)").contains("元データ保存先"));
    EXPECT_EQ(clipboard(), "BLOCK\n\nARMOURED\n\n");

    dialogs.requests.clear();
    EXPECT_EQ(SaveGdata(form, TechFile, nullptr, home + "/work.txt", home + "/work.cvt", "BLOCK"), 0);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("報告: 送信データの控えを"));
    EXPECT_TRUE(messages()[0].endsWith("元のファイル[" + home + "/work.txt]はそのまま残っています。"));
    EXPECT_EQ(testsupport::readFile(home + "/work.txt"), QByteArray("the sent text"));
}
