// HardBackup on files: the golden bitmap of a fixed key, the template
// rules, restoring a key file and refusing damaged scans.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dialogs.h"
#include "temp_home.h"
#include "tools/paperbackup/hard_backup.h"
#include "tools/paperbackup/key_bitmap.h"

using paperbackup::HardBackup;
using platform::FakeDialogs;

namespace {

// Both paths are set at build time, so the tests do not depend on the working directory.
const QString Template = QStringLiteral(OSKAVEL_TEMPLATE);
const QString Golden = QStringLiteral(TEST_DATA_DIR "/golden_key.bmp");
// Qt reports the owner's rights and those of the current user separately. The test owns the files,
// so mode 0600 shows up as all four flags, with none for group or others.
const QFileDevice::Permissions Private =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Every byte value once, 0 to 255, which makes 256 bytes or 2048 bits. A swapped, lost or
// sign-extended byte changes the result.
QByteArray countingKey() {
    QByteArray key;
    for (int i = 0; i < 256; ++i) key.append(char(i));
    return key;
}

// Files go into the temporary home, and the fake dialogs both supply queued answers and record
// each request in order.
class HardBackupTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return testsupport::tempHome() + QLatin1Char('/') + name; }
    FakeDialogs fake;
};

}  // namespace

TEST_F(HardBackupTest, GoldenBitmapOfAFixedKey) {
    const QString out = path(QStringLiteral("out.bmp"));
    // Longer than the 212678 bytes of the bitmap, so a tail left from the old file would show in
    // the comparison.
    testsupport::writeFile(out, QByteArray(300000, 'o'));  // replaced, not appended to
    QByteArray key = countingKey();
    // EncodeBitmap and DecodeBitmap return true on failure, hence EXPECT_FALSE for success
    // throughout these tests.
    EXPECT_FALSE(HardBackup().EncodeBitmap(key, Template, out));
    EXPECT_TRUE(key.isEmpty()) << "the caller's key bytes are cleared";
    // The golden bitmap is a page as printed before check codes; a page now
    // carries the mark as well: every other cell after the last bit dark,
    // from the first one on.
    QByteArray expected = testsupport::readFile(Golden);
    // The page has 46 x 46 = 2116 cells and the key fills the first 2048, so the mark darkens
    // 2048, 2050 and so on to 2114, 34 cells. Each is 10 x 10 pixels of one byte, with 460 bytes
    // to a line and 4600 to a row of cells. Cell 2048 is row 44, column 24, and starts at 1078 +
    // 202400 + 240 = 203718.
    for (int b = 2048; b < 46 * 46; b += 2)
        for (int l = 0; l < 10; ++l)
            for (int k = 0; k < 10; ++k) expected[1078 + 4600 * (b / 46) + 10 * (b % 46) + k + 460 * l] = 0;
    EXPECT_EQ(testsupport::readFile(out), expected);
    EXPECT_EQ(QFileInfo(out).permissions(), Private);
    EXPECT_TRUE(fake.requests.isEmpty());
}

TEST_F(HardBackupTest, ByteBeforeThePixelsIsZeroWhateverTheTemplateHolds) {
    QByteArray templ = testsupport::readFile(Template);
    // The last byte of the palette, directly before the pixels at 1078. A value other than zero
    // shows whether the template's byte is carried over.
    templ[1077] = char(0x7F);
    const QString t = testsupport::writeFile(path(QStringLiteral("t.bmp")), templ);
    QByteArray key = countingKey();
    EXPECT_FALSE(HardBackup().EncodeBitmap(key, t, path(QStringLiteral("out.bmp"))));
    const QByteArray out = testsupport::readFile(path(QStringLiteral("out.bmp")));
    // 1078 bytes of headers and palette plus 460 x 460 pixels.
    EXPECT_EQ(out.size(), 212678);
    EXPECT_EQ(out[1077], '\0');
}

TEST_F(HardBackupTest, BadTemplatesAreRefused) {
    const QByteArray templ = testsupport::readFile(Template);
    QByteArray wrongWidth = templ;
    // Byte 18 is the low byte of the width in a BMP header. 460 is 0x01CC, so 200 (0xC8) turns it
    // into 456 while the file keeps its length.
    wrongWidth[18] = char(200);
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"missing", path(QStringLiteral("none.bmp"))},
        {"209,999 bytes", testsupport::writeFile(path(QStringLiteral("short.bmp")), templ.left(209999))},
        {"not 460 wide", testsupport::writeFile(path(QStringLiteral("wide.bmp")), wrongWidth)},
    };
    for (const auto& c : cases) {
        fake.requests.clear();
        // Built anew for each case, because a successful encode empties the key it is given.
        QByteArray key = countingKey();
        const QString out = path(QStringLiteral("out.bmp"));
        EXPECT_TRUE(HardBackup().EncodeBitmap(key, c.path, out)) << c.what;
        ASSERT_EQ(fake.requests.size(), 1) << c.what;
        EXPECT_EQ(fake.requests[0].text, HardBackup::TemplateText);
        EXPECT_EQ(fake.requests[0].caption, QStringLiteral("再インストール"));
        EXPECT_EQ(fake.requests[0].style, platform::vbCritical);
        // The template has to be judged before the output is opened, so that a refusal leaves no
        // partial bitmap behind.
        EXPECT_FALSE(QFile::exists(out)) << c.what;
    }
}

TEST_F(HardBackupTest, UnwritableBitmapIsReported) {
    QByteArray key = countingKey();
    // The missing folders are not created for the caller; the write fails and is reported once.
    EXPECT_TRUE(HardBackup().EncodeBitmap(key, Template, path(QStringLiteral("no/such/folder/out.bmp"))));
    ASSERT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(fake.requests[0].text, QStringLiteral("ファイルが書き込めませんでした。"));
    EXPECT_EQ(fake.requests[0].caption, QStringLiteral("処理中止"));
}

TEST_F(HardBackupTest, RestoresTheKeyFile) {
    const QString key = path(QStringLiteral("restored.ky5"));
    // Longer than the 261 bytes of the restored file (5 of prefix and 256 of key), so leftover old
    // bytes would be noticed.
    testsupport::writeFile(key, QByteArray(400, 'k'));
    // Answers are queued before the call, since DecodeBitmap asks for the code while it runs.
    fake.answerText(HardBackup::CheckCode(countingKey()));
    EXPECT_FALSE(HardBackup().DecodeBitmap(Golden, key));
    EXPECT_EQ(testsupport::readFile(key), QByteArray("-KY5-") + countingKey());
    EXPECT_EQ(QFileInfo(key).permissions(), Private);
    ASSERT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(fake.requests[0].kind, FakeDialogs::Request::Input);
    // The golden page has no mark, so the prompt is the one for pages that may lack a code, not
    // MarkedCheckCodePrompt.
    EXPECT_EQ(fake.requests[0].text, HardBackup::CheckCodePrompt);
}

TEST_F(HardBackupTest, CheckCodeIsFixedByTheKeyAlone) {
    const QString code = HardBackup::CheckCode(countingKey());
    // Three groups of four, joined by hyphens. The letters I, L, O and U do not occur, which
    // leaves typed O and L free to be read as 0 and 1.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){2}$"))
                    .match(code).hasMatch()) << code.toStdString();
    QByteArray other = countingKey();
    // A single flipped bit, 200 to 201, must already give another code.
    other[200] = char(other[200] ^ 0x01);
    EXPECT_NE(HardBackup::CheckCode(other), code);
    EXPECT_EQ(HardBackup::CheckCode(countingKey()), code);
}

// What the user types for the check code, and what becomes of the key read
// from the scan: only a matching code puts it in the key file's place.
TEST_F(HardBackupTest, OnlyAKeyWhoseCheckCodeMatchesIsRestored) {
    const QString code = HardBackup::CheckCode(countingKey());
    QString typedLoosely = code.toLower().replace(QLatin1Char('-'), QLatin1Char(' '));
    // Neither o nor l is a character of the code, so reading them back as 0 and 1 is unambiguous.
    typedLoosely.replace(QLatin1Char('0'), QLatin1Char('o')).replace(QLatin1Char('1'), QLatin1Char('l'));
    QString typedWithDashes = code;
    // The hyphens of the 14-character code stand at 4 and 9. Each is replaced by one character, so
    // the second position does not move.
    typedWithDashes.replace(4, 1, QStringLiteral("ー")).replace(9, 1, QStringLiteral("ｰ"));
    typedWithDashes = QStringLiteral("―") + typedWithDashes + QStringLiteral("−");
    // Pasted from a page or a PDF: invisible joiners and marks at the line
    // ends, a zero-width space after it.
    QString pasted = code;
    // The first hyphen becomes two characters, which moves the second from 9 to 10. No hyphen is
    // left, so the code has to be read without any separators.
    pasted.replace(4, 1, QStringLiteral("\u2060\n")).replace(10, 1, QStringLiteral("\u200D\r\n\u200E"));
    pasted += QStringLiteral("\u200B\uFEFF");
    // Changes the last character to another one of the same alphabet. The code stays well formed
    // and must fail as a mismatch, not as a format error.
    const QString wrong = code.left(code.size() - 1) + (code.endsWith(QLatin1Char('Z')) ? u'Y' : u'Z');
    // Restored replaces the key file. Refused writes nothing. KeptAside leaves the key file alone
    // and puts the unverified key beside it under another name.
    enum class End { Restored, Refused, KeptAside };
    const struct {
        const char* what;
        QStringList typed;  // "" an empty answer, "!" a cancel
        QList<int> buttons;  // answers to the message after each typed code
        End end;
        QStringList messages;
    } cases[] = {
        {"typed in lower case, with blanks, O and l", {typedLoosely}, {}, End::Restored, {}},
        {"typed with the input method's long vowel mark and dashes as hyphens", {typedWithDashes}, {},
         End::Restored, {}},
        {"pasted with invisible characters at the line ends and after it", {pasted}, {}, End::Restored, {}},
        {"too short, then right", {QStringLiteral("ABC"), code}, {platform::vbOK}, End::Restored,
         {HardBackup::CheckCodeFormatText}},
        {"wrong, retried right", {wrong, code}, {platform::vbRetry}, End::Restored,
         {HardBackup::CheckCodeMismatchText}},
        {"wrong, given up", {wrong}, {platform::vbCancel}, End::Refused, {HardBackup::CheckCodeMismatchText}},
        {"cancelled", {QStringLiteral("!")}, {}, End::Refused, {}},
        {"a page without a code", {QString()}, {}, End::KeptAside, {HardBackup::UnverifiedText}},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that a file kept aside by one case cannot be taken for the
        // result of another.
        QDir(testsupport::tempHome()).removeRecursively();
        QDir().mkpath(testsupport::tempHome());
        const QString key = testsupport::writeFile(path(QStringLiteral("lib.ky5")), "existing key");
        fake.requests.clear();
        fake.answers.clear();
        int button = 0;
        // Queued in the order the dialogs come: a typed code, then the button for the message it
        // causes. For "wrong, retried right" that is the wrong code, Retry, the right code; the
        // last one needs no button.
        for (const QString& t : c.typed) {
            if (t == QStringLiteral("!"))
                fake.answerCancel();
            else
                fake.answerText(t);
            if (button < c.buttons.size()) fake.answerButton(c.buttons[button++]);
        }
        // A key kept aside counts as a failure too, because the requested key file was not
        // restored.
        EXPECT_EQ(HardBackup().DecodeBitmap(Golden, key), c.end != End::Restored) << c.what;
        // Messages are compared up to their first line break, since what follows may hold details
        // such as the path of the file kept aside. The prompts for the code are left out.
        QStringList messages;
        for (const auto& r : fake.requests)
            if (r.kind == FakeDialogs::Request::Message) messages.append(r.text.left(r.text.indexOf(u'\n') + 1));
        QStringList expected;
        for (const QString& m : c.messages) expected.append(m.left(m.indexOf(u'\n') + 1));
        EXPECT_EQ(messages, expected) << c.what;
        const QByteArray restored = QByteArray("-KY5-") + countingKey();
        // In every outcome but Restored the old key must still be there, byte for byte.
        EXPECT_EQ(testsupport::readFile(key), c.end == End::Restored ? restored : QByteArray("existing key"))
            << c.what;
        const QString aside = path(QStringLiteral("lib(未確認).ky5"));
        EXPECT_EQ(QFile::exists(aside), c.end == End::KeptAside) << c.what;
        if (c.end == End::KeptAside) {
            EXPECT_EQ(testsupport::readFile(aside), restored);
            EXPECT_EQ(QFileInfo(aside).permissions(), Private);
            // The user has to learn where the unverified key went, so the message names the file.
            EXPECT_TRUE(fake.requests.last().text.contains(QDir::toNativeSeparators(aside)));
            // A second restore of the same page keeps the first copy.
            fake.answerText(QString());
            EXPECT_TRUE(HardBackup().DecodeBitmap(Golden, key));
            // The name is taken, so a 2 is added inside the brackets instead of overwriting the
            // earlier copy.
            EXPECT_EQ(testsupport::readFile(path(QStringLiteral("lib(未確認2).ky5"))), restored);
        }
    }
}

// A page printed now carries the mark: its scan asks for the code without
// offering a blank, and a blank is answered, never taken as an old page.
TEST_F(HardBackupTest, APageWithACodeIsNeverRestoredUnverified) {
    // Encoded here because the golden page has no mark.
    const QString scan = path(QStringLiteral("new.bmp"));
    QByteArray key = countingKey();
    ASSERT_FALSE(HardBackup().EncodeBitmap(key, Template, scan));
    const QString target = testsupport::writeFile(path(QStringLiteral("lib.ky5")), "existing key");
    // Five answers for five dialogs: a blank, OK, hyphens alone, OK, and a cancel, which ends the
    // asking.
    fake.answerText(QString());
    fake.answerButton(platform::vbOK);
    fake.answerText(QStringLiteral("----"));
    fake.answerButton(platform::vbOK);
    fake.answerCancel();
    EXPECT_TRUE(HardBackup().DecodeBitmap(scan, target));
    QStringList texts;
    for (const auto& r : fake.requests) texts << r.text;
    // "----" gets the same message as the blank: once the separators are removed nothing is left,
    // so it counts as no code and not as a badly formed one.
    EXPECT_EQ(texts, (QStringList{HardBackup::MarkedCheckCodePrompt, HardBackup::CheckCodeRequiredText,
                                  HardBackup::MarkedCheckCodePrompt, HardBackup::CheckCodeRequiredText,
                                  HardBackup::MarkedCheckCodePrompt}));
    EXPECT_EQ(testsupport::readFile(target), QByteArray("existing key"));
    // The listing shows that no copy was kept aside either, under whatever .ky5 name.
    EXPECT_EQ(QDir(testsupport::tempHome()).entryList({QStringLiteral("*.ky5")}), QStringList{"lib.ky5"});

    fake.requests.clear();
    fake.answerText(HardBackup::CheckCode(countingKey()));
    // The same scan and target succeed once the right code is typed, so the refusal above came
    // from the code alone.
    EXPECT_FALSE(HardBackup().DecodeBitmap(scan, target));
    EXPECT_EQ(testsupport::readFile(target), QByteArray("-KY5-") + countingKey());
}

TEST_F(HardBackupTest, AKeyRestoredThroughALinkReplacesTheLinkedFile) {
    const QString linked = testsupport::writeFile(path(QStringLiteral("synced/lib.ky5")), "old key");
    const QString key = path(QStringLiteral("lib.ky5"));
    // The link text is relative and is resolved from the folder of the link, not from the working
    // directory.
    ASSERT_TRUE(QFile::link(QStringLiteral("synced/lib.ky5"), key));
    fake.answerText(HardBackup::CheckCode(countingKey()));
    EXPECT_FALSE(HardBackup().DecodeBitmap(Golden, key));
    // Renaming a new file onto the link itself would turn lib.ky5 into a plain file and leave the
    // linked key old.
    EXPECT_TRUE(QFileInfo(key).isSymLink());
    EXPECT_EQ(testsupport::readFile(linked), QByteArray("-KY5-") + countingKey());
}

// A link to a key whose name is no UTF-8 cannot be followed by name: the
// restore is refused and says so; the key it names stays, and no
// look-alike file is written.
TEST_F(HardBackupTest, AKeyLinkToANameThatCannotBeSpelledIsRefused) {
    // Put together as bytes, because 0x83 0x89 is no valid UTF-8 and would not survive a trip
    // through QString.
    const QByteArray real = QFile::encodeName(path(QString())) + "\x83\x89.ky5";
    testsupport::writeFile(path(QStringLiteral("plain.ky5")), "old key");
    // The file is written under a plain name and then renamed by the system call, which takes the
    // raw bytes.
    ASSERT_EQ(::rename(QFile::encodeName(path(QStringLiteral("plain.ky5"))).constData(), real.constData()), 0);
    const QString key = path(QStringLiteral("lib.ky5"));
    ASSERT_EQ(::symlink(real.constData(), QFile::encodeName(key).constData()), 0);
    fake.answerText(HardBackup::CheckCode(countingKey()));
    EXPECT_TRUE(HardBackup().DecodeBitmap(Golden, key));
    // The code was right, so the refusal comes at the writing step and has the message for a key
    // that cannot be written.
    EXPECT_EQ(fake.requests.back().text, HardBackup::KeyWriteText);
    EXPECT_TRUE(QFileInfo(key).isSymLink());
    // Reading through the link still works, since the system follows the raw bytes without
    // decoding them.
    EXPECT_EQ(testsupport::readFile(key), "old key");
    // U+FFFD stands in for bytes that cannot be decoded, so a file written under the decoded name
    // would carry it.
    EXPECT_EQ(QDir(path(QString())).entryList(QDir::Files).filter(QChar(0xFFFD)), QStringList());
    ::unlink(real.constData());
}

TEST_F(HardBackupTest, DamagedScansAreRefusedAndTheKeyFileKept) {
    const QByteArray golden = testsupport::readFile(Golden);
    const QString key = testsupport::writeFile(path(QStringLiteral("keep.ky5")), "existing key");
    const struct {
        const char* what;
        QString scan;
        QString text;
    } cases[] = {
        {"truncated", testsupport::writeFile(path(QStringLiteral("a.bmp")), golden.left(100000)),
         HardBackup::ScanInvalidText},
        {"empty", testsupport::writeFile(path(QStringLiteral("b.bmp")), QByteArray()), HardBackup::ScanInvalidText},
        {"a text file", testsupport::writeFile(path(QStringLiteral("c.bmp")), QByteArray(250000, 'a')),
         HardBackup::ScanInvalidText},
        {"far too large to be a scan", [&] {
             // The golden scan with 64 MiB of zeros after it (a sparse file).
             const QString big = testsupport::writeFile(path(QStringLiteral("big.bmp")), golden);
             // Only the length grows; no zeros are written, so the case costs little time or disk
             // space.
             QFile(big).resize(golden.size() + 64 * 1024 * 1024);
             return big;
         }(),
         HardBackup::ScanInvalidText},
        {"missing", path(QStringLiteral("none.bmp")), HardBackup::ScanUnreadableText},
        {"a folder", testsupport::tempHome(), HardBackup::ScanUnreadableText},
        // Reading would wait for a writer, or never end.
        {"a named pipe", [&] {
             const QString pipe = path(QStringLiteral("pipe.bmp"));
             // Opening a pipe for reading waits for a writer, and there is none here, so the
             // scan's file type has to be checked first or the test would hang.
             EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
             return pipe;
         }(),
         HardBackup::ScanUnreadableText},
        {"a device", QStringLiteral("/dev/zero"), HardBackup::ScanUnreadableText},
    };
    for (const auto& c : cases) {
        fake.requests.clear();
        EXPECT_TRUE(HardBackup().DecodeBitmap(c.scan, key)) << c.what;
        // One request and no queued answer: a bad scan is refused before the check code is asked
        // for. A file with unusable content gets ScanInvalidText; a missing one or anything but a
        // regular file gets ScanUnreadableText.
        ASSERT_EQ(fake.requests.size(), 1) << c.what;
        EXPECT_EQ(fake.requests[0].text, c.text) << c.what;
        EXPECT_EQ(fake.requests[0].caption, QStringLiteral("処理中止"));
        EXPECT_EQ(testsupport::readFile(key), QByteArray("existing key")) << c.what;
    }
}

TEST_F(HardBackupTest, UnwritableKeyFileIsReported) {
    fake.answerText(HardBackup::CheckCode(countingKey()));
    EXPECT_TRUE(HardBackup().DecodeBitmap(Golden, path(QStringLiteral("no/such/folder/k.ky5"))));
    // The prompt comes first and the write error second, so the code is checked before the key
    // file is touched.
    ASSERT_EQ(fake.requests.size(), 2);
    EXPECT_EQ(fake.requests[1].text, HardBackup::KeyWriteText);
    EXPECT_EQ(fake.requests[1].style, platform::vbExclamation);
}
