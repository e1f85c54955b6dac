// The public-key cipher and its text blocks: golden vectors made by an
// independent implementation, block finding, damaged input, helpers.
#include "library/program_state.h"
#include "platform/codec.h"
#include "pubkey/key_texts.h"
#include "pubkey/big_decimal.h"
#include "pubkey/public_key_cipher.h"
#include "pubkey/key_text_packing.h"
#include "temp_home.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace pubkey::TvMain;

namespace {

// Reads the raw bytes and decodes them as CP932. A missing file is reported with EXPECT, since
// ASSERT cannot be used in a function that returns a value; the caller then goes on with an empty
// string.
QString golden(const char* name) {
    QFile f(QStringLiteral(TEST_DATA_DIR "/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return platform::fromCp932(f.readAll());
}

// Finds a block with the given finder and unpacks its body into TAB-terminated numbers. Status
// starts at -5, a value that is neither success (0) nor "not found" (-1), so the finder must have
// written the 0 itself.
QString unpack(QString (*find)(const QString&, QString&, int16_t&), const QString& text) {
    QString block;
    int16_t status = -5;
    const QString body = find(text, block, status);
    EXPECT_EQ(status, 0);
    bool ok = false;
    const QString plain = pubkey::TvPress::UnpackKeyText(body, {}, 0, 0, &ok);
    EXPECT_TRUE(ok);
    return plain;
}

// Keeps the progress calls in the order they arrive, so a test can compare the complete list of
// status texts and the last percentage.
struct RecordingProgress : Progress {
    void status(const QString& s) override { statuses << s; }
    void value(int v) override { values.push_back(v); }
    QStringList statuses;
    std::vector<int> values;
};

TEST(PublicKeyCipher, EncryptsToTheGoldenMessage) {
    const QString publicKey = unpack(FindPublicKeyBlock, golden("golden_public.txt"));
    const QString plain = platform::fromCp932(testsupport::readFile(TEST_DATA_DIR "/golden_plain.txt"));
    RecordingProgress progress;
    // The whole text is compared, so the same key and plain text must give the same message on
    // every run.
    EXPECT_EQ(EncodePublicText(publicKey, plain, &progress), golden("golden_message.txt"));
    EXPECT_EQ(progress.statuses,
              QStringList({"公開鍵から素数情報を抽出しています...", "公開鍵ベクトルを抽出しています..."}));
    EXPECT_EQ(progress.values.back(), 100);
}

TEST(PublicKeyCipher, DecryptsTheGoldenMessage) {
    const QString secretKey = unpack(FindSecretKeyBlock, golden("golden_secret.txt"));
    const QString message = unpack(FindEncodedBlock, golden("golden_message.txt"));
    const QByteArray plain = testsupport::readFile(TEST_DATA_DIR "/golden_plain.txt");
    const QString decoded = DecodePublicText(message, secretKey);
    // The decoded text is not cut at its end: it comes back filled with NULs to 1001 bytes, and
    // callers have to stop at the first NUL.
    EXPECT_EQ(decoded, platform::fromCp932(plain + QByteArray(1001 - plain.size(), '\0')));
}

TEST(PublicKeyCipher, OneByteAndZeroBlocks) {
    const QString publicKey = unpack(FindPublicKeyBlock, golden("golden_public.txt"));
    const QString secretKey = unpack(FindSecretKeyBlock, golden("golden_secret.txt"));
    // The second case is a single NUL, whose bits are all zero; it must still produce a full block
    // of four numbers, each ended by a TAB.
    for (const QString& plain : {QString("A"), QString(QChar(0))}) {
        const QString message = unpack(FindEncodedBlock, EncodePublicText(publicKey, plain));
        EXPECT_EQ(message.count('\t'), 4);
        EXPECT_EQ(DecodePublicText(message, secretKey).left(2), plain + QChar(0));
    }
}

TEST(PublicKeyCipher, FindsBlocksInsideLongerText) {
    const QString blockText = golden("golden_message.txt");
    QString block = "unchanged";
    int16_t status = 9;
    // The result for the bare block serves as the reference: text before and after it must not
    // change what is found.
    const QString alone = FindEncodedBlock(blockText, block, status);
    const QString text = "Hello\r\n" + blockText + "payload follows\r\n";
    EXPECT_EQ(FindEncodedBlock(text, block, status), alone);
    EXPECT_EQ(status, 0);
    // The block output keeps its line breaks, while the returned body is joined into one line
    // ready for unpacking.
    EXPECT_EQ(block, blockText);
    EXPECT_FALSE(alone.contains('\n'));

    // Start without end, a different block kind, nothing.
    const QString noEnd = blockText.left(blockText.indexOf("=== END ==="));
    for (const QString& t : {noEnd, golden("golden_secret.txt"), QString()}) {
        block = "unchanged";
        // On failure the finder returns an empty body and sets -1 but leaves the block alone, so a
        // caller must look at status before using block.
        EXPECT_EQ(FindEncodedBlock(t, block, status), "");
        EXPECT_EQ(status, -1);
        EXPECT_EQ(block, "unchanged");
    }
}

TEST(PublicKeyCipher, DamagedKeysAndMessagesAreRefused) {
    const QString publicKey = unpack(FindPublicKeyBlock, golden("golden_public.txt"));
    const QString secretKey = unpack(FindSecretKeyBlock, golden("golden_secret.txt"));
    const QString message = unpack(FindEncodedBlock, golden("golden_message.txt"));
    // Turns the outcome into a text that can be compared: the message of the KeyTextError, or
    // "accepted" when nothing is thrown. Both returns must have the same type, hence the explicit
    // QString.
    auto refusal = [](auto call) {
        try {
            call();
        } catch (const pubkey::KeyTextError& e) {
            return e.text;
        }
        return QString("accepted");
    };
    QString shortKey = publicKey;
    shortKey.chop(1);  // last number loses its TAB: one number short
    QString letter = publicKey;
    letter[3] = 'x';
    QString zeroModulus = publicKey;
    zeroModulus.replace(0, publicKey.indexOf('\t'), "000");
    // Besides the three keys above, this tries one number too many and a single empty number.
    for (const QString& bad : {shortKey, letter, zeroModulus, publicKey + "1\t", QString("\t")})
        EXPECT_EQ(refusal([&] { EncodePublicText(bad, "pw"); }), pubkey::kPublicKeyDamaged);

    // A secret key has 132 numbers, each followed by a TAB, which 100 characters cannot hold.
    EXPECT_EQ(refusal([&] { DecodePublicText(message, secretKey.left(100)); }), pubkey::kSecretKeyDamaged);
    // One extra number breaks the grouping in fours.
    EXPECT_EQ(refusal([&] { DecodePublicText(message + "5\t", secretKey); }), pubkey::kMessageDamaged);
    EXPECT_EQ(refusal([&] { DecodePublicText("", secretKey); }), pubkey::kMessageDamaged);
    // Here the count of four is right, and only the 51 digits of the first number are too many for
    // the 50-digit width of PadZeros50.
    EXPECT_EQ(refusal([&] { DecodePublicText(QString(51, '1') + "\t1\t1\t1\t", secretKey); }),
              pubkey::kMessageDamaged);
    QString tooLong;
    // 404 numbers make 101 complete groups of four, so the grouping is valid and the length alone
    // is refused, with its own message.
    for (int i = 0; i < 4 * 101; ++i) tooLong += "1\t";
    EXPECT_EQ(refusal([&] { DecodePublicText(tooLong, secretKey); }), pubkey::kMessageTooLong);
}

TEST(PublicKeyCipher, PublicKeyFromATitle) {
    library::FillTagTables();
    library::programState().LibraryPath = testsupport::tempHome() + "/lib/my.de5";
    QString block = "unchanged";
    int16_t status = 7;
    // A key-file item names the key's file in the library's Data folder.
    const QString withFile = "<<< 鍵ファイル >>>\r\nfriend.pub\r\n\r\n" + golden("golden_public.txt");
    // The key-file item wins over the block in the same text. Only a path is returned; status and
    // block stay as they were.
    EXPECT_EQ(LoadPublicKeyBlock(withFile, block, status), testsupport::tempHome() + "/lib/Data/friend.pub");
    EXPECT_EQ(status, 7);
    EXPECT_EQ(block, "unchanged");
    // A title received from someone else names no file outside that folder.
    for (const char* name : {"../../.ssh/id_ed25519", "/etc/passwd", "sub/../../x.pub"}) {
        const QString path = LoadPublicKeyBlock("<<< 鍵ファイル >>>\r\n" + QString(name) + "\r\n", block, status);
        // The path must lie directly in Data, not in a folder below it, and may not contain ".."
        // either.
        EXPECT_EQ(QFileInfo(path).absolutePath(), testsupport::tempHome() + "/lib/Data") << name;
        EXPECT_FALSE(path.contains("..")) << name;
    }
    // Otherwise the block in the text.
    QString findBlock;
    int16_t findStatus = 0;
    EXPECT_EQ(LoadPublicKeyBlock("memo\r\n" + golden("golden_public.txt"), block, status),
              FindPublicKeyBlock(golden("golden_public.txt"), findBlock, findStatus));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(LoadPublicKeyBlock("memo", block, status), "");
    EXPECT_EQ(status, -1);
    // The library path is global state, so it is cleared for the tests that follow.
    library::programState().LibraryPath.clear();
}

TEST(PublicKeyCipher, Helpers) {
    QString n = QString(39, '7');
    EXPECT_EQ(PadZeros50(n), QString(11, '0') + QString(39, '7'));
    // The argument itself is padded too, not just the returned value.
    EXPECT_EQ(n.size(), 50);
    QString fifty(50, '3');
    EXPECT_EQ(PadZeros50(fifty), QString(50, '3'));

    for (int i = 0; i < 200; ++i) {
        const QString d = RandomDigits(38.528);
        ASSERT_FALSE(d.isEmpty());
        ASSERT_LE(d.size(), 38);
        ASSERT_NE(d[0], '0');
    }
    // Positions count from 1: the TABs of "12\t4\t" are at 3 and 5. The search includes its start
    // position, so a caller goes on from the last hit plus one; 0 means no further TAB.
    EXPECT_EQ(NextTabPos(1, "12\t4\t"), 3);
    EXPECT_EQ(NextTabPos(4, "12\t4\t"), 5);
    EXPECT_EQ(NextTabPos(6, "12\t4\t"), 0);

    const QString m = "1000003";
    const QString r = pubkey::TvCentralProcess::BigReciprocal(m);
    QString c;
    // 2*3 + 4*5 + 6*7 = 68; m - 68.
    EXPECT_EQ(VectorDotMod("2", "4", "6", "3", "5", "7", c, r, m), "999935");
    // An empty c counts as zero and is handed back as "0".
    EXPECT_EQ(c, "0");
    c = "1000071";  // |68 - c| = m: a multiple gives m itself
    // 1000071 - 68 is exactly 1000003, leaving remainder 0, and m - 0 is m; callers must expect m
    // here rather than 0.
    EXPECT_EQ(VectorDotMod("2", "4", "6", "3", "5", "7", c, r, m), m);
}

}  // namespace
