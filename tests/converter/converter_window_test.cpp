// The converter window: the command-line gate and the two-attempt
// conversion with its messages, on libraries written with the old cipher.
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "lf3_fixture.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "temp_home.h"
#include "tools/converter/converted_titles.h"
#include "tools/converter/converter_window.h"
#include "tools/converter/lf3_converter.h"

using converter::ConvertedTitles;
using converter::Form1;
using platform::FakeDialogs;
namespace msg = converter::messages;

namespace {

// TEST_DATA_DIR has to be a string literal defined by the build, because QStringLiteral takes
// nothing else.
const QString GoldenDir = QStringLiteral(TEST_DATA_DIR);

// The window is never handed the fake, yet its message boxes and file dialogs end up in
// fake.requests. As a fixture member the fake outlives each Form1 made in a test body, and every
// test starts with an empty list of requests.
class ConverterWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A title without a date stamp gets today's date from the platform clock, so a fixed day
        // keeps the tables repeatable. The setting belongs to no object and would outlast the
        // fixture, hence the reset in TearDown.
        platform::setFixedNow(QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
        dir = testsupport::tempHome() + QStringLiteral("/old");
        // The old libraries get a folder to themselves, so that a listing of it shows just the
        // files a test put there and anything the converter left behind.
        QDir().mkpath(dir);
    }
    void TearDown() override { platform::clearFixedNow(); }

    QString copyGolden(const QString& name) {
        const QString to = dir + QLatin1Char('/') + name;
        // QFile::copy does not overwrite: if the name is already taken, the existing file stays
        // and its path is returned all the same.
        QFile::copy(GoldenDir + QLatin1Char('/') + name, to);
        return to;
    }

    // Runs the OK command with the code, as the window does.
    void convert(Form1& w, const QString& code) {
        w.Text1->setText(code);
        // The handler is called directly, without an event loop, so answers for its dialogs must
        // be queued in the fake beforehand. When it returns, the conversion and its messages are
        // over.
        w.Command1_Click(0);
    }

    // File dialogs are recorded in the same list as messages and are skipped here. A test that
    // expects a file dialog has to look at fake.requests itself.
    QStringList messageTexts() const {
        QStringList texts;
        for (const auto& r : fake.requests)
            if (r.kind == FakeDialogs::Request::Message) texts << r.text;
        return texts;
    }

    // The table is written only when it holds at least one title, so the file's presence means
    // that something was handed over to the main program.
    bool de5Written() const { return QFile::exists(ConvertedTitles::FilePath()); }

    QString dir;
    FakeDialogs fake;
};

}  // namespace

// The gate compares the start of the command line with "Covert DE5", case included: the lower-case
// form is refused just like an empty line or a bare path. A refusal is one message and a false
// result from Form_Load.
TEST_F(ConverterWindow, GateRefusesOtherCommandLines) {
    for (const QString& line : {QString(), QStringLiteral("covert de5/x.LF3"), QStringLiteral("/x.LF3")}) {
        // One fake serves all rounds of the loop; without clearing, the count of one below would
        // fail from the second line on.
        fake.requests.clear();
        Form1 w(line);
        EXPECT_FALSE(w.Form_Load()) << line.toStdString();
        ASSERT_EQ(fake.requests.size(), 1);
        EXPECT_EQ(fake.requests[0].text, msg::GateText);
        EXPECT_EQ(fake.requests[0].caption, QStringLiteral("処理の中止"));
        EXPECT_EQ(fake.requests[0].style, platform::vbInformation);
    }
    Form1 ok(QStringLiteral("Covert DE5/x.LF3"));
    EXPECT_TRUE(ok.Form_Load());
    // The path is whatever follows the ten characters of "Covert DE5". No blank separates the two,
    // and blanks inside the path are kept.
    EXPECT_EQ(converter::LF3Converter::LibraryPathFrom(QStringLiteral("Covert DE5/a b/x.LF3")),
              QStringLiteral("/a b/x.LF3"));
    // 1 + 300 + 6 = 307 characters have to come back uncut. Only text is handled here, so no such
    // file is needed.
    const QString deep = QStringLiteral("/") + QString(300, QLatin1Char('d')) + QStringLiteral("/x.LF3");
    EXPECT_EQ(converter::LF3Converter::LibraryPathFrom(QStringLiteral("Covert DE5") + deep), deep);
}

TEST_F(ConverterWindow, LibraryWithoutKeyFileConvertsOnTheFirstAttempt) {
    const QString lib = copyGolden(QStringLiteral("plain.LF3"));
    Form1 w(QStringLiteral("Covert DE5") + lib);
    w.show();
    convert(w, QStringLiteral("tessa3"));
    // No request at all means that the first attempt succeeded: a second one would have begun with
    // the key-file message.
    EXPECT_TRUE(fake.requests.isEmpty());
    EXPECT_TRUE(w.converted());
    EXPECT_FALSE(w.isVisible()) << "a successful conversion ends the program";

    const auto rows = ConvertedTitles::ReadTitles(ConvertedTitles::FilePath());
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 3);
    const QString CRLF = QStringLiteral("\r\n");
    EXPECT_EQ((*rows)[0][0], QStringLiteral("プロバイダ"));
    EXPECT_EQ((*rows)[0][2], QStringLiteral("1999/04/15"));
    EXPECT_EQ((*rows)[0][5], QStringLiteral("ROOT\\メール"));
    EXPECT_EQ((*rows)[1][0], QStringLiteral("銀行"));
    // The three line ends in a row are the one after the heading, then the two that follow the
    // password, which is empty here. The line end inside the remark has to survive as well.
    EXPECT_EQ((*rows)[1][4], CRLF + QStringLiteral("<== パスワード ==>") + CRLF + CRLF + CRLF +
                                 QStringLiteral("<-- 備考 -->") + CRLF + QStringLiteral("line1\r\nline2"));
    EXPECT_EQ((*rows)[2][3], QStringLiteral("更新しない"));
    // Nothing deciphered was left beside the old library.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("plain.LF3")});
}

TEST_F(ConverterWindow, WrongCodeWithoutKeyFileReportsOnlyTheLibraryCheck) {
    const QString lib = copyGolden(QStringLiteral("plain.LF3"));
    Form1 w(QStringLiteral("Covert DE5") + lib);
    // The library opens with "tessa3", so this code is wrong in its last character only.
    convert(w, QStringLiteral("tessa4"));
    EXPECT_EQ(messageTexts(), QStringList{msg::LibraryCheckText});
    EXPECT_EQ(fake.requests[0].caption, QStringLiteral("再設定の要求"));
    EXPECT_FALSE(de5Written());
    // After a failed check the window must take input again, so that another code can be tried.
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(ConverterWindow, BoundLibraryAsksForItsKeyFile) {
    const QString lib = copyGolden(QStringLiteral("bound.LF3"));
    const QString key = copyGolden(QStringLiteral("bound.KY1"));
    Form1 w(QStringLiteral("Covert DE5") + lib);
    // Answers are used in the order they are queued, so the one for the message must come before
    // the path for the file dialog that follows it.
    fake.answerButton(platform::vbOK);  // the key-file message
    fake.answerText(key);
    // The first letter is the full-width Ａ, which takes two bytes in CP932, so the code is not
    // plain ASCII.
    convert(w, QStringLiteral("Ａcode"));
    ASSERT_EQ(fake.requests.size(), 2);
    EXPECT_EQ(fake.requests[0].text, msg::KeyFileText);
    EXPECT_EQ(fake.requests[0].caption, QStringLiteral("キーファイル指定の要求"));
    EXPECT_EQ(fake.requests[1].kind, FakeDialogs::Request::OpenFile);
    EXPECT_EQ(fake.requests[1].file.title, QStringLiteral("キーファイルを指定して下さい。"));
    EXPECT_EQ(fake.requests[1].file.filter, QStringLiteral("キーファイル-Ver 3.x(*.KY1)|*.ky1"));
    // The dialog opens in the folder of the library, passed with its closing slash.
    EXPECT_EQ(fake.requests[1].file.folder, dir + QLatin1Char('/'));
    EXPECT_TRUE(w.converted());
    const auto rows = ConvertedTitles::ReadTitles(ConvertedTitles::FilePath());
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 3);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2) << "no work file beside the old files";
}

TEST_F(ConverterWindow, CancelledKeyDialogReturnsToTheWindowSilently) {
    const QString lib = copyGolden(QStringLiteral("bound.LF3"));
    Form1 w(QStringLiteral("Covert DE5") + lib);
    fake.answerButton(platform::vbOK);
    fake.answerCancel();
    convert(w, QStringLiteral("Ａcode"));
    // Cancelling is a choice and not a failure: nothing is told after the key-file message, and
    // the window stays usable.
    EXPECT_EQ(messageTexts(), QStringList{msg::KeyFileText});
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(de5Written());
}

TEST_F(ConverterWindow, FailuresOfTheSecondAttemptAreReported) {
    // The paths answered here are not made on the disk.
    fake.acceptMissingOnOpen = true;
    // A library bound to a key file fails the first attempt on purpose; what
    // then goes wrong with the key file or the conversion is still told.
    const QString code = QStringLiteral("bound");
    QString records;
    // The loop runs up to and including Rows, giving T0 to T3001: 3002 titles for a table of 3001.
    for (int i = 0; i <= converter::ConvertedTitles::Rows; ++i) records += QStringLiteral("F\tT%1\tp\tr\t").arg(i);
    // The last argument binds the library to key digits. The key file below carries the same
    // digits under the same access code, so both checks pass and the number of titles is what
    // fails.
    const QString tooMany = testsupport::writeFile(
        dir + QStringLiteral("/many.LF3"),
        lf3fixture::Library(lf3fixture::LibraryPlain(records), code, "271828", "123456789012"));
    const QString key = testsupport::writeFile(
        dir + QStringLiteral("/many.KY1"),
        lf3fixture::KeyFile(code, "161803", lf3fixture::KeyText("123456789012")));
    const struct {
        const char* what;
        QString library;
        QString keyFile;
        QString told;
    } cases[] = {
        {"key file missing", copyGolden(QStringLiteral("bound.LF3")), dir + QStringLiteral("/gone.KY1"),
         msg::GeneralText},
        {"more titles than the table holds", tooMany, key, msg::tooManyTitlesText(3002)},
    };
    for (const auto& c : cases) {
        fake.requests.clear();
        Form1 w(QStringLiteral("Covert DE5") + c.library);
        fake.answerButton(platform::vbOK);
        fake.answerText(c.keyFile);
        // The two libraries were written with different access codes. With the wrong one, a check
        // would fail before the expected error is reached.
        convert(w, c.library == tooMany ? code : QStringLiteral("Ａcode"));
        EXPECT_EQ(messageTexts(), (QStringList{msg::KeyFileText, c.told})) << c.what;
        EXPECT_FALSE(w.converted()) << c.what;
        EXPECT_FALSE(de5Written()) << c.what;
    }
    // The comparison above builds its expected text with the same function as the window, so it
    // would hold even if the number were left out. This line proves that the number is shown.
    EXPECT_TRUE(msg::tooManyTitlesText(3002).contains(QStringLiteral("3002 件")));
}

// A record without a name among titled ones: every title is handed over,
// and the user hears what became of the unnamed one.
TEST_F(ConverterWindow, UnnamedRecordsAreImportedAndTold) {
    const QString code = QStringLiteral("tessa3");
    // Both records without a name have a password and a remark, so they are renamed; with neither
    // they would be skipped.
    const QString lib = testsupport::writeFile(
        dir + QStringLiteral("/unnamed.LF3"),
        lf3fixture::Library(lf3fixture::LibraryPlain(QStringLiteral(
                                "F\tOne\tp\tr\tF\t\tp\tr\tG\tTwo\tp\tr\tG\t\tq\ts\tG\tThree\tp\tr\t")),
                            code, "271828"));
    Form1 w(QStringLiteral("Covert DE5") + lib);
    w.show();
    convert(w, code);
    EXPECT_TRUE(w.converted());
    // The message names each title as it arrives.
    const QString second = converter::ConvertedTitles::UnnamedTitle + QStringLiteral(" (2)");
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_EQ(messageTexts()[0], QStringLiteral("名前のないタイトルが 2 件ありました。\r\n"
                                                "2 件は次の名前でインポートします。\r\n"
                                                "「名前のないタイトル」\r\n「名前のないタイトル (2)」"));
    const auto rows = converter::ConvertedTitles::ReadTitles(converter::ConvertedTitles::FilePath());
    ASSERT_TRUE(rows.has_value());
    QStringList names;
    for (const auto& row : *rows) names << row[0];
    // The renamed records keep their places among the others, and only the second needs a number
    // to be distinct.
    EXPECT_EQ(names, (QStringList{"One", converter::ConvertedTitles::UnnamedTitle, "Two", second, "Three"}));
}

TEST_F(ConverterWindow, KeyFileOfAnotherCodeIsRefusedBeforeTheLibrary) {
    const QString lib = copyGolden(QStringLiteral("bound.LF3"));
    const QString key = dir + QStringLiteral("/other.KY1");
    // The key file is written with the code "other" while "Ａcode" is typed. Its own check
    // therefore fails first, and the message is about the key file, not the library.
    testsupport::writeFile(key, lf3fixture::KeyFile(QStringLiteral("other"), "141421",
                                                    lf3fixture::KeyText("834756102938")));
    Form1 w(QStringLiteral("Covert DE5") + lib);
    fake.answerButton(platform::vbOK);
    fake.answerText(key);
    convert(w, QStringLiteral("Ａcode"));
    EXPECT_EQ(messageTexts(), (QStringList{msg::KeyFileText, msg::KeyCheckText}));
    EXPECT_FALSE(de5Written());
}

TEST_F(ConverterWindow, RightKeyFileWrongLibraryCodeFailsTheLibraryCheck) {
    // The key file is proved with its own code; the key digits do not match
    // the library's.
    const QString lib = copyGolden(QStringLiteral("bound.LF3"));
    const QString key = dir + QStringLiteral("/other.KY1");
    // Here the key file has the code that is typed and passes its check; its digits are wrong for
    // the library, so the failure moves on to the library check.
    testsupport::writeFile(key, lf3fixture::KeyFile(QStringLiteral("Ａcode"), "141421",
                                                    lf3fixture::KeyText("000000000001")));
    Form1 w(QStringLiteral("Covert DE5") + lib);
    fake.answerButton(platform::vbOK);
    fake.answerText(key);
    convert(w, QStringLiteral("Ａcode"));
    EXPECT_EQ(messageTexts(), (QStringList{msg::KeyFileText, msg::LibraryCheckText}));
}

TEST_F(ConverterWindow, FailuresOfTheFirstAttemptShowTheGeneralMessage) {
    {
        Form1 w(QStringLiteral("Covert DE5") + dir + QStringLiteral("/missing.LF3"));
        convert(w, QStringLiteral("x"));
        EXPECT_EQ(messageTexts(), QStringList{msg::GeneralText});
    }
    fake.requests.clear();
    {
        Form1 w(QStringLiteral("Covert DE5") + copyGolden(QStringLiteral("plain.LF3")));
        convert(w, QString());
        // An empty code gives two messages: first the request to enter it again, then the general
        // one, since the attempt fails as well.
        EXPECT_EQ(messageTexts(), (QStringList{msg::EmptyCodeText, msg::GeneralText}));
        EXPECT_EQ(fake.requests[0].caption, QStringLiteral("再入力の要求"));
    }
    fake.requests.clear();
    {
        // Shorter than the trailer and the check value.
        const QString tiny = testsupport::writeFile(dir + QStringLiteral("/tiny.LF3"), "0123456789");
        Form1 w(QStringLiteral("Covert DE5") + tiny);
        convert(w, QStringLiteral("x"));
        EXPECT_EQ(messageTexts(), QStringList{msg::GeneralText});
    }
    // A named pipe or a device named on the command line is not read: the
    // one would wait for a writer, the other never end.
    const QString pipe = dir + QStringLiteral("/pipe.LF3");
    // This must stop the test when it fails: a path that does not exist gives the same general
    // message, and the pipe case would then pass without a pipe.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& odd : {pipe, QStringLiteral("/dev/zero")}) {
        fake.requests.clear();
        Form1 w(QStringLiteral("Covert DE5") + odd);
        convert(w, QStringLiteral("x"));
        EXPECT_EQ(messageTexts(), QStringList{msg::GeneralText}) << odd.toStdString();
    }
    // Checked once at the end, this covers all the failures above, since none of them may leave a
    // converted file.
    EXPECT_FALSE(de5Written());
}

TEST_F(ConverterWindow, LF1FormAndLongCodes) {
    // The LF1 split of the code digits, and an access code long enough for
    // all three seed parts.
    const QString code = QStringLiteral("a much longer access code");
    const QByteArray plain = lf3fixture::LibraryPlain(QStringLiteral("F\tT\tp\tr\t"));
    // The empty argument gives the library no key digits, so it must convert without the key-file
    // message; the final true selects the LF1 form.
    const QString lf1 = testsupport::writeFile(dir + QStringLiteral("/old.lf1"),
                                               lf3fixture::Library(plain, code, "000001", {}, true));
    Form1 w(QStringLiteral("Covert DE5") + lf1);
    convert(w, code);
    EXPECT_TRUE(w.converted());
    EXPECT_TRUE(fake.requests.isEmpty());
}

TEST_F(ConverterWindow, ALibraryWithoutTitlesSaysSoAndHandsNothingOver) {
    // No records at all, and a record with neither name, password nor
    // remark.
    for (const QString& records : {QString(), QStringLiteral("F\t\t\t\t")}) {
        fake.requests.clear();
        const QString code = QStringLiteral("tessa3");
        const QString lib =
            testsupport::writeFile(dir + QStringLiteral("/empty.LF3"),
                                   lf3fixture::Library(lf3fixture::LibraryPlain(records), code, "271828"));
        Form1 w(QStringLiteral("Covert DE5") + lib);
        w.show();
        convert(w, code);
        // A record with nothing in it is skipped and counted, so its message comes first. A
        // library without records goes straight to the message that there are no titles.
        const QStringList told = records.isEmpty()
                                     ? QStringList{msg::NoTitlesText}
                                     : QStringList{msg::unnamedTitlesText({}, 1), msg::NoTitlesText};
        EXPECT_EQ(messageTexts(), told);
        EXPECT_EQ(fake.requests.last().style, platform::vbInformation);
        // The window closes here as it does after a success, so converted() is what tells the two
        // endings apart.
        EXPECT_FALSE(w.converted());
        EXPECT_FALSE(w.isVisible()) << "nothing is left to do";
        EXPECT_FALSE(de5Written()) << "the main program finds nothing to import";
    }
}

TEST_F(ConverterWindow, EnterConvertsAndEscapeCancels) {
    Form1 w(QStringLiteral("Covert DE5") + copyGolden(QStringLiteral("plain.LF3")));
    w.show();
    w.Text1->setText(QStringLiteral("tessa3"));
    // The key goes to the text field, where the user types, and has to reach the OK command from
    // there; the other tests call that command directly.
    QTest::keyClick(w.Text1, Qt::Key_Return);
    EXPECT_TRUE(w.converted());

    Form1 other(QStringLiteral("Covert DE5/x"));
    other.show();
    // Escape has to close the window without trying a conversion, so the path after the gate text
    // need not name a library.
    QTest::keyClick(other.Text1, Qt::Key_Escape);
    EXPECT_FALSE(other.isVisible());
    EXPECT_FALSE(other.converted());
}
