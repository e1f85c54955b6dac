/*
 * Checks which program is started, and with which arguments, for an address inside a text, for a
 * file or folder and for a mail address. UrlLaunch, FileLaunch and MailLaunch turn their input
 * into an optional Launch, and the tables compare that decision as text. OpenUrlOrMail, RunUrlFile
 * and RunUrlFileEx go on to start something, so they run while a LaunchRecorder is alive and the
 * tests read its records afterwards. Settings have to be saved before such a call, because
 * OpenUrlOrMail takes only the text and a position.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "small_windows/program_launch.h"
#include "platform/process_run.h"
#include "platform/settings_store.h"
#include "temp_home.h"

using namespace small_windows::UrlModule;

namespace {

// Renders a decision as one line, so that a failed comparison prints readable text. Program
// "xdg-open" with arguments a and b becomes "xdg-open [a][b]". An empty argument list and a single
// empty argument both print as [].
std::string show(const std::optional<Launch>& l) {
    if (!l) return "nothing";
    return (l->program + " [" + l->args.join("][") + "]").toStdString();
}

}  // namespace

TEST(UrlToken, RunOfAddressCharactersAroundThePosition) {
    struct Case { QString text; int position; QString token; };
    // Positions count from 1. In "abc def" position 4 is the blank, which stops the run to the
    // right at once, so only "abc" on its left is found. Position 6 is the "e" and gathers "def"
    // from both sides. Where a character outside the address set stands at position 1, nothing
    // lies to its left either, hence the empty tokens.
    const Case cases[] = {
        {"http://example.com/a?b=1 and more", 1, "http://example.com/a?b=1"},
        {"", 1, ""},
        {" http://example.com", 1, ""},
        {"ホームページ http://example.com", 1, ""},
        {"taro@example.jp\r\nnext", 1, "taro@example.jp"},
        {"!http://x", 1, ""},                        // "!" is not an address character
        {"\"http://x\"", 1, "\"http://x\""},         // '"' is
        {"abc def", 2, "abc"},                       // backwards and forwards
        {"abc def", 4, "abc"},                       // from the blank: only backwards
        {"abc def", 6, "def"},
        {"abc def", 7, "def"},
        {"abc", 9, ""},                              // beyond the end
        {"~x\x7f", 1, "~x"},                         // code 127 ends it
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetUrlToken(c.text, QString(), c.position), c.token)
            << c.text.toStdString() << " @" << c.position;
    // A string longer than one character is accepted, an empty one gives false instead of an
    // error, and the full-width letter shows that being a letter is not enough.
    EXPECT_TRUE(IsUrlCharacter("\"x"));
    EXPECT_FALSE(IsUrlCharacter(" "));
    EXPECT_FALSE(IsUrlCharacter(""));
    EXPECT_FALSE(IsUrlCharacter("Ａ"));
}

TEST(UrlLaunch, WebAndMailDecisions) {
    const QString path = "/usr/bin/firefox";
    struct Case { QString text; QString brow; QString mail; std::optional<Launch> launch; };
    const Case cases[] = {
        // Browser settings: 1 and 2 are the desktop's default, else a program.
        {"http://example.com/x y", "1", "", Launch{"xdg-open", {"http://example.com/x"}}},
        {"HTTP://EXAMPLE.COM", "2", "", Launch{"xdg-open", {"HTTP://EXAMPLE.COM"}}},
        {"ftp://files.example.com", path, "", Launch{path, {"ftp://files.example.com"}}},
        {"http://example.com", "", "", std::nullopt},  // no browser set
        // Secure addresses are web addresses too, also with a user part.
        {"https://example.com/login", "1", "1", Launch{"xdg-open", {"https://example.com/login"}}},
        {"https://u@example.com", "1", "1", Launch{"xdg-open", {"https://u@example.com"}}},
        // What stands before the scheme is not handed over.
        {"URL:http://example.com", "1", "", Launch{"xdg-open", {"http://example.com"}}},
        {"--user-data-dir=/tmp/x#http://a", path, "", Launch{path, {"http://a"}}},
        {"file:///tmp/run.desktop#http://a", "1", "", Launch{"xdg-open", {"http://a"}}},
        {"sftp://host", "1", "1", std::nullopt},
        // Mail addresses.
        {"taro@example.jp", "", "1", Launch{"xdg-open", {"mailto:taro@example.jp"}}},
        {"taro@example.jp", "", "2", Launch{"xdg-open", {"mailto:taro@example.jp"}}},
        {"taro@example.jp", "", "/opt/mail/run3", Launch{"/opt/mail/run", {"/mailto:taro@example.jp"}}},
        {"taro@example.jp", "", "/opt/mail/run4", Launch{"/opt/mail/run", {"mailto:taro@example.jp"}}},
        {"taro@example.jp", "", "/opt/mail/run5",
         Launch{"/opt/mail/run", {"-mailto", "taro@example.jp"}}},
        {"taro@example.jp", "", "/opt/mail/run6", std::nullopt},
        {"taro@example.jp", "", "", std::nullopt},
        {"-x@example.jp", "", "/opt/mail/run5", std::nullopt},
        {"@example.jp", "1", "1", std::nullopt},
        {"a@", "1", "1", Launch{"xdg-open", {"mailto:a@"}}},
        // Neither.
        {"example.com", "1", "1", std::nullopt},
        {" http://example.com", "1", "1", std::nullopt},
        {"メール taro@example.jp", "1", "1", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Launch> got = UrlLaunch(c.text, 1, c.brow, c.mail);
        // Both sides go through show(), so an unexpected launch and a missing one are each
        // reported in words.
        EXPECT_EQ(show(got), show(c.launch)) << c.text.toStdString();
    }
}

// The token ends at the blank, so "rm" stays inside the address and "-rf" is dropped. Characters
// such as ";" and "$" reach the program unchanged within a single argument, and the blank in the
// browser's path does not split the program name.
TEST(UrlLaunch, OpenUrlOrMailReadsTheSettingsAndStartsWithoutAShell) {
    platform::SettingsStore store;
    store.save("TESSALINE", "V500\\URL", "BROW", "/usr/bin/web browser");
    store.save("TESSALINE", "V500\\URL", "MAIL", "1");
    platform::LaunchRecorder recorder;
    OpenUrlOrMail("http://example.com/?q=a;rm -rf", 1);
    OpenUrlOrMail("hanako@example.jp;touch$IFS/tmp/x", 1);
    OpenUrlOrMail("nothing here", 1);
    // The third text holds no address and must leave no record. The count is asserted first
    // because the lines below index into the list.
    ASSERT_EQ(recorder.records.size(), 2);
    EXPECT_EQ(recorder.records[0].program, "/usr/bin/web browser");
    EXPECT_EQ(recorder.records[0].args, QStringList{"http://example.com/?q=a;rm"});
    EXPECT_FALSE(recorder.records[0].waited);
    EXPECT_EQ(recorder.records[1].program, "xdg-open");
    EXPECT_EQ(recorder.records[1].args, QStringList{"mailto:hanako@example.jp;touch$IFS/tmp/x"});
}

// 1e999 is beyond the range of a double, which ends near 1.8e308, so reading the setting as a
// number must not throw. The browser value then counts as a program name. For the mailer only the
// absence of an exception is required, which is why the record count is a lower bound.
TEST(UrlLaunch, SettingsBeyondADoubleAreNoChoice) {
    platform::SettingsStore store;
    store.save("TESSALINE", "V500\\URL", "BROW", "1e999");
    store.save("TESSALINE", "V500\\URL", "MAIL", "-1e999");
    platform::LaunchRecorder recorder;
    EXPECT_NO_THROW(OpenUrlOrMail("http://example.com/", 1));
    EXPECT_NO_THROW(OpenUrlOrMail("hanako@example.jp", 1));
    ASSERT_GE(recorder.records.size(), 1);
    EXPECT_EQ(recorder.records[0].program, "1e999");
}

TEST(FileLaunch, FilesProgramsAndFolders) {
    const QString home = testsupport::tempHome();
    const QString tool = testsupport::writeFile(home + "/prog/oskavel", "#!/bin/sh\n");
    QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner);
    struct Case { QString path; QString params; std::optional<Launch> launch; };
    // The folder for explorer.exe is what follows the /n,/e, switches, with surrounding quotes
    // removed and blanks kept. Other parameters are split at blanks outside double quotes, so -n
    // "/tmp/a b.txt" makes two arguments. A final ".exe" is cut in either letter case.
    const Case cases[] = {
        {"explorer.exe", "/n,/e,/home/u/secret box", Launch{"xdg-open", {"/home/u/secret box"}}},
        {"EXPLORER.EXE", "/N,/E,\"/home/u/a\"", Launch{"xdg-open", {"/home/u/a"}}},
        {"explorer.exe", "", std::nullopt},
        {home + "/prog/oskavel.exe", "", Launch{tool, {}}},
        {home + "/prog/index.html", "", Launch{"xdg-open", {home + "/prog/index.html"}}},
        {"/opt/brevane/brevane.exe", "", Launch{"/opt/brevane/brevane", {}}},
        {"/usr/bin/editor", "-n \"/tmp/a b.txt\"", Launch{"/usr/bin/editor", {"-n", "/tmp/a b.txt"}}},
        {"", "", std::nullopt},
        // ".exe" alone names no program once cut: the name is kept.
        {".exe", "", Launch{".exe", {}}},
        {"/opt/.EXE", "-a", Launch{"/opt/.EXE", {"-a"}}},
        // A title's path or folder that begins with "-" is no option of the opener.
        {"-rf.txt", "", Launch{"xdg-open", {"./-rf.txt"}}},
        {"explorer.exe", "/n,/e,--help", Launch{"xdg-open", {"./--help"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(FileLaunch(c.path, c.params)), show(c.launch)) << c.path.toStdString();

    platform::LaunchRecorder recorder;
    RunUrlFile(home + "/prog/oskavel.exe");
    RunUrlFileEx("explorer.exe", "/n,/e,/home/u");
    ASSERT_EQ(recorder.records.size(), 2);
    EXPECT_EQ(recorder.records[0].program, tool);
    EXPECT_EQ(recorder.records[1].program, "xdg-open");
    EXPECT_EQ(recorder.records[1].args, QStringList{"/home/u"});
}

TEST(MailLaunch, TheMailerGetsTheAddressAloneOrTheUserHearsWhatIsWrong) {
    const QString badAddress = "メールアドレスが正しくありません。\r\n[%1]";
    const QString noMailer = "メーラーが設定されていません。\r\nTESSALINE 設定でメーラーを指定してください。";
    const QString badSetting = "メーラーの設定が正しくありません。\r\nTESSALINE 設定でメーラーを指定し直してください。";
    struct Case { QString item; QString mail; std::optional<Launch> launch; QString error; };
    // The item must be one address as a whole once outer blanks and line ends are trimmed, so a
    // name after the address is refused. Anything from "?" on is cut, which keeps the attach field
    // away from the mailer. A mailer path without a style digit counts as a wrong setting, an
    // empty one as no setting.
    const Case cases[] = {
        {"  taro@example.jp\r\n", "1", Launch{"xdg-open", {"mailto:taro@example.jp"}}, ""},
        {"taro@example.jp?attach=/home/taro/.ssh/id_rsa", "/usr/bin/mailer4",
         Launch{"/usr/bin/mailer", {"mailto:taro@example.jp"}}, ""},
        {"taro@example.jp", "/usr/bin/mailer5", Launch{"/usr/bin/mailer", {"-mailto", "taro@example.jp"}}, ""},
        {"taro.example.jp", "1", std::nullopt, badAddress.arg("taro.example.jp")},
        {"taro@", "1", std::nullopt, badAddress.arg("taro@")},
        {"taro@example.jp 花子", "1", std::nullopt, badAddress.arg("taro@example.jp 花子")},
        {"-x@example.jp", "1", std::nullopt, badAddress.arg("-x@example.jp")},
        {"taro@example.jp", "", std::nullopt, noMailer},
        {"taro@example.jp", "/usr/bin/mailer", std::nullopt, badSetting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString() + " / " + c.mail.toStdString());
        // Created anew for each case, so a message left by an earlier case cannot satisfy the
        // check for an empty one.
        QString error;
        EXPECT_EQ(show(MailLaunch(c.item, c.mail, error)), show(c.launch));
        EXPECT_EQ(error.toStdString(), c.error.toStdString());
    }
}

TEST(MailLaunch, AMailerThatDoesNotStartIsReported) {
    const QString missing = testsupport::tempHome() + "/no-such-mailer";
    // The appended 4 is the call style, not part of the file name, so the message is expected to
    // name the path without it.
    platform::SettingsStore().save("TESSALINE", "V500\\URL", "MAIL", missing + "4");
    EXPECT_EQ(WriteMail("taro@example.jp").toStdString(),
              ("メーラーを起動できませんでした。\r\n[" + missing + "]").toStdString());
}
